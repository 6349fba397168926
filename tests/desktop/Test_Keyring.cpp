// Account passwords in a real desktop keyring: moved in from the sealed file, read back after a
// restart, moved back out, and never lost to a locked keyring, a missing entry or a change mid-write.
#include <gtest/gtest.h>

#include "KeeperHarness.h"
#include "PrivateKeyring.h"
#include "QtApplication.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

TPrivateKeyring* Shared = nullptr;

// One keyring for the whole program: the process keeps the first session bus it connects to.
class TKeyringEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        EnsureQtApplication();
        Keyring = std::make_unique<TPrivateKeyring>();
        Shared = Keyring.get();
    }
    void TearDown() override
    {
        Shared = nullptr;
        Keyring.reset();
    }

private:
    std::unique_ptr<TPrivateKeyring> Keyring;
};

[[maybe_unused]] ::testing::Environment* const KeyringEnvironment =
    ::testing::AddGlobalTestEnvironment(new TKeyringEnvironment);

class KeyringPasswords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Shared);
        ASSERT_EQ(Shared->Failure, "");
    }
    TempDir Data;
    // Each test its own service: the tests share one keyring.
    TKeyring Keyring{QString::fromStdString(std::string("OstrelTest.") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

TEST_F(KeyringPasswords, SealedPasswordsMoveInAndComeBackAfterARestartAndBackOut)
{
    WriteSealedAccounts(Data, {{"Home", "h0me-pass\xE9"}, {"Work", "w0rk pass"}});
    std::string HomeId;
    {
        TStartedProgram P(Data, Keyring);
        ASSERT_EQ(P.S.AccountList.size(), 2u);
        ASSERT_TRUE(P.AllInKeyring());
        HomeId = P.S.AccountList[0]->KeyringId;
        EXPECT_NE(HomeId, P.S.AccountList[1]->KeyringId);
        // The file names the entries; the passwords are in the keyring, exactly as typed.
        const TAccountList Disk = P.OnDisk();
        for (const auto& A : Disk) {
            EXPECT_TRUE(A->PasswordUnread);
            EXPECT_EQ(A->Password, "");
        }
        EXPECT_EQ(Disk[0]->KeyringId, HomeId);
        EXPECT_EQ(TempDir::Read(Data / "Data/Accounts.dat").find("w0rk"), std::string::npos);
        const auto [R, Secret] = ReadEntry(Keyring, HomeId);
        EXPECT_EQ(R, TKeyringResult::Ok);
        EXPECT_EQ(Secret.toStdString(), "h0me-pass\xE9");
    }
    {
        TStartedProgram P(Data, Keyring);
        ASSERT_EQ(P.S.AccountList.size(), 2u);
        EXPECT_EQ(P.S.AccountList[0]->Password, "h0me-pass\xE9");
        EXPECT_EQ(P.S.AccountList[1]->Password, "w0rk pass");
        EXPECT_FALSE(P.S.AccountList[0]->PasswordUnread);
        EXPECT_EQ(P.Saves, 0);  // nothing to move: no needless write of the file
    }
    {
        // Turned off: sealed into the file again, and only then are the entries removed.
        TStartedProgram P(Data, Keyring, false);
        EXPECT_EQ(P.S.AccountList[0]->KeyringId, "");
        const TAccountList Disk = P.OnDisk();
        EXPECT_EQ(Disk[0]->Password, "h0me-pass\xE9");
        EXPECT_EQ(Disk[1]->Password, "w0rk pass");
        EXPECT_TRUE(QTest::qWaitFor([&] { return ReadEntry(Keyring, HomeId).first == TKeyringResult::NotFound; }, 10000));
    }
    TStartedProgram P(Data, Keyring, false);
    EXPECT_EQ(P.S.AccountList[0]->Password, "h0me-pass\xE9");
}

TEST_F(KeyringPasswords, APasswordChangedWhileTheKeyringWritesIsNotTakenForTheOldOne)
{
    TStartedProgram P(Data, Keyring);
    P.S.AccountList.push_back(PasswordAccount("Home", "old"));
    SaveAccounts(P.S);  // the write of "old" starts
    // Changed as the account dialog changes it, and saved as its OK saves, before the keyring answered.
    P.S.AccountList[0]->Password = "new";
    SaveAccounts(P.S);
    ASSERT_TRUE(P.AllInKeyring());
    const std::string Id = P.S.AccountList[0]->KeyringId;
    const auto [R, Secret] = ReadEntry(Keyring, Id);
    EXPECT_EQ(R, TKeyringResult::Ok);
    EXPECT_EQ(Secret.toStdString(), "new");
    TStartedProgram Again(Data, Keyring);
    EXPECT_EQ(Again.S.AccountList[0]->Password, "new");
}

TEST_F(KeyringPasswords, AnEntryNoAccountNamesIsRemovedOnceTheFileNoLongerNamesIt)
{
    WriteSealedAccounts(Data, {{"Home", "a"}, {"Gone", "b"}});
    TStartedProgram P(Data, Keyring);
    ASSERT_TRUE(P.AllInKeyring());
    const std::string GoneId = P.S.AccountList[1]->KeyringId;
    // An undo copy still naming it keeps it: Cancel in the options dialog brings the account back.
    P.S.UndoAccountList.push_back(std::make_unique<TAccount>(*P.S.AccountList[1]));
    P.S.AccountList.pop_back();
    SaveAccounts(P.S);
    EXPECT_EQ(ReadEntry(Keyring, GoneId).first, TKeyringResult::Ok);
    P.S.UndoAccountList.clear();
    SaveAccounts(P.S);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadEntry(Keyring, GoneId).first == TKeyringResult::NotFound; }, 10000));
    EXPECT_EQ(ReadEntry(Keyring, P.S.AccountList[0]->KeyringId).first, TKeyringResult::Ok);
}

