// The main window's runs as the desktop session sees them: F2 and the background checks, the status
// bar and the tray's tooltip with the last check, and the notification after a run that brought mail.
#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <utility>

#include "Unit_Ansi.h"
#include "Unit_RunSummary.h"
#include "Unit_ThreadSync.h"
#include "Unit_Wanted.h"
#include "Unit_NewMailText.h"
#include "Unit_Notifier.h"
#include "Unit_Ostrel.h"
#include "Unit_Status.h"

namespace ostrel {
namespace {

constexpr int BackgroundGiveUpMs = 2 * 60 * 1000;
constexpr TListKind Kinds[] = {TListKind::Unsorted, TListKind::Spam, TListKind::Friends};

}  // namespace

void TFormOstrel::BuildStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    LabelLastCheck = new QLabel(StatusBar1);
    LabelLastCheck->setObjectName("LabelLastCheck");
    LabelLastCheck->setAccessibleName(tr("Last check"));
    LabelLastCheck->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(LabelLastCheck, 1);
    ButtonShowProgress = new QToolButton(StatusBar1);
    ButtonShowProgress->setObjectName("ButtonShowProgress");
    ButtonShowProgress->setText(tr("Show progress"));
    ButtonShowProgress->setAccessibleName(tr("Show progress"));
    ButtonShowProgress->setAutoRaise(true);
    ButtonShowProgress->setVisible(false);
    connect(ButtonShowProgress, &QToolButton::clicked, this, &TFormOstrel::ShowRunProgress);
    StatusBar1->addPermanentWidget(ButtonShowProgress);
    ButtonLastRun = new QToolButton(StatusBar1);
    ButtonLastRun->setObjectName("ButtonLastRun");
    ButtonLastRun->setText(tr("Last run"));
    ButtonLastRun->setAccessibleName(tr("Last run"));
    ButtonLastRun->setToolTip(tr("What each account's last check ended with"));
    ButtonLastRun->setAutoRaise(true);
    ButtonLastRun->setVisible(false);
    connect(ButtonLastRun, &QToolButton::clicked, this, &TFormOstrel::ShowLastRun);
    StatusBar1->addPermanentWidget(ButtonLastRun);
    LabelLastCheck->installEventFilter(this);
    // Only background checks and their outcome use it; without them the window looks as it always did.
    StatusBar1->setVisible(false);

