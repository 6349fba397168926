// The main window with real widgets: start and close, the views, drops, marking and whole runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSplitter>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QMenu>

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QSslCertificate>
#include <QStatusBar>

#include "AppEnvironment.h"
#include "DovecotServer.h"
#include "MessageBuilder.h"
#include "ScriptedPop3Server.h"
#include "TempDir.h"
#include "Unit_Account.h"
#include "Unit_Accounts.h"
#include "Unit_Details.h"
#include "Unit_MessageView.h"
#include "Unit_Options.h"
#include "Unit_Ostrel.h"
#include "Unit_StartStop.h"
#include "Unit_Status.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

OSTREL_TEST_APPLICATION;

// Short read timeouts for servers on this machine: 1.5 seconds normally and 0.3 seconds after a
// cancel, so that a stalled server holds a test up only briefly.
TPop3Options FastOptions()
{
    TPop3Options O;
    O.ReadTimeoutMs = 1500;
    O.CanceledReadTimeoutMs = 300;
    return O;
}

// The window works on S by reference: tests change S and look at the views, or the other way
// round. Members are destroyed in reverse order, so the window goes before the state it uses, and
// the temporary folder goes last.
struct MainWindow : ::testing::Test {
    TempDir Data;
    TSharedState S;
    std::unique_ptr<TFormOstrel> Form;
    std::vector<QString> Errors;
    int OptionsShown = 0, Sounds = 0, Welcomes = 0;

    // Only sets paths and loads nothing, so a test can still write files with Store before Open
    // reads them. The key file lies in the temporary folder too, which keeps the user's own out of
    // the tests.
    void SetUp() override
    {
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
    }
    // Opens the window on whatever the data folder holds.
    void Open(const TPop3Options& Options = FastOptions())
    {
        // On a second call the new window is built before the old one is destroyed, and for that
        // moment both refer to S.
        Form = std::make_unique<TFormOstrel>(S, Options);
        // The hooks count or record what would otherwise open a dialog, which would block the
        // test, or play a sound. IsConnected answers no, so the result does not depend on the
        // machine's network.
        Form->ShowError = [this](const QString& T) { Errors.push_back(T); };
        Form->ShowOptions = [this] { ++OptionsShown; };
        Form->PlayEndSound = [this] { ++Sounds; };
        Form->ShowWelcome = [this] { ++Welcomes; };
        Form->IsConnected = [] { return false; };
    }
    // Prepares the files through a state of its own, so S learns of them only when Open reads
    // them. T shares the folder and the key file with S, otherwise a stored password could not be
    // read back. Each call starts from defaults, not from what an earlier call wrote.
    void Store(const std::function<void(TSharedState&)>& Fill)
    {
        TSharedState T;
        T.DataDir = S.DataDir;
        T.SecretKeyFile = S.SecretKeyFile;
        Fill(T);
        SaveState(T);
    }
};

}  // namespace

