/*
 * Compares the kind of each held secret with its account's sign-in method and clears what does not
 * fit.
 */
#include "Unit_SecretKind.h"

namespace ostrel {

std::size_t DropMismatchedSecrets(TAccountList& Accounts, bool TokensMarked)
{
    std::size_t Dropped = 0;
    for (const auto& A : Accounts) {
        const bool HasSecret = !A->Password.empty() || !A->KeyringId.empty();
        const bool Token = A->SecretIsToken || (!TokensMarked && A->SignIn.OAuth());
        if (!HasSecret || Token == A->SignIn.OAuth())
            continue;
        // Both go, since either one alone would still count as a held secret.
        A->Password.clear();
        A->KeyringId.clear();
        A->PasswordUnread = false;
        A->SecretMismatch = true;
        ++Dropped;
    }
    return Dropped;
}

}  // namespace ostrel
