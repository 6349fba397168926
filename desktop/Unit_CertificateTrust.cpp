/*
 * Remembers, per account, the certificates that runs refused and the fingerprints the user
 * accepted in their place. NoteRun fills Refused from a run's status rows, TrustRefused turns such
 * a refusal into an entry of Trusted, and ForRun hands the entries that still apply to the next
 * run. Trusted is a reference to the caller's list, so changes show there at once and the list
 * must outlive this object; Refused lives only here. Both go by account name, so FollowRenames has
 * to be called once names have changed.
 */
#include "Unit_CertificateTrust.h"

#include <algorithm>

#include "Unit_RunSummary.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

bool SameServer(const TAccount& A, const std::string& Server, int Port)
{
    return SameText(A.Server, Server) && A.Port == Port;
}

}  // namespace

bool IsFingerprint(const std::string& Text)
{
    // 32 pairs of hex digits with 31 colons between them: 95 characters.
    if (Text.size() != 32 * 3 - 1)
        return false;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        // Indexes 2, 5, ... 92 hold the colons; the last, 94, is a digit again (94 % 3 is 1).
        // Lower-case digits are refused.
        const bool Ok = i % 3 == 2 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!Ok)
            return false;
    }
    return true;
}

void TCertificateTrust::NoteRun(const std::vector<TStatusRow>& Rows, const TAccountList& Accounts)
{
    for (const TStatusRow& R : Rows) {
        const TAccount* A = nullptr;
        for (const auto& Candidate : Accounts)
            if (Candidate->Name == R.Account)
                A = Candidate.get();
        // The server and port to remember come from the account, not from the row, so a row
        // without an account is skipped.
        if (!A)
            continue;
        // A row with neither a fingerprint nor a known security changes nothing: an earlier
        // refusal stands.
        if (!R.Certificate.Fingerprint.empty())
            Refused[R.Account] = {A->Server, A->Port, R.Certificate};
        else if (R.Security != TConnectionSecurity::Unknown)
            Refused.erase(R.Account);  // it got in: whatever was refused before is past
    }
}

// The result points into Trusted and is good only until that list next changes.
const TTrustedCertificate* TCertificateTrust::TrustedFor(const TAccount& Account) const
{
    for (const TTrustedCertificate& T : Trusted)
        if (T.Account == Account.Name && SameServer(Account, T.Server, T.Port))
            return &T;
    return nullptr;
}

std::map<std::string, std::string> TCertificateTrust::ForRun(const TAccountList& Accounts) const
{
    std::map<std::string, std::string> Pins;
    for (const auto& A : Accounts)
        if (const TTrustedCertificate* T = TrustedFor(*A))
            Pins[A->Name] = T->Fingerprint;
    return Pins;
}

TCertificateState TCertificateTrust::StateOf(const TAccount& Account) const
{
    TCertificateState State;
    // A refusal seen on another server or port stays in the map but is not reported.
    if (const auto It = Refused.find(Account.Name);
        It != Refused.end() && SameServer(Account, It->second.Server, It->second.Port))
        State.Refused = It->second.Check;
    if (const TTrustedCertificate* T = TrustedFor(Account))
        State.Trusted = T->Fingerprint;
    return State;
}

bool TCertificateTrust::FollowRenames(const TAccountList& Now, const TAccountList& Before)
{
    // Old name -> new name, all found before any is applied, so that two accounts trading names
    // trade their certificates too.
    std::map<std::string, std::string> Renamed;
    for (const auto& A : Now)
        for (const auto& U : Before)
            if (A->Name != U->Name && A->Server == U->Server && A->User == U->User)
                Renamed.emplace(U->Name, A->Name);
    bool Changed = false;
    // Renaming comes before the removal below, which would otherwise take a renamed account's old
    // name for a removed account and drop its trust.
    for (TTrustedCertificate& T : Trusted)
        if (const auto It = Renamed.find(T.Account); It != Renamed.end()) {
            T.Account = It->second;
            Changed = true;
        }
    // Built as a new map, since two accounts trading names would overwrite each other's entry if
    // moved in place.
    std::map<std::string, TSeen> Moved;
    for (auto& [Name, Seen] : Refused) {
        const auto It = Renamed.find(Name);
        Moved[It == Renamed.end() ? Name : It->second] = std::move(Seen);
    }
    Refused = std::move(Moved);
    // Trust is the account's: a removed one takes it along, and a later account of the same name
    // starts again from verification.
    const std::size_t Gone = std::erase_if(Trusted, [&](const TTrustedCertificate& T) {
        return std::none_of(Now.begin(), Now.end(), [&](const auto& A) { return A->Name == T.Account; });
    });
    return Changed || Gone > 0;
}

bool TCertificateTrust::Forget(const TAccount& Account)
{
    // Goes by name alone, so trust given for an earlier server or port of the account goes too.
    return std::erase_if(Trusted, [&](const TTrustedCertificate& T) { return T.Account == Account.Name; }) > 0;
}

bool TCertificateTrust::TrustRefused(const TAccount& Account)
{
    const TCertificateState State = StateOf(Account);
    // With no refusal for the present server and port the fingerprint is empty, fails this test,
    // and Trusted stays as it was.
    if (!IsFingerprint(State.Refused.Fingerprint))
        return false;
    std::erase_if(Trusted, [&](const TTrustedCertificate& T) { return T.Account == Account.Name; });
    Trusted.push_back({Account.Name, Account.Server, Account.Port, State.Refused.Fingerprint});
    Refused.erase(Account.Name);
    return true;
}

std::string CertificateText(const TCertificateState& State)
{
    // Shown only: in the user's language, the check's words too (they stay English in the check).
    const auto Translate = [](const char* Source) { return TranslatedText("CertificateTrust", Source); };
    // The refusal comes first: when a server shows a new certificate after an older one was
    // trusted, both are set, and the new one is what the user has to judge.
    if (!State.Refused.Fingerprint.empty())
        return FilledIn(Translate(QT_TRANSLATE_NOOP("CertificateTrust",
                                                    "The server's certificate was not trusted (%1). Trust it only if "
                                                    "its SHA-256 fingerprint is the one your provider gives: %2")),
                        {TranslatedCertificateReason(State.Refused.Reason), State.Refused.Fingerprint});
    if (!State.Trusted.empty())
        return FilledIn(Translate(QT_TRANSLATE_NOOP(
                            "CertificateTrust", "You trust this server's certificate with the SHA-256 fingerprint %1")),
                        {State.Trusted});
    return {};
}

}  // namespace ostrel
