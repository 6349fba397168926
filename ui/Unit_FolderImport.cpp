/*
 * Lets the user give each mail folder a role, reads the folders on a worker thread and applies the
 * result on the UI thread. List holds the folders and the table mirrors it row for row.
 * StartImport copies the input into a shared TJob and starts the worker; Poll shows its progress,
 * and Done collects the result, applies it to the shared state and closes the dialog unless the
 * import was cancelled. A non-null Worker means an import is under way, which is what
 * EnableControls, StartImport and reject go by.
 */
#include "Unit_FolderImport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <set>

#include "Unit_EditDialog.h"
#include "Unit_Evidence.h"
#include "Unit_ImportBook.h"

namespace ostrel {
namespace {

// The combo box is filled in this order, so an index in it is also an index here: Spam is 2 in
// both. A role left out would be searched for in vain by SelectionChanged and give an index past
// the last entry.
constexpr TFolderRole Roles[] = {TFolderRole::Wanted, TFolderRole::Sent, TFolderRole::Spam, TFolderRole::Skip};
constexpr int PollMs = 100;

// The role's name in the dialog's language; RoleName stays the word the command line takes.
QString ShownRoleName(TFolderRole Role)
{
    switch (Role) {
    case TFolderRole::Wanted: return QCoreApplication::translate("FolderImport", "wanted");
    case TFolderRole::Sent: return QCoreApplication::translate("FolderImport", "sent");
    case TFolderRole::Spam: return QCoreApplication::translate("FolderImport", "spam");
    case TFolderRole::Skip: break;
    }
    return QCoreApplication::translate("FolderImport", "skip");
}

}  // namespace

// These words are not translated, unlike those of ShownRoleName, because the command line depends
// on them.
QString RoleName(TFolderRole Role)
{
    switch (Role) {
    case TFolderRole::Wanted: return "wanted";
    case TFolderRole::Sent: return "sent";
    case TFolderRole::Spam: return "spam";
    case TFolderRole::Skip: break;
    }
    return "skip";
}

// What the worker and the window share: the worker writes the progress and, at its end, the result;
// the window reads the progress on a timer and the result after the worker has finished.
struct TFormFolderImport::TJob {
    // The input, filled in before the thread starts and not changed by the window afterwards, so
    // it is read without the lock.
    std::vector<TMailFolder> Folders;
    std::vector<std::string> Own;
    std::uint32_t Day = 0;
    // Atomic because the window sets it without taking Lock.
    std::atomic<bool> Cancel{false};
    // Guards Fraction, Folder and Result.
    std::mutex Lock;
    double Fraction = 0;
    std::string Folder;
    TMailRead Result;
};

TFormFolderImport::TFormFolderImport(TSharedState& State, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      S(State)
{
    setObjectName("FormFolderImport");
    setWindowTitle(tr("Import mail folders"));
    setAccessibleName(tr("Import mail folders"));
    resize(560, 400);
    // The three hooks get working defaults here; a caller may replace them after construction.
    ChooseMboxFile = [this] { return QFileDialog::getOpenFileName(this, tr("Add an mbox file"), QDir::homePath()); };
    ChooseFolder = [this] { return QFileDialog::getExistingDirectory(this, tr("Add a mail folder"), QDir::homePath()); };
    ShowResult = [this](const QString& Text, bool Failed) {
        QMessageBox Box(Failed ? QMessageBox::Warning : QMessageBox::Information, tr("Import"), Text, QMessageBox::Ok, this);
        // Plain text, so that nothing in the summary is taken for markup.
        Box.setTextFormat(Qt::PlainText);
        Box.exec();
    };

    auto* L = new QVBoxLayout(this);
    LabelIntro = new QLabel(tr("Ostrel reads only the headers of these folders and changes nothing in them. The "
                               "people you wrote to join the white list; replies to your sent mail, mail of the lists "
                               "you read and mail like what you keep stay out of spam."),
                            this);
    LabelIntro->setObjectName("LabelIntro");
    LabelIntro->setTextFormat(Qt::PlainText);
    LabelIntro->setWordWrap(true);
    L->addWidget(LabelIntro);

    TableFolders = new QTableWidget(0, 2, this);
    TableFolders->setObjectName("TableFolders");
    TableFolders->setAccessibleName(tr("Mail folders"));
    TableFolders->setHorizontalHeaderLabels({tr("Folder"), tr("Role")});
    TableFolders->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableFolders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableFolders->verticalHeader()->setVisible(false);
    TableFolders->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    TableFolders->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    L->addWidget(TableFolders, 1);
    connect(TableFolders, &QTableWidget::itemSelectionChanged, this, &TFormFolderImport::SelectionChanged);

    auto* RoleRow = new QHBoxLayout;
    auto* RoleLabel = new QLabel(tr("&Role of the selected folders:"), this);
    ComboRole = new QComboBox(this);
    ComboRole->setObjectName("ComboRole");
    ComboRole->setAccessibleName(tr("Role of the selected folders"));
    for (TFolderRole R : Roles)
        ComboRole->addItem(ShownRoleName(R));
    RoleLabel->setBuddy(ComboRole);
    // activated fires only when the user picks an entry, not on setCurrentIndex. SelectionChanged
    // can therefore show the current row's role without writing it to all the selected rows.
    connect(ComboRole, &QComboBox::activated, this, [this](int Index) { SetSelectedRole(Roles[Index]); });
    ButtonAddFile = DialogButton(tr("Add mbox file..."), "ButtonAddFile", this);
    ButtonAddFolder = DialogButton(tr("Add folder..."), "ButtonAddFolder", this);
    ButtonAddFile->setAccessibleName(tr("Add an mbox file"));
    ButtonAddFolder->setAccessibleName(tr("Add a Maildir, MH or mail client folder"));
    connect(ButtonAddFile, &QPushButton::clicked, this, [this] {
        // An empty path means the chooser was cancelled, and an unset hook is treated the same
        // way.
        if (const QString P = ChooseMboxFile ? ChooseMboxFile() : QString(); !P.isEmpty())
            AddPath(P);
    });
    connect(ButtonAddFolder, &QPushButton::clicked, this, [this] {
        if (const QString P = ChooseFolder ? ChooseFolder() : QString(); !P.isEmpty())
            AddPath(P);
    });
    RoleRow->addWidget(RoleLabel);
    RoleRow->addWidget(ComboRole);
    RoleRow->addStretch(1);
    RoleRow->addWidget(ButtonAddFile);
    RoleRow->addWidget(ButtonAddFolder);
    L->addLayout(RoleRow);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setAccessibleName(tr("Import progress"));
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setVisible(false);  // until there is something to show
    L->addWidget(ProgressBar1);
    LabelProgress = new QLabel(this);
    LabelProgress->setObjectName("LabelProgress");
    LabelProgress->setTextFormat(Qt::PlainText);
    LabelProgress->setWordWrap(true);
    L->addWidget(LabelProgress);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    ButtonImport = DialogButton(tr("Import", "the button that starts it"), "ButtonImport", this);
    // DialogButton switches the default off, so it is switched on again for this one button: Enter
    // starts the import.
    ButtonImport->setDefault(true);
    ButtonCancel = DialogButton(tr("Cancel"), "ButtonCancel", this);
    Buttons->addWidget(ButtonImport);
    Buttons->addWidget(ButtonCancel);
    L->addLayout(Buttons);
    connect(ButtonImport, &QPushButton::clicked, this, &TFormFolderImport::StartImport);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormFolderImport::reject);

    PollTimer = new QTimer(this);
    PollTimer->setInterval(PollMs);
    connect(PollTimer, &QTimer::timeout, this, &TFormFolderImport::Poll);
    EnableControls();
}

// The cancel flag goes first, so that the wait lasts until the worker next reports progress and
// not for the whole import. It still blocks the UI thread for that time.
TFormFolderImport::~TFormFolderImport()
{
    if (Worker) {
        Job->Cancel = true;
        Worker->wait();
    }
}

// Replaces the whole list, including folders added by hand and roles already changed, so call it
// before the user starts editing.
void TFormFolderImport::SetFolders(std::vector<TMailFolder> Found, std::vector<std::string> Own)
{
    List = std::move(Found);
    OwnAddresses = std::move(Own);
    Fill();
    LabelProgress->setText(List.empty() ? tr("No mail client's folders were found. Add an mbox file or a folder.")
                                        : QString());
}

bool TFormFolderImport::AddPath(const QString& Path)
{
    std::vector<TMailFolder> Found = MailFoldersAt(Path.toStdString());
    if (Found.empty()) {
        LabelProgress->setText(tr("There is no mbox file, Maildir or MH folder at \"%1\".").arg(Path));
        return false;
    }
    // Folders already listed are recognised by their exact path and skipped, which keeps the role
    // the user gave them. Adding a folder twice thus succeeds and changes nothing.
    std::set<std::string> Have;
    for (const TMailFolder& F : List)
        Have.insert(F.Path);
    for (TMailFolder& F : Found)
        if (Have.insert(F.Path).second)
            List.push_back(std::move(F));
    Fill();
    LabelProgress->clear();
    return true;
}

// Rebuilds all the rows from List. Row i must stay List[i], since SetSelectedRole and
// SelectionChanged use row numbers as indexes; sorting the table alone would break that.
void TFormFolderImport::Fill()
{
    TableFolders->setRowCount(static_cast<int>(List.size()));
    for (std::size_t i = 0; i < List.size(); ++i) {
        const int Row = static_cast<int>(i);
        auto* Name = new QTableWidgetItem(QString::fromStdString(List[i].Label));
        Name->setToolTip(QString::fromStdString(List[i].Path));
        // The table takes ownership of the item and deletes the one it replaces.
        TableFolders->setItem(Row, 0, Name);
        TableFolders->setItem(Row, 1, new QTableWidgetItem(ShownRoleName(List[i].Role)));
    }
    // Selects the first row only when there is no current one, so adding a folder leaves the
    // user's selection alone.
    if (!List.empty() && TableFolders->currentRow() < 0)
        TableFolders->selectRow(0);
    EnableControls();
}

// Changes List and the table's text together, as the import reads List and not the cells.
void TFormFolderImport::SetSelectedRole(TFolderRole Role)
{
    for (const QModelIndex& I : TableFolders->selectionModel()->selectedRows()) {
        List[static_cast<std::size_t>(I.row())].Role = Role;
        TableFolders->item(I.row(), 1)->setText(ShownRoleName(Role));
    }
    EnableControls();
}

// With several rows selected the combo box shows the role of the current row only, though a choice
// made in it applies to all of them.
void TFormFolderImport::SelectionChanged()
{
    const int Row = TableFolders->currentRow();
    if (Row >= 0 && static_cast<std::size_t>(Row) < List.size())
        ComboRole->setCurrentIndex(static_cast<int>(std::find(std::begin(Roles), std::end(Roles), List[Row].Role) - Roles));
    EnableControls();
}

// Call this after any change to Worker, to List or to the selection. Import needs at least one
// folder whose role is not skip.
void TFormFolderImport::EnableControls()
{
    const bool Idle = Worker == nullptr;
    const bool AnyToRead =
        std::any_of(List.begin(), List.end(), [](const TMailFolder& F) { return F.Role != TFolderRole::Skip; });
    ButtonImport->setEnabled(Idle && AnyToRead);
    ComboRole->setEnabled(Idle && !TableFolders->selectionModel()->selectedRows().isEmpty());
    ButtonAddFile->setEnabled(Idle);
    ButtonAddFolder->setEnabled(Idle);
    TableFolders->setEnabled(Idle);
}

void TFormFolderImport::StartImport()
{
    if (Worker)
        return;
    Job = std::make_shared<TJob>();
    // A copy, so the worker never touches the window's own list.
    Job->Folders = List;
    Job->Own = OwnAddresses;
    for (std::string& A : AccountAddresses(S))
        Job->Own.push_back(std::move(A));
    Job->Day = OpinionDay(S.Clock.Now());
    // The thread's function holds its own reference to the job and captures neither this nor the
    // shared state, so the job lives as long as either side needs it.
    std::shared_ptr<TJob> J = Job;
    Worker = QThread::create([J] {
        // Called by the reader as it goes along; returning false asks it to stop. The lock is held
        // only for the short update, so Poll is not kept waiting by the reading itself.
        TMailRead R = ReadMailForImport(J->Folders, J->Own, J->Day, [J](double Fraction, const std::string& Folder) {
            std::lock_guard Lock(J->Lock);
            J->Fraction = Fraction;
            J->Folder = Folder;
            return !J->Cancel.load();
        });
        std::lock_guard Lock(J->Lock);
        J->Result = std::move(R);
    });
    // The window lives on the UI thread, so Done is queued to it and does not run on the worker.
    // Connected before start, so that a very short import cannot finish unnoticed.
    connect(Worker, &QThread::finished, this, &TFormFolderImport::Done);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    LabelProgress->setText(tr("Reading..."));
    ButtonCancel->setText(tr("Stop"));
    EnableControls();
    Worker->start();
    PollTimer->start();
}

void TFormFolderImport::Poll()
{
    if (!Job)
        return;
    std::lock_guard Lock(Job->Lock);
    // The bar runs from 0 to 1000, so a fraction of 0.25 becomes 250.
    ProgressBar1->setValue(static_cast<int>(Job->Fraction * 1000));
    LabelProgress->setText(tr("Reading %1...").arg(QString::fromStdString(Job->Folder)));
}

void TFormFolderImport::CancelImport()
{
    if (Job)
        Job->Cancel = true;
}

// Cancel, Escape and the close box all come here. During an import the first use only requests the
// stop and the dialog stays open; once Done has cleared Worker, the next one closes it.
void TFormFolderImport::reject()
{
    // Stop first, close after: the worker must not outlive what it reports to.
    if (Worker) {
        CancelImport();
        return;
    }
    QDialog::reject();
}

void TFormFolderImport::Done()
{
    PollTimer->stop();
    // Deleted later through the event loop, as this slot is answering the thread's own signal.
    Worker->deleteLater();
    // Cleared before EnableControls, which would otherwise keep everything disabled.
    Worker = nullptr;
    ButtonCancel->setText(tr("Cancel"));
    // The result is moved out under the lock before the job is released; the thread's copy of the
    // pointer may go later.
    TMailRead R;
    {
        std::lock_guard Lock(Job->Lock);
        R = std::move(Job->Result);
    }
    Job.reset();
    EnableControls();
    // The dialog stays open with its folders and roles, so the import can be started again.
    if (R.Cancelled) {
        ProgressBar1->setValue(0);
        LabelProgress->setText(tr("Stopped: nothing was imported."));
        emit Finished();
        return;
    }
    ProgressBar1->setValue(1000);
    // The shared state is changed here on the UI thread, with the time at the end of the reading
    // as the stamp.
    const QString Text = MailImportSummaryText(ApplyMailImport(S, std::move(R), S.Clock.Now(), NameToCodePage));
    LabelProgress->setText(Text);
    if (Applied)
        Applied();
    // Emitted before ShowResult, whose default message box blocks until it is dismissed.
    emit Finished();
    if (ShowResult)
        ShowResult(Text, false);
    accept();
}

}  // namespace ostrel
