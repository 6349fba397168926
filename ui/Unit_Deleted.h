// The "Deleted messages" window: the recycle bin's copies as a sortable list, how much they take and
// how long they are kept, and what can be done with them: open one in the desktop's mail program, save
// a copy, put its sender on the white list, move an IMAP message back to its inbox, delete copies for
// good, or empty the bin.
//
// Modal, like the options dialog, and never shown during a run, so "Not spam" changes the rule lists
// without MessagesLock. The kept messages themselves are never shown here: only their list is, as
// plain text.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "Unit_RecycleBin.h"
#include "Unit_SharedState.h"

class QAction;
class QLabel;
class QPushButton;
class QTableView;
class QUrl;

namespace ostrel {

class TDeletedModel;

class TFormDeleted final : public QDialog {
    Q_OBJECT
public:
    // Retention is the main window's setting, read whenever the summary is written.
    TFormDeleted(TSharedState& State, TRecycleBin& Bin, const TBinSettings& Retention, QWidget* Parent = nullptr);

    // Hooks for what reaches outside the window; tests replace them.
    std::function<void(const QUrl&)> OpenUrl;                      // the desktop's handler for a file
    std::function<QString(const QString& Suggested)> AskFileName;  // "Save As..."; empty when cancelled
    std::function<bool(std::size_t Count)> ConfirmEmpty;           // "Empty": whether to go on
    std::function<void(const QString&)> ShowError;  // the main window passes its one message box on
    // Set when "Restore to inbox" left messages waiting for a check; the main window starts one when
    // the window closes.
    bool RestoreAsked = false;

    QTableView* ListViewDeleted = nullptr;
    TDeletedModel* Model = nullptr;
    QLabel* LabelSummary = nullptr;
    // Why the current message was deleted: its rule's sentence, as the details panel told it.
    QLabel* LabelWhy = nullptr;
    // What the last "Not spam" did.
    QLabel* LabelResult = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonSaveAs = nullptr;
    QPushButton* ButtonNotSpam = nullptr;
    QPushButton* ButtonRestore = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonEmpty = nullptr;
    QPushButton* ButtonClose = nullptr;
    // The list's context menu and keys: Enter opens, Delete deletes for good.
    QAction* ActionOpen = nullptr;
    QAction* ActionSaveAs = nullptr;
    QAction* ActionNotSpam = nullptr;
    QAction* ActionRestore = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionEmpty = nullptr;

    // A new snapshot of the bin; the selection stays on the same row number where it can.
    void Refresh();
    // Copies of the selected rows' entries, top to bottom.
    std::vector<TBinEntry> SelectedEntries() const;

    // Handlers, callable without the events that normally trigger them.
    void OpenClick();
    void SaveAsClick();
    void NotSpamClick();
    void RestoreClick();
    void DeleteClick();
    void EmptyClick();
    void ButtonsEnable();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TSharedState& S;
    TRecycleBin& Bin;
    const TBinSettings& Retention;
};

}  // namespace ostrel
