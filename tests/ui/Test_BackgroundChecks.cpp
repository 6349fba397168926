// The main window in the desktop session: background checks on a clock the test moves, the status bar
// and tray tooltip, the notification (through a stand-in service on a private bus) and its click, the
// saves after runs, OK, drops and marks, and the tray that closing leads to while checks are on.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QMessageBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "AppEnvironment.h"
#include "MessageBuilder.h"
#include "PrivateSessionBus.h"
#include "DovecotServer.h"
#include "ScriptedPop3Server.h"
#include "StandInNotificationServer.h"
#include "TempDir.h"
#include "Unit_DropLogic.h"
#include "Unit_LastRun.h"
#include "Unit_MessageStore.h"
#include "Unit_MessageView.h"
#include "Unit_Notifier.h"
#include "Unit_Options.h"
#include "Unit_Ostrel.h"
#include "Unit_OstrelSettings.h"
#include "Unit_StartStop.h"
#include "Unit_Status.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

OSTREL_TEST_APPLICATION;

constexpr std::int64_t Minute = 60000;

// A stand-in notification service on a private bus, taking the notifications of a main window.
struct TNotifications {
    TPrivateSessionBus Bus;
    std::unique_ptr<TStandInNotificationServer> Server;
    bool Attach(TFormOstrel& Form)
    {
        if (Bus.Address.isEmpty())
            return false;
        Server = std::make_unique<TStandInNotificationServer>(Bus.Connect("server"), QStringList{"body", "actions"});
        if (!Server->Registered())
            return false;
        Form.UseNotifier(new TDesktopNotifier(Bus.Connect("client"), &Form));
        return true;
    }
};

struct BackgroundChecks : ::testing::Test {
    TempDir Data;
    TSharedState S;
    std::unique_ptr<TFormOstrel> Form;
    std::int64_t Now = 0;
    bool Online = true;
    TScriptedPop3Server Srv;

    void SetUp() override
    {
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
        Srv.SetMessages({{"u1", "From: Joe <joe@example.com>\r\nTo: Mary <mary@example.org>\r\nSubject: Lunch plans\r\n", 3000}});
        TSharedState T;
        T.DataDir = S.DataDir;
        T.SecretKeyFile = S.SecretKeyFile;
        T.AccountList.push_back(std::make_unique<TAccount>(TAccount{true, "Box", "127.0.0.1", Srv.Port(), "user", "pass"}));
        T.WhiteAddrList.push_back(AddressRule("joe@example.com"));
        SaveState(T);
        TPop3Options O;
        O.ReadTimeoutMs = 1500;
        O.CanceledReadTimeoutMs = 300;
        Form = std::make_unique<TFormOstrel>(S, O);
        Form->ShowError = [](const QString&) {};
        Form->ShowWelcome = [] {};
        Form->PlayEndSound = [] {};
        Form->IsConnected = [this] { return Online; };
        Form->MonotonicMs = [this] { return Now; };
        Form->TrayAvailable = [] { return true; };
        S.StartCheckDone = true;  // no check at start: only the background ones
    }
    void TurnOnChecks(int Minutes)
    {
        Form->Settings.CheckMinutes = Minutes;
        Form->ApplyDesktopSettings();
    }
    std::string LastCheckLabel() const { return Form->LabelLastCheck->text().toStdString(); }
    // The next background check, due now, run to its end.
    void Background()
    {
        Now += 5 * Minute;
        Form->Timer1Timer();
        ASSERT_TRUE(Form->Run().Running());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Run().Running(); }, 30000));
    }
};

}  // namespace