    MonotonicMs = [] {
        using namespace std::chrono;
        return static_cast<std::int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    UseNotifier(new TDesktopNotifier(this));
}

void TFormOstrel::UseNotifier(TDesktopNotifier* N)
{
    Notifier = N;
    connect(N, &TDesktopNotifier::Activated, this, &TFormOstrel::RestoreMainForm);
}

void TFormOstrel::ApplyDesktopSettings()
{
    if (Settings.CheckMinutes != Schedule.Interval())
        Schedule.SetInterval(Settings.CheckMinutes, MonotonicMs());
    const bool InMenu = PopupMenuTray->actions().contains(ActionTraySynchronize);
    if (Settings.CheckMinutes > 0 && !InMenu)
        PopupMenuTray->insertAction(PopupMenuTray->actions().value(0), ActionTraySynchronize);
    else if (Settings.CheckMinutes == 0 && InMenu)
        PopupMenuTray->removeAction(ActionTraySynchronize);
    if (Settings.CheckMinutes > 0)
        StatusBar1->setVisible(true);
    UpdateWatchers();
}

void TFormOstrel::UpdateWatchers()
{
    if (!Watchers)
        return;
    std::vector<TAccount> Accounts;
    for (const auto& A : S.AccountList)
        Accounts.push_back(*A);
    Watchers->Update(Accounts, Certificates.ForRun(S.AccountList), Settings.CheckMinutes > 0);
}

void TFormOstrel::NewMailSeen()
{
    NewMailPending = true;
    BackgroundTick();
}

bool TFormOstrel::StartRun(bool Background)
{
    const bool AnyActive =
        std::any_of(S.AccountList.begin(), S.AccountList.end(), [](const auto& A) { return A->Active; });
    if (!AnyActive) {
        if (Background)
            return false;  // nobody asked: no message box out of the blue
        ShowError(tr("Please add or activate accounts."));
        if (ShowOptions)
            ShowOptions();
        return false;
    }
    if (!Background)
        AskUnreadPasswords();
    ClearFields();
    for (TListKind K : Kinds)
        Model(K)->SetLockReads(true);
    // Set between runs only: a worker uses what it started with for its whole session.
    SyncRun->Bin = Settings.Bin.Enabled ? Bin.get() : nullptr;
    SyncRun->Retention = Settings.Bin;
    // A check nobody watches must end by itself; F2 keeps trying until the user cancels.
    SyncRun->ConnectGiveUpMs = Background ? BackgroundGiveUpMs : 0;
    SyncRun->TrustedCertificates = Certificates.ForRun(S.AccountList);
    // What the program marked waits until the user starts a run with the lists in view.
    SyncRun->DeleteProgramMarks =
        Settings.BackgroundDeletesProgramMarks || (!Background && isVisible() && !isMinimized());
    HeldBeforeRun = HeldMessages(S);
    BackgroundRun = Background;
    if (!SyncRun->Start()) {
        for (TListKind K : Kinds)
            Model(K)->SetLockReads(false);
        return false;
    }
    if (Background) {
        StatusBar1->setVisible(true);
        LabelLastCheck->setText(tr("Checking mail..."));
        ButtonShowProgress->setVisible(true);
        Tray->setToolTip("Ostrel 1.1\n" + tr("Checking mail..."));
        return true;
    }
    FormStatus->ShowForRun();
    return true;
}

void TFormOstrel::AskUnreadPasswords()
{
    bool Asked = false;
    for (std::size_t i = 0; i < S.AccountList.size(); ++i)
        if (S.AccountList[i]->Active && (S.AccountList[i]->PasswordUnread || S.AccountList[i]->SecretMismatch))
            Asked = FormOptions->AskPassword(static_cast<int>(i)) || Asked;
    // A password typed here is kept at once, not only when the run ends.
    if (Asked)
        SaveSoon();
}

void TFormOstrel::ShowRunProgress()
{
    if (SyncRun->Running() && !FormStatus->isVisible())
        FormStatus->ShowForRun();
}

void TFormOstrel::BackgroundTick()
{
    const bool Modal = QApplication::activeModalWidget() != nullptr;
    if (NewMailPending && !SyncRun->Running() && !Modal && Settings.CheckMinutes > 0) {
        NewMailPending = false;
        StartRun(true);
        return;
    }
    const TCheckDecision D = Schedule.Tick(MonotonicMs(), SyncRun->Running(), Modal,
                                           [this] { return !IsConnected || IsConnected(); });
    if (D == TCheckDecision::Run && !StartRun(true))
        Schedule.RunEnded(MonotonicMs());  // nothing to check: try again an interval later
}

void TFormOstrel::ReportRun(const std::vector<TStatusRow>& Rows)
{
    Schedule.RunEnded(MonotonicMs());
    const TNewCounts New = CountNew(S, HeldBeforeRun);
    LastRun = MakeLastRun(S, Rows, HeldBeforeRun, S.Clock.Now());
    HeldBeforeRun.clear();
    if (!CheckReplies.empty()) {
        // The last run's rows are the command line's lines without the account's name before them.
        std::string Lines;
        for (const TStatusRow& R : LastRun.Rows)
            Lines += FromAnsi(R.Account + ": " + R.Text).toStdString() + "\n";  // a terminal reads UTF-8
        const bool AllOk =
            !Rows.empty() && std::all_of(Rows.begin(), Rows.end(), [](const TStatusRow& R) { return R.Text == StatusOk; });
        for (const auto& Reply : std::exchange(CheckReplies, {}))
            Reply(Lines, AllOk ? 0 : 1);
    }
    LabelLastCheck->setToolTip(tr("Click to see what each account's last check ended with"));
    LabelLastCheck->setCursor(Qt::PointingHandCursor);
    if (!PopupMenuTray->actions().contains(ActionTrayLastRun))
        PopupMenuTray->insertAction(PopupMenuTray->actions().value(PopupMenuTray->actions().size() - 2), ActionTrayLastRun);
    if (FormLastRun && FormLastRun->isVisible())
        FormLastRun->ShowRun(LastRun);
    QString LastCheck = QString::fromStdString(LastCheckText(S.Clock.Now(), New));
    const std::string Review = ReviewText(New);
    if (!Review.empty())
        LastCheck += "; " + QString::fromStdString(Review);
    // A failed account stays in view after the status window has gone, until the next check.
    const QString Failures = TranslatedFailures(Rows, FromAnsi);
    if (!Failures.isEmpty())
        LastCheck += ". " + Failures;
    ButtonLastRun->setVisible(!Failures.isEmpty());
    LabelLastCheck->setText(LastCheck);
    ButtonShowProgress->setVisible(false);
    if (BackgroundRun || Settings.CheckMinutes > 0 || !Failures.isEmpty() || !Review.empty())
        StatusBar1->setVisible(true);
    Tray->setToolTip("Ostrel 1.1\n" + LastCheck);
    const bool Background = std::exchange(BackgroundRun, false);
    if (Settings.Notify == TNotifyWhen::Never || (Settings.Notify == TNotifyWhen::BackgroundOnly && !Background))
        return;
    const std::string Text = NewMailNotificationText(New.Spam, New.Unsorted, New.Friends);
    // Nobody watched a background check: an account that failed in it is told, new mail or not.
    const QString Failed = Background ? TranslatedFailures(Rows, FromAnsi, true) : QString();
    if (Text.empty() && Failed.isEmpty())
        return;
    QString Body = Text.empty() ? QString() : QString::fromStdString(Text.substr(Text.find(": ") + 2));
    if (!Text.empty() && !Review.empty())
        Body += "; " + QString::fromStdString(Review);
    if (!Failed.isEmpty())
        Body += (Body.isEmpty() ? "" : ". ") + Failed;
    if (!Notifier->Notify("Ostrel", Body) && Tray->isVisible())
        Tray->showMessage("Ostrel", Body);  // no notification service: the tray's balloon instead
}

void TFormOstrel::ShowLastRun()
{
    if (LastRun.EndedAt == 0)
        return;
    if (!FormLastRun)
        FormLastRun = new TFormLastRun(S, this);
    FormLastRun->ShowRun(LastRun);
}

bool TFormOstrel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == LabelLastCheck && Event->type() == QEvent::MouseButtonRelease)
        ShowLastRun();
    return QMainWindow::eventFilter(Watched, Event);
}

