// An account that signs in with OAuth2, as the user makes it: the account dialog's sign-in method, the
// sign-in in the (stand-in) browser, then the main window's runs against Dovecot, a restart, and a
// sign-in the provider revoked, which is announced and keeps the account.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppEnvironment.h"
#include "DovecotServer.h"
#include "MessageBuilder.h"
#include "PrivateSessionBus.h"
#include "StandInBrowser.h"
#include "StandInNotificationServer.h"
#include "StandInOAuthServer.h"
#include "TcpProxy.h"
#include "TempDir.h"
#include "Unit_Account.h"
#include "Unit_Accounts.h"
#include "Unit_DataFile.h"
#include "Unit_Notifier.h"
#include "Unit_Options.h"
#include "Unit_Ostrel.h"
#include "Unit_OstrelSettings.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

OSTREL_TEST_APPLICATION;

// The texts every label and box of a dialog shows, accessible descriptions included.
std::string EverythingShown(const QWidget& W)
{
    std::string All;
    for (const QLabel* L : W.findChildren<QLabel*>())
        All += L->text().toStdString() + "\n" + L->accessibleDescription().toStdString() + "\n";
    for (const QLineEdit* E : W.findChildren<QLineEdit*>())
        All += E->text().toStdString() + "\n";
    return All;
}

// Custom with the stand-in provider's endpoints, typed into the dialog; then "Sign in...".
void SignInWithCustom(TFormAccount& D, const TStandInOAuthServer& Provider)
{
    D.ComboSignIn->setCurrentIndex(D.ComboSignIn->findText("Custom"));
    D.EditAuthorizationUrl->setText(QString::fromStdString(Provider.BaseUrl() + "/authorize"));
    D.EditTokenUrl->setText(QString::fromStdString(Provider.BaseUrl() + "/token"));
    D.EditScope->setText("mail offline");
    D.EditClientId->setText("ostrel-test");
    QTest::mouseClick(D.ButtonSignIn, Qt::LeftButton);
}

}  // namespace

// The dialog on its own: a provider without a client ID says so before anyone tries it; a built-in
// provider fills server and port; Custom signs in, and only a sign-in for exactly the chosen provider
// lets OK save the account, whose token no box ever shows.
TEST(OAuthAccountDialog, ChoosingSigningInAndSaving)
{
    TStandInOAuthServer Provider;
    TStandInBrowser Browser;
    TSharedState S;
    TFormAccount D(S);
    D.OpenBrowser = Browser.Hook();
    std::vector<TSignInResult> SignedIn;
    D.SignedIn = [&](const TSignInResult& R) { SignedIn.push_back(R); };
    D.AccountAddMode = true;
    D.ShowSignIn({}, {});
    D.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&D));
    EXPECT_EQ(D.ComboSignIn->currentText(), "Password");
    EXPECT_FALSE(D.ButtonSignIn->isVisible());
    D.EditName->setText("Mail");
    D.EditUser->setText("alice");
    D.EditPassword->setText("typed");

    // This build has no client IDs: Microsoft is explained, not offered to fail later.
    D.ComboSignIn->setCurrentIndex(D.ComboSignIn->findText("Microsoft"));
    EXPECT_EQ(D.EditServer->text(), "outlook.office365.com");
    EXPECT_EQ(D.EditPort->text(), "995");
    EXPECT_TRUE(D.EditPassword->text().isEmpty());
    EXPECT_FALSE(D.EditPassword->isEnabled());
    EXPECT_TRUE(D.ButtonSignIn->isVisible());
    EXPECT_FALSE(D.ButtonSignIn->isEnabled());
    EXPECT_NE(D.LabelSignIn->text().indexOf("not available in this copy of Ostrel"), -1);
    EXPECT_NE(D.LabelSignIn->text().indexOf("MicrosoftClientId"), -1);
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    D.ComboSignIn->setCurrentIndex(D.ComboSignIn->findText("Google"));
    EXPECT_EQ(D.EditServer->text(), "pop.gmail.com");
    D.ClientIds.Google = "id-from-settings";
    D.ComboSignIn->setCurrentIndex(0);
    D.ComboSignIn->setCurrentIndex(D.ComboSignIn->findText("Google"));
    EXPECT_TRUE(D.ButtonSignIn->isEnabled());
    EXPECT_NE(D.LabelSignIn->text().indexOf("Not signed in yet"), -1);

    // Custom asks for its addresses and client ID before it can sign in.
    D.ComboSignIn->setCurrentIndex(D.ComboSignIn->findText("Custom"));
    EXPECT_TRUE(D.EditClientId->isVisible());
    EXPECT_FALSE(D.ButtonSignIn->isEnabled());
    EXPECT_NE(D.LabelSignIn->text().indexOf("Enter the provider's sign-in and token URLs"), -1);
    D.EditServer->setText("127.0.0.1");
    SignInWithCustom(D, Provider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return SignedIn.size() == 1; }, 20000));
    EXPECT_EQ(Browser.Opened.size(), 1u);
    EXPECT_TRUE(SignedIn[0].Ok);
    EXPECT_EQ(D.LabelSignIn->text(), "Signed in. Press OK to keep the account.");
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    const std::string Refresh = SignedIn[0].RefreshToken;
    EXPECT_EQ(EverythingShown(D).find(Refresh), std::string::npos);
    EXPECT_EQ(EverythingShown(D).find(SignedIn[0].AccessToken), std::string::npos);

    // The sign-in belongs to these endpoints: another token address needs a sign-in of its own.
    D.EditTokenUrl->setText(QString::fromStdString(Provider.BaseUrl() + "/other"));
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    D.EditTokenUrl->setText(QString::fromStdString(Provider.BaseUrl() + "/token"));
    ASSERT_TRUE(D.ButtonOK->isEnabled());
    QTest::mouseClick(D.ButtonOK, Qt::LeftButton);
    ASSERT_EQ(S.AccountList.size(), 1u);
    const TAccount& A = *S.AccountList[0];
    EXPECT_EQ(A.Password, Refresh);
    EXPECT_EQ(A.SignIn.Provider, "Custom");
    EXPECT_EQ(A.SignIn.TokenUrl, Provider.BaseUrl() + "/token");
    EXPECT_EQ(A.SignIn.ClientId, "ostrel-test");
    EXPECT_EQ(A.Server, "127.0.0.1");

    // Modify: the account's sign-in comes back, its token in no box.
    D.AccountAddMode = false;
    D.SelectedIndex = 0;
    D.EditPassword->setText("");
    D.ShowSignIn(A.SignIn, A.Password);
    EXPECT_EQ(D.ComboSignIn->currentText(), "Custom");
    EXPECT_EQ(D.LabelSignIn->text(), "Signed in.");
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    EXPECT_EQ(EverythingShown(D).find(Refresh), std::string::npos);
    // Back to a password: the token is not taken for one.
    D.ComboSignIn->setCurrentIndex(0);
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    D.EditPassword->setText("pw");
    QTest::mouseClick(D.ButtonOK, Qt::LeftButton);
    EXPECT_EQ(S.AccountList[0]->Password, "pw");
    EXPECT_FALSE(S.AccountList[0]->SignIn.OAuth());
}