TEST_F(BackgroundChecks, ACheckRunsWithoutAWindowReportsWhatCameAndItsNotificationRestores)
{
    TNotifications Notes;
    ASSERT_TRUE(Notes.Attach(*Form)) << Notes.Bus.Failure;
    TStandInNotificationServer& Server = *Notes.Server;
    TurnOnChecks(5);
    const auto Menu = Form->PopupMenuTray->actions();
    ASSERT_EQ(Menu.size(), 3);
    EXPECT_EQ(Menu[0]->text(), "Synchronize");
    Form->MinimizeToTray();

    Now = 5 * Minute - 1;
    Form->Timer1Timer();
    EXPECT_FALSE(Form->Run().Running()) << "not due yet";
    Now = 5 * Minute;
    Form->Timer1Timer();
    ASSERT_TRUE(Form->Run().Running());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget* W : QApplication::topLevelWidgets())
        EXPECT_FALSE(W->isVisible()) << "a background check opens no window: " << W->objectName().toStdString();
    EXPECT_EQ(Form->TrayIcon()->toolTip(), "Ostrel 1.1\nChecking mail...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Run().Running(); }, 30000));

    EXPECT_EQ(S.MesListFriends.size(), 1u);
    EXPECT_EQ(LastCheckLabel().rfind("Last check ", 0), 0u);
    EXPECT_NE(LastCheckLabel().find(": 1 new message: 1 from friends"), std::string::npos) << LastCheckLabel();
    EXPECT_EQ(Form->TrayIcon()->toolTip().toStdString(), "Ostrel 1.1\n" + LastCheckLabel());
    // Saved at the run's end, not only at exit.
    TSharedState Stored;
    Stored.DataDir = S.DataDir;
    FileToMesLists(Stored);
    EXPECT_EQ(Stored.PrevFriends.size(), 1u);

    const auto Calls = Server.Calls();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Summary, "Ostrel");
    EXPECT_EQ(Calls[0].Body, "1 new message: 1 from friends");
    EXPECT_FALSE(Form->isVisible());
    Server.SendActionInvoked(Calls[0].Id, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->isVisible(); }, 10000));

    // The next check is an interval after that run's end; one that finds nothing new says so quietly.
    Now += 5 * Minute - 1;
    Form->Timer1Timer();
    EXPECT_FALSE(Form->Run().Running());
    Now += 1;
    Form->Timer1Timer();
    ASSERT_TRUE(Form->Run().Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Run().Running(); }, 30000));
    EXPECT_NE(LastCheckLabel().find(": nothing new"), std::string::npos) << LastCheckLabel();
    EXPECT_EQ(Server.Calls().size(), 1u) << "no notification when nothing is new";
}

// With checks on, an IMAP account's server says when mail comes (IDLE, Dovecot's imapd), and a check
// screens it at once, long before the interval is over; with checks off nobody waits on the server.
TEST(BackgroundChecksImap, NewMailIsScreenedAtOnce)
{
    if (!TDovecot::ImapAvailable())
        GTEST_SKIP() << "Dovecot's imapd is not installed (scripts/setup installs dovecot-imapd)";
    TDovecot Server(true, 0, TImapLayout::SpecialUse);
    Server.AddUser("dora", "pw");
    TempDir Data;
    TSharedState S;
    S.DataDir = ChooseDataDir(Data.Path(), "");
    S.SecretKeyFile = Data / "key";
    {
        TSharedState T;
        T.DataDir = S.DataDir;
        T.SecretKeyFile = S.SecretKeyFile;
        T.AccountList.push_back(
            std::make_unique<TAccount>(TAccount{true, "Dora", "localhost", Server.ImapPlainPort(), "dora", "pw"}));
        T.WhiteAddrList.push_back(AddressRule("joe@example.com"));
        SaveState(T);
    }
    TPop3Options O;
    O.ExtraCaPem = {Server.CaCertificatePem()};
    O.CanceledReadTimeoutMs = 300;
    TFormOstrel Form(S, O);
    Form.ShowError = [](const QString&) {};
    Form.ShowWelcome = [] {};
    Form.PlayEndSound = [] {};
    Form.IsConnected = [] { return true; };
    Form.MonotonicMs = [] { return std::int64_t(0); };
    Form.TrayAvailable = [] { return true; };
    S.StartCheckDone = true;
    S.AccountList[0]->Protocol = TProtocol::Imap;
    Form.Settings.CheckMinutes = 60;
    Form.ApplyDesktopSettings();
    const auto Deliver = [&](const char* Subject) {
        Server.AddMessage("dora", std::string("From: Joe <joe@example.com>\nTo: dora@example.org\nSubject: ") + Subject +
                                      "\n\nBody\n");
    };
    // The watch is idle once it has signed in; until a check comes, deliveries go on.
    for (int i = 0; i < 20; ++i) {
        Deliver("Just arrived");
        if (QTest::qWaitFor([&] { return !S.MesListFriends.empty(); }, 1500))
            break;
    }
    ASSERT_FALSE(S.MesListFriends.empty()) << "screened without waiting an hour";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form.Run().Running(); }, 15000));
    EXPECT_EQ(S.MesListFriends.back()->Subject, "Just arrived");

    Form.Settings.CheckMinutes = 0;
    Form.ApplyDesktopSettings();
    const std::size_t Before = S.MesListFriends.size();
    Deliver("Later");
    QTest::qWait(1500);
    EXPECT_FALSE(Form.Run().Running());
    EXPECT_EQ(S.MesListFriends.size(), Before) << "nobody waits on the server with checks off";
}

