// "Import mail folders": the folders of the user's mail clients (or one the user picks) listed with
// the role Ostrel gives each (wanted, sent, spam, skip), which the user may change, and their headers
// read on a worker with a progress bar that can be cancelled. The outcome is applied only when every
// folder was read; a cancelled import changes nothing.
//
// Modal, from the options dialog: no run starts while it is open.
#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Unit_MailFiles.h"
#include "Unit_MailImport.h"
#include "Unit_SharedState.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;
class QTimer;

namespace ostrel {

// The role's name as the command line takes it (and the dialog shows it in English): "wanted", "sent",
// "spam", "skip".
QString RoleName(TFolderRole Role);

class TFormFolderImport final : public QDialog {
    Q_OBJECT
public:
    explicit TFormFolderImport(TSharedState& State, QWidget* Parent = nullptr);
    ~TFormFolderImport() override;

    // The folders offered, with the user's own addresses their clients know.
    void SetFolders(std::vector<TMailFolder> Found, std::vector<std::string> Own);
    // Adds the mail folders at Path (an mbox file, or a folder holding mail); false, with a sentence in
    // LabelProgress, when there is none.
    bool AddPath(const QString& Path);
    // Gives the selected rows Role.
    void SetSelectedRole(TFolderRole Role);
    // "Import": reads the folders on a worker; Finished follows.
    void StartImport();
    // "Cancel" while reading: the worker stops at its next chunk and nothing is applied.
    void CancelImport();
    bool Running() const noexcept { return Worker != nullptr; }

    const std::vector<TMailFolder>& Folders() const noexcept { return List; }

    // Hooks for what reaches outside the window; tests replace them.
    std::function<QString()> ChooseMboxFile;
    std::function<QString()> ChooseFolder;
    // What the import did (or why it did nothing); by default a message box over the dialog.
    std::function<void(const QString& Text, bool Failed)> ShowResult;
    // After an import was applied: the options dialog shows the white list anew.
    std::function<void()> Applied;

    QLabel* LabelIntro = nullptr;
    QTableWidget* TableFolders = nullptr;
    QComboBox* ComboRole = nullptr;
    QPushButton* ButtonAddFile = nullptr;
    QPushButton* ButtonAddFolder = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* LabelProgress = nullptr;
    QPushButton* ButtonImport = nullptr;
    QPushButton* ButtonCancel = nullptr;

signals:
    void Finished();

protected:
    void reject() override;

private:
    struct TJob;
    void Fill();
    void SelectionChanged();
    void Poll();
    void Done();
    void EnableControls();

    TSharedState& S;
    std::vector<TMailFolder> List;
    std::vector<std::string> OwnAddresses;
    std::shared_ptr<TJob> Job;
    QThread* Worker = nullptr;
    QTimer* PollTimer = nullptr;
};

}  // namespace ostrel