// Last: the keyring stays locked for whatever runs after it in this process.
TEST_F(KeyringPasswords, ALockedKeyringOrAMissingEntryLeavesTheAccountAskingAndLosesNothing)
{
    WriteSealedAccounts(Data, {{"Home", "first"}, {"Work", "second"}});
    std::string WorkId;
    {
        TStartedProgram P(Data, Keyring);
        ASSERT_TRUE(P.AllInKeyring());
        WorkId = P.S.AccountList[1]->KeyringId;
    }
    // The entry of Home goes behind Ostrel's back; Work's stays.
    {
        TStartedProgram P(Data, Keyring);
        bool Removed = false;
        Keyring.Remove(QString::fromStdString(P.S.AccountList[0]->KeyringId), [&](TKeyringResult) { Removed = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return Removed; }, 10000));
    }
    TStartedProgram P(Data, Keyring);
    EXPECT_TRUE(P.S.AccountList[0]->PasswordUnread);
    EXPECT_EQ(P.S.AccountList[0]->Password, "");
    EXPECT_EQ(P.S.AccountList[1]->Password, "second");
    // Saved while unread, the account keeps its reference: a keyring that comes back still has it.
    SaveAccounts(P.S);
    EXPECT_EQ(P.OnDisk()[0]->KeyringId, P.S.AccountList[0]->KeyringId);

    // Locked: the user types the password again; the keyring refuses it, so it is sealed in the file.
    ASSERT_TRUE(Shared->Lock());
    {
        TStartedProgram Locked(Data, Keyring);
        EXPECT_TRUE(Locked.S.AccountList[1]->PasswordUnread);  // its entry exists, but locked
        Locked.S.AccountList[0]->Password = "typed again";
        Locked.S.AccountList[0]->KeyringId.clear();
        Locked.S.AccountList[0]->PasswordUnread = false;
        SaveAccounts(Locked.S);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Locked.Keeper.GaveUp(); }, 10000));
        const TAccountList Disk = Locked.OnDisk();
        EXPECT_EQ(Disk[0]->Password, "typed again");
        EXPECT_EQ(Disk[0]->KeyringId, "");
        // Work's entry is still named: a locked keyring is not an empty one.
        EXPECT_EQ(Disk[1]->KeyringId, WorkId);
    }
}

}  // namespace