TEST_F(MainWindow, CaptionSizeAndStoredGeometry)
{
    Open();
    Form->ShowAsStored();
    EXPECT_EQ(Form->windowTitle(), "Ostrel 1.1");
    EXPECT_GE(Form->width(), 800);
    Form->resize(300, 200);
    EXPECT_GE(Form->width(), 800) << "never smaller than 800 x 600";
    EXPECT_GE(Form->height(), 600);
    Form->close();
    // A fresh state read from the folder shows what close wrote, where S would only show what is
    // in memory.
    TSharedState T;
    T.DataDir = S.DataDir;
    LoadState(T);
    EXPECT_EQ(T.OptionsRecord.WindowState, 0);
    EXPECT_GE(T.OptionsRecord.WindowWidth, 800);

    Store([](TSharedState& T) { T.OptionsRecord.WindowState = 2; T.OptionsRecord.WindowWidth = 1000; });
    // Emptied so that the maximised state can only come from the file written by Store.
    S.OptionsRecord = {};
    Open();
    Form->ShowAsStored();
    // windowState is a set of flags that can also hold others, such as the active one, so the test
    // is for the bit and not for equality.
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindow, HeightsFollowTheStoredPercentages)
{
    Store([](TSharedState& T) {
        T.OptionsRecord.ShowHeadersPanel = false;
        T.OptionsRecord.SpamListPercent = 30;
        T.OptionsRecord.FriendsListPercent = 20;
    });
    Open();
    Form->ShowAsStored();
    EXPECT_FALSE(Form->Panel1->isVisible());
    auto* Splitter = Form->findChild<QSplitter*>();
    ASSERT_NE(Splitter, nullptr);
    // Two sizes, so that heights fixed in pixels could not pass for percentages.
    for (QSize Size : {QSize(900, 700), QSize(1000, 900)}) {
        Splitter->setSizes({10, 500, 10});  // the user moved a splitter
        Form->resize(Size);
        Form->DivideViewHeights();
        const QList<int> H = Splitter->sizes();
        // Summed from the views and not taken from the window, because the splitter handles and
        // the rest of the window take room as well.
        const int Total = H[0] + H[1] + H[2];
        // The expectation uses DivideHeights itself, so both sides round alike. With a total of
        // 600, 30 and 20 percent give about 180 for spam and 120 for friends, and the middle view
        // keeps the remaining 300.
        const THeights Want = DivideHeights(Total, 30, 20);
        EXPECT_EQ(H[0], Want.Spam);
        EXPECT_EQ(H[2], Want.Friends);
    }
}

TEST_F(MainWindow, DropDoubleClickAndSort)
{
    Open();
    Form->ShowAsStored();
    for (const char* Sub : {"Bravo", "Alpha", "Charlie"})
        S.MesListUnsorted.push_back(MessageBuilder().From(std::string(Sub) + "@x.org").Subject(Sub).Size(2048));
    // The messages were put into the list behind the window's back, so the models have to be told
    // before rows are counted or selected.
    Form->ListsUpdate();
    TMessageView* Unsorted = Form->View(TListKind::Unsorted);
    TMessageView* Spam = Form->View(TListKind::Spam);
    EXPECT_EQ(Form->Model(TListKind::Unsorted)->rowCount(), 3);

    // Sorting by Subject reorders the lists themselves.
    Form->ListView2SpamColumnClick(2);
    // The messages went in as Bravo, Alpha, Charlie. From here on row 1 is Bravo, in the list as
    // well as in the view.
    EXPECT_EQ(Subjects(S.MesListUnsorted), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));

    // Sets the current row as well as the selection, because the check after the move is about the
    // focused row.
    Unsorted->setCurrentIndex(Form->Model(TListKind::Unsorted)->index(1, 1));
    Unsorted->selectRow(1);
    // The target comes first and the source second: this moves Bravo from unsorted to spam.
    Form->ListViewAllDragDrop(Spam, Unsorted);
    EXPECT_EQ(Subjects(S.MesListSpam), std::vector<std::string>{"Bravo"});
    EXPECT_TRUE(S.MesListSpam[0]->DelIt);
    EXPECT_EQ(Form->Model(TListKind::Unsorted)->rowCount(), 2);
    EXPECT_EQ(Form->Model(TListKind::Spam)->rowCount(), 1);
    // Moving a message to spam by hand also puts an entry on the black address list.
    EXPECT_EQ(S.BlackAddrList.size(), 1u);
    // The focused row of the source stays selected and is shown in the details.
    EXPECT_EQ(Unsorted->SelectedRows(), std::vector<std::size_t>{1});
    // With Bravo gone, row 1 of the unsorted view is Charlie.
    EXPECT_EQ(Form->Panel1->Shown().Subject, "Charlie");
    EXPECT_EQ(Form->Panel1->EditReason->text(),
              "No reason was recorded for this message: it was sorted before Ostrel kept reasons.");
    // The moved message tells why it is in spam now, in the details and on its row.
    Spam->selectRow(0);
    // Selecting the row is enough to refill the details panel; no further call is needed.
    EXPECT_EQ(Form->Panel1->EditReason->text(), "You moved it to spam.");
    EXPECT_TRUE(Form->Model(TListKind::Spam)->data(Form->Model(TListKind::Spam)->index(0, 2), Qt::ToolTipRole)
                    .toString()
                    .contains("You moved it to spam."));

    Form->ListViewAllDragDrop(Unsorted, Unsorted);  // on its own view: refused
    EXPECT_EQ(S.MesListUnsorted.size(), 2u);

    Unsorted->selectRow(0);
    // Works on the selected row, here Alpha. Two calls in a row must lead back to the unmarked
    // state.
    Form->ToggleMarkOf(Unsorted);
    EXPECT_TRUE(S.MesListUnsorted[0]->DelIt);
    Form->ToggleMarkOf(Unsorted);
    EXPECT_FALSE(S.MesListUnsorted[0]->DelIt);
}

