/*
 * Carries the accounts' encryption knowledge to and from ini entries, and raises an account to
 * Required once a run's row shows an encrypted session. Rows never lower a value here.
 */
#include "Unit_EncryptionFacts.h"

#include "Unit_Text.h"

namespace ostrel {

std::vector<TAccountEncryption> EncryptionsOf(const TAccountList& Accounts)
{
    std::vector<TAccountEncryption> List;
    for (const auto& A : Accounts)
        if (A->Encryption != TEncryption::Unknown)
            List.push_back({A->Name, A->Encryption});
    return List;
}

void ApplyEncryptions(TAccountList& Accounts, const std::vector<TAccountEncryption>& Entries)
{
    for (const TAccountEncryption& E : Entries)
        for (const auto& A : Accounts)
            if (SameText(A->Name, E.Account))
                A->Encryption = E.Known;
}

bool RememberEncryption(TAccountList& Accounts, const std::vector<TStatusRow>& Rows)
{
    bool Changed = false;
    for (const TStatusRow& R : Rows) {
        // A session that was not encrypted teaches nothing, so the account keeps what it knew.
        if (R.Security != TConnectionSecurity::Encrypted)
            continue;
        // Accounts already at Required are skipped, so that Changed reports real changes only.
        for (const auto& A : Accounts)
            if (A->Name == R.Account && A->Encryption != TEncryption::Required) {
                A->Encryption = TEncryption::Required;
                Changed = true;
            }
    }
    return Changed;
}

std::string EncryptionWord(TEncryption Known)
{
    switch (Known) {
    case TEncryption::Required:
        return "Required";
    case TEncryption::ClearAllowed:
        return "ClearAllowed";
    case TEncryption::Unknown:
        break;
    }
    return {};
}

TEncryption EncryptionFromWord(const std::string& Word)
{
    if (Word == "Required")
        return TEncryption::Required;
    if (Word == "ClearAllowed")
        return TEncryption::ClearAllowed;
    // The match is exact: "required" in lower case also ends up here, as Unknown.
    return TEncryption::Unknown;
}

}  // namespace ostrel
