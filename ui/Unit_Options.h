// The options dialog: the accounts, the white, black and fiery rule lists and a few settings.
//
// Edits on the list pages change the shared lists at once; OK keeps them and applies the rest, Cancel
// (also Esc and the close box) puts the lists back from the copies taken when the dialog was opened.
// Main thread only, and never during a run: the status window is modal for a whole run.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include "Unit_OAuthSignIn.h"
#include "Unit_OptionsLogic.h"
#include "Unit_OstrelSettings.h"
#include "Unit_RuleViews.h"
#include "Unit_SharedState.h"
#include "Unit_SqliteBooks.h"

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace ostrel {

class TFormAccount;
class TFormAddress;
class TFormWord;

// What OK changes in the main window.
class TOptionsHost {
public:
    virtual ~TOptionsHost() = default;
    // The details panel shows nothing.
    virtual void ClearFields() = 0;
    // Shows or hides the headers panel, ShowHeadersPanel stored, the three message views keeping their
    // proportions.
    virtual void SwitchHeadersPanel(bool Show) = 0;
    // The message views take their lists' lengths and paint every row again.
    virtual void RefreshViews() = 0;
    // Ostrel's own settings: the Misc page shows them when it comes into view, and OK writes the
    // changed ones back here.
    virtual TOstrelSettings& OwnSettings() = 0;
    // Called by OK after it changed OwnSettings, so that they are stored and take effect.
    virtual void ApplySettings() = 0;
    // The certificates the user trusts and the runs refused (kept in OwnSettings); null: the account
    // dialog says nothing of certificates.
    virtual TCertificateTrust* CertificateTrust() { return nullptr; }
    // An account signed in with OAuth2 in the account dialog: its first access token serves the next run.
    virtual void SignedIn(const TSignInResult&) {}
};

class TFormOptions final : public QDialog {
    Q_OBJECT
public:
    // Loads the Misc page from the settings. Host may be null (nothing in a main window to update).
    TFormOptions(TSharedState& State, TOptionsHost* Host, QWidget* Parent = nullptr);
    ~TFormOptions() override;

    // The options action: undo copies taken, the dialog shown modally, the lists put back unless it
    // closed with OK.
    void ActionShowOptionDialogExecute();
    // The synchronisation's "add or activate accounts" prompt: the Accounts page, no undo copies.
    void ShowAccountsPage();
    // A run is about to start an account whose password the keyring did not give: the account dialog
    // asks for it, outside the options dialog (nothing to undo). False when Index names no account.
    bool AskPassword(int Index);

    // The welcome window's "Import your address book…": the options dialog with its undo copies, on the
    // white addresses, with the import started.
    void ShowWhiteImport();

    // How the account, address and word dialogs are shown; tests fill in the boxes instead.
    std::function<void(QDialog&)> ShowModal;
    // "Import...": an address book found on this machine or from a file, the mail clients' folders, or
    // a folder or mbox file of the user's choice; None when the user chose nothing. Tests choose without
    // a menu.
    struct TImportChoice {
        enum TKind { None, Book, MailFolders, MailPath } Kind = None;
        QString Path;  // the address book's
    };
    std::function<TImportChoice(const std::vector<TLocalAddressBook>& Found)> ChooseImport;
    // "Forget what Ostrel learned from my mail": whether to go on.
    std::function<bool()> ConfirmForget;
    // What the import did, or why it added nothing (Failed).
    std::function<void(const QString& Text, bool Failed)> ShowImportResult;
    // Where address books and mail folders are looked for: the user's home and XDG data folders; tests
    // point elsewhere.
    QString BooksHome;
    QString BooksDataHome;

    QTabWidget* PageControl1 = nullptr;
    // Tab 0 "Addresses", tab 1 "Words" of the white, black and fiery pages.
    std::array<QTabWidget*, 3> RulePageControls{};
    QListWidget* ListViewAccounts = nullptr;
    // White, black, fiery.
    std::array<QTableView*, 3> AddrViews{};
    std::array<QTableView*, 3> WordViews{};
    std::array<TRuleListModel*, 3> AddrModels{};
    std::array<TRuleListModel*, 3> WordModels{};
    // Index = page 0 to 3.
    std::array<QPushButton*, 4> ButtonAdd{};
    std::array<QPushButton*, 4> ButtonRemove{};
    std::array<QPushButton*, 4> ButtonModify{};
    // "Import..." beside the white page's buttons, shown with its Addresses tab.
    QPushButton* ButtonImport = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QCheckBox* CheckBoxCheckMailOnStart = nullptr;
    QCheckBox* CheckBoxLaunchMailClient = nullptr;
    QCheckBox* CheckBoxTray = nullptr;
    QCheckBox* CheckBoxHeadersPanel = nullptr;
    QComboBox* ComboBoxFrom = nullptr;
    QComboBox* ComboBoxTo = nullptr;
    QComboBox* ComboBoxPeriod = nullptr;
    // "Keep deleted messages for [days] days, at most [megabytes] MB".
    QCheckBox* CheckBoxRecycleBin = nullptr;
    QSpinBox* SpinBoxKeepDays = nullptr;
    QSpinBox* SpinBoxKeepMegabytes = nullptr;
    QCheckBox* CheckBoxCheckEvery = nullptr;
    QSpinBox* SpinBoxCheckMinutes = nullptr;
    QComboBox* ComboBoxNotify = nullptr;
    QCheckBox* CheckBoxKeyring = nullptr;
    QCheckBox* CheckBoxDeleteProgramMarks = nullptr;
    QCheckBox* CheckBoxKeepWanted = nullptr;
    // What the second opinion learned, and "Forget what Ostrel learned from my mail".
    QLabel* LabelLearned = nullptr;
    QPushButton* ButtonForgetLearned = nullptr;
    QCheckBox* CheckBoxStartAtLogin = nullptr;
    // Where start at login points (the running program); tests point it elsewhere.
    std::string ProgramPath;
    TFormAccount* FormAccount = nullptr;
    TFormAddress* FormAddress = nullptr;
    TFormWord* FormWord = nullptr;

    // Set by "Add..." (true) and "Modify..." (false) just before their dialog opens.
    bool AccountAddMode = false;
    bool AddressAddMode = false;
    bool WordAddMode = false;

    // The column sorts of the address and of the word views; kept from one opening to the next.
    TRuleSort AddrSort;
    TRuleSort WordSort;

    int CurrentPage() const;
    // The view of the current page and inner tab; null on the Misc page.
    QAbstractItemView* CurrentView() const;
    // Row index of a view's selected row, or -1.
    static int SelectedRow(const QAbstractItemView* View);

    // Handlers, callable without the events that normally trigger them.
    void FormShow();
    void ButtonAddAllClick();
    void ButtonRemoveAllClick();
    void ButtonModifyAllClick();
    // Asks for an address book and adds its new addresses to the white list (undone by Cancel).
    void ButtonImportClick();
    // Reads the book at Path on a thread of its own, with a progress window once it takes
    // ImportProgressAfterMs, then adds its new addresses.
    void ImportFrom(const QString& Path);
    int ImportProgressAfterMs = 400;
    // "Mail folders..." (Discover: the mail clients' folders offered) and "A folder or mbox file..." (none
    // offered, the user adds them): the folder import window, shown through ShowModal.
    void ImportMail(bool Discover);
    void ButtonForgetLearnedClick();
    void ShowLearned();
    void ButtonsEnable();
    // A change in the account rows (selection or tick), and one in any of the six rule views.
    void ListViewAccountsChange();
    void ListViewAllListChange();
    void ListViewAccountsClick();
    void ButtonOKClick();
    void AddrListViewAllColumnClick(int Column);
    void WordListViewAllColumnClick(int Column);
    // The Misc controls from the settings; an unknown period keeps the box's choice. Without a host the
    // recycle bin's row shows its defaults.
    void LoadMisc();
    // Refreshes a view from its list and puts the selection back.
    void UpdateListsStatus(QAbstractItemView* View);

protected:
    void showEvent(QShowEvent* Event) override;
    // Esc, Delete and Enter reach the dialog before its controls.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The Misc page loaded, and from then on the controls' changes count as the user's.
    void FormCreate();
    // Esc: the dialog closes as Cancel. True: the key goes no further.
    bool FormKeyPress(int Key);
    // Delete and Enter on a list page: Remove and Modify. The focused control gets the key as well.
    void FormKeyDown(int Key);
    QWidget* BuildAccountsPage();
    QWidget* BuildRulePage(int Colour, const QString& Picture, const QString& Text);
    QWidget* BuildMiscPage();
    QWidget* BuildChecksPage();
    QWidget* BuildProtectionPage();
    QWidget* PageFrame(const QString& Picture, const QString& Text, QWidget*& Body);
    void AddButtons(QWidget* Page, int Index);
    void UpdateAccountsView();
    // The colour (0 white, 1 black, 2 fiery) of the current page, or -1.
    int CurrentColour() const;
    // The address and word lists of a colour.
    TAddressList& AddrList(int Colour) const;
    TWordList& WordList(int Colour) const;
    bool WordsTabShown() const;
    std::size_t CurrentListSize() const;
    void ShowDialog(QDialog& D);
    // The menu of address books found here, and "From a file...".
    TImportChoice ChooseImportByMenu(const std::vector<TLocalAddressBook>& Found);
    // The account dialog's boxes from the account at Index, in Modify mode.
    void FillAccountDialog(int Index);

    TSharedState& S;
    TOptionsHost* Host;
    // Off while the widgets are built and while the account rows are rebuilt, so that neither counts as
    // the user's click.
    bool Ready = false;
    bool RebuildingAccounts = false;
};

}  // namespace ostrel
