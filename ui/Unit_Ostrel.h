// The main window: three message views (spam on top, unsorted in the middle, friends at the bottom),
// the details panel, the toolbar, and the synchronisation run's window side.
//
// Workers report through TListObserver and TSyncEvents from their own threads; every such call is
// queued to the UI thread and never waited for.
#pragma once

#include <QMainWindow>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "Unit_MessageModel.h"
#include "Unit_CheckSchedule.h"
#include "Unit_ImapIdle.h"
#include "Unit_LastRun.h"
#include "Unit_Options.h"
#include "Unit_OstrelSettings.h"
#include "Unit_PasswordKeeper.h"
#include "Unit_RecycleBin.h"
#include "Unit_RunSummary.h"
#include "Unit_SharedState.h"
#include "Unit_ThreadSync.h"

class QAction;
class QSplitter;
class QTimer;
class QToolBar;
class QMenu;
class QLabel;
class QStatusBar;
class QSystemTrayIcon;
class QToolButton;
class QUrl;

namespace ostrel {

class TDesktopNotifier;
class TDetailsPanel;
class TFormDeleted;
class TFormStatus;
class TMessageView;

class TFormOstrel final : public QMainWindow, public TListObserver, public TSyncEvents, public TOptionsHost {
    Q_OBJECT
public:
    // Loads the stored state (DataDir must be set) and lays the window out by the stored settings.
    TFormOstrel(TSharedState& State, TPop3Options Options = {}, QWidget* Parent = nullptr);
    ~TFormOstrel() override;

    // Shows the window in its stored state: maximised and minimised windows ignore the stored bounds.
    void ShowAsStored();

    // Hooks for the parts that live elsewhere; each has a harmless default.
    std::function<void(const QString&)> ShowError;  // the one message box of the program
    std::function<void()> ShowOptions;              // the options dialog on its Accounts page, no undo
    std::function<void()> ShowWelcome;              // the welcome window
    std::function<void()> PlayEndSound;             // "sound.wav" from the current folder
    std::function<bool()> IsConnected;              // asked once, on the first tick
    std::function<void()> ShowAbout;                // the About window
    std::function<void(const QUrl&)> OpenUrl;       // the desktop's handler for a file or link
    std::function<bool()> TrayAvailable;            // whether the desktop has a notification area
    std::function<void()> AfterSave;                // at close, once every file is written

    // Handlers, callable without the events that normally trigger them.
    void ActionCheckMailExecute();
    void Timer1Timer();
    void ListsUpdate();
    void CheckHScrollBars();
    void SelectAllClick();
    void ListView2SpamColumnClick(int Column);
    void ListViewAllDragDrop(TMessageView* Target, TMessageView* Source);
    void ToggleMarkOf(TMessageView* View);
    // Each view's double-click (and its Space and Delete keys): the first selected row's mark flips.
    void ListView1DblClick();
    void ListView2SpamDblClick();
    void ListView3FriendsDblClick();
    // Each view's selection: one row shows in the details panel, several (Row -1) empty it.
    void ListView1SelectItem(int Row);
    void ListView2SpamSelectItem(int Row);
    void ListView3FriendsSelectItem(int Row);
    void ClearFields() override;
    // The options action (Ctrl+O): the options dialog with its undo copies.
    void ActionShowOptionDialogExecute();
    // TOptionsHost: what the options dialog's OK changes here.
    void SwitchHeadersPanel(bool Show) override;
    void RefreshViews() override;
    TOstrelSettings& OwnSettings() override { return Settings; }
    TCertificateTrust* CertificateTrust() override { return &Certificates; }
    void SignedIn(const TSignInResult& Result) override;
    // The "Deleted" action (Ctrl+D): the deleted messages window, modal; made when first asked for.
    void ActionShowDeletedExecute();
    // Help.html beside the program (Help_ru.html and the like in the desktop's language, where there is
    // one), opened by the desktop; a missing file shows nothing.
    void ActionHelpExecute();
    // "About" in the help drop-down and in the tray menu.
    void AboutClick();
    void About1Click();  // the tray menu's
    void About3Click();  // the help drop-down's
    // Minimised with TrayOnMinimize: the window and its taskbar entry hide behind one tray icon.
    void MinimizeToTray();
    // A left click on the tray icon: the window comes back as it was and the icon goes.
    void RestoreMainForm();
    QSystemTrayIcon* TrayIcon() const { return Tray; }
    QMenu* PopupMenuTray = nullptr;
    // The views' heights by the stored percentages (FormResize).
    void DivideViewHeights();

