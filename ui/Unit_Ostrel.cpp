#include "Unit_Ostrel.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Unit_AccessiblePopups.h"
#include "Unit_Accounts.h"
#include "Unit_Connection.h"
#include "Unit_Deleted.h"
#include "Unit_Details.h"
#include "Unit_DropLogic.h"
#include "Unit_MessageView.h"
#include "Unit_Rescore.h"
#include "Unit_RunSummary.h"
#include "Unit_SecretKind.h"
#include "Unit_StartStop.h"
#include "Unit_Status.h"

namespace ostrel {
namespace {

constexpr TListKind Kinds[] = {TListKind::Unsorted, TListKind::Spam, TListKind::Friends};
// Long enough to read "12 more messages from this conversation moved out of spam" twice.
constexpr int RescoredMessageMs = 15000;
// The views as they stand on screen, top to bottom; every "Move to ..." menu lists them in this order.
constexpr TListKind ScreenOrder[] = {TListKind::Spam, TListKind::Unsorted, TListKind::Friends};

QIcon ToolbarIcon(const QString& Name)
{
    QIcon I;
    I.addFile(":/toolbar/" + Name + "-normal.svg", QSize(32, 32), QIcon::Normal);
    I.addFile(":/toolbar/" + Name + "-bright.svg", QSize(32, 32), QIcon::Active);
    I.addFile(":/toolbar/" + Name + "-grey.svg", QSize(32, 32), QIcon::Disabled);
    return I;
}

// The column set of every view: an icon column of exactly 21 pixels, From and Subject sharing what the
// others leave, then Size, To and Account.
void SetUpColumns(QHeaderView* H)
{
    H->setMinimumSectionSize(21);
    H->setSectionResizeMode(0, QHeaderView::Fixed);
    H->resizeSection(0, 21);
    H->setSectionResizeMode(1, QHeaderView::Stretch);
    H->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int C : {3, 4, 5})
        H->setSectionResizeMode(C, QHeaderView::Interactive);
    H->resizeSection(3, 55);
    H->resizeSection(4, 175);
    H->resizeSection(5, 75);
}

}  // namespace

TFormOstrel::TFormOstrel(TSharedState& State, TPop3Options Options, QWidget* Parent)
    : QMainWindow(Parent), S(State), SyncRun(std::make_unique<TSyncRun>(State, *this, std::move(Options)))
{
    ListOpenMenusAmongApplicationChildren();
    setObjectName("FormOstrel");
    setWindowTitle("Ostrel 1.1");
    setMinimumSize(800, 600);
    resize(800, 600);

    ShowError = [this](const QString& Text) {
        QMessageBox Box(QMessageBox::Critical, "Ostrel", Text, QMessageBox::Ok, this);
        Box.setTextFormat(Qt::PlainText);
        Box.exec();
    };
    IsConnected = MachineIsConnected;
    OpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    BuildToolbar();
    BuildViews();
    BuildTray();
    BuildStatusBar();
    FormStatus = new TFormStatus(S, SyncRun->Status, this);
    FormCreate();
}

void TFormOstrel::FormCreate()
{
    S.Observer = this;
    LoadState(S);
    Settings = LoadOstrelSettings(S.DataDir, S.Clock.Now());
    // The protocol first: a built-in provider's sign-in depends on it.
    ApplyProtocols(S.AccountList, Settings.Protocols);
    ApplySignIns(S.AccountList, Settings.SignIns, Settings.ClientIds);
    DropMismatchedSecrets(S.AccountList, Settings.TokensMarked);
    ApplyEncryptions(S.AccountList, Settings.Encryption);
    Bin = std::make_unique<TRecycleBin>(S.DataDir, S.Clock);
    Bin->Open();
    Bin->Prune(Settings.Bin);
    Keyring = new TKeyring("Ostrel", this);
    Passwords = std::make_unique<TPasswordKeeper>(S, *Keyring);
    Passwords->SetUseKeyring(Settings.KeyringPasswords);
    Passwords->SaveAccounts = [this] { SaveAccounts(S); };
    S.AccountsSaved = [this] {
        SaveAccountSettings();
        Passwords->AccountsSaved();
        UpdateWatchers();
    };
    // Files of a version that did not mark tokens: marked now, and Ostrel.ini says so from then on.
    if (!Settings.TokensMarked)
        SaveAccounts(S);
    Passwords->ReadPasswords();
    Watchers = std::make_unique<TImapWatchers>(SyncRun->Options, SyncRun->AccessTokens, [this](const std::string&) {
        Post([this] { NewMailSeen(); });
    });
    ApplyDesktopSettings();
    ApplyWantedSettings();
    Panel1->setVisible(S.OptionsRecord.ShowHeadersPanel);
    // Made once the settings are loaded: it shows them on its Misc page from the start.
    FormOptions = new TFormOptions(S, this, this);
    ShowOptions = [this] { FormOptions->ShowAccountsPage(); };
    ListsUpdate();

    // Drops and marks come in bursts; one save a few seconds after the first covers them all.
    SaveTimer = new QTimer(this);
    SaveTimer->setObjectName("SaveTimer");
    SaveTimer->setSingleShot(true);
    SaveTimer->setInterval(3000);
    connect(SaveTimer, &QTimer::timeout, this, &TFormOstrel::SaveCheckpointNow);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFormOstrel::Timer1Timer);
    Timer1->start();
}