// A failed sign-in says why in the dialog and keeps nothing; closing the dialog ends a sign-in that
// waits for the browser.
TEST(OAuthAccountDialog, AFailedOrAbandonedSignInKeepsNothing)
{
    TStandInOAuthServer Provider;
    TStandInBrowser Browser;
    TStandInBrowser Away(TStandInBrowser::TMode::OpenOnly);
    TSharedState S;
    TFormAccount D(S);
    D.OpenBrowser = Browser.Hook();
    D.AccountAddMode = true;
    D.ShowSignIn({}, {});
    D.show();
    D.EditName->setText("Mail");
    D.EditServer->setText("127.0.0.1");
    D.EditUser->setText("alice");
    Provider.SetAuthorizeMode(TAuthorizeMode::AccessDenied);
    SignInWithCustom(D, Provider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return D.ButtonSignIn->isEnabled(); }, 20000));
    EXPECT_NE(D.LabelSignIn->text().indexOf("declined"), -1);
    EXPECT_FALSE(D.ButtonOK->isEnabled());

    Provider.SetAuthorizeMode(TAuthorizeMode::Normal);
    D.OpenBrowser = Away.Hook();
    QTest::mouseClick(D.ButtonSignIn, Qt::LeftButton);
    EXPECT_NE(D.LabelSignIn->text().indexOf("Waiting for your browser"), -1);
    EXPECT_FALSE(D.ButtonSignIn->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Away.Opened.empty(); }, 20000));
    D.reject();
    // The loopback no longer listens: the user finishing in the browser afterwards changes nothing.
    Away.FollowLate();
    ASSERT_TRUE(Away.WaitForLoopbackAnswers(1));
    EXPECT_EQ(Away.LoopbackStatuses, std::vector<int>{0});
    EXPECT_EQ(Provider.TokenRequests(), 0);
    EXPECT_TRUE(S.AccountList.empty());
}

namespace {

struct OAuthMainWindow : ::testing::Test {
    TStandInOAuthServer Provider;
    std::unique_ptr<TDovecot> Server;
    TStandInBrowser Browser;
    TempDir Data;
    TSharedState S;
    TPop3Options Options;
    std::unique_ptr<TFormOstrel> Form;