// "Notify of new mail after background checks only": a run the user starts says nothing, a check in
// the background does; "never" says nothing after either.
TEST_F(BackgroundChecks, NotificationsOnlyAfterTheChecksChosen)
{
    TNotifications Notes;
    ASSERT_TRUE(Notes.Attach(*Form)) << Notes.Bus.Failure;
    TStandInNotificationServer& Server = *Notes.Server;
    const auto Mail = [&](int Count) {
        std::vector<TScriptedMessage> Box;
        for (int i = 1; i <= Count; ++i)
            Box.push_back({"u" + std::to_string(i),
                           "From: Joe <joe@example.com>\r\nSubject: Note " + std::to_string(i) + "\r\n", 3000});
        Srv.SetMessages(Box);
    };
    Form->Settings.Notify = TNotifyWhen::BackgroundOnly;
    TurnOnChecks(5);
    Form->ActionCheckMailExecute();  // F2: one new message, no notification
    ASSERT_EQ(S.MesListFriends.size(), 1u);
    Mail(2);
    Background();
    ASSERT_EQ(S.MesListFriends.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.Calls().size() == 1; }, 5000));
    EXPECT_EQ(Server.Calls()[0].Body, "1 new message: 1 from friends");

    Form->Settings.Notify = TNotifyWhen::Never;
    Mail(3);
    Background();
    ASSERT_EQ(S.MesListFriends.size(), 3u);
    QTest::qWait(300);
    EXPECT_EQ(Server.Calls().size(), 1u);
}

// The last run stays readable after its status window has gone: a failed background check says so in
// its notification and puts "Last run" in the status bar; the status bar's line, that button and the
// tray's menu open the rows.
TEST_F(BackgroundChecks, TheLastRunIsReadableAfterItEnded)
{
    TNotifications Notes;
    ASSERT_TRUE(Notes.Attach(*Form)) << Notes.Bus.Failure;
    TStandInNotificationServer& Server = *Notes.Server;
    Srv.SetFault("PASS", TFault::Err);
    Srv.SetErrText("PASS", "-ERR [AUTH] Authentication failed.");
    TurnOnChecks(5);
    EXPECT_FALSE(Form->PopupMenuTray->actions().contains(Form->ActionTrayLastRun)) << "no run yet";
    Background();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.Calls().size() == 1; }, 5000));
    EXPECT_EQ(Server.Calls()[0].Body, "Box: user name or password refused");
    EXPECT_FALSE(Form->ButtonLastRun->isHidden());
    EXPECT_TRUE(Form->PopupMenuTray->actions().contains(Form->ActionTrayLastRun));

    const auto Shown = [&] {
        QAbstractItemModel* M = Form->FormLastRun->ListViewLastRun->model();
        return M->rowCount() == 1 ? M->index(0, 0).data().toString() + " | " + M->index(0, 1).data().toString() : QString();
    };
    QTest::mouseClick(Form->LabelLastCheck, Qt::LeftButton);
    ASSERT_NE(Form->FormLastRun, nullptr);
    EXPECT_TRUE(Form->FormLastRun->isVisible());
    EXPECT_TRUE(Form->FormLastRun->windowTitle().startsWith("Last run - "));
    EXPECT_TRUE(Shown().startsWith("Box | Failed: user name or password refused")) << Shown().toStdString();
    Form->FormLastRun->ButtonClose->click();
    EXPECT_FALSE(Form->FormLastRun->isVisible());

    // Mended: the next check ends well, the button goes, and the tray's entry shows the new rows.
    Srv.SetFault("PASS", TFault::Err, 0);
    Background();
    EXPECT_TRUE(Form->ButtonLastRun->isHidden());
    Form->ActionTrayLastRun->trigger();
    EXPECT_TRUE(Form->FormLastRun->isVisible());
    EXPECT_EQ(Shown(), "Box | OK; 1 new: 1 from friends");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.Calls().size() == 2; }, 5000));
    EXPECT_EQ(Server.Calls()[1].Body, "1 new message: 1 from friends") << "no failure to tell";
    Form->ButtonLastRun->click();  // hidden, but its click still shows the same rows
    EXPECT_EQ(Shown(), "Box | OK; 1 new: 1 from friends");
}