TFormOstrel::~TFormOstrel()
{
    if (Watchers)
        Watchers->StopAll();
    // A run still going must end before the lists it works on go away.
    if (SyncRun->Running())
        SyncRun->CancelAndWait();
    if (S.Observer == this)
        S.Observer = nullptr;
    S.AccountsSaved = nullptr;
}

void TFormOstrel::BuildToolbar()
{
    // CoolBar1, the band that holds the tool bar, is the main window's top tool bar area.
    ToolBar1 = addToolBar(tr("Toolbar"));
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    ActionCheckMail = new QAction(ToolbarIcon("synchronize"), tr("Synchronize"), this);
    ActionCheckMail->setObjectName("ActionCheckMail");
    ActionCheckMail->setToolTip(tr("Synchronize"));
    ActionCheckMail->setShortcut(Qt::Key_F2);
    connect(ActionCheckMail, &QAction::triggered, this, &TFormOstrel::ActionCheckMailExecute);

    ActionShowOptionDialog = new QAction(ToolbarIcon("options"), tr("Option"), this);
    ActionShowOptionDialog->setObjectName("ActionShowOptionDialog");
    ActionShowOptionDialog->setToolTip(tr("Options"));
    ActionShowOptionDialog->setShortcut(QKeySequence("Ctrl+O"));
    connect(ActionShowOptionDialog, &QAction::triggered, this, &TFormOstrel::ActionShowOptionDialogExecute);

    ActionShowDeleted = new QAction(ToolbarIcon("deleted"), tr("Deleted"), this);
    ActionShowDeleted->setObjectName("ActionShowDeleted");
    ActionShowDeleted->setToolTip(tr("Deleted messages"));
    ActionShowDeleted->setShortcut(QKeySequence("Ctrl+D"));
    connect(ActionShowDeleted, &QAction::triggered, this, &TFormOstrel::ActionShowDeletedExecute);

    ActionHelp = new QAction(ToolbarIcon("help"), tr("Help"), this);
    ActionHelp->setObjectName("ActionHelp");
    ActionHelp->setToolTip(tr("Help"));
    ActionHelp->setShortcut(Qt::Key_F1);
    connect(ActionHelp, &QAction::triggered, this, &TFormOstrel::ActionHelpExecute);
    About3 = new QAction(tr("About"), this);
    // Its objectName stays the one it has always had, for what drives the window by it.
    About3->setObjectName("ActionAbout");
    connect(About3, &QAction::triggered, this, &TFormOstrel::About3Click);
    PopupMenuHelp = new QMenu(this);
    PopupMenuHelp->setObjectName("PopupMenuHelp");
    // Help3: the drop-down's "Help" is the toolbar's action, so F1, the button and the entry are one.
    PopupMenuHelp->addAction(ActionHelp);
    PopupMenuHelp->addAction(About3);

    ToolBar1->addAction(ActionCheckMail);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ActionShowOptionDialog);
    ToolBar1->addAction(ActionShowDeleted);
    ToolBar1->addAction(ActionHelp);
    if (auto* B = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(ActionHelp))) {
        B->setMenu(PopupMenuHelp);
        B->setPopupMode(QToolButton::MenuButtonPopup);
    }
    for (QAction* A : {ActionCheckMail, ActionShowOptionDialog, ActionShowDeleted, ActionHelp})
        if (QWidget* W = ToolBar1->widgetForAction(A)) {
            // 65 x 52 as designed, wider where the desktop's font needs it for the whole caption.
            W->setMinimumSize(65, 52);
            W->setAccessibleName(A->text());
        }
}

