// The checks and writes of the account, address and word dialogs, apart from their widgets. Every text
// is Windows-1251 bytes, as the lists hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Unit_SharedState.h"

namespace ostrel {

// The item at Index of List, or nullptr when the index is not in the list (no row selected).
template <typename TList>
auto ItemAt(const TList& List, int Index) noexcept -> decltype(List[0].get())
{
    return Index >= 0 && static_cast<std::size_t>(Index) < List.size() ? List[static_cast<std::size_t>(Index)].get()
                                                                       : nullptr;
}

// The port a dialog's Port box stands for: a whole decimal number with an optional sign that fits in
// 32 signed bits, and 110 (the POP3 port "Add..." puts in) for an empty box; nothing otherwise.
std::optional<std::int32_t> PortFromText(std::string_view Text);

// What the account dialog's five boxes hold.
struct TAccountFields {
    std::string Name, Server, Port, User, Password;
};

// Whether the boxes may be saved: Name, Server, User and Password not empty (a space is content), the
// name not taken by another account without regard to ASCII case, and the Port box a port as above.
// Selected is the account being modified (nullptr when adding); it may keep its name or change only
// its letter case.
bool CanAddAccount(const TAccountList& Accounts, const TAccount* Selected, const TAccountFields& F);

// The Port box after the protocol changed to Protocol: the other protocol's usual ports become this
// one's (110 and 143, 995 and 993; an empty box, read as 110, the encrypted one); any other port stays.
std::string PortForProtocol(const std::string& Port, TProtocol Protocol);

// What stays known of the server's encryption once Selected (nullptr when adding) is saved with F: a
// new account, or one that now names another server, knows nothing yet.
TEncryption EncryptionKeptFor(const TAccount* Selected, const TAccountFields& F);

// Appends a new active account (Selected nullptr) or changes Selected, keeping its Active flag (and
// what EncryptionKeptFor keeps). Returns false, changing nothing, when the fields fail CanAddAccount.
bool SaveAccount(TAccountList& Accounts, TAccount* Selected, const TAccountFields& F);

// Appends a new address rule (Selected nullptr), counted from Now, or changes the Address and Comment
// of Selected. Any text is accepted.
void SaveAddress(TAddressList& List, TAddressItem* Selected, std::string Address, std::string Comment,
                 double Now);

// The shortest word a list takes: the fiery list deletes mail at once, so its words must be longer.
std::size_t MinWordLength(bool FieryList) noexcept;

// Whether Word may be saved into List: at least MinLength characters (spaces count) and not already
// there without regard to ASCII case, unless it is the Selected item's own word.
bool CanSaveWord(const TWordList& List, const TWordItem* Selected, std::string_view Word, std::size_t MinLength);

// Appends a new word rule (Selected nullptr) or changes Selected's word; its counts stay.
void SaveWord(TWordList& List, TWordItem* Selected, std::string Word);

}  // namespace ostrel