    void SetUp() override
    {
        if (!TDovecot::Available())
            GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
        Server = std::make_unique<TDovecot>(true, Provider.Port());
        Server->AddTokenUser("alice");
        Server->AddMessage("alice", "From: Joe <joe@example.com>\r\nTo: Alice <alice@example.org>\r\n"
                                    "Subject: Lunch plans\r\n\r\nBody.\r\n");
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
        TSharedState T;
        T.DataDir = S.DataDir;
        T.SecretKeyFile = S.SecretKeyFile;
        T.WhiteAddrList.push_back(AddressRule("joe@example.com"));
        SaveState(T);
        Options.ExtraCaPem = {Server->CaCertificatePem()};
        Options.ReadTimeoutMs = 3000;
        Open(S);
    }
    void Open(TSharedState& State)
    {
        Form = std::make_unique<TFormOstrel>(State, Options);
        Form->ShowError = [](const QString&) {};
        Form->ShowWelcome = [] {};
        Form->PlayEndSound = [] {};
        State.StartCheckDone = true;
        Form->FormOptions->FormAccount->OpenBrowser = Browser.Hook();
        Form->FormOptions->ShowModal = [](QDialog&) {};  // a dialog the run asks for is not waited on
    }
    // F2, and the run's end.
    void Synchronize()
    {
        Form->ActionCheckMailExecute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Run().Running(); }, 30000));
    }
    std::string LastCheck() const { return Form->LabelLastCheck->text().toStdString(); }
    // The next start over the data a kill right after the last write of Accounts.dat left (copied
    // into After), the window of this start gone without a save.
    void StartAfterKill(TSharedState& Next, const TempDir& After)
    {
        std::filesystem::copy(S.DataDir + "Data", After / "Data", std::filesystem::copy_options::recursive);
        Next.DataDir = ChooseDataDir(After.Path(), "");
        Next.SecretKeyFile = S.SecretKeyFile;
        Form.reset();
        Open(Next);
    }
    // "Add..." in the options: account "Box" of alice on localhost:Port, signed in with the custom
    // provider, and OK. False when the sign-in did not end.
    bool AddSignedInAccount(int Port)
    {
        TFormAccount& D = *Form->FormOptions->FormAccount;
        D.AccountAddMode = true;
        D.SelectedIndex = -1;
        D.ShowSignIn({}, {});
        D.EditName->setText("Box");
        D.EditServer->setText("localhost");
        D.EditPort->setText(QString::number(Port));
        D.EditUser->setText("alice");
        SignInWithCustom(D, Provider);
        if (!QTest::qWaitFor([&] { return D.ButtonOK->isEnabled(); }, 20000))
            return false;
        D.ButtonOKClick();
        return true;
    }
};

}  // namespace

TEST_F(OAuthMainWindow, SignInRunRestartAndARevokedSignInThatIsAnnounced)
{
    TPrivateSessionBus Bus;
    ASSERT_FALSE(Bus.Address.isEmpty()) << Bus.Failure;
    TStandInNotificationServer Notifications(Bus.Connect("server"), QStringList{"body"});
    ASSERT_TRUE(Notifications.Registered());

    ASSERT_TRUE(AddSignedInAccount(Server->PlainPort()));
    SaveAccounts(S);  // as the options dialog's OK ends
    const std::string Refresh = S.AccountList.at(0)->Password;

    // The sign-in's own access token serves the first run: no refresh.
    Synchronize();
    EXPECT_EQ(S.MesListFriends.size(), 1u);
    EXPECT_EQ(Provider.GrantTypes(), std::vector<std::string>{"authorization_code"});
    EXPECT_EQ(LastCheck().find("Failed"), std::string::npos) << LastCheck();

    // Kept: the method in Ostrel.ini, the token sealed in Accounts.dat like a password.
    const std::string Ini = ReadWholeFile(OstrelSettingsPath(S.DataDir)).Bytes;
    EXPECT_NE(Ini.find("Provider=Custom"), std::string::npos) << Ini;
    EXPECT_NE(Ini.find("TokenUrl=" + Provider.BaseUrl() + "/token"), std::string::npos) << Ini;
    EXPECT_EQ(Ini.find(Refresh), std::string::npos);
    EXPECT_EQ(ReadWholeFile(S.DataDir + "Data/Accounts.dat").Bytes.find(Refresh), std::string::npos);

    // A new start: the account signs in with the kept refresh token.
    Form->FormClose();
    Form.reset();
    TSharedState S2;
    S2.DataDir = S.DataDir;
    S2.SecretKeyFile = S.SecretKeyFile;
    Open(S2);
    ASSERT_EQ(S2.AccountList.size(), 1u);
    EXPECT_EQ(S2.AccountList[0]->SignIn.Provider, "Custom");
    EXPECT_EQ(S2.AccountList[0]->Password, Refresh);
    Server->AddMessage("alice", "From: Joe <joe@example.com>\r\nTo: Alice <alice@example.org>\r\n"
                                "Subject: Dinner plans\r\n\r\nBody.\r\n");
    Form->ActionCheckMailExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Run().Running(); }, 30000));
    EXPECT_EQ(S2.MesListFriends.size(), 2u);
    EXPECT_EQ(Provider.GrantTypes(), (std::vector<std::string>{"authorization_code", "refresh_token"}));

    // The provider takes the sign-in back: the account asks for a new one, with a notification.
    Form->UseNotifier(new TDesktopNotifier(Bus.Connect("client"), Form.get()));
    Form->Settings.Notify = TNotifyWhen::Never;  // new-mail notifications off: this one comes all the same
    Provider.RevokeRefreshTokens();
    Provider.ExpireAccessTokens();
    Form->ActionCheckMailExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Run().Running(); }, 30000));
    EXPECT_NE(LastCheck().find(std::string("Box: ") + std::string(StatusSignInAgain)), std::string::npos) << LastCheck();
    ASSERT_EQ(S2.AccountList.size(), 1u);
    EXPECT_EQ(S2.MesListFriends.size(), 2u);
    const auto Calls = Notifications.Calls();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_NE(Calls[0].Body.indexOf("Sign in again to keep checking Box"), -1) << Calls[0].Body.toStdString();
    EXPECT_EQ(Calls[0].Body.indexOf(QString::fromStdString(Refresh)), -1);
}