void TFormOstrel::BuildViews()
{
    auto* Central = new QWidget(this);
    auto* Layout = new QVBoxLayout(Central);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    Panel1 = new TDetailsPanel(Central);
    Panel1->setObjectName("Panel1");
    Layout->addWidget(Panel1);

    // Splitter1 and Splitter2: one QSplitter holds both handles, the first between the spam and the
    // unsorted view, the second between the unsorted and the friends view.
    Splitter = new QSplitter(Qt::Vertical, Central);
    Splitter->setChildrenCollapsible(false);
    Splitter->setHandleWidth(3);
    Layout->addWidget(Splitter, 1);
    setCentralWidget(Central);

    SelectAll = new QAction(tr("Select All"), this);
    SelectAll->setObjectName("SelectAll");
    SelectAll->setShortcut(QKeySequence::SelectAll);
    SelectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(SelectAll, &QAction::triggered, this, &TFormOstrel::SelectAllClick);

    const struct {
        TListKind Kind;
        const char* Name;
        const char* Accessible;
        void (TFormOstrel::*DblClick)();
        void (TFormOstrel::*SelectItem)(int);
    } Made[] = {
        {TListKind::Spam, "ListView2Spam", QT_TR_NOOP("Spam messages"), &TFormOstrel::ListView2SpamDblClick,
         &TFormOstrel::ListView2SpamSelectItem},
        {TListKind::Unsorted, "ListView1", QT_TR_NOOP("Unsorted messages"), &TFormOstrel::ListView1DblClick,
         &TFormOstrel::ListView1SelectItem},
        {TListKind::Friends, "ListView3Friends", QT_TR_NOOP("Friends' messages"), &TFormOstrel::ListView3FriendsDblClick,
         &TFormOstrel::ListView3FriendsSelectItem},
    };
    for (const auto& M : Made) {
        auto* Model = new TMessageListModel(S, M.Kind, this);
        auto* V = new TMessageView(M.Kind, Splitter);
        V->setObjectName(M.Name);
        V->setAccessibleName(tr(M.Accessible));
        V->setModel(Model);
        QPalette P = V->palette();
        P.setColor(QPalette::Base, ViewBackground(M.Kind));
        V->setPalette(P);
        SetUpColumns(V->horizontalHeader());
        V->horizontalHeader()->setVisible(M.Kind == TListKind::Spam);
        V->addAction(SelectAll);
        // A menu of its own rather than the view's action list: only a menu the window keeps shows up
        // for screen readers when it opens.
        auto* PopupMenu1 = new QMenu(V);
        PopupMenu1->setObjectName("PopupMenu1");
        PopupMenu1->addAction(SelectAll);
        for (TListKind To : ScreenOrder) {
            if (To == M.Kind)
                continue;
            static const char* const Names[] = {QT_TR_NOOP("Move to Unsorted"), QT_TR_NOOP("Move to Spam"),
                                                QT_TR_NOOP("Move to Friends")};
            auto* Move = new QAction(tr(Names[Index(To)]), V);
            // The keyboard's way to do what dragging does.
            connect(Move, &QAction::triggered, this, [this, V, To] { ListViewAllDragDrop(View(To), V); });
            V->addAction(Move);
            PopupMenu1->addAction(Move);
        }
        V->PopupMenu1 = PopupMenu1;
        Splitter->addWidget(V);
        Models[Index(M.Kind)] = Model;
        Views[Index(M.Kind)] = V;
        connect(V, &TMessageView::Dropped, this, [this, V](TMessageView* Source) { ListViewAllDragDrop(V, Source); });
        connect(V, &TMessageView::ToggleRequested, this, M.DblClick);
        connect(V, &TMessageView::SelectionMade, this, M.SelectItem);
    }
    Splitter->handle(1)->setObjectName("Splitter1");
    Splitter->handle(2)->setObjectName("Splitter2");
    View(TListKind::Spam)->horizontalHeader()->setSectionsClickable(true);
    connect(View(TListKind::Spam)->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFormOstrel::ListView2SpamColumnClick);
    Splitter->setSizes({200, 200, 130});
}

