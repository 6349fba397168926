/*
 * Runs the options dialog over the shared state: the list pages change the accounts, addresses and
 * words in S at once, while the settings pages are copied into their records only by OK.
 * ActionShowOptionDialogExecute therefore takes undo copies before the dialog runs and puts them
 * back on every result but Accepted. FormShow is the common refresh after a tab change, a
 * sub-dialog or an import: it brings the visible page up to date and then lets ButtonsEnable
 * follow. Views and sub-dialogs refer to an entry by its row index in the shared list, so an index
 * must be checked again after the list changes. Host may be null; the dialog then falls back to
 * default settings and leaves out what the main window would do.
 */
#include "Unit_Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QMenu>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "Unit_Account.h"
#include "Unit_Address.h"
#include "Unit_Autostart.h"
#include "Unit_Ansi.h"
#include "Unit_EditDialog.h"
#include "Unit_FolderImport.h"
#include "Unit_ImportBook.h"
#include "Unit_ServerProbe.h"
#include "Unit_WaitFor.h"
#include "Unit_AddressBookFile.h"
#include "Unit_Word.h"

namespace ostrel {

TFormOptions::TFormOptions(TSharedState& State, TOptionsHost* OptionsHost, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      S(State), Host(OptionsHost)
{
    setObjectName("FormOptions");
    setWindowTitle(tr("Options"));
    // Kept for ButtonOKClick, which passes it to SetStartAtLogin when the autostart tick has
    // changed.
    ProgramPath = QCoreApplication::applicationFilePath().toStdString();
    setAccessibleName(tr("Options"));
    setFixedSize(473, 361);
    // The steps that open a window and wait are held as callables, so the logic around them runs
    // unchanged with whatever is assigned here. ShowDialog sends the account, address and word
    // dialogs through this one.
    ShowModal = [](QDialog& D) { D.exec(); };
    ChooseImport = [this](const std::vector<TLocalAddressBook>& Found) { return ChooseImportByMenu(Found); };
    ShowImportResult = [this](const QString& Text, bool Failed) {
        QMessageBox Box(Failed ? QMessageBox::Warning : QMessageBox::Information, tr("Import"), Text, QMessageBox::Ok, this);
        // QMessageBox guesses by default whether its text is rich text; plain text shows angle
        // brackets and ampersands as they are.
        Box.setTextFormat(Qt::PlainText);
        Box.exec();
    };
    ConfirmForget = [this] {
        return QMessageBox::question(this, tr("Forget"),
                                     tr("Forget what Ostrel learned from your mail folders and your corrections? Your "
                                        "lists and rules stay as they are.")) == QMessageBox::Yes;
    };
    // Serves three purposes: where local address books are looked for, where the file dialog
    // opens, and where the search for mail folders begins.
    BooksHome = QDir::homePath();
    // Empty when the variable is not set; no default folder is filled in here.
    BooksDataHome = qEnvironmentVariable("XDG_DATA_HOME");

    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    Outer->setSpacing(0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setFixedHeight(321);
    // Seven tabs in the classic dialog's width: narrower tabs keep every name in view without arrows.
    PageControl1->tabBar()->setStyleSheet("QTabBar::tab { padding: 4px 6px; }");
    Outer->addWidget(PageControl1);
    // The order of the tabs is part of the logic. CurrentColour subtracts PageWhite from the tab
    // index to get 0, 1 or 2 for the rule pages, and FormShow and ButtonsEnable take every index
    // from PageMisc on for a settings page. A tab inserted or moved here needs the Page constants
    // changed with it.
    PageControl1->addTab(BuildAccountsPage(), tr("Accounts", "the tab"));
    PageControl1->addTab(BuildRulePage(0, ":/pages/whitelist.svg",
                                       tr("Specify your friendly senders and necessary keywords in message subjects "
                                          "(for example, names of services you render and/or products you sell).")),
                         tr("Whitelist"));
    PageControl1->addTab(BuildRulePage(1, ":/pages/blacklist.svg",
                                       tr("Specify the addresses of the spammers and also keywords, which commonly occur "
                                          "in the subjects of their messages. These rules would supply and strengthen "
                                          "the built-in spam recognition system.")),
                         tr("Blacklist"));
    PageControl1->addTab(BuildRulePage(2, ":/pages/fierylist.svg",
                                       tr("Attention! All letters, which meet the requirements of this list, will be "
                                          "deleted right away. Please add rules, which would identify spam by 100%.")),
                         tr("Fierylist"));
    PageControl1->addTab(BuildMiscPage(), tr("Misc"));
    PageControl1->addTab(BuildChecksPage(), tr("Checks"));
    PageControl1->addTab(BuildProtectionPage(), tr("Protection"));
    // Connected only after the tabs are in: adding the first tab to an empty QTabWidget already
    // changes its current index, and FormShow would then run against pages that are not built yet.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFormOptions::FormShow);

    auto* Bottom = new QHBoxLayout;
    Bottom->setContentsMargins(8, 8, 8, 8);
    Bottom->addStretch(1);
    // Enter belongs to "Modify..." on the list pages, so no button is the default one.
    ButtonOK = DialogButton(tr("OK"), "ButtonOK", this);
    ButtonCancel = DialogButton(tr("Cancel"), "ButtonCancel", this);
    for (QPushButton* B : {ButtonOK, ButtonCancel}) {
        B->setFixedWidth(75);
        Bottom->addWidget(B);
    }
    Outer->addLayout(Bottom);
    // The controls are copied into the settings before accept() ends the dialog's event loop, so
    // whoever called exec() finds the new values in place when it returns.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ButtonOKClick();
        accept();
    });
    // Nothing is put back here; reject() only sets the result by which
    // ActionShowOptionDialogExecute decides to restore its copies.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The sub-dialogs are made once and reused, so each opening has to set every field that an
    // earlier one may have left filled.
    FormAccount = new TFormAccount(S, this);
    if (Host) {
        FormAccount->Certificates = Host->CertificateTrust();
        FormAccount->CertificatesChanged = [this] { this->Host->ApplySettings(); };
        FormAccount->ClientIds = Host->OwnSettings().ClientIds;
        FormAccount->SignedIn = [this](const TSignInResult& R) { this->Host->SignedIn(R); };
    }
    FormAccount->ConfirmTrust = [this](const QString& Question) {
        return QMessageBox::question(FormAccount, tr("Account"), Question) == QMessageBox::Yes;
    };
    // The parameter Host is the mail server and hides the member of the same name. The account
    // dialog is passed as the parent, since it is the window in front while the probe runs.
    FormAccount->ProbeServer = [this](const std::string& Host, int Port, TProtocol Protocol) {
        return ProbeServerWaiting(Host, Port, Protocol, FormAccount);
    };
    // No is the default button, so pressing Enter without reading the question refuses the
    // unencrypted connection.
    FormAccount->ConfirmUnencrypted = [this](const QString& Question) {
        return QMessageBox::question(FormAccount, tr("Account"), Question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    FormAddress = new TFormAddress(S, this);
    FormWord = new TFormWord(this);

    // Key preview: the dialog sees Esc, Delete and Enter before the control that has the focus.
    for (QWidget* W : findChildren<QWidget*>())
        if (W->window() == this)
            W->installEventFilter(this);
    // The dialog is not among its own children, so it needs a filter of its own for when no
    // control has the focus. The window() test in the loop passes over the widgets of the
    // sub-dialogs, which descend from this dialog but belong to their own windows. A control
    // created after this point gets no key preview.
    installEventFilter(this);

    FormCreate();
}

// Ready goes up last: until then FormShow and ButtonsEnable return at once, so signals sent while
// the controls are being built and filled do nothing.
void TFormOptions::FormCreate()
{
    LoadMisc();
    Ready = true;
}

TFormOptions::~TFormOptions() = default;

// The copies must be taken before exec(), because the pages change S while the dialog is open.
// Cancel, Esc and the close button all end in a result other than Accepted, so an account removed
// and then cancelled is back afterwards. OK uses the copies too: ButtonOKClick compares the
// account list with S.UndoAccountList to follow renames.
void TFormOptions::ActionShowOptionDialogExecute()
{
    TakeUndoCopies(S);
    if (exec() != QDialog::Accepted)
        RestoreUndoCopies(S);
}

// The page and its address tab are chosen first because the import menu is placed under
// ButtonImport, which ButtonsEnable hides while a words tab is shown.
void TFormOptions::ShowWhiteImport()
{
    PageControl1->setCurrentIndex(PageWhite);
    RulePageControls[0]->setCurrentIndex(0);
    // Started once the dialog is up, so that the menu and the summary open over it.
    QTimer::singleShot(0, this, &TFormOptions::ButtonImportClick);
    ActionShowOptionDialogExecute();
}

// Each book found carries its path as the action's data, and the fixed entries are recognised by
// their pointers. Whatever is none of these three must therefore be a found book; a new fixed
// entry needs its own test before that point, or it would be taken for a book with an empty path.
TFormOptions::TImportChoice TFormOptions::ChooseImportByMenu(const std::vector<TLocalAddressBook>& Found)
{
    QMenu Menu(this);
    Menu.setObjectName("MenuImport");
    Menu.setAccessibleName(tr("Import an address book"));
    for (const TLocalAddressBook& B : Found)
        Menu.addAction(B.Label)->setData(B.Path);
    if (!Found.empty())
        Menu.addSeparator();
    QAction* FromFile = Menu.addAction(tr("From a file..."));
    Menu.addSeparator();
    QAction* MailFolders = Menu.addAction(tr("Mail folders..."));
    QAction* MailPath = Menu.addAction(tr("A folder or mbox file..."));
    // Makes the first entry active for the keyboard: the first book found or, when there is none,
    // "From a file...".
    Menu.setActiveAction(Menu.actions().value(0));
    const QAction* Chosen = Menu.exec(ButtonImport->mapToGlobal(QPoint(0, ButtonImport->height())));
    // Closing the menu without a choice gives a null action, which must be caught before the
    // comparisons below lead to Chosen->data().
    if (!Chosen)
        return {};
    if (Chosen == MailFolders)
        return {TImportChoice::MailFolders, {}};
    if (Chosen == MailPath)
        return {TImportChoice::MailPath, {}};
    if (Chosen != FromFile)
        return {TImportChoice::Book, Chosen->data().toString()};
    const QString Path = QFileDialog::getOpenFileName(
        this, tr("Import an address book"), BooksHome,
        // Only the names of the filters are translated: their patterns are what the dialog matches.
        tr("Address books") + " (*.vcf *.vcard *.csv *.ldif *.ldi *.sqlite *.db);;" + tr("All files") + " (*)");
    // A cancelled file dialog returns an empty path, which becomes the choice None, so no import
    // and no result message follow.
    return {Path.isEmpty() ? TImportChoice::None : TImportChoice::Book, Path};
}

// The search for local books runs before the menu opens, as its entries are made from what was
// found. A book without a path is ignored.
void TFormOptions::ButtonImportClick()
{
    const TImportChoice C = ChooseImport ? ChooseImport(FindLocalAddressBooks(BooksHome, BooksDataHome)) : TImportChoice{};
    switch (C.Kind) {
    case TImportChoice::Book:
        if (!C.Path.isEmpty())
            ImportFrom(C.Path);
        break;
    case TImportChoice::MailFolders:
    case TImportChoice::MailPath:
        ImportMail(C.Kind == TImportChoice::MailFolders);
        break;
    case TImportChoice::None:
        break;
    }
}

// With Discover the form starts with the folders and own addresses found under BooksHome; without
// it the form starts with only a hint, and the user adds the sources.
void TFormOptions::ImportMail(bool Discover)
{
    TFormFolderImport Form(S, this);
    if (Discover) {
        TFoundMail Found = FindMailFolders(BooksHome.toStdString());
        Form.SetFolders(std::move(Found.Folders), std::move(Found.OwnAddresses));
    } else {
        Form.LabelProgress->setText(tr("Add an mbox file, or a Maildir, MH or mail client folder."));
    }
    // The view and the buttons follow the list as after "Add...".
    Form.Applied = [this] {
        FormShow();
        ShowLearned();
    };
    // Looks at ShowImportResult when the result arrives, not when the form is set up, so a
    // callable assigned in between is the one used.
    Form.ShowResult = [this](const QString& Text, bool Failed) {
        if (ShowImportResult)
            ShowImportResult(Text, Failed);
    };
    // Form lives on the stack and its callbacks capture this, so ShowModal must not return before
    // the form is finished with.
    ShowModal(Form);
}

void TFormOptions::ImportFrom(const QString& Path)
{
    // A book of a hundred thousand cards takes seconds to read; the window keeps painting meanwhile.
    TAddressBook Book;
    // Book is filled through a reference to a local variable, so WaitFor may return only when the
    // reading is over; the next statement already uses the result.
    WaitFor([&] { Book = ReadAddressBookFile(Path); }, this,
            tr("Reading %1\u2026").arg(QFileInfo(Path).fileName()), ImportProgressAfterMs);
    // The target is the whitelist's addresses whichever page is open. The book is read completely
    // before the list is touched, so the slow part does not work on shared data.
    const TImportOutcome Outcome = ImportReadBook(S.WhiteAddrList, Book, S.Clock.Now());
    // The view and the buttons follow the list as after "Add...".
    FormShow();
    if (ShowImportResult)
        ShowImportResult(Outcome.Text, Outcome.Failed);
}

void TFormOptions::ShowAccountsPage()
{
    PageControl1->setCurrentIndex(PageAccounts);
    exec();
}

// Index must be valid, as it is not checked here: AskPassword tests it with ItemAt and
// ButtonModifyAllClick against the list size. Both add-mode flags are cleared together with
// setting SelectedIndex, so the dialog works on this account and does not add one.
void TFormOptions::FillAccountDialog(int Index)
{
    const TAccount& A = *S.AccountList[static_cast<std::size_t>(Index)];
    AccountAddMode = FormAccount->AccountAddMode = false;
    FormAccount->SelectedIndex = Index;
    FormAccount->EditName->setText(FromAnsi(A.Name));
    FormAccount->EditServer->setText(FromAnsi(A.Server));
    FormAccount->EditPort->setText(QString::number(A.Port));
    FormAccount->EditUser->setText(FromAnsi(A.User));
    // A refresh token is no password to show, not even as dots.
    FormAccount->EditPassword->setText(A.SignIn.OAuth() ? QString() : FromAnsi(A.Password));
    FormAccount->ShowProtocol(A.Protocol, A.DeleteTo);
    FormAccount->ShowSignIn(A.SignIn, A.Password);
}

// The result tells only whether the account existed and its dialog was shown, not whether a
// password was entered. False means that no account has this index.
bool TFormOptions::AskPassword(int Index)
{
    if (!ItemAt(S.AccountList, Index))
        return false;
    FillAccountDialog(Index);
    ShowDialog(*FormAccount);
    return true;
}

// Does nothing when no ShowModal is assigned. The dialog's result is not passed on, so callers
// refresh their view whether it was accepted or cancelled.
void TFormOptions::ShowDialog(QDialog& D)
{
    if (ShowModal)
        ShowModal(D);
}

// 0 is white, 1 is black and anything else is fire, so the -1 of CurrentColour would silently give
// the fire list. Callers rule it out first, either directly or through CurrentListSize, which is 0
// on pages without a list. The reference is to the shared list itself, so changes through it take
// effect at once.
TAddressList& TFormOptions::AddrList(int Colour) const
{
    return Colour == 0 ? S.WhiteAddrList : Colour == 1 ? S.BlackAddrList : S.FireAddrList;
}

TWordList& TFormOptions::WordList(int Colour) const
{
    return Colour == 0 ? S.WhiteWordList : Colour == 1 ? S.BlackWordList : S.FireWordList;
}

int TFormOptions::CurrentPage() const { return PageControl1->currentIndex(); }

// -1 on the accounts and settings pages. Otherwise the value also indexes RulePageControls and the
// arrays of views and models: on the Fierylist page, PageFire - PageWhite is 2.
int TFormOptions::CurrentColour() const
{
    const int P = CurrentPage();
    return P >= PageWhite && P <= PageFire ? P - PageWhite : -1;
}

// On a rule page the inner tab 0 holds the addresses and 1 the words. False on pages without
// rules.
bool TFormOptions::WordsTabShown() const
{
    const int C = CurrentColour();
    return C >= 0 && RulePageControls[static_cast<std::size_t>(C)]->currentIndex() == 1;
}

// Null on the settings pages; SelectedRow and UpdateListsStatus both accept that.
QAbstractItemView* TFormOptions::CurrentView() const
{
    if (CurrentPage() == PageAccounts)
        return ListViewAccounts;
    const int C = CurrentColour();
    if (C < 0)
        return nullptr;
    return WordsTabShown() ? static_cast<QAbstractItemView*>(WordViews[static_cast<std::size_t>(C)])
                           : AddrViews[static_cast<std::size_t>(C)];
}

// Being 0 on the settings pages, it makes the row checks of Modify and Remove fail there without a
// test of their own.
std::size_t TFormOptions::CurrentListSize() const
{
    if (CurrentPage() == PageAccounts)
        return S.AccountList.size();
    const int C = CurrentColour();
    if (C < 0)
        return 0;
    const auto I = static_cast<std::size_t>(C);
    return (WordsTabShown() ? WordModels[I] : AddrModels[I])->ListSize();
}

// -1 stands for no view, no selection model or no selected row. selectedRows() counts only rows
// selected across all columns, so code that selects a row must select it whole.
int TFormOptions::SelectedRow(const QAbstractItemView* View)
{
    if (!View || !View->selectionModel())
        return -1;
    const QModelIndexList Rows = View->selectionModel()->selectedRows();
    return Rows.isEmpty() ? -1 : Rows.first().row();
}

void TFormOptions::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // OK copies the account rows' ticks into the accounts, so the rows must show the accounts as they
    // are now (a Cancel may have put them back) even when the dialog opens on another page.
    if (CurrentPage() != PageAccounts)
        UpdateAccountsView();
    // On the accounts page this call rebuilds the rows, which is why the test above skips that
    // page.
    FormShow();
}

void TFormOptions::FormShow()
{
    if (!Ready)
        return;
    if (CurrentPage() >= PageMisc)
        LoadMisc();
    else
        UpdateListsStatus(CurrentView());
    ButtonsEnable();
}

// Rebuilds every row from the accounts and keeps the selection near its place. With row 2 selected
// and two accounts left, Keep is min(max(2, 0), 1) = 1, the new last row; with nothing selected,
// -1 becomes 0. An empty list skips the calculation, whose upper bound would be -1.
void TFormOptions::UpdateAccountsView()
{
    int Keep = 0;
    if (!S.AccountList.empty())
        Keep = std::min(std::max(SelectedRow(ListViewAccounts), 0), static_cast<int>(S.AccountList.size()) - 1);
    // Up while rows and ticks are changed by code and not by the user. In this span the view holds
    // fewer rows than there are accounts, and a new row has no tick until setCheckState.
    RebuildingAccounts = true;
    ListViewAccounts->clear();
    for (const auto& A : S.AccountList) {
        // Passing the list widget to the constructor inserts the item and makes the widget its
        // owner, so clear() frees the items of the previous build.
        auto* Item = new QListWidgetItem(FromAnsi(A->Name), ListViewAccounts);
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        Item->setCheckState(A->Active ? Qt::Checked : Qt::Unchecked);
    }
    RebuildingAccounts = false;
    if (!S.AccountList.empty())
        ListViewAccounts->setCurrentRow(Keep, QItemSelectionModel::ClearAndSelect);
}

void TFormOptions::UpdateListsStatus(QAbstractItemView* View)
{
    if (!View)
        return;
    if (View == ListViewAccounts) {
        UpdateAccountsView();
        if (!S.AccountList.empty())
            ListViewAccounts->setFocus();
        return;
    }
    // The cast is unchecked: every view that gets here, other than the accounts list, must have a
    // TRuleListModel.
    auto* Model = static_cast<TRuleListModel*>(View->model());
    // Read before Refresh, which may disturb the selection. After removing row 1 of 5 the index
    // stays 1 and now means the following entry; after removing row 4, the last, Size is 4 and the
    // selection goes to row 0, not to the new last row as in the accounts list.
    int Row = SelectedRow(View);
    Model->Refresh();
    const int Size = static_cast<int>(Model->ListSize());
    if (Size == 0)
        return;
    // A selection is a row index; one past the new end counts as none, and none becomes the first row.
    if (Row < 0 || Row >= Size)
        Row = 0;
    const QModelIndex Index = Model->index(Row, 0);
    // The Rows flag selects the whole row, without which SelectedRow would report -1 and the
    // buttons would go off.
    View->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    View->scrollTo(Index);
    View->setFocus();
}

// All Remove and Modify buttons get the same state, whichever page they are on, and FormKeyDown
// relies on this when it asks only the first. ButtonRemove and ButtonModify are walked with one
// index and must have the same length. On the settings pages the buttons keep the state of the
// last list page.
void TFormOptions::ButtonsEnable()
{
    if (!Ready || CurrentPage() >= PageMisc)
        return;
    // An address book holds addresses, not subject words.
    if (ButtonImport)
        ButtonImport->setVisible(!WordsTabShown());
    const bool On = CurrentListSize() > 0 && SelectedRow(CurrentView()) >= 0;
    for (std::size_t i = 0; i < ButtonRemove.size(); ++i) {
        ButtonRemove[i]->setEnabled(On);
        ButtonModify[i]->setEnabled(On);
    }
}

void TFormOptions::ListViewAccountsChange() { ButtonsEnable(); }

void TFormOptions::ListViewAllListChange() { ButtonsEnable(); }

// Row i of the view belongs to account i, so this holds only while both have the same order. The
// smaller of the two counts is used because either can be the shorter one for a moment, as during
// a rebuild.
void TFormOptions::ListViewAccountsClick()
{
    const std::size_t Rows = std::min(S.AccountList.size(), static_cast<std::size_t>(ListViewAccounts->count()));
    for (std::size_t i = 0; i < Rows; ++i)
        S.AccountList[i]->Active = ListViewAccounts->item(static_cast<int>(i))->checkState() == Qt::Checked;
}

// An index of -1 together with the add-mode flags means that no existing entry is being edited.
// The target list is given to the address and word dialogs as a pointer into S, so they add to the
// shared list directly. FormShow follows even after a cancelled sub-dialog.
void TFormOptions::ButtonAddAllClick()
{
    const int Page = CurrentPage();
    if (Page == PageAccounts) {
        AccountAddMode = FormAccount->AccountAddMode = true;
        FormAccount->SelectedIndex = -1;
        for (QLineEdit* Box : {FormAccount->EditName, FormAccount->EditServer, FormAccount->EditUser,
                               FormAccount->EditPassword})
            Box->clear();
        FormAccount->EditPort->setText("110");
        // Empty values replace the sign-in and password that an earlier Modify may have left in
        // the reused dialog.
        FormAccount->ShowSignIn({}, {});
        ShowDialog(*FormAccount);
    } else if (const int C = CurrentColour(); C >= 0) {
        if (WordsTabShown()) {
            WordAddMode = FormWord->WordAddMode = true;
            FormWord->Target = &WordList(C);
            FormWord->FieryTarget = Page == PageFire;
            FormWord->SelectedIndex = -1;
            FormWord->EditWord->clear();
            FormWord->CanOK();
            ShowDialog(*FormWord);
        } else {
            AddressAddMode = FormAddress->AddressAddMode = true;
            FormAddress->Target = &AddrList(C);
            FormAddress->SelectedIndex = -1;
            FormAddress->EditAddress->clear();
            FormAddress->EditComment->clear();
            ShowDialog(*FormAddress);
        }
    } else {
        return;
    }
    FormShow();
}

// Reached from the button and from Enter. View is remembered before the sub-dialog opens, so the
// refresh afterwards goes to the same list and selects the same row again.
void TFormOptions::ButtonModifyAllClick()
{
    QAbstractItemView* View = CurrentView();
    const int Row = SelectedRow(View);
    if (Row < 0 || static_cast<std::size_t>(Row) >= CurrentListSize())
        return;
    const auto R = static_cast<std::size_t>(Row);
    if (CurrentPage() == PageAccounts) {
        FillAccountDialog(Row);
        ShowDialog(*FormAccount);
    } else {
        const int C = CurrentColour();
        if (WordsTabShown()) {
            TWordList& L = WordList(C);
            WordAddMode = FormWord->WordAddMode = false;
            FormWord->Target = &L;
            FormWord->FieryTarget = CurrentPage() == PageFire;
            FormWord->SelectedIndex = Row;
            FormWord->EditWord->setText(FromAnsi(L[R]->Word));
            FormWord->CanOK();
            ShowDialog(*FormWord);
        } else {
            TAddressList& L = AddrList(C);
            AddressAddMode = FormAddress->AddressAddMode = false;
            FormAddress->Target = &L;
            FormAddress->SelectedIndex = Row;
            FormAddress->EditAddress->setText(FromAnsi(L[R]->Address));
            FormAddress->EditComment->setText(FromAnsi(L[R]->Comment));
            ShowDialog(*FormAddress);
        }
    }
    UpdateListsStatus(View);
}

// Reached from the button and from Delete, and asks nothing: the entry leaves the shared list at
// once. Messages of a removed account stay until ButtonOKClick drops them.
void TFormOptions::ButtonRemoveAllClick()
{
    QAbstractItemView* View = CurrentView();
    const int Row = SelectedRow(View);
    if (Row < 0 || static_cast<std::size_t>(Row) >= CurrentListSize())
        return;
    // Row was checked against the current list size above, so begin() + Row points at an element.
    // The lambda is generic because the account, address and word lists have different types.
    const auto Erase = [Row](auto& L) { L.erase(L.begin() + Row); };
    if (CurrentPage() == PageAccounts) {
        Erase(S.AccountList);
    } else {
        const int C = CurrentColour();
        if (WordsTabShown())
            Erase(WordList(C));
        else
            Erase(AddrList(C));
    }
    UpdateListsStatus(View);
    // Removing the only entry leaves a size of 0, so the buttons have to go off here; Modify
    // leaves the number of entries alone and needs no such call.
    ButtonsEnable();
}

// One sort state serves the address lists of all colours, and the sort is handed the whole shared
// state, so the models of the hidden pages are repainted too. A row index from before the click
// may mean another entry afterwards.
void TFormOptions::AddrListViewAllColumnClick(int Column)
{
    AddrSort.Click(Column);
    SortAddressLists(S, AddrSort);
    for (TRuleListModel* M : AddrModels)
        M->Repaint();
}

// Words have a sort state of their own, so a click here leaves the order of the address lists
// alone.
void TFormOptions::WordListViewAllColumnClick(int Column)
{
    WordSort.Click(Column);
    SortWordLists(S, WordSort);
    for (TRuleListModel* M : WordModels)
        M->Repaint();
}

void TFormOptions::LoadMisc()
{
    const TOptionsRecord& O = S.OptionsRecord;
    CheckBoxCheckMailOnStart->setChecked(O.CheckMailOnStart);
    CheckBoxLaunchMailClient->setChecked(O.LaunchMailClient);
    CheckBoxTray->setChecked(O.TrayOnMinimize);
    CheckBoxHeadersPanel->setChecked(O.ShowHeadersPanel);
    ComboBoxPeriod->setCurrentIndex(PeriodIndexFor(O.BlackListPeriod, ComboBoxPeriod->currentIndex()));
    // Item 1 is the full form and item 0 the short one; ButtonOKClick reads the choice back by the
    // same index.
    ComboBoxFrom->setCurrentIndex(O.FromFully ? 1 : 0);
    ComboBoxTo->setCurrentIndex(O.ToFully ? 1 : 0);
    const TBinSettings Bin = Host ? Host->OwnSettings().Bin : TBinSettings{};
    CheckBoxRecycleBin->setChecked(Bin.Enabled);
    SpinBoxKeepDays->setValue(Bin.KeepDays);
    SpinBoxKeepMegabytes->setValue(Bin.MaxMegabytes);
    SpinBoxKeepDays->setEnabled(Bin.Enabled);
    SpinBoxKeepMegabytes->setEnabled(Bin.Enabled);
    const TOstrelSettings Own = Host ? Host->OwnSettings() : TOstrelSettings{};
    // One number holds both the switch and the interval, with 0 for off. A stored 30 ticks the box
    // and shows 30. A stored 0 leaves, say, 30 in the spin box but disabled, and replaces the
    // value with 15 only when the box stands at its minimum.
    CheckBoxCheckEvery->setChecked(Own.CheckMinutes > 0);
    // Off keeps the last interval shown, so that switching on again offers something sensible.
    if (Own.CheckMinutes > 0)
        SpinBoxCheckMinutes->setValue(Own.CheckMinutes);
    else if (SpinBoxCheckMinutes->value() == SpinBoxCheckMinutes->minimum())
        SpinBoxCheckMinutes->setValue(15);
    SpinBoxCheckMinutes->setEnabled(Own.CheckMinutes > 0);
    // The index is the enumeration's value, and ButtonOKClick casts it back, so the items must
    // stay in the order of TNotifyWhen.
    ComboBoxNotify->setCurrentIndex(static_cast<int>(Own.Notify));
    CheckBoxKeyring->setChecked(Own.KeyringPasswords);
    CheckBoxDeleteProgramMarks->setChecked(Own.BackgroundDeletesProgramMarks);
    CheckBoxKeepWanted->setChecked(Own.KeepWantedOutOfSpam);
    ShowLearned();
    // Asked afresh each time, since this setting is kept in the autostart entry and not in either
    // settings record.
    CheckBoxStartAtLogin->setChecked(StartAtLogin());
}

// Copies the controls into the settings and then settles what the list edits left open. It expects
// the undo copies to be those of this run, as the renames are found by comparing with them.
void TFormOptions::ButtonOKClick()
{
    TOptionsRecord& O = S.OptionsRecord;
    O.TrayOnMinimize = CheckBoxTray->isChecked();
    O.CheckMailOnStart = CheckBoxCheckMailOnStart->isChecked();
    O.LaunchMailClient = CheckBoxLaunchMailClient->isChecked();
    const int Period = ComboBoxPeriod->currentIndex();
    // A combo box without a current item reports -1; the old period then stays.
    if (Period >= 0 && Period < static_cast<int>(PeriodDays.size()))
        O.BlackListPeriod = PeriodDays[static_cast<std::size_t>(Period)];
    // By the item, not its text, which is the user's language's.
    O.FromFully = ComboBoxFrom->currentIndex() == 1;
    O.ToFully = ComboBoxTo->currentIndex() == 1;
    // Renames come before removals: a message still labelled with an account's old name would
    // otherwise look like one whose account is gone and be dropped with those.
    RelabelRenamedAccounts(S);
    ListViewAccountsClick();
    DropMessagesOfRemovedAccounts(S);
    if (Host)
        Host->ClearFields();
    // The panel is switched only on a real change. The host is told the new state and left to
    // carry it out; without a host the record is set directly.
    if (CheckBoxHeadersPanel->isChecked() != O.ShowHeadersPanel) {
        if (Host)
            Host->SwitchHeadersPanel(CheckBoxHeadersPanel->isChecked());
        else
            O.ShowHeadersPanel = CheckBoxHeadersPanel->isChecked();
    }
    if (Host) {
        TOstrelSettings& Own = Host->OwnSettings();
        // A copy, because Own refers to the host's settings and is overwritten below; a second
        // reference would always compare equal.
        const TOstrelSettings Before = Own;
        // A renamed account keeps the certificate its user trusted, as its messages keep their account.
        if (TCertificateTrust* Trust = Host->CertificateTrust())
            Trust->FollowRenames(S.AccountList, S.UndoAccountList);
        // The values go in by position, so they must keep the order of the fields: enabled, days,
        // megabytes.
        Own.Bin = {CheckBoxRecycleBin->isChecked(), SpinBoxKeepDays->value(), SpinBoxKeepMegabytes->value()};
        // Ticked with 20 in the box stores 20, unticked stores 0. The interval itself is then no
        // longer in the settings; only the spin box still shows it.
        Own.CheckMinutes = CheckBoxCheckEvery->isChecked() ? SpinBoxCheckMinutes->value() : 0;
        Own.Notify = static_cast<TNotifyWhen>(ComboBoxNotify->currentIndex());
        Own.KeyringPasswords = CheckBoxKeyring->isChecked();
        Own.BackgroundDeletesProgramMarks = CheckBoxDeleteProgramMarks->isChecked();
        Own.KeepWantedOutOfSpam = CheckBoxKeepWanted->isChecked();
        // Applying writes the settings file and prunes the bin; an OK that changed none of this has
        // nothing to apply.
        if (Own != Before)
            Host->ApplySettings();
        // Outside the comparison, because the From and To forms and the message lists may have
        // changed although Own did not.
        Host->RefreshViews();
    }
    // The autostart entry is the setting itself: there is nothing else to keep in step with it.
    if (CheckBoxStartAtLogin->isChecked() != StartAtLogin())
        SetStartAtLogin(CheckBoxStartAtLogin->isChecked(), ProgramPath);
}

bool TFormOptions::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(Watched, Event);
    // A key a control leaves alone travels on to its parents; only its first stop counts, which is the
    // control with the focus (or the dialog itself when nothing in it has the focus).
    QWidget* First = focusWidget() ? focusWidget() : this;
    if (Watched != First)
        return false;
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (FormKeyPress(Key))
        return true;
    // The key is not swallowed, so the control with the focus still gets it afterwards, once any
    // sub-dialog opened by it has closed. Esc, in contrast, is consumed above, which keeps the
    // dialog from handling it a second time.
    FormKeyDown(Key);
    return false;
}

bool TFormOptions::FormKeyPress(int Key)
{
    if (Key != Qt::Key_Escape)
        return false;
    reject();
    return true;
}

// The first Remove button stands for all of them, as ButtonsEnable gives them one state. The page
// must be tested as well: on the settings pages that state is left over from the last list page,
// and Delete there would otherwise act on a button that is not in view.
void TFormOptions::FormKeyDown(int Key)
{
    if (CurrentPage() >= PageMisc || !ButtonRemove[0]->isEnabled())
        return;
    if (Key == Qt::Key_Delete)
        ButtonRemoveAllClick();
    else if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        ButtonModifyAllClick();
}

}  // namespace ostrel