void TFormOstrel::CheckFromOutside(std::function<void(const std::string&, int)> Reply)
{
    CheckReplies.push_back(std::move(Reply));
    if (SyncRun->Running() || StartRun(true))
        return;
    const auto Refused = std::move(CheckReplies.back());
    CheckReplies.pop_back();
    Refused("No active account to check: add or activate one in Options.\n", 1);
}

void TFormOstrel::ApplyWantedSettings()
{
    S.Wanted.Enabled = Settings.KeepWantedOutOfSpam;
    S.Wanted.UserAuthServ.clear();
    for (const auto& [Account, Id] : Settings.AuthServIds)
        S.Wanted.UserAuthServ[Account] = Id;
    if (FreeMailRead)
        return;
    FreeMailRead = true;
    const QString Path = QCoreApplication::applicationDirPath() + "/freemail-domains.txt";
    if (LoadFreeMailList(S, Path.toStdString()))
        return;
    // Said once: without the list no domain counts as an organisation, and that is all it costs.
    StatusBar1->setVisible(true);
    StatusBar1->showMessage(tr("The list of free-mail domains (%1) could not be read: mail is not kept out of spam "
                               "for its sender's organisation.")
                                .arg(Path));
}

bool TFormOstrel::RefusedDuringRun()
{
    // The workers change the lists a drop or a mark would change; a check ends within minutes.
    if (!SyncRun->Running())
        return false;
    StatusBar1->setVisible(true);
    StatusBar1->showMessage(tr("Please wait until the check has finished."), 5000);
    return true;
}

bool TFormOstrel::KeepsToTray() const
{
    return Settings.CheckMinutes > 0 && TrayAvailable && TrayAvailable();
}

void TFormOstrel::Exit1Click()
{
    ExitRequested = true;
    close();
}

}  // namespace ostrel