void TFormOstrel::ShowAsStored()
{
    const TOptionsRecord& O = S.OptionsRecord;
    if (O.WindowState == 2) {
        showMaximized();
    } else if (O.WindowState == 1) {
        showMinimized();
    } else {
        setGeometry(O.WindowLeft, O.WindowTop, std::max(800, int(O.WindowWidth)), std::max(600, int(O.WindowHeight)));
        show();
    }
    DivideViewHeights();
}

void TFormOstrel::Post(std::function<void()> F)
{
    QMetaObject::invokeMethod(this, std::move(F), Qt::QueuedConnection);
}

void TFormOstrel::ListCountChanged(TListKind List, std::size_t, bool ScrollToLast)
{
    const int Before = CountPending[Index(List)].fetch_or(1 | (ScrollToLast ? 2 : 0));
    if (Before & 1)
        return;  // an update of this view is queued already; it reads the list's length then
    Post([this, List] {
        const int Flags = CountPending[Index(List)].exchange(0);
        Model(List)->ListsUpdate();
        if (Flags & 2)
            View(List)->scrollToBottom();
    });
}

void TFormOstrel::SyncActionEnabled(bool Enabled)
{
    // The options dialog edits the lists the workers read, so it waits for the run as F2 does.
    Post([this, Enabled] {
        ActionCheckMail->setEnabled(Enabled);
        ActionShowOptionDialog->setEnabled(Enabled);
    });
}

void TFormOstrel::StatusChanged()
{
    if (StatusPending.exchange(true))
        return;  // the queued refresh reads the rows as they are then
    Post([this] {
        StatusPending = false;
        FormStatus->RowsChanged();
    });
}

void TFormOstrel::ListsChanged()
{
    Post([this] { ListsUpdate(); });
}

void TFormOstrel::RunEnded()
{
    Post([this] { EndOfRun(); });
}

void TFormOstrel::ListsUpdate()
{
    for (TListKind K : Kinds)
        Model(K)->ListsUpdate();
}

void TFormOstrel::ActionCheckMailExecute() { StartRun(false); }

void TFormOstrel::EndOfRun()
{
    if (!SyncRun->Running())
        return;  // already finished, by a close that waited for the run
    const bool Sound = SyncRun->Finish();  // views told the lengths, heuristic pass, duplicates
    for (TListKind K : Kinds)
        Model(K)->SetLockReads(false);
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        Model(K)->Repaint();
    CheckHScrollBars();
    FormStatus->RunEnded();
    ActionCheckMail->setEnabled(true);
    ActionShowOptionDialog->setEnabled(true);
    // Every worker wrote the store as it ended; what the end-of-run passes changed is saved now.
    StoreWritten = true;
    SaveCheckpointNow();
    std::vector<TStatusRow> Rows;
    {
        std::lock_guard Lock(S.StatusLock);
        Rows = SyncRun->Status.All();
    }
    Certificates.NoteRun(Rows, S.AccountList);
    KeepSignIns(Rows);
    ReportRun(Rows);
    // A run may have fetched the access token a watch waits for, or learnt that a server encrypts.
    UpdateWatchers();
    if (Sound && PlayEndSound)
        PlayEndSound();
}

void TFormOstrel::Timer1Timer()
{
    // The check at start waits for the keyring's answers, so that it does not ask for passwords the
    // keyring is about to give.
    if (!S.StartCheckDone && !Passwords->Reading()) {
        S.StartCheckDone = true;
        if (S.OptionsRecord.CheckMailOnStart && IsConnected && IsConnected())
            ActionCheckMailExecute();
    }
    FollowSpamColumns();
    if (S.OptionsRecord.ShowWelcome && !S.WelcomeShown) {
        S.WelcomeShown = true;
        if (ShowWelcome)
            ShowWelcome();
    }
    BackgroundTick();
}

void TFormOstrel::FollowSpamColumns()
{
    QHeaderView* Spam = View(TListKind::Spam)->horizontalHeader();
    for (TListKind K : {TListKind::Unsorted, TListKind::Friends}) {
        QHeaderView* H = View(K)->horizontalHeader();
        for (int C : {3, 4, 5})
            if (H->sectionSize(C) != Spam->sectionSize(C))
                H->resizeSection(C, Spam->sectionSize(C));
    }
}

void TFormOstrel::CheckHScrollBars()
{
    ListsUpdate();
    const bool AnyBar = std::any_of(Views.begin(), Views.end(),
                                    [](TMessageView* V) { return V->horizontalScrollBar()->isVisible(); });
    if (!AnyBar)
        return;
    // From stretches here, so the room is taken from the widest fixed column the user can resize.
    QHeaderView* H = View(TListKind::Spam)->horizontalHeader();
    const int Bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    H->resizeSection(4, std::max(H->minimumSectionSize(), H->sectionSize(4) - Bar));
}