namespace {

// Accounts.dat written as the options dialog's OK writes it, and the program killed before its
// Ostrel.ini follows.
void SaveAccountsOnly(TSharedState& S)
{
    auto Then = std::exchange(S.AccountsSaved, nullptr);
    SaveAccounts(S);
    S.AccountsSaved = std::move(Then);
}

}  // namespace

// A new OAuth2 account: its token is in Accounts.dat, the sign-in method not yet in Ostrel.ini. The
// next start takes it for a password account, which must not give the token to the mail server.
TEST_F(OAuthMainWindow, AKillBeforeTheSignInMethodIsKeptSendsTheTokenNowhere)
{
    TTcpProxy Mail(Server->PlainPort());
    ASSERT_TRUE(AddSignedInAccount(Mail.Port()));
    SaveAccountsOnly(S);
    const std::string Refresh = S.AccountList.at(0)->Password;
    ASSERT_FALSE(Refresh.empty());

    TempDir After;
    TSharedState S2;
    StartAfterKill(S2, After);
    ASSERT_EQ(S2.AccountList.size(), 1u);
    EXPECT_FALSE(S2.AccountList[0]->SignIn.OAuth());
    EXPECT_TRUE(S2.AccountList[0]->SecretMismatch);
    EXPECT_EQ(S2.AccountList[0]->Password, "");
    bool Asked = false;
    Form->FormOptions->ShowModal = [&](QDialog& Dialog) { Asked = &Dialog == Form->FormOptions->FormAccount; };
    const int Before = Mail.Connections();
    Synchronize();
    EXPECT_TRUE(Asked) << "the user is asked for the account's password";
    EXPECT_EQ(Mail.Connections(), Before) << "not even a connection to the mail server";
    EXPECT_NE(LastCheck().find(std::string(StatusSecretMismatch)), std::string::npos) << LastCheck();
    // And once saved again, the secret is gone for good: nothing of the token is left to leak later.
    Form->FormClose();
    EXPECT_EQ(ReadWholeFile(S2.DataDir + "Data/Accounts.dat").Bytes.find(Refresh), std::string::npos);
}

// The other way round: an OAuth2 account switched to a password, Accounts.dat written, Ostrel.ini
// still naming the provider. The password must not reach the token endpoint as a refresh token.
TEST_F(OAuthMainWindow, AKillBeforeTheSwitchToAPasswordIsKeptSendsThePasswordNowhere)
{
    ASSERT_TRUE(AddSignedInAccount(Server->PlainPort()));
    SaveAccounts(S);  // all of it: Accounts.dat and Ostrel.ini
    TAccount& A = *S.AccountList.at(0);
    A.SignIn = {};
    A.Password = "alice's password";
    SaveAccountsOnly(S);

    TempDir After;
    TSharedState S2;
    StartAfterKill(S2, After);
    ASSERT_EQ(S2.AccountList.size(), 1u);
    EXPECT_TRUE(S2.AccountList[0]->SignIn.OAuth());
    EXPECT_TRUE(S2.AccountList[0]->SecretMismatch);
    Provider.ExpireAccessTokens();
    const auto Grants = Provider.GrantTypes();
    Synchronize();
    EXPECT_EQ(Provider.GrantTypes(), Grants) << "no refresh with the password";
    EXPECT_NE(LastCheck().find(std::string(StatusSecretMismatch)), std::string::npos) << LastCheck();
}
