#include "Unit_EditChecks.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "Unit_Text.h"

namespace ostrel {

namespace {

// Whether some item's key equals Key without regard to case while Key is not the selected item's own
// (again without regard to case): an item may keep its key or change only its letter case.
template <typename List, typename KeyOf>
bool Taken(const List& L, const std::string* Own, std::string_view Key, KeyOf Of)
{
    // The selected item is itself in L, so this test has to come first: renaming "Work" to "WORK"
    // would otherwise match its own entry and be refused.
    if (Own && SameText(*Own, Key))
        return false;
    return std::any_of(L.begin(), L.end(), [&](const auto& Item) { return SameText(Of(*Item), Key); });
}

}  // namespace

std::optional<std::int32_t> PortFromText(std::string_view Text)
{
    if (Text.empty())
        return 110;
    // from_chars takes a minus but not a plus; one sign at most either way.
    if (Text.front() == '+') {
        Text.remove_prefix(1);
        // With the plus gone, from_chars would read "+-25" as -25, so a second sign is refused
        // here; "+25" goes on as "25".
        if (Text.empty() || Text.front() == '-' || Text.front() == '+')
            return std::nullopt;
    }
    std::int32_t Port = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Port);
    // End must reach the end of the text, or "110x" would pass as 110; 2147483648 fails through
    // Error, as it does not fit.
    if (Error != std::errc() || End != Text.data() + Text.size())
        return std::nullopt;
    return Port;
}

bool CanAddAccount(const TAccountList& Accounts, const TAccount* Selected, const TAccountFields& F)
{
    if (F.Name.empty() || F.Server.empty() || F.User.empty() || F.Password.empty())
        return false;
    if (Taken(Accounts, Selected ? &Selected->Name : nullptr, F.Name, [](const TAccount& A) -> const std::string& { return A.Name; }))
        return false;
    return PortFromText(F.Port).has_value();
}

std::string PortForProtocol(const std::string& Port, TProtocol Protocol)
{
    const bool Imap = Protocol == TProtocol::Imap;
    if (Port.empty())
        return Imap ? "993" : "995";
    // With Imap chosen, "110" gives "143" and, below, "995" gives "993"; a port that already
    // suits, such as "143", matches neither test and is returned as it is.
    if (Port == (Imap ? "110" : "143"))
        return Imap ? "143" : "110";
    if (Port == (Imap ? "995" : "993"))
        return Imap ? "993" : "995";
    return Port;
}

TEncryption EncryptionKeptFor(const TAccount* Selected, const TAccountFields& F)
{
    return Selected && SameText(Selected->Server, F.Server) ? Selected->Encryption : TEncryption::Unknown;
}

bool SaveAccount(TAccountList& Accounts, TAccount* Selected, const TAccountFields& F)
{
    if (!CanAddAccount(Accounts, Selected, F))
        return false;
    const TEncryption Known = EncryptionKeptFor(Selected, F);
    TAccount* A = Selected;
    if (!A) {
        Accounts.push_back(std::make_unique<TAccount>());
        A = Accounts.back().get();
        A->Active = true;
    }
    A->Name = F.Name;
    A->Server = F.Server;
    A->Encryption = Known;
    A->Port = *PortFromText(F.Port);
    A->User = F.User;
    // The keyring's entry holds the old password; the new one is sealed until the keyring takes it.
    if (A->Password != F.Password || A->PasswordUnread) {
        A->KeyringId.clear();
        A->PasswordUnread = false;
    }
    // A secret of the right kind is there again once the user gave one.
    A->SecretMismatch = A->SecretMismatch && F.Password.empty();
    A->Password = F.Password;
    return true;
}

void SaveAddress(TAddressList& List, TAddressItem* Selected, std::string Address, std::string Comment, double Now)
{
    TAddressItem* A = Selected;
    if (!A) {
        List.push_back(std::make_unique<TAddressItem>());
        A = List.back().get();
        A->LastSeen = Now;
    }
    A->Address = std::move(Address);
    A->Comment = std::move(Comment);
    List.Changed();
}

std::size_t MinWordLength(bool FieryList) noexcept { return FieryList ? 5 : 3; }

bool CanSaveWord(const TWordList& List, const TWordItem* Selected, std::string_view Word, std::size_t MinLength)
{
    if (Word.size() < MinLength)
        return false;
    return !Taken(List, Selected ? &Selected->Word : nullptr, Word, [](const TWordItem& W) -> const std::string& { return W.Word; });
}

void SaveWord(TWordList& List, TWordItem* Selected, std::string Word)
{
    if (!Selected) {
        List.push_back(std::make_unique<TWordItem>());
        Selected = List.back().get();
    }
    Selected->Word = std::move(Word);
    List.Changed();
}

}  // namespace ostrel