void TFormOstrel::SelectAllClick()
{
    for (TListKind K : Kinds)
        if (View(K)->hasFocus())
            View(K)->selectAll();
}

void TFormOstrel::ListView2SpamColumnClick(int Column)
{
    SortLists(S, SortState, Column);
    for (TListKind K : Kinds)
        Model(K)->Repaint();
}

void TFormOstrel::ListViewAllDragDrop(TMessageView* Target, TMessageView* Source)
{
    if (!Target || !Source || !AcceptDrop(Source->Kind(), Target->Kind()))
        return;
    if (RefusedDuringRun())
        return;
    DropMessages(S, Source->Kind(), Target->Kind(), Source->SelectedRows());
    // What the drop taught may show other messages in spam to be wanted.
    if (const std::string More = RescoredText(RescoreSpam(S), TranslatedText); !More.empty()) {
        StatusBar1->setVisible(true);
        StatusBar1->showMessage(QString::fromStdString(More), RescoredMessageMs);
    }
    ListsUpdate();
    ClearFields();
    // Only the focused row stays selected in the view the rows came from, and it is shown.
    const QModelIndex Focus = Source->currentIndex();
    Source->clearSelection();
    const TMessageList& L = S.CurrentList(Source->Kind());
    if (Focus.isValid() && static_cast<std::size_t>(Focus.row()) < L.size()) {
        Source->selectionModel()->select(Focus, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Panel1->ListViewAllSelect(*L[static_cast<std::size_t>(Focus.row())]);
    }
    for (TListKind K : Kinds)
        Model(K)->Repaint();
    CheckHScrollBars();
    SaveSoon();
}

void TFormOstrel::ToggleMarkOf(TMessageView* V)
{
    if (RefusedDuringRun())
        return;
    if (!ToggleMark(S.CurrentList(V->Kind()), V->SelectedRows()))
        return;
    Model(V->Kind())->Repaint();
    SaveSoon();
}

void TFormOstrel::ListView1DblClick() { ToggleMarkOf(View(TListKind::Unsorted)); }
void TFormOstrel::ListView2SpamDblClick() { ToggleMarkOf(View(TListKind::Spam)); }
void TFormOstrel::ListView3FriendsDblClick() { ToggleMarkOf(View(TListKind::Friends)); }

void TFormOstrel::ListView1SelectItem(int Row) { ShowSelected(View(TListKind::Unsorted), Row); }
void TFormOstrel::ListView2SpamSelectItem(int Row) { ShowSelected(View(TListKind::Spam), Row); }
void TFormOstrel::ListView3FriendsSelectItem(int Row) { ShowSelected(View(TListKind::Friends), Row); }

void TFormOstrel::ShowSelected(TMessageView* V, int Row)
{
    const TMessageList& L = S.CurrentList(V->Kind());
    if (Row < 0 || static_cast<std::size_t>(Row) >= L.size())
        ClearFields();
    else
        Panel1->ListViewAllSelect(*L[static_cast<std::size_t>(Row)]);
}

void TFormOstrel::ClearFields() { Panel1->ClearFields(); }

void TFormOstrel::ActionShowOptionDialogExecute() { FormOptions->ActionShowOptionDialogExecute(); }

void TFormOstrel::ApplySettings()
{
    SaveOstrelSettings(S.DataDir, Settings);
    // Takes effect at the save that ends every OK.
    Passwords->SetUseKeyring(Settings.KeyringPasswords);
    Bin->Prune(Settings.Bin);
    ApplyDesktopSettings();
    ApplyWantedSettings();
}

void TFormOstrel::SwitchHeadersPanel(bool Show)
{
    const QList<int> Before = Splitter->sizes();
    const int Total = Before.value(0) + Before.value(1) + Before.value(2);
    if (Total > 0) {
        S.OptionsRecord.SpamListPercent = PercentOfTotal(Before.value(0), Total);
        S.OptionsRecord.FriendsListPercent = PercentOfTotal(Before.value(2), Total);
    }
    S.OptionsRecord.ShowHeadersPanel = Show;
    Panel1->setVisible(Show);
    // The views get the panel's room (or give it back) now, so they can be shared out again at once.
    centralWidget()->layout()->activate();
    DivideViewHeights();
}

void TFormOstrel::RefreshViews()
{
    // The end of every OK: what the dialog changed is saved at once, not only at exit.
    SaveCheckpointNow();
    for (TListKind K : Kinds)
        if (!Model(K)->ListsUpdate())
            Model(K)->Repaint();
}

void TFormOstrel::DivideViewHeights()
{
    const QList<int> Sizes = Splitter->sizes();
    int Total = 0;
    for (int H : Sizes)
        Total += H;
    if (Total <= 0)
        return;
    const THeights H = DivideHeights(Total, S.OptionsRecord.SpamListPercent, S.OptionsRecord.FriendsListPercent);
    Splitter->setSizes({H.Spam, H.Unsorted, H.Friends});
}

void TFormOstrel::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    DivideViewHeights();
}

