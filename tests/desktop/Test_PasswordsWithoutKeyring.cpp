// Account passwords where no keyring answers (the tests' bus address leads nowhere): the sealed form
// stays, and an account whose keyring entry cannot be read waits for its password, never logging in
// with an empty one.
#include <gtest/gtest.h>

#include "KeeperHarness.h"
#include "QtApplication.h"

using namespace ostrel;
using namespace ostrel::test;

TEST(PasswordsWithoutKeyring, SealedPasswordsStayAndReferencesWaitForTheirKeyring)
{
    EnsureQtApplication();
    TempDir Data;
    TKeyring Keyring("OstrelTest.NoKeyring");
    WriteSealedAccounts(Data, {{"Home", "sealed pass"}});
    {
        TStartedProgram P(Data, Keyring);
        EXPECT_TRUE(QTest::qWaitFor([&] { return P.Keeper.GaveUp(); }, 10000));
        EXPECT_EQ(P.S.AccountList[0]->KeyringId, "");
        EXPECT_EQ(P.OnDisk()[0]->Password, "sealed pass");
        EXPECT_EQ(P.Saves, 0);
    }
    // A file written where a keyring answered, read where none does.
    {
        TSharedState S;
        S.DataDir = Data.Path();
        S.SecretKeyFile = Data / "key";
        S.AccountList.push_back(PasswordAccount("Home", ""));
        S.AccountList[0]->KeyringId = "00112233445566778899aabbccddeeff";
        S.AccountList[0]->PasswordUnread = true;
        SaveAccounts(S);
    }
    TStartedProgram P(Data, Keyring);
    ASSERT_EQ(P.S.AccountList.size(), 1u);
    EXPECT_TRUE(P.S.AccountList[0]->PasswordUnread);
    EXPECT_EQ(P.S.AccountList[0]->Password, "");
    SaveAccounts(P.S);
    EXPECT_EQ(P.OnDisk()[0]->KeyringId, "00112233445566778899aabbccddeeff");
}