// What the program marked leaves the mailbox only in a run the user starts with the window in view, or
// in any run once the user chose so; the user's own mark goes in a background check too.
TEST_F(BackgroundChecks, WhatOstrelMarkedWaitsForARunTheUserWatches)
{
    for (const bool BoxOn : {false, true}) {
        SCOPED_TRACE(BoxOn ? "background checks also delete what Ostrel marked" : "the default");
        Srv.SetMessages({{"u1", "From: Joe <joe@example.com>\r\nTo: Mary <mary@example.org>\r\nSubject: Lunch plans\r\n", 3000},
                         {"u2", "From: Promo <promo@casino.biz>\r\nTo: Mary <mary@example.org>\r\nSubject: Weekly letter\r\n", 3000},
                         {"u3", "From: Jim <jim@example.com>\r\nTo: Mary Smith <mary@example.org>\r\nSubject: Lunch plans\r\n", 3000}});
        for (TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
            L->clear();
        S.BlackAddrList.clear();
        S.BlackAddrList.push_back(AddressRule("casino.biz"));
        Form->Settings.BackgroundDeletesProgramMarks = BoxOn;
        TurnOnChecks(5);
        Form->MinimizeToTray();
        Background();
        ASSERT_EQ(S.MesListSpam.size(), 1u);
        EXPECT_TRUE(S.MesListSpam[0]->DelIt);
        EXPECT_NE(LastCheckLabel().find("1 in spam wait for your review"), std::string::npos) << LastCheckLabel();
        // The user marks Jim's lunch, as a double-click does.
        ASSERT_EQ(S.MesListUnsorted.size(), 1u);
        ASSERT_TRUE(ToggleMark(S.MesListUnsorted, {0}));
        Background();
        EXPECT_EQ(Srv.RemainingUids(), BoxOn ? (std::vector<std::string>{"u1"}) : (std::vector<std::string>{"u1", "u2"}));
        // "Synchronize" from the tray's menu while the window is hidden is no look at the lists either.
        Form->ActionTraySynchronize->trigger();
        EXPECT_EQ(Srv.RemainingUids(), BoxOn ? (std::vector<std::string>{"u1"}) : (std::vector<std::string>{"u1", "u2"}));
        // F2 with the window in view: what the program marked goes too.
        Form->RestoreMainForm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->ActionCheckMailExecute();
        EXPECT_EQ(Srv.RemainingUids(), std::vector<std::string>{"u1"});
        TurnOnChecks(0);
    }
}

TEST_F(BackgroundChecks, ADueCheckWaitsForAConnectionAModalWindowAndARunningRun)
{
    TurnOnChecks(1);
    Now = 2 * Minute;
    Online = false;
    Form->Timer1Timer();
    EXPECT_FALSE(Form->Run().Running());

    Online = true;
    bool StartedUnderModal = true;
    QMessageBox Box(QMessageBox::Information, "Ostrel", "modal", QMessageBox::Ok, Form.get());
    QTimer::singleShot(0, &Box, [&] {
        Form->Timer1Timer();
        StartedUnderModal = Form->Run().Running();
        Box.accept();
    });
    Box.exec();
    EXPECT_FALSE(StartedUnderModal);

    Srv.SetFault("UIDL", TFault::Stall);
    Form->Timer1Timer();
    ASSERT_TRUE(Form->Run().Running()) << "due all along: it goes at the first tick that allows it";
    // Drops and marks wait while the workers change the lists.
    S.MesListUnsorted.push_back(MessageBuilder().Uid("x").From("a@b.org").Subject("Held"));
    Form->View(TListKind::Unsorted)->selectRow(0);
    Form->ListViewAllDragDrop(Form->View(TListKind::Spam), Form->View(TListKind::Unsorted));
    Form->ToggleMarkOf(Form->View(TListKind::Unsorted));
    EXPECT_EQ(S.MesListUnsorted.size(), 1u);
    EXPECT_FALSE(S.MesListUnsorted[0]->DelIt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->ActionShowOptionDialog->isEnabled(); }, 5000));
    Form->Timer1Timer();  // a tick during the run starts nothing more
    Form->Run().Cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Run().Running(); }, 30000));
    EXPECT_TRUE(Form->ActionShowOptionDialog->isEnabled());
}

