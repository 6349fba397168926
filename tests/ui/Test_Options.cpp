// The options dialog on real widgets: undo on every way of closing but OK, what OK applies, buttons
// and keys per page, selection after edits, the Misc page and the rule views' sorting.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "AppEnvironment.h"
#include "OptionsFixture.h"
#include "TempDir.h"
#include "Unit_Account.h"
#include "Unit_FolderImport.h"
#include "Unit_OptionsLogic.h"
#include "Unit_Address.h"
#include "Unit_Word.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Runs the options dialog on real widgets, mostly through the OptionsDialog fixture. A test fills
// the shared state S, calls Open, and then edits through widgets inside RunWithUndo, which closes
// the dialog in the way asked for. Nested dialogs are handled by the function stored in Answer,
// which must be set before the click that opens them. Many edits write straight into S while the
// dialog is open, so the tests look at S both during a run and after it to tell an applied edit
// from an undone one. Button arrays are indexed 0 accounts, 1 white, 2 black, 3 fiery, while the
// view and tab arrays hold rule pages alone and start at white.
OSTREL_TEST_APPLICATION;

// Appends a known set of accounts and rules and clears nothing, so a caller that fills twice must
// empty the lists first. "Home" is active and "Work" is not, which lets a test tick or untick a
// box and be sure that something changed. The lists with two entries stand in descending order, so
// a first header click leaves them as they are and a second one reverses them.
void Fill(TSharedState& S)
{
    S.AccountList.push_back(MakeAccount("Home", "pop.home"));
    S.AccountList.push_back(MakeAccount("Work", "pop.work", "me", false));
    S.WhiteAddrList.push_back(AddressRule("b-friend@x.org", "Friend"));
    S.WhiteAddrList.push_back(AddressRule("a-friend@x.org"));
    S.BlackAddrList.push_back(AddressRule("z-spam@x.org"));
    S.BlackAddrList.push_back(AddressRule("y-spam@x.org"));
    S.FireAddrList.push_back(AddressRule("fire@x.org"));
    S.WhiteWordList.push_back(WordRule("invoice"));
    S.BlackWordList.push_back(WordRule("offer"));
    S.BlackWordList.push_back(WordRule("cheap"));
    S.FireWordList.push_back(WordRule("viagra"));
}