TEST_F(MainWindow, TakingAMessageOutOfSpamTakesItsConversationAlongAndSaysSo)
{
    Open();
    Form->ShowAsStored();
    // The conversation is taken along with this setting on, so it is set before the drop.
    S.Wanted.Enabled = true;
    // Each row gives a subject, an id and the id it cites, so m3 cites m2 and m2 cites m1. The
    // fourth message cites nothing and has to stay in spam.
    for (const auto& [Sub, Id, Cites] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"Meeting", "m1@new.example", ""}, {"Re: Meeting", "m2@new.example", "m1@new.example"},
             {"Re: Re: Meeting", "m3@new.example", "m2@new.example"}, {"Cheap pills", "p@pills.example", ""}}) {
        // The id becomes part of the sender's address, so no two messages share one, and a rule
        // for the first sender's address alone cannot explain why the second message moves.
        std::unique_ptr<TMyMessage> M = MessageBuilder().From(std::string("x") + Id).Subject(Sub).Size(100);
        M->MessageId = Id;
        if (*Cites)
            M->Cites = {Cites};
        // Puts each message in the state of one already sorted into spam: marked and with a
        // reason.
        M->DelIt = true;
        M->Reason = "Built-in test: the subject looks odd.";
        S.MesListSpam.push_back(std::move(M));
    }
    Form->ListsUpdate();
    TMessageView* Spam = Form->View(TListKind::Spam);
    Spam->setCurrentIndex(Form->Model(TListKind::Spam)->index(0, 1));
    Spam->selectRow(0);
    Form->ListViewAllDragDrop(Form->View(TListKind::Unsorted), Spam);
    // The direct reply follows at once; the reply to the reply on the next correction, when its parent
    // is known to be kept.
    EXPECT_EQ(Subjects(S.MesListUnsorted), (std::vector<std::string>{"Meeting", "Re: Meeting"}));
    EXPECT_EQ(Form->Model(TListKind::Unsorted)->rowCount(), 2) << "the view follows at once";
    // The reply to the reply and the unrelated message are still there.
    EXPECT_EQ(Form->Model(TListKind::Spam)->rowCount(), 2);
    EXPECT_FALSE(S.MesListUnsorted[1]->DelIt);
    // Counts only what moved in addition to the dragged message: two left spam, so the text says
    // one.
    EXPECT_EQ(Form->StatusBar1->currentMessage(), "1 more message from this conversation moved out of spam");
    EXPECT_TRUE(Form->StatusBar1->isVisible());
}