void TFormOstrel::RecordWindowState()
{
    const QList<int> Sizes = Splitter->sizes();
    const int Total = Sizes.value(0) + Sizes.value(1) + Sizes.value(2);
    if (Total > 0) {
        S.OptionsRecord.SpamListPercent = PercentOfTotal(Sizes.value(0), Total);
        S.OptionsRecord.FriendsListPercent = PercentOfTotal(Sizes.value(2), Total);
    }
    S.OptionsRecord.WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    const QRect G = normalGeometry().isValid() ? normalGeometry() : geometry();
    S.OptionsRecord.WindowLeft = G.left();
    S.OptionsRecord.WindowTop = G.top();
    S.OptionsRecord.WindowWidth = G.width();
    S.OptionsRecord.WindowHeight = G.height();
}

void TFormOstrel::FormClose()
{
    // Nothing is written or released while a worker may still touch the lists.
    if (SyncRun->Running())
        SyncRun->CancelAndWait();
    Watchers->StopAll();
    SaveTimer->stop();
    RecordWindowState();
    SaveState(S);
    Bin->SaveIndex();
}

void TFormOstrel::closeEvent(QCloseEvent* Event)
{
    if (!ExitRequested && KeepsToTray()) {
        // Checking in the background: closing the window only puts Ostrel away into the tray.
        Event->ignore();
        MinimizeToTray();
        return;
    }
    FormClose();
    if (AfterSave)
        AfterSave();
    if (Tray)
        Tray->hide();
    Event->accept();
}

void TFormOstrel::EndSession()
{
    if (SessionEnded)
        return;
    SessionEnded = true;
    // Saved as a close saves; the mail client is not started for a session that is ending.
    FormClose();
    if (Tray)
        Tray->hide();
    // exit, not quit: it ends a modal window's loop as well (the status window of a run), and no
    // window may refuse it.
    QCoreApplication::exit(0);
}

void TFormOstrel::CommitData() { FormClose(); }

void TFormOstrel::SaveCheckpointNow()
{
    SaveTimer->stop();
    if (SyncRun->Running())
        return;  // the run's end saves
    RecordWindowState();
    SaveCheckpoint(S, StoreWritten || (S.PrevUnsorted.empty() && S.PrevSpam.empty() && S.PrevFriends.empty()));
    Bin->SaveIndex();
    PrepareRuleIndexes(S);
}

void TFormOstrel::SaveSoon()
{
    if (!SaveTimer->isActive())
        SaveTimer->start();
}

void TFormOstrel::ActionShowDeletedExecute()
{
    // "Not spam" changes the white list the workers read, and a background check has no modal window
    // to keep this one from opening. While it is open, no check starts: it is modal.
    if (RefusedDuringRun())
        return;
    if (!FormDeleted) {
        FormDeleted = new TFormDeleted(S, RecycleBin(), Settings.Bin, this);
        FormDeleted->OpenUrl = [this](const QUrl& Url) {
            if (OpenUrl)
                OpenUrl(Url);
        };
        FormDeleted->ShowError = [this](const QString& Text) {
            if (ShowError)
                ShowError(Text);
        };
    }
    FormDeleted->RestoreAsked = false;
    FormDeleted->exec();
    // "Not spam" may have moved messages out of spam.
    ListsUpdate();
    for (TListKind K : Kinds)
        Model(K)->Repaint();
    SaveSoon();
    // The messages asked back go at once, in the background, not at some later check.
    if (FormDeleted->RestoreAsked)
        StartRun(true);
}

}  // namespace ostrel
