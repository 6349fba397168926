/*
 * Lists the recycle bin's entries in a table and runs commands on the selected rows. Refresh
 * copies the entries from Bin into Model and selects one row; every selection change then reaches
 * ButtonsEnable, which sets the buttons, the matching actions and the reason text. The handlers
 * work on copies from SelectedEntries, hand them to Bin or to the functions of the logic unit, and
 * call Refresh where the list may have changed. Whatever leaves the window goes through
 * replaceable hooks.
 */
#include "Unit_Deleted.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "Unit_Ansi.h"
#include "Unit_DeletedLogic.h"
#include "Unit_DeletedModel.h"
#include "Unit_EditDialog.h"
#include "Unit_Rescore.h"
#include "Unit_RunSummary.h"

namespace ostrel {
namespace {

// What the taken-back messages taught may show other messages in spam to be wanted too: " <what moved>."
// after the result's sentence, or nothing.
QString RescoredTail(TSharedState& S)
{
    // This does more than word a sentence: RescoreSpam runs on the shared state here, so the call
    // has to come after the messages have been taught.
    const QString More = QString::fromStdString(RescoredText(RescoreSpam(S), TranslatedText));
    return More.isEmpty() ? QString() : " " + More + ".";
}

}  // namespace

TFormDeleted::TFormDeleted(TSharedState& State, TRecycleBin& RecycleBin, const TBinSettings& BinSettings,
                           QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      S(State), Bin(RecycleBin), Retention(BinSettings)
{
    setObjectName("FormDeleted");
    setWindowTitle(tr("Deleted messages"));
    setAccessibleName(tr("Deleted messages"));
    setMinimumSize(560, 300);
    resize(780, 440);

    // Three of the four hooks get a default here. ShowError stays empty until the owner sets it,
    // which is why the handlers test it before calling.
    OpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
    AskFileName = [this](const QString& Suggested) {
        // Only the names of the filters are translated: their patterns are what the dialog matches.
        return QFileDialog::getSaveFileName(this, tr("Save As"), QDir::home().filePath(Suggested),
                                            tr("Mail messages") + " (*.eml);;" + tr("All files") + " (*)");
    };
    ConfirmEmpty = [this](std::size_t Count) {
        QMessageBox Box(QMessageBox::Question, "Ostrel",
                        Count == 1 ? tr("Delete the kept message for good?")
                                   : tr("Delete all %1 kept messages for good?").arg(Count),
                        QMessageBox::Yes | QMessageBox::No, this);
        Box.setTextFormat(Qt::PlainText);
        // Enter pressed without reading the question answers No, since emptying cannot be undone.
        Box.setDefaultButton(QMessageBox::No);
        return Box.exec() == QMessageBox::Yes;
    };

    auto* Outer = new QVBoxLayout(this);
    LabelSummary = new QLabel(this);
    LabelSummary->setObjectName("LabelSummary");
    LabelSummary->setTextFormat(Qt::PlainText);
    LabelSummary->setWordWrap(true);
    Outer->addWidget(LabelSummary);

    Model = new TDeletedModel(this);
    ListViewDeleted = new QTableView(this);
    ListViewDeleted->setObjectName("ListViewDeleted");
    ListViewDeleted->setAccessibleName(tr("Deleted messages"));
    ListViewDeleted->setModel(Model);
    ListViewDeleted->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewDeleted->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewDeleted->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewDeleted->setWordWrap(false);
    // Tab leaves the table for the next widget instead of stepping through its cells.
    ListViewDeleted->setTabKeyNavigation(false);
    ListViewDeleted->setShowGrid(false);
    ListViewDeleted->verticalHeader()->hide();
    ListViewDeleted->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListViewDeleted->verticalHeader()->setDefaultSectionSize(ListViewDeleted->fontMetrics().height() + 4);
    QHeaderView* H = ListViewDeleted->horizontalHeader();
    H->setHighlightSections(false);
    H->setSectionsClickable(true);
    H->setSortIndicatorShown(true);
    // The indicator is set before sorting is enabled because setSortingEnabled sorts at once by
    // the indicator's column and order. The list therefore starts with the newest deletion on top.
    H->setSortIndicator(TDeletedModel::DeletedAtColumn, Qt::DescendingOrder);
    ListViewDeleted->setSortingEnabled(true);
    // The reason column fits its longest text, whatever the desktop's font.
    int Reason = 0;
    // Restore is set on each sample because DeletedRowTexts then adds its "to be restored"
    // wording, which gives the longest text a reason can have. A new TBinReason value has to be
    // added to this list to be measured too.
    for (TBinReason R : {TBinReason::Spam, TBinReason::Unsorted, TBinReason::Friends, TBinReason::Fiery}) {
        TBinEntry Longest;
        Longest.Reason = R;
        Longest.Place.Restore = true;
        Reason = std::max(Reason, ListViewDeleted->fontMetrics().horizontalAdvance(DeletedRowTexts(Longest).Reason) + 16);
    }
    // The widths follow the model's column numbers. A 0 means that no width is set: the loop below
    // skips that column.
    const int Widths[TDeletedModel::ColumnCount] = {120, 150, 0, 55, 90, Reason};
    for (int C = 0; C < TDeletedModel::ColumnCount; ++C)
        if (Widths[C] > 0)
            H->resizeSection(C, Widths[C]);
    // The subject takes whatever width the other columns leave, and gives it up first when the
    // window shrinks.
    H->setSectionResizeMode(TDeletedModel::SubjectColumn, QHeaderView::Stretch);
    Outer->addWidget(ListViewDeleted, 1);

    LabelWhy = new QLabel(this);
    LabelWhy->setObjectName("LabelWhy");
    LabelWhy->setAccessibleName(tr("Why it was deleted"));
    LabelWhy->setTextFormat(Qt::PlainText);
    LabelWhy->setWordWrap(true);
    LabelWhy->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Outer->addWidget(LabelWhy);

    LabelResult = new QLabel(this);
    LabelResult->setObjectName("LabelResult");
    LabelResult->setTextFormat(Qt::PlainText);
    Outer->addWidget(LabelResult);

    auto* Bottom = new QHBoxLayout;
    ButtonOpen = DialogButton(tr("Open"), "ButtonOpen", this);
    ButtonSaveAs = DialogButton(tr("Save As..."), "ButtonSaveAs", this);
    ButtonNotSpam = DialogButton(tr("Not spam"), "ButtonNotSpam", this);
    ButtonRestore = DialogButton(tr("Restore to inbox"), "ButtonRestore", this);
    ButtonDelete = DialogButton(tr("Delete now"), "ButtonDelete", this);
    ButtonEmpty = DialogButton(tr("Empty"), "ButtonEmpty", this);
    ButtonClose = DialogButton(tr("Close"), "ButtonClose", this);
    for (QPushButton* B : {ButtonOpen, ButtonSaveAs, ButtonNotSpam, ButtonRestore, ButtonDelete})
        Bottom->addWidget(B);
    Bottom->addStretch(1);
    Bottom->addWidget(ButtonEmpty);
    Bottom->addWidget(ButtonClose);
    Outer->addLayout(Bottom);

    ButtonOpen->setToolTip(tr("Open the message in the mail program (Enter)"));
    ButtonSaveAs->setToolTip(tr("Save a copy of the message as a file (Ctrl+S)"));
    ButtonNotSpam->setToolTip(tr("Put the sender on the white list"));
    ButtonRestore->setToolTip(tr("Put the sender on the white list and move the message back to the inbox on its "
                                 "server at the next check (IMAP accounts)"));
    ButtonDelete->setToolTip(tr("Delete the kept copies for good (Delete)"));
    ButtonEmpty->setToolTip(tr("Delete every kept copy for good"));

    const auto MakeAction = [this](const QString& Caption, const char* Name, const QList<QKeySequence>& Keys) {
        auto* A = new QAction(Caption, ListViewDeleted);
        A->setObjectName(Name);
        A->setShortcuts(Keys);
        // The keys work only while the list itself has the focus, so Enter or Delete pressed on
        // another widget of the window does not act on the selected messages.
        A->setShortcutContext(Qt::WidgetShortcut);
        ListViewDeleted->addAction(A);
        return A;
    };
    ActionOpen = MakeAction(tr("Open"), "ActionOpen", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ActionSaveAs = MakeAction(tr("Save As..."), "ActionSaveAs", {QKeySequence::Save});
    ActionNotSpam = MakeAction(tr("Not spam"), "ActionNotSpam", {});
    ActionRestore = MakeAction(tr("Restore to inbox"), "ActionRestore", {});
    ActionDelete = MakeAction(tr("Delete now"), "ActionDelete", {QKeySequence(Qt::Key_Delete)});
    auto* Separator = new QAction(ListViewDeleted);
    Separator->setSeparator(true);
    ListViewDeleted->addAction(Separator);
    ActionEmpty = MakeAction(tr("Empty"), "ActionEmpty", {});
    // The context menu is built from the list's own actions in the order they were added, so the
    // order of the MakeAction calls and the separator above is the order of the menu.
    ListViewDeleted->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Each command is one row here, so its button and its action run the same handler. Enabling is
    // separate: a new command needs its lines in ButtonsEnable as well.
    const struct {
        QPushButton* Button;
        QAction* Action;
        void (TFormDeleted::*Handler)();
    } Commands[] = {
        {ButtonOpen, ActionOpen, &TFormDeleted::OpenClick},
        {ButtonSaveAs, ActionSaveAs, &TFormDeleted::SaveAsClick},
        {ButtonNotSpam, ActionNotSpam, &TFormDeleted::NotSpamClick},
        {ButtonRestore, ActionRestore, &TFormDeleted::RestoreClick},
        {ButtonDelete, ActionDelete, &TFormDeleted::DeleteClick},
        {ButtonEmpty, ActionEmpty, &TFormDeleted::EmptyClick},
    };
    for (const auto& C : Commands) {
        connect(C.Button, &QPushButton::clicked, this, C.Handler);
        connect(C.Action, &QAction::triggered, this, C.Handler);
    }
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListViewDeleted, &QAbstractItemView::doubleClicked, this, &TFormDeleted::OpenClick);
    // The table gets a new selection model with setModel, so this connection has to be made after
    // it and would be lost if another model were set later.
    connect(ListViewDeleted->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormDeleted::ButtonsEnable);

    Refresh();
}

void TFormDeleted::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // The window object can be shown more than once; a result from the previous showing would be
    // misleading.
    LabelResult->clear();
    Refresh();
    ListViewDeleted->setFocus();
}

void TFormDeleted::Refresh()
{
    // The row number is read before SetEntries replaces the rows. With no current row, the first
    // one is used.
    const QModelIndex Current = ListViewDeleted->currentIndex();
    const int Row = Current.isValid() ? Current.row() : 0;
    std::vector<TBinEntry> Entries = Bin.Entries();
    std::int64_t Bytes = 0;
    for (const TBinEntry& E : Entries)
        Bytes += E.Size;
    // The summary needs the entry count, so it is written before the vector is moved into the
    // model.
    LabelSummary->setText(BinSummaryText(Entries.size(), Bytes, Retention, Bin.Usable()));
    Model->SetEntries(std::move(Entries));
    const int Count = Model->rowCount();
    if (Count > 0) {
        // The row is held within the new list: if row 4 was current and 3 rows remain, min(4, 2)
        // selects row 2, the last one.
        const QModelIndex At = Model->index(std::min(Row, Count - 1), 0);
        // The selection shrinks to this single row, even if several were selected before.
        ListViewDeleted->selectionModel()->setCurrentIndex(At, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        ListViewDeleted->scrollTo(At);
    }
    // An empty list selects nothing above, so the buttons are set here directly instead of relying
    // on selectionChanged.
    ButtonsEnable();
}

// The entries are returned by value so that a handler can go on using them after Refresh has
// replaced those in the model.
std::vector<TBinEntry> TFormDeleted::SelectedEntries() const
{
    std::vector<int> Rows;
    for (const QModelIndex& I : ListViewDeleted->selectionModel()->selectedRows())
        Rows.push_back(I.row());
    // The selection model promises no row order, for example after Ctrl+clicks from bottom to top.
    std::sort(Rows.begin(), Rows.end());
    std::vector<TBinEntry> Entries;
    for (int R : Rows)
        if (const TBinEntry* E = Model->EntryAt(R))
            Entries.push_back(*E);
    return Entries;
}

void TFormDeleted::ButtonsEnable()
{
    const std::vector<TBinEntry> Entries = SelectedEntries();
    for (QPushButton* B : {ButtonOpen, ButtonNotSpam, ButtonDelete})
        B->setEnabled(!Entries.empty());
    // Saving asks for one file name, so it needs exactly one message.
    ButtonSaveAs->setEnabled(Entries.size() == 1);
    // One restorable message is enough in a mixed selection, because RestoreToInbox passes over
    // the others.
    ButtonRestore->setEnabled(std::any_of(Entries.begin(), Entries.end(), Restorable));
    ButtonEmpty->setEnabled(Model->rowCount() > 0);
    LabelWhy->setText(Entries.size() == 1 ? DeletedRowTexts(Entries.front()).Why : QString());
    // The actions copy the state of their buttons. A disabled action also ignores its keys, so
    // Delete does nothing when no row is selected.
    ActionOpen->setEnabled(ButtonOpen->isEnabled());
    ActionSaveAs->setEnabled(ButtonSaveAs->isEnabled());
    ActionNotSpam->setEnabled(ButtonNotSpam->isEnabled());
    ActionRestore->setEnabled(ButtonRestore->isEnabled());
    ActionDelete->setEnabled(ButtonDelete->isEnabled());
    ActionEmpty->setEnabled(ButtonEmpty->isEnabled());
}

void TFormDeleted::OpenClick()
{
    // A missing file is only noted, so the remaining messages still open and the error appears
    // once, however many are gone.
    bool Missing = false;
    for (const TBinEntry& E : SelectedEntries()) {
        const std::string Path = Bin.PathOf(E.File);
        if (Path.empty())
            Missing = true;
        else if (OpenUrl)
            OpenUrl(QUrl::fromLocalFile(QString::fromStdString(Path)));
    }
    if (!Missing)
        return;
    // A file without a path means the list is out of date, so it is read again before the error is
    // shown.
    Refresh();
    if (ShowError)
        ShowError(tr("The message is no longer kept."));
}

void TFormDeleted::SaveAsClick()
{
    const std::vector<TBinEntry> Entries = SelectedEntries();
    // The handler can be called without its button, so it checks the selection itself.
    if (Entries.size() != 1 || !AskFileName)
        return;
    const QString Target = AskFileName(SuggestedFileName(Entries.front()));
    if (Target.isEmpty())
        return;
    // If the kept file has vanished, PathOf gives an empty path, which CopyKeptFile refuses; the
    // user then sees the same error as for a failed write.
    if (!CopyKeptFile(Bin.PathOf(Entries.front().File), Target) && ShowError)
        ShowError(tr("The message could not be saved as \"%1\".").arg(Target));
}

void TFormDeleted::NotSpamClick()
{
    const std::vector<TBinEntry> Entries = SelectedEntries();
    std::size_t Done = 0;
    for (const TBinEntry& E : Entries)
        Done += NotSpam(S, Bin, E) ? 1 : 0;
    // The rescoring runs once, after all senders are entered and taught, and not once for each
    // message.
    const QString Tail = RescoredTail(S);
    if (Done == 1)
        LabelResult->setText(tr("The sender of 1 message is on the white list now.") + Tail);
    else if (Done > 1)
        LabelResult->setText(tr("The senders of %1 messages are on the white list now.").arg(Done) + Tail);
    // Part of the selection may fail: with 3 messages of which 1 cannot be read, the label reports
    // 2 and the error follows. Refresh leaves LabelResult alone, so both are seen.
    if (Done < Entries.size()) {
        Refresh();
        if (ShowError)
            ShowError(tr("The sender of a message could not be read: the message is no longer kept."));
    }
}

void TFormDeleted::RestoreClick()
{
    // Done can be smaller than the selection. When it is 0 the window stays as it was, and no
    // check is asked for.
    const std::size_t Done = RestoreToInbox(S, Bin, SelectedEntries());
    if (Done == 0)
        return;
    RestoreAsked = true;
    LabelResult->setText((Done == 1 ? tr("1 message goes back to the inbox at the next check.")
                                    : tr("%1 messages go back to the inbox at the next check.").arg(Done)) +
                         RescoredTail(S));
    // The restored messages stay in the list until the check; reading the bin again shows them as
    // waiting and disables restoring them twice.
    Refresh();
}

void TFormDeleted::DeleteClick()
{
    const std::vector<TBinEntry> Entries = SelectedEntries();
    if (Entries.empty())
        return;
    // First becomes the topmost selected row. With rows 3, 5 and 6 selected it is 3, where the old
    // row 4 stands after the deletion.
    int First = Model->rowCount();
    for (const QModelIndex& I : ListViewDeleted->selectionModel()->selectedRows())
        First = std::min(First, I.row());
    std::vector<std::string> Files;
    for (const TBinEntry& E : Entries)
        Files.push_back(E.File);
    Bin.Remove(Files);
    // The row after the deleted ones moves up to where the first of them was and is selected there,
    // so that Delete can be pressed again and again.
    ListViewDeleted->selectionModel()->setCurrentIndex(Model->index(First, 0), QItemSelectionModel::NoUpdate);
    // Refresh takes the row to select from the current index, so that index has to be set before
    // this call. NoUpdate moved the index only; the selection itself is renewed in here.
    Refresh();
}

void TFormDeleted::EmptyClick()
{
    // The count comes from the bin and not from the list, so the question names what is kept at
    // this moment.
    const std::size_t Count = Bin.Entries().size();
    // An unset ConfirmEmpty counts as consent.
    if (Count == 0 || (ConfirmEmpty && !ConfirmEmpty(Count)))
        return;
    Bin.Empty();
    Refresh();
}

}  // namespace ostrel