TEST_F(MainWindow, SelectAllActsOnTheFocusedViewOnly)
{
    Open();
    Form->ShowAsStored();
    for (int i = 0; i < 3; ++i) {
        S.MesListFriends.push_back(MessageBuilder().From("f@x.org").Subject("f"));
        S.MesListSpam.push_back(MessageBuilder().From("s@x.org").Subject("s"));
    }
    Form->ListsUpdate();
    Form->SelectAllClick();  // no view has the focus: nothing happens
    EXPECT_TRUE(Form->View(TListKind::Friends)->SelectedRows().empty());
    // Setting the focus has an effect only in the active window, and an offscreen platform may
    // activate none by itself.
    QApplication::setActiveWindow(Form.get());
    Form->View(TListKind::Friends)->setFocus();
    if (!Form->View(TListKind::Friends)->hasFocus())
        GTEST_SKIP() << "this platform gives no keyboard focus to an offscreen window";
    Form->SelectAllClick();
    EXPECT_EQ(Form->View(TListKind::Friends)->SelectedRows(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(Form->View(TListKind::Spam)->SelectedRows().empty());
}

TEST_F(MainWindow, OptionsOkSwitchesTheHeadersPanelKeepingTheProportions)
{
    Open();
    Form->ShowAsStored();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    ASSERT_TRUE(Form->Panel1->isVisible());
    auto* Splitter = Form->findChild<QSplitter*>();
    Splitter->setSizes({100, 250, 150});  // the user moved the splitters
    // Read back, because a splitter treats the requested sizes as a wish and may fit them to the
    // room and the minimum heights.
    const QList<int> Before = Splitter->sizes();
    const int T = Before[0] + Before[1] + Before[2];
    // No account is called "Gone", so the OK below has to drop this message.
    S.MesListSpam.push_back(MessageBuilder().Account("Gone").Subject("dropped at OK"));
    Form->ListsUpdate();
    ASSERT_EQ(Form->Model(TListKind::Spam)->rowCount(), 1);

    const auto RunOptions = [this](bool Panel) {
        // The action returns only when the dialog has closed, so the clicks are queued first and
        // run in the dialog's own event loop.
        QTimer::singleShot(0, Form.get(), [this, Panel] {
            Form->FormOptions->CheckBoxHeadersPanel->setChecked(Panel);
            Form->FormOptions->ButtonOK->click();
        });
        Form->ActionShowOptionDialog->trigger();
    };
    RunOptions(false);
    EXPECT_FALSE(Form->Panel1->isVisible());
    EXPECT_FALSE(S.OptionsRecord.ShowHeadersPanel);
    // The shares are taken from the heights before the panel goes. If the splitter granted 100,
    // 250 and 150, that is 20 percent for spam and 30 for friends.
    EXPECT_EQ(S.OptionsRecord.SpamListPercent, PercentOfTotal(Before[0], T));
    EXPECT_EQ(S.OptionsRecord.FriendsListPercent, PercentOfTotal(Before[2], T));
    const QList<int> After = Splitter->sizes();
    const int T2 = After[0] + After[1] + After[2];
    EXPECT_GT(T2, T);  // the views got the panel's room
    const THeights Want = DivideHeights(T2, S.OptionsRecord.SpamListPercent, S.OptionsRecord.FriendsListPercent);
    EXPECT_EQ(After[0], Want.Spam);
    EXPECT_EQ(After[2], Want.Friends);
    // The message of the account that does not exist went, and the view followed.
    EXPECT_TRUE(S.MesListSpam.empty());
    EXPECT_EQ(Form->Model(TListKind::Spam)->rowCount(), 0);

    // OK with the box as it was leaves the heights alone.
    Splitter->setSizes({200, 200, 200});
    // Equal heights, unlike the stored shares, so a needless new division on OK would show as a
    // change.
    const QList<int> Moved = Splitter->sizes();
    RunOptions(false);
    EXPECT_EQ(Splitter->sizes(), Moved);

    RunOptions(true);
    EXPECT_TRUE(Form->Panel1->isVisible());
    const QList<int> Back = Splitter->sizes();
    const int T3 = Back[0] + Back[1] + Back[2];
    EXPECT_LT(T3, T2);
    // The panel takes its room back. The shares come from the equal heights set last, about a
    // third each, and not from the percentages stored at the first OK.
    EXPECT_EQ(Back[0], DivideHeights(T3, PercentOfTotal(Moved[0], T2), PercentOfTotal(Moved[2], T2)).Spam);
}

TEST_F(MainWindow, SynchronizeWithoutAccountsAsksForOne)
{
    Open();
    Form->ActionCheckMailExecute();
    // The error comes once and the options are offered once, both through the hooks. No run may
    // start with nothing to fetch.
    EXPECT_EQ(Errors, std::vector<QString>{"Please add or activate accounts."});
    EXPECT_EQ(OptionsShown, 1);
    EXPECT_FALSE(Form->Run().Running());
}

TEST_F(MainWindow, WholeRunAndCanceledRun)
{
    TScriptedPop3Server Srv;
    Srv.SetMessages({{"u1", "From: Joe <joe@example.com>\r\nTo: Mary Smith <mary@example.org>\r\nSubject: Lunch plans\r\n", 3000}});
    Store([&](TSharedState& T) {
        auto A = std::make_unique<TAccount>(TAccount{true, "Box", "127.0.0.1", Srv.Port(), "user", "pass"});
        T.AccountList.push_back(std::move(A));
    });
    Open();
    Form->ShowAsStored();
    Form->ActionCheckMailExecute();  // returns when the run's end closes the status window
    EXPECT_FALSE(Form->Run().Running());
    EXPECT_FALSE(Form->FormStatus->isVisible());
    EXPECT_TRUE(Form->ActionCheckMail->isEnabled());
    EXPECT_EQ(Subjects(S.MesListUnsorted), std::vector<std::string>{"Lunch plans"});
    EXPECT_EQ(Form->Model(TListKind::Unsorted)->rowCount(), 1);
    // The baseline for the cancelled run below, which must leave the count at 1.
    EXPECT_EQ(Sounds, 1);

    Srv.SetFault("GREETING", TFault::Err);
    // ActionCheckMailExecute blocks until the run is over, so the cancel has to be queued before
    // the call.
    QTimer::singleShot(400, Form->FormStatus, [this] { Form->FormStatus->Cancel(); });
    Form->ActionCheckMailExecute();
    EXPECT_FALSE(Form->Run().Running());
    EXPECT_EQ(Sounds, 1) << "no sound after a cancel";
}

TEST_F(MainWindow, AFailureStaysInViewAndARefusedCertificateIsTrustedFromTheAccountDialog)
{
    if (!TDovecot::Available())
        GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
    TDovecot Server;
    Server.AddUser("bob", "pw");
    Server.AddMessage("bob", "From: Joe <joe@example.com>\nSubject: Lunch plans\n\nBody\n");
    Store([&](TSharedState& T) {
        T.AccountList.push_back(std::make_unique<TAccount>(TAccount{true, "Box", "localhost", Server.TlsPort(), "bob", "pw"}));
    });
    TPop3Options O = FastOptions();
    // The test server's port is not known in advance, so the options have to name it as one that
    // speaks TLS.
    O.TlsPorts = {Server.TlsPort()};
    Open(O);
    Form->ShowAsStored();
    Form->ActionCheckMailExecute();
    const QLabel* LastCheck = Form->findChild<QLabel*>("LabelLastCheck");
    ASSERT_TRUE(LastCheck);
    // Only the end is compared, so that what stands before the account's name may differ from run
    // to run.
    EXPECT_TRUE(LastCheck->text().endsWith(". Box: Failed: certificate not trusted (self-signed)")) << LastCheck->text().toStdString();
    EXPECT_TRUE(Form->StatusBar1->isVisible());

    const QSslCertificate Cert(QByteArray::fromStdString(Server.CaCertificatePem()), QSsl::Pem);
    // Worked out here from the server's own certificate, independently of the dialog. The 32 bytes
    // of SHA-256 become 64 upper-case digits and 31 colons, 95 characters in all.
    const QString Fingerprint = Cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
    TFormAccount& Dialog = *Form->FormOptions->FormAccount;
    // ShowCertificate needs to know which account is meant: index 0 is "Box", the one stored
    // above.
    Dialog.AccountAddMode = false;
    Dialog.SelectedIndex = 0;
    Dialog.ShowCertificate();
    EXPECT_TRUE(Dialog.LabelCertificate->text().contains("not trusted (self-signed)"));
    EXPECT_TRUE(Dialog.LabelCertificate->text().endsWith(Fingerprint));
    // The dialog is never shown here, so isVisible would be false for every control. isHidden
    // tells whether the button itself was hidden.
    EXPECT_FALSE(Dialog.ButtonTrustCertificate->isHidden());
    EXPECT_GT(Dialog.height(), 200) << "room for the fingerprint";

    QStringList Asked;
    bool Yes = false;
    // The answer is captured by reference, so setting Yes later changes what the same hook
    // returns.
    Dialog.ConfirmTrust = [&](const QString& Q) {
        Asked << Q;
        return Yes;
    };
    Dialog.ButtonTrustCertificate->click();
    EXPECT_TRUE(Form->Settings.TrustedCertificates.empty()) << "the user said no";
    Yes = true;
    Dialog.ButtonTrustCertificate->click();
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[1].contains(Fingerprint));
    // The trust is tied to the account, host, port and fingerprint together, not to the
    // certificate alone.
    const std::vector<TTrustedCertificate> Expected{{"Box", "localhost", Server.TlsPort(), Fingerprint.toStdString()}};
    EXPECT_EQ(Form->Settings.TrustedCertificates, Expected);
    // Loaded from the folder while the window is still open, so the setting cannot have waited for
    // the close.
    EXPECT_EQ(LoadOstrelSettings(S.DataDir, 46000).TrustedCertificates, Expected) << "kept at once";
    EXPECT_TRUE(Dialog.ButtonTrustCertificate->isHidden());
    EXPECT_TRUE(Dialog.LabelCertificate->text().startsWith("You trust"));
    EXPECT_TRUE(Dialog.LabelCertificate->text().endsWith(Fingerprint)) << "the fingerprint in view";
    EXPECT_FALSE(Dialog.ButtonForgetCertificate->isHidden());

    Form->ActionCheckMailExecute();
    // Added up over the three lists, because this test is about the connection and not about where
    // the message is sorted.
    EXPECT_EQ(S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size(), 1u);
    EXPECT_FALSE(LastCheck->text().contains("Failed")) << LastCheck->text().toStdString();
    // Seen to encrypt: kept with the account, so that no later session goes without.
    EXPECT_EQ(S.AccountList[0]->Encryption, TEncryption::Required);
    EXPECT_EQ(LoadOstrelSettings(S.DataDir, 46000).Encryption,
              (std::vector<TAccountEncryption>{{"Box", TEncryption::Required}}));

    // Forgotten, the certificate is refused again by the next run.
    Dialog.ShowCertificate();
    Dialog.ButtonForgetCertificate->click();
    EXPECT_TRUE(Form->Settings.TrustedCertificates.empty());
    EXPECT_TRUE(LoadOstrelSettings(S.DataDir, 46000).TrustedCertificates.empty()) << "kept at once";
    EXPECT_TRUE(Dialog.ButtonForgetCertificate->isHidden());
    EXPECT_TRUE(Dialog.LabelCertificate->isHidden());
    Form->ActionCheckMailExecute();
    // The server and its certificate are the same as before, so only the forgotten trust can
    // explain the refusal.
    EXPECT_TRUE(LastCheck->text().endsWith(". Box: Failed: certificate not trusted (self-signed)")) << LastCheck->text().toStdString();
}

TEST_F(MainWindow, APasswordTheKeyringDoesNotGiveIsAskedForBeforeTheRunAndNeverSentEmpty)
{
    if (!TDovecot::Available())
        GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
    TDovecot Server(false);
    Server.AddUser("bob", "pw");
    Server.AddMessage("bob", "From: Joe <joe@example.com>\nSubject: Lunch plans\n\nBody\n");
    // Written where a keyring held the password; these tests reach no keyring.
    Store([&](TSharedState& T) {
        T.AccountList.push_back(std::make_unique<TAccount>(TAccount{true, "Box", "127.0.0.1", Server.PlainPort(), "bob", ""}));
        T.AccountList[0]->KeyringId = "00112233445566778899aabbccddeeff";
        // Tells a password that could not be read from one that is really empty.
        T.AccountList[0]->PasswordUnread = true;
    });
    Open();
    // The window may still be reading passwords after Open returns, so the wait keeps the event
    // loop turning, for at most 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Passwords->Reading(); }, 10000));
    ASSERT_TRUE(S.AccountList[0]->PasswordUnread);
    TFormAccount& Dialog = *Form->FormOptions->FormAccount;
    int Asked = 0;
    QString Typed;
    // Plays the user in place of a modal dialog, which would block. Typed decides the part: empty
    // closes the dialog without a password, anything else is entered and confirmed.
    Form->FormOptions->ShowModal = [&](QDialog& D) {
        ASSERT_EQ(&D, &Dialog);
        ++Asked;
        // The hook never shows the dialog, so the preparation that belongs to showing it is called
        // by hand.
        Dialog.FormShow();
        // isVisibleTo asks whether the label would appear if the dialog were shown, which fits a
        // dialog that is not on screen.
        EXPECT_TRUE(Dialog.LabelPasswordNeeded->isVisibleTo(&Dialog));
        EXPECT_EQ(Dialog.EditName->text(), "Box");
        EXPECT_EQ(Dialog.EditPassword->text(), "");
        EXPECT_FALSE(Dialog.ButtonOK->isEnabled()) << "no empty password";
        if (Typed.isEmpty())
            return;  // the user closes it
        Dialog.EditPassword->setText(Typed);
        Dialog.ButtonOK->click();
    };

    // A background check does not ask: the account is passed over, and says why.
    Form->StartRun(true);
    // StartRun returns while the run is still going, unlike ActionCheckMailExecute, so its end has
    // to be awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Run().Running(); }, 20000));
    EXPECT_EQ(Asked, 0);
    EXPECT_TRUE(Form->LabelLastCheck->text().endsWith("Box: Failed: password needed")) << Form->LabelLastCheck->text().toStdString();

    // F2 asks; closed without a password, the account waits again.
    Form->ActionCheckMailExecute();
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(S.AccountList[0]->PasswordUnread);
    // Nothing was fetched, which shows that the account was passed over and not tried without a
    // password.
    EXPECT_EQ(S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size(), 0u);
    EXPECT_TRUE(Form->LabelLastCheck->text().endsWith("Box: Failed: password needed")) << Form->LabelLastCheck->text().toStdString();

    Typed = "pw";
    Form->ActionCheckMailExecute();
    EXPECT_EQ(Asked, 2);
    EXPECT_FALSE(S.AccountList[0]->PasswordUnread);
    EXPECT_EQ(S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size(), 1u);
    // Kept in the file (sealed, with no keyring here), so the next start has it.
    Form->close();
    TSharedState T;
    T.DataDir = S.DataDir;
    // Without the same key file the sealed password could not be opened.
    T.SecretKeyFile = S.SecretKeyFile;
    LoadAccounts(T);
    EXPECT_EQ(T.AccountList[0]->Password, "pw");
    EXPECT_FALSE(T.AccountList[0]->PasswordUnread);
}

TEST_F(MainWindow, ClosingDuringARunWaitsForItAndSaves)
{
    TScriptedPop3Server Srv;
    Srv.SetMessages({{"u1", "Subject: x\r\n", 10}});
    // The server stops answering in the middle of the session, so the run is certain to be still
    // going when the window closes.
    Srv.SetFault("UIDL", TFault::Stall);
    Store([&](TSharedState& T) {
        T.AccountList.push_back(std::make_unique<TAccount>(TAccount{true, "Box", "127.0.0.1", Srv.Port(), "user", "pass"}));
    });
    Open();
    // Started directly, because ActionCheckMailExecute would return only after the run had ended.
    ASSERT_TRUE(Form->Run().Start());
    Form->close();
    EXPECT_FALSE(Form->Run().Running());
    // No worker may outlive close, because S and the window are destroyed soon afterwards.
    EXPECT_EQ(S.ActiveThreads.load(), 0);
    EXPECT_TRUE(std::filesystem::exists(Data / "Data/Messages.dat"));
    EXPECT_TRUE(std::filesystem::exists(Data / "Data/Options.dat"));
}

TEST_F(MainWindow, FirstTickChecksOnceAndShowsTheWelcome)
{
    Open();
    int Asked = 0;
    // Replaces the hook from Open with one that counts, still answering no.
    Form->IsConnected = [&Asked] { ++Asked; return false; };
    Form->Timer1Timer();
    // The second tick must neither ask again nor repeat the welcome. Both are called directly, so
    // the test does not wait for the timer.
    Form->Timer1Timer();
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(S.StartCheckDone);
    EXPECT_EQ(Welcomes, 1);
    EXPECT_TRUE(S.WelcomeShown);
}

TEST_F(MainWindow, TrayWhileMinimisedAndBack)
{
    Open();
    int Abouts = 0;
    Form->ShowAbout = [&Abouts] { ++Abouts; };
    // Claims a notification area, so the test also runs on platforms that have none.
    Form->TrayAvailable = [] { return true; };
    Form->ShowAsStored();
    const QRect Before = Form->geometry();
    Form->showMinimized();
    // Two passes, so that work queued while the state change is handled runs as well.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->TrayIcon()->isVisible());
    EXPECT_EQ(Form->TrayIcon()->toolTip(), "Ostrel 1.1");
    Form->MinimizeToTray();  // a second minimise route adds no second icon
    EXPECT_EQ(Form->findChildren<QSystemTrayIcon*>().size(), 1);

    Form->RestoreMainForm();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->TrayIcon()->isVisible());
    // Restoring has to bring back the place and size from before, not a default.
    EXPECT_EQ(Form->geometry(), Before);

    const auto Entries = Form->PopupMenuTray->actions();
    ASSERT_EQ(Entries.size(), 2);
    EXPECT_EQ(Entries[0]->text(), "About");
    EXPECT_EQ(Entries[1]->text(), "Exit");
    Entries[0]->trigger();
    EXPECT_EQ(Abouts, 1);
    int Saved = 0;
    Form->AfterSave = [&Saved] { ++Saved; };
    Entries[1]->trigger();  // Exit closes with the usual saving
    // Exactly one: Exit goes through the ordinary close and must not save a second time.
    EXPECT_EQ(Saved, 1);
    EXPECT_TRUE(std::filesystem::exists(Data / "Data/Options.dat"));
}

