/*
 * Follows up a run for OAuth2 accounts: replaced tokens are written into the account list, and
 * accounts refused by their provider are collected from the status rows and named in one text.
 */
#include "Unit_SignInAfterRun.h"

namespace ostrel {

bool ApplyRotatedTokens(TAccountList& Accounts, const std::vector<TRotatedToken>& Rotated)
{
    bool Changed = false;
    // Replacements apply in order, so old-to-B followed by B-to-C leaves the account with C.
    for (const TRotatedToken& R : Rotated)
        for (const auto& A : Accounts)
            if (A->Name == R.Account && A->SignIn.OAuth() && A->Password == R.Old && !R.New.empty()) {
                A->Password = R.New;
                // The keyring's entry holds the old token; the new one is sealed until the keyring takes it.
                A->KeyringId.clear();
                // TPasswordKeeper::AccountsSaved offers the keyring only passwords that have no
                // entry and are not marked unread, so both fields must be reset for the new token
                // to move over.
                A->PasswordUnread = false;
                Changed = true;
            }
    return Changed;
}

std::vector<std::string> AccountsToSignInAgain(const std::vector<TStatusRow>& Rows)
{
    std::vector<std::string> Names;
    for (const TStatusRow& R : Rows)
        if (R.Text == StatusSignInAgain)
            Names.push_back(R.Account);
    return Names;
}

std::string SignInAgainText(const std::vector<std::string>& Accounts)
{
    if (Accounts.empty())
        return {};
    std::string Names;
    // Gives "A", "A and B" or "A, B and C".
    for (std::size_t i = 0; i < Accounts.size(); ++i)
        Names += (i == 0 ? "" : i + 1 == Accounts.size() ? " and " : ", ") + Accounts[i];
    return "Sign in again to keep checking " + Names +
           ": the provider no longer accepts the saved sign-in. Open Options, select the account, press "
           "Modify... and then Sign in....";
}

}  // namespace ostrel
