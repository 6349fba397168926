// What a run leaves for OAuth2 accounts: replaced refresh tokens kept, and who must sign in again.
#include <gtest/gtest.h>

#include "Unit_SignInAfterRun.h"

using namespace ostrel;

namespace {

// Passing false for OAuth leaves SignIn.Provider at its default, which makes this a password
// account whose Password is an ordinary password and not a token. The keyring id is filled in
// either way, so a test can see whether it was cleared or kept.
std::unique_ptr<TAccount> Account(const std::string& Name, const std::string& Token, bool OAuth = true)
{
    auto A = std::make_unique<TAccount>();
    A->Name = Name;
    A->Password = Token;
    A->KeyringId = "0123456789abcdef0123456789abcdef";
    if (OAuth)
        A->SignIn.Provider = "Custom";
    return A;
}

}  // namespace

TEST(SignInAfterRun, AReplacedTokenIsKeptOnlyWhereTheOldOneStillIs)
{
    TAccountList L;
    L.push_back(Account("Work", "rt-old"));
    L.push_back(Account("Home", "rt-new-sign-in"));  // signed in anew while the run refreshed
    L.push_back(Account("Pass", "rt-old", false));   // a password account is never touched
    // A triple holds the account name, the token the run started from and the token that replaced
    // it. "Gone" names no account in the list and has to be passed over.
    const std::vector<TRotatedToken> Rotated{
        {"Work", "rt-old", "rt-2"}, {"Home", "rt-old", "rt-3"}, {"Pass", "rt-old", "rt-4"}, {"Gone", "x", "y"}};
    EXPECT_TRUE(ApplyRotatedTokens(L, Rotated));
    EXPECT_EQ(L[0]->Password, "rt-2");
    EXPECT_EQ(L[0]->KeyringId, "");  // the keyring's entry holds the old token
    EXPECT_EQ(L[1]->Password, "rt-new-sign-in");
    EXPECT_EQ(L[1]->KeyringId, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(L[2]->Password, "rt-old");
    // The result tells whether an account changed. Work now holds rt-2, so a rotation that starts
    // from rt-old no longer fits and nothing is replaced.
    EXPECT_FALSE(ApplyRotatedTokens(L, {{"Work", "rt-old", "rt-5"}}));
}

TEST(SignInAfterRun, WhoMustSignInAgainAndTheNotice)
{
    const std::vector<TStatusRow> Rows{{"Work", std::string(StatusSignInAgain)},
                                       {"Home", "OK"},
                                       {"Box", std::string(StatusSignInRefused)},
                                       {"Shop", std::string(StatusSignInAgain)}};
    // Only the sign-in-again status selects an account. A refused sign-in does not, and the names
    // keep the order of the rows.
    EXPECT_EQ(AccountsToSignInAgain(Rows), (std::vector<std::string>{"Work", "Shop"}));
    EXPECT_EQ(SignInAgainText({}), "");
    for (const auto& [Names, Said] : {std::pair<std::vector<std::string>, std::string>{{"Work"}, "checking Work:"},
                                      {{"Work", "Shop"}, "checking Work and Shop:"},
                                      {{"A", "B", "C"}, "checking A, B and C:"}}) {
        const std::string Text = SignInAgainText(Names);
        EXPECT_EQ(Text.rfind("Sign in again to keep checking", 0), 0u) << Text;
        EXPECT_NE(Text.find(Said), std::string::npos) << Text;
    }
}