TEST_F(MainWindow, MinimisingWithoutTrayStaysOnTheTaskbar)
{
    // The tray needs both the option and a notification area. The first round has the area without
    // the option, the second the option without the area, and in both the window has to stay.
    for (const bool Option : {false, true}) {
        Store([Option](TSharedState& T) { T.OptionsRecord.TrayOnMinimize = Option; });
        Open();
        Form->TrayAvailable = [Option] { return !Option; };  // one case lacks the option, one the tray
        Form->ShowAsStored();
        Form->showMinimized();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(Form->isVisible()) << Option;
        EXPECT_FALSE(Form->TrayIcon()->isVisible()) << Option;
    }
}

TEST_F(MainWindow, HelpOpensOnlyAnExistingPage)
{
    Open();
    std::vector<QUrl> Opened;
    Form->OpenUrl = [&Opened](const QUrl& U) { Opened.push_back(U); };
    const std::string Page = QCoreApplication::applicationDirPath().toStdString() + "/Help.html";
    // Remembered so that a page that was already there is neither overwritten nor removed at the
    // end.
    const bool Existed = std::filesystem::exists(Page);
    if (!Existed) {
        Form->ActionHelpExecute();
        EXPECT_TRUE(Opened.empty()) << "a missing page shows nothing";
        TempDir::Write(Page, "<html></html>");
    }
    // Goes through the action, as the menu or a key would, where the check for the missing page
    // calls the handler directly.
    Form->ActionHelp->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], QUrl::fromLocalFile(QString::fromStdString(Page)));
    if (!Existed)
        std::filesystem::remove(Page);
}

TEST_F(MainWindow, RealTrayIconWhereTheDesktopHasOne)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no notification area on this desktop (offscreen, or Xvfb without a tray); "
                        "the tray's behaviour is tested above with a stand-in for the desktop";
    Open();
    // Asks the real desktop, where the other tray tests give a fixed answer, so the icon has to
    // appear in a real notification area.
    Form->TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    Form->ShowAsStored();
    Form->showMinimized();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->TrayIcon()->isVisible());
    Form->RestoreMainForm();
    EXPECT_TRUE(Form->isVisible());
}