    TMessageView* View(TListKind Kind) const { return Views[Index(Kind)]; }
    TMessageListModel* Model(TListKind Kind) const { return Models[Index(Kind)]; }
    TDetailsPanel* Panel1 = nullptr;
    TFormStatus* FormStatus = nullptr;
    TFormOptions* FormOptions = nullptr;
    TFormDeleted* FormDeleted = nullptr;
    QAction* ActionCheckMail = nullptr;
    QAction* ActionShowOptionDialog = nullptr;
    QAction* ActionShowDeleted = nullptr;
    QAction* ActionHelp = nullptr;
    // "About" in the help drop-down; its first entry, "Help", is ActionHelp itself.
    QAction* About3 = nullptr;
    QTimer* Timer1 = nullptr;
    TSyncRun& Run() { return *SyncRun; }
    // The copies of deleted messages; unusable (every deletion put off) when its folder is refused.
    TRecycleBin& RecycleBin() { return *Bin; }
    // Ostrel's own settings (Data/Ostrel.ini), loaded with the state and written with it.
    TOstrelSettings Settings;
    // Account passwords in the desktop keyring (or sealed in Accounts.dat where none answers).
    TKeyring* Keyring = nullptr;
    std::unique_ptr<TPasswordKeeper> Passwords;
    // Before a run the user started: the account dialog asks for each password the keyring did not give.
    void AskUnreadPasswords();
    // Over Settings.TrustedCertificates: what the runs refused and the user trusts.
    TCertificateTrust Certificates{Settings.TrustedCertificates};
    // After the options dialog's OK changed Settings: the settings file is written, and the bin and the
    // background checks follow. (Every OK ends in RefreshViews, which saves the rest.)
    void ApplySettings() override;
    // What a close does before the window goes: a run canceled and waited for, then every file saved.
    void FormClose();
    // The session ends (SIGTERM, SIGHUP, SIGINT): saved as by a close, then the program quits.
    void EndSession();
    // The session manager asks for the data to be saved: as by a close, and the program goes on.
    void CommitData();
    // Saves everything now, outside a run (after a run, after OK, and for drops and marks).
    void SaveCheckpointNow();
    // A save a few seconds from now, however many changes come meanwhile.
    void SaveSoon();
    QTimer* SaveTimer = nullptr;

    // Runs as the session sees them. StartRun(false) is F2: the status window, retried until Cancel.
    // StartRun(true) is a background check: no window, progress in the status bar and the tray's
    // tooltip, and a server not reached within two minutes gives up. False when no run started.
    bool StartRun(bool Background);
    // "ostrel --check", here or from a later launch: one background check, and then Reply gets one
    // line per account and 0 when every account ended "OK", 1 otherwise. A run already going is the
    // one reported.
    void CheckFromOutside(std::function<void(const std::string& Lines, int ExitCode)> Reply);
    // The status window of a background check, on request (the status bar's button).
    void ShowRunProgress();
    // Part of every tick: a background check when one is due and nothing holds it back.
    void BackgroundTick();
    // An IMAP account's watch saw new mail: a background check now, or as soon as nothing holds it back.
    void NewMailSeen();
    // The IMAP watches follow the accounts and the background-check setting.
    void UpdateWatchers();
    // A watch saw new mail while a run or a modal window held the check back.
    bool NewMailPending = false;
    // After Settings changed: the check interval, the tray's Synchronize entry, the status bar.
    void ApplyDesktopSettings();
    // Notifications go here (a test brings one on its own bus); its click restores the window.
    void UseNotifier(TDesktopNotifier* Notifier);
    // "Exit" in the tray menu: ends the program even while closing would only put it into the tray.
    void Exit1Click();
    // With background checks on and a notification area: closing and minimising keep Ostrel there.
    bool KeepsToTray() const;
    std::function<std::int64_t()> MonotonicMs;  // the checks' clock; tests set it
    TCheckSchedule Schedule;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* LabelLastCheck = nullptr;
    QToolButton* ButtonShowProgress = nullptr;
    // After a run in which an account failed: opens the last run's window.
    QToolButton* ButtonLastRun = nullptr;
    QAction* ActionTrayLastRun = nullptr;
    // The rows of the last run, and their window ("Last run"): from the status bar's line, its button
    // and the tray's menu.
    TLastRun LastRun;
    TFormLastRun* FormLastRun = nullptr;
    void ShowLastRun();
    QAction* ActionTraySynchronize = nullptr;
    TSortState SortState;