TEST_F(BackgroundChecks, SavedSoonAfterADropOrAMarkAndAtOnceAfterOk)
{
    const std::string Black = Data / "Data/AddressesListBlack.dat";
    const std::string Before = TempDir::Read(Black);
    Form->show();
    S.MesListUnsorted.push_back(MessageBuilder().Uid("a").From("promo@casino.example").Subject("Win").Size(2000));
    S.MesListUnsorted.back()->Account = "Box";
    Form->ListsUpdate();
    Form->View(TListKind::Unsorted)->selectRow(0);
    Form->ListViewAllDragDrop(Form->View(TListKind::Spam), Form->View(TListKind::Unsorted));
    ASSERT_EQ(S.BlackAddrList.size(), 1u);
    EXPECT_TRUE(Form->SaveTimer->isActive());
    EXPECT_LE(Form->SaveTimer->interval(), 5000);
    EXPECT_EQ(TempDir::Read(Black), Before) << "coalesced: not at once";
    Form->SaveTimer->setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->SaveTimer->isActive(); }, 5000));
    EXPECT_NE(TempDir::Read(Black), Before);

    Form->View(TListKind::Spam)->selectRow(0);
    Form->ToggleMarkOf(Form->View(TListKind::Spam));
    EXPECT_TRUE(Form->SaveTimer->isActive());

    // OK on the Misc page: the settings file and the lists at once, and the autostart entry.
    TempDir Config;
    ::setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
    S.WhiteAddrList.push_back(AddressRule("friend@home.org"));
    TFormOptions& Dialog = *Form->FormOptions;
    Dialog.LoadMisc();
    EXPECT_FALSE(Dialog.CheckBoxCheckEvery->isChecked());
    EXPECT_EQ(Dialog.ComboBoxNotify->currentText(), "after every run");
    EXPECT_FALSE(Dialog.CheckBoxStartAtLogin->isChecked());
    Dialog.CheckBoxCheckEvery->setChecked(true);
    Dialog.SpinBoxCheckMinutes->setValue(30);
    Dialog.ComboBoxNotify->setCurrentIndex(2);
    Dialog.CheckBoxStartAtLogin->setChecked(true);
    Dialog.ProgramPath = "/opt/ostrel/ostrel";
    Dialog.ButtonOKClick();
    EXPECT_FALSE(Form->SaveTimer->isActive()) << "the pending save went with OK's";
    EXPECT_NE(TempDir::Read(Data / "Data/AddressesListWhite.dat").find("friend@home.org"), std::string::npos);
    const TOstrelSettings Stored = LoadOstrelSettings(S.DataDir, 0);
    EXPECT_EQ(Stored.CheckMinutes, 30);
    EXPECT_EQ(Stored.Notify, TNotifyWhen::Never);
    EXPECT_EQ(Form->Schedule.Interval(), 30);
    const std::string Entry = Config / "autostart/ostrel.desktop";
    EXPECT_NE(TempDir::Read(Entry).find("Exec=/opt/ostrel/ostrel --minimized"), std::string::npos);

    Dialog.LoadMisc();
    EXPECT_TRUE(Dialog.CheckBoxStartAtLogin->isChecked());
    Dialog.CheckBoxStartAtLogin->setChecked(false);
    Dialog.CheckBoxCheckEvery->setChecked(false);
    Dialog.ButtonOKClick();
    EXPECT_FALSE(std::filesystem::exists(Entry));
    EXPECT_EQ(LoadOstrelSettings(S.DataDir, 0).CheckMinutes, 0);
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(BackgroundChecks, WithChecksOnClosingKeepsOstrelInTheTrayAndExitEndsIt)
{
    Form->show();
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(std::filesystem::exists(Data / "Data/Options.dat")) << "checks off: closed and saved as always";
    std::filesystem::remove(Data / "Data/Options.dat");

    TurnOnChecks(10);
    Form->show();
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->TrayIcon()->isVisible());
    EXPECT_FALSE(std::filesystem::exists(Data / "Data/Options.dat")) << "only put away, not ended";
    Form->Exit1Click();
    EXPECT_FALSE(Form->TrayIcon()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(Data / "Data/Options.dat"));
}