// Moves the current index and the selection together through the selection model, as a user's
// click on a row would, and works for the account list and the rule tables alike. ClearAndSelect
// drops the earlier row, so one row is selected afterwards.
void SelectRow(QAbstractItemView* V, int Row)
{
    V->selectionModel()->setCurrentIndex(V->model()->index(Row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Sends a real mouse click to the header, so that the header's own click handling starts the sort.
// The point lies 4 pixels inside the section, measured in viewport coordinates, so that a scrolled
// header is hit in the right column too.
void ClickHeader(QTableView* V, int Column)
{
    QHeaderView* H = V->horizontalHeader();
    QTest::mouseClick(H->viewport(), Qt::LeftButton, {}, QPoint(H->sectionViewportPosition(Column) + 4, 4));
}

// Reads the text through the view's model rather than from S, so a comparison also shows that the
// view follows its list.
QString Cell(QTableView* V, int Row, int Column) { return V->model()->index(Row, Column).data().toString(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Undo

TEST_F(OptionsDialog, EveryEditIsUndoneByEveryWayOfClosingButOK)
{
    // Crosses 13 edits with 4 ways of closing, 52 passes in all. Each pass compares three
    // snapshots of S: before the edit, right after it with the dialog still open, and after
    // closing.
    TempDir Books;
    const std::string Book = Books / "friends.vcf";
    // This address is not among those Fill adds; a known one would be skipped and the import would
    // change nothing.
    TempDir::Write(Book, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:New Friend\r\nEMAIL:new-friend@x.org\r\nEND:VCARD\r\n");
    // One edit and the place where it is made. Do runs while the dialog is open with Page, and on
    // a rule page the tab Inner, already in front.
    struct TEdit {
        const char* Name;
        int Page;
        int Inner;  // tab of the rule pages
        std::function<void(OptionsDialog&)> Do;
    };
    // Stores what to do in the next nested dialog. It has to run before the click, because the
    // click returns when that dialog has already been dealt with.
    const auto Answering = [](OptionsDialog& T, std::function<void(QDialog&)> A) { T.Answer = std::move(A); };
    // The entries that remove or modify do not select a row themselves. They rely on the page
    // having one selected when it comes up; without it the edit would do nothing and the check on
    // During would fail.
    const TEdit Edits[] = {
        {"add an account", PageAccounts, 0,
         [&](OptionsDialog& T) {
             Answering(T, [&T](QDialog&) {
                 T.Form->FormAccount->EditName->setText("New");
                 T.Form->FormAccount->EditServer->setText("pop.new");
                 T.Form->FormAccount->EditUser->setText("u");
                 T.Form->FormAccount->EditPassword->setText("p");
                 T.Form->FormAccount->ButtonOK->click();
             });
             T.Form->ButtonAdd[0]->click();
         }},
        {"remove an account", PageAccounts, 0, [](OptionsDialog& T) { T.Form->ButtonRemove[0]->click(); }},
        {"modify an account", PageAccounts, 0,
         [&](OptionsDialog& T) {
             // The server is changed and the name is kept, so the snapshot differs in one field of
             // an existing account and the list keeps its length.
             Answering(T, [&T](QDialog&) {
                 T.Form->FormAccount->EditServer->setText("pop.changed");
                 T.Form->FormAccount->ButtonOK->click();
             });
             T.Form->ButtonModify[0]->click();
         }},
        {"tick an account's box", PageAccounts, 0,
         [](OptionsDialog& T) { T.Form->ListViewAccounts->item(1)->setCheckState(Qt::Checked); }},
        {"add a white address", PageWhite, 0,
         [&](OptionsDialog& T) {
             Answering(T, [&T](QDialog&) {
                 T.Form->FormAddress->EditAddress->setText("new@x.org");
                 T.Form->FormAddress->ButtonOK->click();
             });
             T.Form->ButtonAdd[1]->click();
         }},
        {"remove a black address", PageBlack, 0, [](OptionsDialog& T) { T.Form->ButtonRemove[2]->click(); }},
        {"modify a fiery address", PageFire, 0,
         [&](OptionsDialog& T) {
             Answering(T, [&T](QDialog&) {
                 T.Form->FormAddress->EditComment->setText("changed");
                 T.Form->FormAddress->ButtonOK->click();
             });
             T.Form->ButtonModify[3]->click();
         }},
        {"add a fiery word", PageFire, 1,
         [&](OptionsDialog& T) {
             Answering(T, [&T](QDialog&) {
                 T.Form->FormWord->EditWord->setText("casino");
                 T.Form->FormWord->ButtonOK->click();
             });
             T.Form->ButtonAdd[3]->click();
         }},
        {"remove a white word", PageWhite, 1, [](OptionsDialog& T) { T.Form->ButtonRemove[1]->click(); }},
        {"modify a black word", PageBlack, 1,
         [&](OptionsDialog& T) {
             Answering(T, [&T](QDialog&) {
                 T.Form->FormWord->EditWord->setText("offers");
                 T.Form->FormWord->ButtonOK->click();
             });
             T.Form->ButtonModify[2]->click();
         }},
        {"import an address book", PageWhite, 0,
         [&](OptionsDialog& T) {
             // Stands in for the question of what to import, so no chooser blocks the run. Book is
             // a local of the test body and outlives the hook that refers to it.
             T.Form->ChooseImport = [&](const std::vector<TLocalAddressBook>&) {
                 return TFormOptions::TImportChoice{TFormOptions::TImportChoice::Book, QString::fromStdString(Book)};
             };
             T.Form->ShowImportResult = [](const QString&, bool) {};
             T.Form->ButtonImport->click();
         }},
        // The first click on column 0 sorts descending, the order these lists already have.
        {"sort the address lists", PageWhite, 0,
         [](OptionsDialog& T) {
             // Two clicks are needed for a visible change: Fill's white addresses are b, a; the
             // first click keeps that order and the second gives a, b.
             ClickHeader(T.Form->AddrViews[0], 0);
             ClickHeader(T.Form->AddrViews[0], 0);
         }},
        {"sort the word lists", PageBlack, 1,
         [](OptionsDialog& T) {
             // The black words go from offer, cheap to cheap, offer on the second click.
             ClickHeader(T.Form->WordViews[1], 0);
             ClickHeader(T.Form->WordViews[1], 0);
         }},
    };
    for (const TEdit& E : Edits)
        for (TClose How : {TClose::OK, TClose::Cancel, TClose::Esc, TClose::CloseBox}) {
            // Names the edit and the closing in a failure message, since all 52 passes share the
            // same expectations.
            SCOPED_TRACE(std::string(E.Name) + ", closed by " + NameOf(How));
            // Fill appends, and a pass closed with OK leaves its edit in S. Without emptying the
            // lists the next pass would start from changed data.
            S.AccountList.clear();
            S.WhiteAddrList.clear(), S.BlackAddrList.clear(), S.FireAddrList.clear();
            S.WhiteWordList.clear(), S.BlackWordList.clear(), S.FireWordList.clear();
            Fill(S);
            Open();
            Form->PageControl1->setCurrentIndex(E.Page);
            // The accounts page has no inner tabs. The rule pages are numbered one above their
            // index here, so the black page uses RulePageControls[1].
            if (E.Page != PageAccounts)
                Form->RulePageControls[static_cast<std::size_t>(E.Page - 1)]->setCurrentIndex(E.Inner);
            const std::string Before = Snapshot(S);
            std::string During;
            RunWithUndo(
                [&] {
                    E.Do(*this);
                    // Taken before the dialog closes, which shows that the edit reaches S at once
                    // and that closing is what keeps it or takes it back.
                    During = Snapshot(S);
                },
                How);
            // Guards the next check: if the edit had no effect, During and Before would be equal
            // and any way of closing would pass.
            EXPECT_NE(During, Before) << "the edit changed nothing";
            // OK must keep exactly the state seen while the dialog was open, not merely something
            // different from Before. The other three ways must restore Before in full, order
            // included.
            EXPECT_EQ(Snapshot(S), How == TClose::OK ? During : Before);
            // Drops the stored action, so that it cannot answer a dialog opened in the next pass.
            Answer = nullptr;
        }
}

TEST_F(OptionsDialog, ImportAddsNewAddressesInFileOrderAndRefusesWhatIsNoAddressBook)
{
    // Goes through the import button four times with different choices: nothing, a file that is no
    // address book, a mixed vCard file, and that same file again.
    TempDir Books;
    Fill(S);
    // A fixed time, found again below as the LastSeen of an imported address.
    S.Clock.Set(46000.5);
    // A Thunderbird profile in a home of the test's own: offered without a file dialog.
    TempDir::Write(Books / "home/.thunderbird/abcd.default-release/abook.sqlite", "found by name only");
    // Four cards, one for each outcome: a new address with a Cyrillic name, an address already
    // listed but in other letter case, text that is no address, and a new address whose name does
    // not fit the code page.
    const std::string Card = Books / "contacts.vcf";
    TempDir::Write(Card,
                   "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2;"
                   "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\nEMAIL;INTERNET:ivan@x.ru\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Already There\r\nEMAIL:A-Friend@X.org\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody\r\nEMAIL:not an address\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\xE5\xBC\xA0\xE4\xBC\x9F\r\nEMAIL;TYPE=work:wei@x.cn\r\nEND:VCARD\r\n");
    const std::string Binary = Books / "picture.png";
    // The length is given because the bytes contain zeros. Built from the literal alone, the
    // string would end after 8 bytes instead of 16.
    TempDir::Write(Binary, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    Open();
    // Points the search for local address books into the temporary folder, so that the result does
    // not depend on what the user running the tests has at home.
    Form->BooksHome = QString::fromStdString(Books / "home");
    Form->BooksDataHome = QString::fromStdString(Books / "data");
    std::vector<TLocalAddressBook> Offered;
    QString Choice;
    // Reads Choice when it is called, so each click below can be given another answer by changing
    // the variable. An empty Choice stands for closing the question without choosing.
    Form->ChooseImport = [&](const std::vector<TLocalAddressBook>& Found) {
        Offered = Found;
        return TFormOptions::TImportChoice{Choice.isEmpty() ? TFormOptions::TImportChoice::None
                                                            : TFormOptions::TImportChoice::Book,
                                           Choice};
    };
    // Collects each result text with its failure flag. Its size also shows whether a click
    // reported anything at all.
    std::vector<std::pair<QString, bool>> Shown;
    Form->ShowImportResult = [&](const QString& Text, bool Failed) { Shown.emplace_back(Text, Failed); };
    Form->PageControl1->setCurrentIndex(PageWhite);
    Form->RulePageControls[0]->setCurrentIndex(0);
    // A widget in a window that is not shown counts as not visible, so the visibility checks here
    // and at the end of the test need the window up.
    Form->show();
    EXPECT_TRUE(Form->ButtonImport->isVisible());
    EXPECT_EQ(Form->ButtonImport->accessibleName(), "Import an address book into the white list");

    // Chosen nothing: nothing happens.
    Form->ButtonImport->click();
    // The search ran and its find was offered although nothing was chosen. The file's content is
    // no database, so the label cannot come from it.
    ASSERT_EQ(Offered.size(), 1u);
    EXPECT_EQ(Offered[0].Label, "Thunderbird: Personal Address Book");
    EXPECT_TRUE(Shown.empty());

    // Kept to show that a refused file leaves the whole state alone, not just the white list.
    const std::string Before = Snapshot(S);
    Choice = QString::fromStdString(Binary);
    Form->ButtonImport->click();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_TRUE(Shown[0].second);
    EXPECT_EQ(Shown[0].first, "This file is not an address book (vCard, CSV, LDIF, Thunderbird or Evolution).");
    EXPECT_EQ(Snapshot(S), Before);

    Choice = QString::fromStdString(Card);
    Form->ButtonImport->click();
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_FALSE(Shown[1].second);
    EXPECT_EQ(Shown[1].first, "Added 2 addresses to the white list; 1 already listed, 1 not an address.");
    ASSERT_EQ(S.WhiteAddrList.size(), 4u);
    // Fill put two addresses in the list and imports are appended in file order, so Ivan is at
    // index 2 and the last card's address at index 3.
    const TAddressItem& Ivan = *S.WhiteAddrList[2];
    EXPECT_EQ(Ivan.Address, "ivan@x.ru");
    // The card's N field has the surname first; the comment gets the given name first.
    EXPECT_EQ(Ivan.Comment, "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2");  // "Иван Петров" in Windows-1251
    EXPECT_EQ(Ivan.MessageCount, 0);
    EXPECT_EQ(Ivan.TotalSize, 0);
    EXPECT_EQ(Ivan.LastSeen, 46000.5);
    EXPECT_EQ(S.WhiteAddrList[3]->Address, "wei@x.cn");
    EXPECT_EQ(S.WhiteAddrList[3]->Comment, "") << "a name the code page cannot hold is left out";
    // The view has to show the rows that were added while it was open: 2 from Fill and 2 imported.
    EXPECT_EQ(Form->AddrViews[0]->model()->rowCount(), 4);

    // Again: everything is listed now.
    Form->ButtonImport->click();
    // The two addresses added a moment ago now count as listed, so 1 + 2 gives 3. With nothing
    // added the text also opens differently.
    EXPECT_EQ(Shown.back().first.toStdString(), "No new addresses: 3 already listed, 1 not an address.");
    EXPECT_EQ(S.WhiteAddrList.size(), 4u);

    // Address books hold addresses: no import on the Words tab.
    Form->RulePageControls[0]->setCurrentIndex(1);
    EXPECT_FALSE(Form->ButtonImport->isVisible());
}

// A book of a hundred thousand addresses is read on a thread of its own: the window goes on with its
// events meanwhile and shows a progress window.
TEST_F(OptionsDialog, ALargeAddressBookIsReadWhileTheWindowKeepsGoing)
{
    // The book must be big enough that reading it takes a while. Each row has a different address,
    // so none is dropped as a duplicate and the count at the end is exact.
    TempDir Books;
    std::string Csv = "Name,E-mail Address\n";
    for (int i = 0; i < 100000; ++i)
        Csv += "Person " + std::to_string(i) + ",p" + std::to_string(i) + "@big.example\n";
    TempDir::Write(Books / "big.csv", Csv);
    Open();
    // Shows the progress window without a delay, so the test does not depend on how fast the
    // machine reads the book.
    Form->ImportProgressAfterMs = 0;
    Form->BooksHome = QString::fromStdString(Books / "home");
    Form->BooksDataHome = QString::fromStdString(Books / "data");
    Form->ChooseImport = [&](const std::vector<TLocalAddressBook>&) {
        return TFormOptions::TImportChoice{TFormOptions::TImportChoice::Book, QString::fromStdString(Books / "big.csv")};
    };
    std::vector<QString> Shown;
    Form->ShowImportResult = [&](const QString& Text, bool) { Shown.push_back(Text); };
    Form->PageControl1->setCurrentIndex(PageWhite);
    Form->RulePageControls[0]->setCurrentIndex(0);
    Form->show();
    int Ticks = 0;
    bool SawProgress = false;
    QTimer Watch;
    // Runs in the window's thread whenever its event loop gets a turn, and so observes the import
    // from inside the click below.
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        ++Ticks;
        // The progress window is looked up by object name on each tick because it exists just for
        // the duration of the read. SawProgress stays true once set, since the window is gone when
        // the click returns.
        if (const auto* P = Form->findChild<QProgressDialog*>("ProgressWait"); P && P->isVisible())
            SawProgress = SawProgress || P->labelText() == QString::fromUtf16(u"Reading big.csv\u2026");
    });
    // An interval of 0 fires on each turn of the event loop. If the read blocked the window's
    // thread, no tick would come and Ticks would stay 0.
    Watch.start(0);
    const std::size_t Before = S.WhiteAddrList.size();
    // Returns after the import is complete, which is why the results can be checked directly below
    // without waiting.
    Form->ButtonImport->click();
    Watch.stop();
    EXPECT_GT(Ticks, 0) << "the window's events were not held up";
    EXPECT_TRUE(SawProgress);
    EXPECT_EQ(S.WhiteAddrList.size() - Before, 100000u);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_TRUE(Shown[0].startsWith("Added 100000 addresses")) << Shown[0].toStdString();
    EXPECT_EQ(Form->findChild<QProgressDialog*>("ProgressWait"), nullptr) << "gone once the book is read";
}

TEST_F(OptionsDialog, MailFoldersAreFoundOfferedWithTheirRolesAndImportedOnAWorker)
{
    // Follows an import of mail folders from the search, through the roles and one folder added by
    // hand, to the addresses and message IDs it leaves in S.
    TempDir Home;
    // A Thunderbird profile with local folders, and a folder of the user's own elsewhere.
    TempDir::Write(Home / ".thunderbird/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n");
    // The two mailboxes here lie inside the profile named in profiles.ini and should be found by
    // the search. "Old" lies outside it and has to be added by hand.
    const std::string Local = Home / ".thunderbird/abc.default/Mail/Local Folders/";
    const std::string Header = "From x Mon Jan  1 00:00:00 2024\n";
    // This is the one sent message with a Message-ID, so it is also the one whose replies can be
    // recognised later.
    TempDir::Write(Local + "Sent", Header + "From: me@home.example\nTo: Ann <ann@work.example>\nMessage-ID: <s1@home>\n\nhi\n");
    TempDir::Write(Local + "Sent.msf", "");
    TempDir::Write(Local + "Junk", Header + "From: win@casino.biz\nTo: ann@work.example\nSubject: Win\n\n$$$\n");
    TempDir::Write(Local + "Junk.msf", "");
    TempDir::Write(Home / "Old/Sent", Header + "From: me@home.example\nTo: bo@old.example\n\nhi\n");

    Open();
    Form->BooksHome = QString::fromStdString(Home.Path());
    Form->ChooseImport = [](const std::vector<TLocalAddressBook>&) {
        return TFormOptions::TImportChoice{TFormOptions::TImportChoice::MailFolders, {}};
    };
    std::vector<QString> Shown;
    Form->ShowImportResult = [&](const QString& Text, bool) { Shown.push_back(Text); };
    // Runs inside the folder dialog. A failed ASSERT leaves just this function, not the test; the
    // checks on the result after the click then catch an import that did not take place.
    Answer = [&](QDialog& D) {
        auto* F = dynamic_cast<TFormFolderImport*>(&D);
        ASSERT_NE(F, nullptr);
        std::vector<std::pair<QString, QString>> Rows;
        for (int r = 0; r < F->TableFolders->rowCount(); ++r)
            Rows.emplace_back(F->TableFolders->item(r, 0)->text(), F->TableFolders->item(r, 1)->text());
        // Two rows, so "Old" was not found by itself. Junk comes before Sent, and the row numbers
        // used further down depend on that.
        ASSERT_EQ(Rows.size(), 2u);
        EXPECT_TRUE(Rows[0].first.endsWith("Junk") && Rows[0].second == "spam") << Rows[0].first.toStdString();
        EXPECT_TRUE(Rows[1].first.endsWith("Sent") && Rows[1].second == "sent") << Rows[1].first.toStdString();

        // A folder elsewhere, added by the user; then the junk folder left out.
        F->ChooseFolder = [&] { return QString::fromStdString(Home / "Old"); };
        // The user picks the folder "Old", and the row that appears is for the Sent mailbox in it,
        // with its role already recognised.
        F->ButtonAddFolder->click();
        ASSERT_EQ(F->TableFolders->rowCount(), 3);
        EXPECT_EQ(F->TableFolders->item(2, 1)->text(), "sent");
        F->TableFolders->selectRow(0);
        EXPECT_EQ(F->ComboRole->currentText(), "spam");
        F->ComboRole->setCurrentIndex(3);
        // Qt emits activated when a user picks an entry, not when code sets the index. Without
        // this line the table and the folder's role would stay at "spam".
        emit F->ComboRole->activated(3);
        EXPECT_EQ(F->TableFolders->item(0, 1)->text(), "skip");
        EXPECT_EQ(F->Folders()[0].Role, TFolderRole::Skip);

        // Created before the click, so that it is already listening when the worker reports its
        // end.
        QSignalSpy Finished(F, &TFormFolderImport::Finished);
        F->ButtonImport->click();
        // Still running right after the click: the import goes on while the dialog's event loop is
        // free, and the wait below lets it finish.
        EXPECT_TRUE(F->Running());
        EXPECT_FALSE(F->ButtonImport->isEnabled()) << "one import at a time";
        ASSERT_TRUE(Finished.wait(30000));
        EXPECT_FALSE(F->Running());
    };
    Form->PageControl1->setCurrentIndex(PageWhite);
    Form->ButtonImport->click();
    EXPECT_EQ(DialogsShown, 1);
    ASSERT_EQ(Shown.size(), 1u);
    // The numbers follow from the roles: two sent mailboxes with one message each give 2 sent
    // messages and the 2 addresses they went to. The skipped junk counts as 0 spam, and one of the
    // sent messages has an ID to recognise replies by.
    EXPECT_EQ(Shown[0].toStdString(), "Added 2 addresses to the white list. Read 0 wanted, 2 sent and 0 spam messages. "
                                      "Replies to 1 sent message now look wanted.");
    std::vector<std::string> White;
    for (const auto& I : S.WhiteAddrList)
        White.push_back(I->Address);
    // The recipients are added in the order of the table's rows. The senders do not appear.
    EXPECT_EQ(White, (std::vector<std::string>{"ann@work.example", "bo@old.example"}));
    EXPECT_EQ(Form->AddrViews[0]->model()->rowCount(), 2) << "the view follows the list";
    EXPECT_EQ(S.Wanted.Opinion.SpamMessages(), 0u) << "the folder set to skip taught nothing";
    EXPECT_TRUE(S.Wanted.Known("s1@home"));
}

TEST_F(OptionsDialog, ForgettingWhatWasLearnedAsksFirstAndWritesAtOnce)
{
    // Covers the question before forgetting, what is wiped and what stays, and the file on disk.
    TempDir D;
    S.DataDir = D.Path();
    // The learned data is written to the Data folder during the test, so the folder has to exist
    // beforehand.
    std::filesystem::create_directories(D / "Data");
    const TToken Tokens[] = {1, 2};
    // Even numbers are taught as wanted and odd ones as spam, which gives 30 of each. That is
    // under the 50 named in the label, so the text is the one for a judge that is still learning.
    for (int i = 0; i < 60; ++i)
        S.Wanted.Opinion.Learn(Tokens, i % 2 == 0, 1);
    // Two sources of known message IDs: forgetting must clear the sent ones and leave the others.
    S.Wanted.SentIds.Add("s1@home");
    S.Wanted.KnownIds.Add("kept@x");
    S.MesListSpam.push_back(MessageBuilder().From("x@y.example").Subject("Taught"));
    // Marks the message as one that was taught as spam, so the test can see the mark go when the
    // learning is wiped.
    S.MesListSpam[0]->Trained = TTrained::Spam;
    Open();
    Form->PageControl1->setCurrentIndex(PageProtection);
    Form->ShowLearned();
    EXPECT_EQ(Form->LabelLearned->text().toStdString(),
              "Ostrel has learned from 30 wanted, 30 spam and 1 sent messages of yours; it judges mail once it has "
              "seen 50 of each.");
    EXPECT_EQ(Form->ButtonForgetLearned->accessibleName(), "Forget what Ostrel learned from my mail");
    bool Answer = false;
    // Replaces the question to the user. It reads the local Answer, which hides the fixture's
    // member of that name here, so the same hook first says no and then yes.
    Form->ConfirmForget = [&] { return Answer; };
    Form->ButtonForgetLearned->click();
    EXPECT_EQ(S.Wanted.Opinion.WantedMessages(), 30u) << "not without a yes";
    Answer = true;
    Form->ButtonForgetLearned->click();
    EXPECT_EQ(S.Wanted.Opinion.Size(), 0u);
    EXPECT_FALSE(S.Wanted.Known("s1@home"));
    EXPECT_TRUE(S.Wanted.Known("kept@x")) << "what the lists taught stays";
    EXPECT_EQ(Form->LabelLearned->text(), "Ostrel has learned nothing from your mail yet.");
    EXPECT_EQ(S.MesListSpam[0]->Trained, TTrained::No) << "nothing is left to take back";
    // The file is compared while the dialog has not been closed with OK, so forgetting does not
    // wait for it. What remains is the header line and zero counts.
    EXPECT_EQ(TempDir::Read(D / "Data/Opinion.dat"), "Ostrel opinion 1\nM\t0\t0\n") << "written at once";
}

TEST_F(OptionsDialog, TheWelcomeLinkOpensTheWhiteAddressesWithTheImportStarted)
{
    // Opens the dialog the way the welcome link does, with the import already started, and closes
    // it by OK and by Cancel to show that the undo covers this way in too.
    TempDir Books;
    const std::string Card = Books / "friends.vcf";
    TempDir::Write(Card, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEMAIL:ann@x.org\r\nEND:VCARD\r\n");
    for (TClose How : {TClose::OK, TClose::Cancel}) {
        SCOPED_TRACE(NameOf(How));
        // The pass closed with OK leaves its address in the list; the next pass would then find it
        // already there and add nothing.
        S.WhiteAddrList.clear();
        Open();
        Form->BooksHome = QString::fromStdString(Books / "home");
        // The value -1 cannot be a page or tab that was in front, so a hook that was not called
        // shows up in the checks below.
        int PageWhenAsked = -1, TabWhenAsked = -1;
        Form->ChooseImport = [&](const std::vector<TLocalAddressBook>&) {
            PageWhenAsked = Form->PageControl1->currentIndex();
            TabWhenAsked = Form->RulePageControls[0]->currentIndex();
            return TFormOptions::TImportChoice{TFormOptions::TImportChoice::Book, QString::fromStdString(Card)};
        };
        Form->ShowImportResult = [&](const QString&, bool) {
            EXPECT_TRUE(Form->isVisible()) << "the summary comes over the dialog";
            EXPECT_EQ(S.WhiteAddrList.size(), 1u);
            // Closing is queued, not done here, so the import code that called this hook can
            // return first. ShowWhiteImport then comes back with the dialog closed and the outcome
            // settled.
            QTimer::singleShot(0, Form.get(), [this, How] { Close(How); });
        };
        Form->ShowWhiteImport();
        EXPECT_EQ(PageWhenAsked, PageWhite);
        EXPECT_EQ(TabWhenAsked, 0);
        EXPECT_EQ(S.WhiteAddrList.size(), How == TClose::OK ? 1u : 0u) << "the import is part of the dialog's undo";
    }
}

TEST_F(OptionsDialog, PromptOpeningShowsAccountsAndKeepsEditsOnCancel)
{
    // When the accounts page is opened by the prompt, edits stay even if the dialog is cancelled,
    // in contrast to the runs through RunWithUndo.
    Fill(S);
    Open();
    Form->PageControl1->setCurrentIndex(PageMisc);
    int Page = -1;
    // Queued beforehand because ShowAccountsPage does not return until the dialog closes. The
    // function runs in the dialog's own event loop, notes the page and then cancels.
    QTimer::singleShot(0, Form.get(), [&] {
        Page = Form->CurrentPage();
        Form->ListViewAccounts->item(1)->setCheckState(Qt::Checked);
        Form->ButtonCancel->click();
    });
    Form->ShowAccountsPage();
    EXPECT_EQ(Page, PageAccounts);
    EXPECT_TRUE(S.AccountList[1]->Active);  // no undo copies on this way in
}

TEST_F(OptionsDialog, AccountRowsShowTheAccountsAfterACancelOnAnotherPage)
{
    // Guards against tick boxes that keep a cancelled edit: if the row of "Home" stayed unticked
    // after the cancel, the next OK would copy that into the account.
    Fill(S);
    Open();
    RunWithUndo(
        [&] {
            Form->ListViewAccounts->item(0)->setCheckState(Qt::Unchecked);
            Form->PageControl1->setCurrentIndex(PageMisc);
        },
        TClose::Cancel);
    // The cancel has to restore the account itself first; otherwise the second run would say
    // nothing about the rows.
    ASSERT_TRUE(S.AccountList[0]->Active);
    // Opened again on the Misc page: OK copies the rows' ticks, which must be the restored ones.
    RunWithUndo([] {}, TClose::OK);
    // Both accounts are again as Fill made them, "Home" active and "Work" not, after an OK without
    // any edit.
    EXPECT_TRUE(S.AccountList[0]->Active);
    EXPECT_FALSE(S.AccountList[1]->Active);
}

// ---------------------------------------------------------------------------------------------------
// OK

TEST_F(OptionsDialog, OkRelabelsRenamedAccountsAndDropsRemovedOnes)
{
    // Shows what OK does to stored messages when their account was renamed, moved to another
    // server or removed.
    Fill(S);
    S.AccountList.push_back(MakeAccount("Old", "pop.old"));
    // Each message has its account's name as subject too, so it can still be recognised after OK
    // has changed the account. No account is written "work" in lower case.
    for (const char* A : {"Home", "Work", "Old", "work"})
        S.MesListSpam.push_back(MessageBuilder().Account(A).Subject(A));
    S.MesListFriends.push_back(MessageBuilder().Account("Work").Subject("f"));
    Open();
    Form->PageControl1->setCurrentIndex(PageAccounts);
    RunWithUndo(
        [&] {
            // "Home" renamed with its server and user kept; "Work" renamed and moved to another server;
            // "Old" removed.
            Answer = [this](QDialog&) {
                Form->FormAccount->EditName->setText("House");
                Form->FormAccount->ButtonOK->click();
            };
            // The row is selected before each click because Modify and Remove work on the selected
            // account. Removing comes last, so rows 0 to 2 keep their numbers until then.
            SelectRow(Form->ListViewAccounts, 0);
            Form->ButtonModify[0]->click();
            Answer = [this](QDialog&) {
                Form->FormAccount->EditName->setText("Office");
                Form->FormAccount->EditServer->setText("pop.office");
                Form->FormAccount->ButtonOK->click();
            };
            SelectRow(Form->ListViewAccounts, 1);
            Form->ButtonModify[0]->click();
            SelectRow(Form->ListViewAccounts, 2);
            Form->ButtonRemove[0]->click();
            // Nothing reaches the messages before OK.
            EXPECT_EQ(S.MesListSpam.size(), 4u);
        },
        TClose::OK);
    // A rename alone takes the messages along under the new name. Changing the server as well
    // makes it another mailbox, so the messages of "Work" go, in the spam and the friends list
    // alike.
    EXPECT_EQ(Subjects(S.MesListSpam), std::vector<std::string>{"Home"});
    EXPECT_EQ(S.MesListSpam[0]->Account, "House");
    EXPECT_TRUE(S.MesListFriends.empty());
    // Three accounts were edited, yet the host is asked to clear and to refresh once for the whole
    // OK.
    EXPECT_EQ(Host.Cleared, 1);
    EXPECT_EQ(Host.Refreshed, 1);
}

TEST_F(OptionsDialog, RemovedAccountComesBackWithItsMessagesOnCancel)
{
    // The counterpart to the OK test: a removal that is cancelled must touch neither the messages
    // nor the host.
    Fill(S);
    S.MesListUnsorted.push_back(MessageBuilder().Account("Work"));
    Open();
    Form->PageControl1->setCurrentIndex(PageAccounts);
    RunWithUndo(
        [&] {
            SelectRow(Form->ListViewAccounts, 1);
            Form->ButtonRemove[0]->click();
        },
        TClose::Cancel);
    ASSERT_EQ(S.AccountList.size(), 2u);
    EXPECT_EQ(S.AccountList[1]->Name, "Work");
    // The account returns with its former state, inactive, rather than as a freshly made one.
    EXPECT_FALSE(S.AccountList[1]->Active);
    EXPECT_EQ(S.MesListUnsorted.size(), 1u);
    EXPECT_EQ(Host.Refreshed, 0);
}

TEST_F(OptionsDialog, OkStoresTheMiscSettings)
{
    // The settings start with the opposite of what the boxes will be set to, so a value that was
    // not stored is noticed. ToFully is left alone to show that OK does not disturb its
    // neighbours.
    S.OptionsRecord.TrayOnMinimize = S.OptionsRecord.CheckMailOnStart = S.OptionsRecord.LaunchMailClient = true;
    S.OptionsRecord.FromFully = S.OptionsRecord.ToFully = true;
    S.OptionsRecord.BlackListPeriod = 0;
    Open();
    Form->PageControl1->setCurrentIndex(PageMisc);
    RunWithUndo(
        [&] {
            Form->CheckBoxTray->setChecked(false);
            Form->CheckBoxCheckMailOnStart->setChecked(false);
            Form->CheckBoxLaunchMailClient->setChecked(false);
            Form->ComboBoxFrom->setCurrentText("Briefly");
            Form->ComboBoxPeriod->setCurrentText("Half-year");
        },
        TClose::OK);
    const TOptionsRecord& O = S.OptionsRecord;
    EXPECT_FALSE(O.TrayOnMinimize);
    EXPECT_FALSE(O.CheckMailOnStart);
    EXPECT_FALSE(O.LaunchMailClient);
    EXPECT_FALSE(O.FromFully);
    EXPECT_TRUE(O.ToFully);
    // "Half-year" is stored as a number, 180; "Infinity" has the value 0 this test started with.
    EXPECT_EQ(O.BlackListPeriod, 180);
    EXPECT_TRUE(Host.Switches.empty());  // the headers panel box was left as it was

    // The box is set to the opposite of the stored value, which was true. The host therefore hears
    // of one switch, to false, whereas the first OK with the box unchanged gave it none.
    RunWithUndo([&] { Form->CheckBoxHeadersPanel->setChecked(!S.OptionsRecord.ShowHeadersPanel); }, TClose::OK);
    EXPECT_EQ(Host.Switches, std::vector<bool>{false});
    EXPECT_FALSE(S.OptionsRecord.ShowHeadersPanel);

    // Cancel applies none of it.
    RunWithUndo([&] { Form->ComboBoxTo->setCurrentText("Briefly"); }, TClose::Cancel);
    EXPECT_TRUE(S.OptionsRecord.ToFully);
}

// ---------------------------------------------------------------------------------------------------
// Misc page

TEST_F(OptionsDialog, PeriodBoxKeepsItsChoiceForAnUnknownStoredValue)
{
    // The value 45 matches no entry of the box. A new dialog then shows "Infinity".
    S.OptionsRecord.BlackListPeriod = 45;
    Open();
    EXPECT_EQ(Form->ComboBoxPeriod->currentText(), "Infinity");
    EXPECT_EQ(Form->ComboBoxFrom->currentText(), "Fully");
    Form->ComboBoxPeriod->setCurrentText("Year");
    // Loading again with 45 still stored leaves "Year" standing, because an unknown value does not
    // move the box. The known value 30 below does move it, to "Month".
    Form->LoadMisc();
    EXPECT_EQ(Form->ComboBoxPeriod->currentText(), "Year");
    S.OptionsRecord.BlackListPeriod = 30;
    Form->LoadMisc();
    EXPECT_EQ(Form->ComboBoxPeriod->currentText(), "Month");

    S.OptionsRecord.BlackListPeriod = 45;
    Open();
    // OK stores what the box shows, not what was there before: 45 appears as "Infinity" and comes
    // out as 0, even though nobody touched the box.
    RunWithUndo([] {}, TClose::OK);
    EXPECT_EQ(S.OptionsRecord.BlackListPeriod, 0);  // what "Infinity" stands for
}

TEST_F(OptionsDialog, MiscPageShowsTheStoredSettingsWhenItComesBackIntoView)
{
    // Edits on the Misc page live in the widgets until OK. Leaving the page and coming back
    // reloads them from S, so both changes made here are lost even before the dialog is cancelled.
    S.OptionsRecord.TrayOnMinimize = true;
    S.OptionsRecord.ToFully = false;
    Open();
    RunWithUndo(
        [&] {
            Form->PageControl1->setCurrentIndex(PageMisc);
            Form->CheckBoxTray->setChecked(false);
            Form->ComboBoxTo->setCurrentText("Fully");
            Form->PageControl1->setCurrentIndex(PageWhite);
            Form->PageControl1->setCurrentIndex(PageMisc);
            EXPECT_TRUE(Form->CheckBoxTray->isChecked());
            EXPECT_EQ(Form->ComboBoxTo->currentText(), "Briefly");
        },
        TClose::Cancel);
}

// ---------------------------------------------------------------------------------------------------
// Buttons, keys and selection

TEST_F(OptionsDialog, EmptyListsDisableRemoveAndModifyAndIgnoreTheirKeys)
{
    // Fill is not called, so all lists start empty.
    Open();
    RunWithUndo(
        [&] {
            for (int Page : {PageAccounts, PageWhite, PageBlack, PageFire}) {
                SCOPED_TRACE(Page);
                Form->PageControl1->setCurrentIndex(Page);
                // Checks all four sets of buttons on each page, not just the visible one, because
                // their enabled state is shared between the pages.
                for (std::size_t i = 0; i < 4; ++i) {
                    EXPECT_FALSE(Form->ButtonRemove[i]->isEnabled());
                    EXPECT_FALSE(Form->ButtonModify[i]->isEnabled());
                    EXPECT_TRUE(Form->ButtonAdd[i]->isEnabled());
                }
                Key(Qt::Key_Return);
                Key(Qt::Key_Delete);
            }
            // Enter and Delete were pressed on four pages without a dialog opening, so the keys
            // respect the disabled buttons.
            EXPECT_EQ(DialogsShown, 0);
            // Adding the first item selects it.
            Form->PageControl1->setCurrentIndex(PageBlack);
            Answer = [this](QDialog&) {
                Form->FormAddress->EditAddress->setText("first@x.org");
                Form->FormAddress->ButtonOK->click();
            };
            Form->ButtonAdd[2]->click();
            EXPECT_EQ(TFormOptions::SelectedRow(Form->AddrViews[1]), 0);
            // Buttons of other pages are checked on purpose: the item was added to the black list,
            // and the remove and modify buttons of all pages follow the page in front.
            EXPECT_TRUE(Form->ButtonRemove[0]->isEnabled());
            EXPECT_TRUE(Form->ButtonModify[3]->isEnabled());
        },
        TClose::OK);
    EXPECT_EQ(S.BlackAddrList.size(), 1u);
}

TEST_F(OptionsDialog, DeleteRemovesAndEnterModifiesOnListPagesOnly)
{
    // Delete and Enter act as Remove and Modify for the list in front, and must do nothing on a
    // page without a list.
    Fill(S);
    Open();
    RunWithUndo(
        [&] {
            Form->PageControl1->setCurrentIndex(PageBlack);
            Form->RulePageControls[1]->setCurrentIndex(1);
            // Switching page and tab has to move the focus to the view; the keys below rely on it.
            ASSERT_EQ(Form->focusWidget(), Form->WordViews[1]);
            Answer = [this](QDialog& D) {
                EXPECT_EQ(&D, Form->FormWord);
                EXPECT_FALSE(Form->WordAddMode);
                EXPECT_EQ(Form->FormWord->EditWord->text(), "offer");
                // Cancelled, so that the word stays "offer" and the Delete that follows has an
                // unchanged list to work on.
                Form->FormWord->ButtonCancel->click();
            };
            Key(Qt::Key_Return);
            EXPECT_EQ(DialogsShown, 1);
            Key(Qt::Key_Delete);
            EXPECT_EQ(Keys(S.BlackWordList), std::vector<std::string>{"cheap"});

            // On the Misc page the keys do nothing, whatever state the buttons were left in.
            Form->PageControl1->setCurrentIndex(PageMisc);
            // The buttons are still enabled from the black page. Keys that went by the buttons
            // alone would delete "cheap" from here, so this state is required for the check to
            // mean anything.
            ASSERT_TRUE(Form->ButtonRemove[0]->isEnabled());
            Form->CheckBoxTray->setFocus();
            Key(Qt::Key_Delete);
            Key(Qt::Key_Return);
            EXPECT_EQ(DialogsShown, 1);
            EXPECT_EQ(S.BlackWordList.size(), 1u);
        },
        TClose::OK);
}

TEST_F(OptionsDialog, SelectionAfterRemoving)
{
    // Four entries each, A to D, are enough to remove one from the middle and one from the end and
    // still have two left. The same names serve accounts and fiery addresses.
    for (const char* N : {"A", "B", "C", "D"}) {
        S.AccountList.push_back(MakeAccount(N));
        S.FireAddrList.push_back(AddressRule(std::string(N) + "@x.org"));
    }
    Open();
    RunWithUndo(
        [&] {
            // Accounts: the row that takes the removed row's place, or the new last row.
            SelectRow(Form->ListViewAccounts, 1);
            Form->ButtonRemove[0]->click();
            // Removing B from A, B, C, D moves C up to row 1. Removing D from row 2 of A, C, D
            // then leaves no such row, and the selection falls back to row 1, C again.
            EXPECT_EQ(Form->ListViewAccounts->currentItem()->text(), "C");
            SelectRow(Form->ListViewAccounts, 2);
            Form->ButtonRemove[0]->click();
            EXPECT_EQ(Form->ListViewAccounts->count(), 2);
            EXPECT_EQ(TFormOptions::SelectedRow(Form->ListViewAccounts), 1);

            // Rule views: the row that follows, and after the last row the first.
            Form->PageControl1->setCurrentIndex(PageFire);
            QTableView* V = Form->AddrViews[2];
            SelectRow(V, 1);
            Form->ButtonRemove[3]->click();
            // The first removal behaves as with the accounts: B goes and C takes row 1. Removing D
            // at the end of A, C, D differs, because the selection goes to row 0 instead of the
            // new last row.
            EXPECT_EQ(TFormOptions::SelectedRow(V), 1);
            EXPECT_EQ(Cell(V, 1, 0), "C@x.org");
            SelectRow(V, 2);
            Form->ButtonRemove[3]->click();
            EXPECT_EQ(V->model()->rowCount(), 2);
            EXPECT_EQ(TFormOptions::SelectedRow(V), 0);
            // Removing the last item leaves nothing selected and the buttons off.
            Form->ButtonRemove[3]->click();
            // The first of these two clicks removes A at row 0 and the second removes C. The
            // second works without selecting a row because the first left one selected.
            Form->ButtonRemove[3]->click();
            EXPECT_EQ(V->model()->rowCount(), 0);
            EXPECT_FALSE(Form->ButtonRemove[3]->isEnabled());
            EXPECT_FALSE(Form->ButtonModify[0]->isEnabled());
        },
        TClose::OK);
    EXPECT_TRUE(S.FireAddrList.empty());
    ASSERT_EQ(S.AccountList.size(), 2u);
    EXPECT_EQ(S.AccountList[1]->Name, "C");
}

TEST_F(OptionsDialog, UncheckingAnAccountDeactivatesItAtOnce)
{
    // Ticks are written to the account when they change, before OK; the check inside the run shows
    // that, the one after it that OK keeps the change.
    Fill(S);
    Open();
    RunWithUndo(
        [&] {
            Form->PageControl1->setCurrentIndex(PageAccounts);
            EXPECT_EQ(Form->ListViewAccounts->item(0)->checkState(), Qt::Checked);
            EXPECT_EQ(Form->ListViewAccounts->item(1)->checkState(), Qt::Unchecked);
            Form->ListViewAccounts->item(0)->setCheckState(Qt::Unchecked);
            EXPECT_FALSE(S.AccountList[0]->Active);
        },
        TClose::OK);
    EXPECT_FALSE(S.AccountList[0]->Active);
}

// ---------------------------------------------------------------------------------------------------
// Rule views

TEST_F(OptionsDialog, RuleViewsShowTheirListsAndSortThemTogether)
{
    // Covers the columns of the rule views and the sort, which one header click applies to the
    // address lists of several pages together.
    Fill(S);
    S.WhiteAddrList[0]->MessageCount = 3;
    // 2560 bytes are 2.5 KB, and the size column shows them as 2, not 3.
    S.WhiteAddrList[0]->TotalSize = 2560;
    Open();
    RunWithUndo(
        [&] {
            Form->PageControl1->setCurrentIndex(PageWhite);
            QTableView* White = Form->AddrViews[0];
            EXPECT_EQ(White->model()->columnCount(), 4);
            // The address and comment columns together, 200 + 134, are as wide as the single
            // column of the word view.
            EXPECT_EQ(White->columnWidth(0), 200);
            EXPECT_EQ(White->columnWidth(1), 134);
            EXPECT_EQ(White->columnWidth(2), 35);
            EXPECT_EQ(White->columnWidth(3), 50);
            EXPECT_EQ(Form->WordViews[0]->columnWidth(0), 334);
            EXPECT_EQ(Cell(White, 0, 0), "b-friend@x.org");
            EXPECT_EQ(Cell(White, 0, 1), "Friend");
            EXPECT_EQ(Cell(White, 0, 2), "3");
            EXPECT_EQ(Cell(White, 0, 3), "2");

            // The first click on "Address" sorts descending; the black list follows the white view.
            ClickHeader(White, 0);
            EXPECT_EQ(Keys(S.WhiteAddrList), (std::vector<std::string>{"b-friend@x.org", "a-friend@x.org"}));
            EXPECT_EQ(Keys(S.BlackAddrList), (std::vector<std::string>{"z-spam@x.org", "y-spam@x.org"}));
            // The second click on the same column turns the order round, in the white list that
            // was clicked and in the black list that is not on screen. The word lists have a sort
            // of their own and keep their order.
            ClickHeader(White, 0);
            EXPECT_EQ(Keys(S.WhiteAddrList), (std::vector<std::string>{"a-friend@x.org", "b-friend@x.org"}));
            EXPECT_EQ(Keys(S.BlackAddrList), (std::vector<std::string>{"y-spam@x.org", "z-spam@x.org"}));
            EXPECT_EQ(Cell(White, 0, 0), "a-friend@x.org");
            EXPECT_EQ(Keys(S.BlackWordList), (std::vector<std::string>{"offer", "cheap"}));

            // A new item is the last row, sorted or not.
            Answer = [this](QDialog&) {
                // This address would come first in the ascending order now in force, so finding it
                // in row 2 shows that adding does not sort.
                Form->FormAddress->EditAddress->setText("0-first@x.org");
                Form->FormAddress->ButtonOK->click();
            };
            Form->ButtonAdd[1]->click();
            EXPECT_EQ(Cell(White, 2, 0), "0-first@x.org");
        },
        TClose::OK);
    // The sort state outlives the dialog: the next click on the same column turns the order round.
    Form->AddrListViewAllColumnClick(0);
    EXPECT_EQ(Keys(S.WhiteAddrList),
              (std::vector<std::string>{"b-friend@x.org", "a-friend@x.org", "0-first@x.org"}));
}

TEST_F(OptionsDialog, AddAndModifyPrepareTheirDialogs)
{
    // Looks at what each nested dialog shows the moment it opens: fields left over from an earlier
    // use would appear here as wrong text or a wrongly enabled OK.
    Fill(S);
    Open();
    RunWithUndo(
        [&] {
            Form->PageControl1->setCurrentIndex(PageAccounts);
            Answer = [this](QDialog& D) {
                EXPECT_EQ(&D, Form->FormAccount);
                EXPECT_TRUE(Form->AccountAddMode);
                // A new account starts with an empty name and port 110, and OK is off because
                // required fields are missing.
                EXPECT_EQ(Form->FormAccount->EditName->text(), "");
                EXPECT_EQ(Form->FormAccount->EditPort->text(), "110");
                EXPECT_FALSE(Form->FormAccount->ButtonOK->isEnabled());
            };
            Form->ButtonAdd[0]->click();
            SelectRow(Form->ListViewAccounts, 1);
            // The same dialog object as a moment ago, now with the data of the selected account.
            // OK is on at once because the account is complete as it stands.
            Answer = [this](QDialog&) {
                EXPECT_FALSE(Form->AccountAddMode);
                EXPECT_EQ(Form->FormAccount->EditName->text(), "Work");
                EXPECT_EQ(Form->FormAccount->EditServer->text(), "pop.work");
                EXPECT_EQ(Form->FormAccount->EditPort->text(), "110");
                EXPECT_EQ(Form->FormAccount->EditPassword->text(), "pw");
                EXPECT_TRUE(Form->FormAccount->ButtonOK->isEnabled());
            };
            Form->ButtonModify[0]->click();

            Form->PageControl1->setCurrentIndex(PageFire);
            Form->RulePageControls[2]->setCurrentIndex(1);
            Answer = [this](QDialog& D) {
                EXPECT_EQ(&D, Form->FormWord);
                EXPECT_TRUE(Form->FormWord->FieryTarget);
                // Compares addresses, not contents: the dialog must write to the fiery list of S
                // itself, since the same dialog serves all the word lists.
                EXPECT_EQ(Form->FormWord->Target, &S.FireWordList);
                Form->FormWord->EditWord->setText("abcd");  // four letters: too short for the fiery list
                EXPECT_FALSE(Form->FormWord->ButtonOK->isEnabled());
            };
            Form->ButtonAdd[3]->click();
            Form->PageControl1->setCurrentIndex(PageWhite);
            Form->RulePageControls[0]->setCurrentIndex(0);
            // No row was selected by hand, so the fields also show that the white view came up
            // with its first row selected.
            Answer = [this](QDialog&) {
                EXPECT_FALSE(Form->AddressAddMode);
                EXPECT_EQ(Form->FormAddress->Target, &S.WhiteAddrList);
                EXPECT_EQ(Form->FormAddress->EditAddress->text(), "b-friend@x.org");
                EXPECT_EQ(Form->FormAddress->EditComment->text(), "Friend");
            };
            Form->ButtonModify[1]->click();
        },
        TClose::Cancel);
    // The expectations above sit in functions that run when a dialog opens. Counting the four
    // dialogs makes sure that none of them was skipped unnoticed.
    EXPECT_EQ(DialogsShown, 4);
}