    // TListObserver and TSyncEvents: called from any thread, carried out on the UI thread.
    void ListCountChanged(TListKind List, std::size_t Count, bool ScrollToLast) override;
    void SyncActionEnabled(bool Enabled) override;
    void StatusChanged() override;
    void ListsChanged() override;
    void RunEnded() override;

protected:
    void closeEvent(QCloseEvent* Event) override;
    // A click on the status bar's line opens the last run's window.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    static std::size_t Index(TListKind Kind) { return static_cast<std::size_t>(Kind); }
    // What the constructor does once the widgets stand: the stored state loaded into them, the timers
    // started.
    void FormCreate();
    void BuildToolbar();
    void BuildViews();
    void EndOfRun();
    void BuildStatusBar();
    // After a run's end: the schedule, the last check's line, the notification.
    void ReportRun(const std::vector<TStatusRow>& Rows);
    // After a run: the refresh tokens the providers replaced are kept, accounts whose session was
    // encrypted require encryption from now on, and an account whose sign-in the provider no longer
    // takes is announced (it stays, and waits for a new sign-in).
    void KeepSignIns(const std::vector<TStatusRow>& Rows);
    // Ostrel.ini follows every write of Accounts.dat with what it keeps of the accounts: their ways of
    // signing in, what is known of their encryption, and which are IMAP.
    void SaveAccountSettings();
    // Drops and marks wait while workers change the lists; true (and a word in the status bar) then.
    bool RefusedDuringRun();
    TDesktopNotifier* Notifier = nullptr;
    std::unordered_set<std::string> HeldBeforeRun;
    bool BackgroundRun = false;
    bool ExitRequested = false;
    std::vector<std::function<void(const std::string&, int)>> CheckReplies;
    // Ostrel.ini's evidence settings into the state, and the free-mail list read once.
    void ApplyWantedSettings();
    bool FreeMailRead = false;
    void RecordWindowState();
    bool SessionEnded = false;
    // A run has ended in this session, so the store on disk holds no more than the current lists.
    bool StoreWritten = false;
    void FollowSpamColumns();
    void ShowSelected(TMessageView* View, int Row);
    // Runs F on the UI thread later; safe from any thread.
    void Post(std::function<void()> F);

    TSharedState& S;
    std::unique_ptr<TRecycleBin> Bin;
    std::unique_ptr<TSyncRun> SyncRun;
    // The watches of the IMAP accounts whose servers offer IDLE, while background checks are on.
    // Declared after SyncRun, whose access tokens they read: they go first.
    std::unique_ptr<TImapWatchers> Watchers;
    std::array<TMessageListModel*, 3> Models{};
    std::array<TMessageView*, 3> Views{};
    QSplitter* Splitter = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QMenu* PopupMenuHelp = nullptr;
    QAction* SelectAll = nullptr;
    QSystemTrayIcon* Tray = nullptr;
    void BuildTray();
    // A minimise, from the title bar, the taskbar or the window menu alike: into the tray when it is
    // wanted, once the minimise itself is over.
    void OnMinimizeProc();
    void CreateTrayIcon();
    void DeleteTrayIcon();
    // Worker reports come in bursts (one per message); each kind waits in the UI queue at most once.
    std::atomic<bool> StatusPending{false};
    std::array<std::atomic<int>, 3> CountPending{};  // 1: pending, 2: scroll to the last row
};

}  // namespace ostrel
