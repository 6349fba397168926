// The "Deleted messages" window over a real recycle bin in a temporary data folder: its rows and
// summary, sorting, Open, Save As, Not spam, Delete now and Empty by button and key, the main window's
// way in, and the Misc page's row for the bin.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <filesystem>
#include <sstream>

#include "AppEnvironment.h"
#include "MessageBuilder.h"
#include "OptionsFixture.h"
#include "TempDir.h"
#include "Unit_Ansi.h"
#include "Unit_DateTime.h"
#include "Unit_Deleted.h"
#include "Unit_DeletedLogic.h"
#include "Unit_DeletedModel.h"
#include "Unit_DropLogic.h"
#include "Unit_Ostrel.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

OSTREL_TEST_APPLICATION;

// 2024-03-05 14:07 local time. Made when first asked for: the date module's own constants are not
// there yet while the statics of this file are made.
double Day0()
{
    static const double At = EncodeDateTime({2024, 3, 5, 14, 7});
    return At;
}

// Adds the blank line that ends the header, so Header must bring its own final line break:
// "Subject: kept\r\n" becomes "Subject: kept\r\n\r\nHello.\r\n".
std::string Mail(const std::string& Header, const std::string& Body = "Hello.\r\n")
{
    return Header + "\r\n" + Body;
}

// From and Subject go into the bin's entry, while Message is the raw text stored as the copy. The
// two are given separately, so a test can tell whether a result came from the entry or from the
// file.
struct TSample {
    const char* Uid;
    TBinReason Reason;
    const char* Account;
    const char* From;     // as the views show it
    const char* Subject;  // Windows-1251 bytes
    std::string Message;
};

// Four kept messages, one a day from Day0 on, of growing size.
std::vector<TSample> Samples()
{
    // By size the order is u1, u4, u2, u3, because u4 has about 700 filler bytes against 3000 and
    // 5000; sorting by size therefore differs from sorting by date. "Home" and "home" differ in
    // case alone, for the account column. The zero bytes and the \xff in u4 show up any handling
    // of a message as a C string.
    return {
        {"u1", TBinReason::Spam, "Home", "Best Deals", "Lowest prices",
         Mail("From: Best Deals <deals@cheap.example>\r\nSubject: Lowest prices\r\n")},
        {"u2", TBinReason::Unsorted, "Work", "carl@example.net", "Photos",
         Mail("From: carl@example.net\r\nReply-To: Carl Berg <carl.berg@example.net>\r\nSubject: Photos\r\n",
              std::string(3000, 'x') + "\r\n")},
        {"u3", TBinReason::Fiery, "home", "Zed", "\xcf\xf0\xe8\xe2\xe5\xf2",  // "Привет"
         Mail("From: Zed <zed@example.org>\r\nSubject: =?windows-1251?B?z/Do4uXy?=\r\n", std::string(5000, 'y'))},
        {"u4", TBinReason::Friends, "Work", "anna", "<b>bold</b>",
         Mail("From: anna <anna@example.org>\r\nSubject: <b>bold</b>\r\n", std::string(700, '\0') + "\r\n\xff\r\n")},
    };
}

// SetUp fills a real bin on disk and builds the window over it, with the window's dialogs and
// desktop calls replaced by recorders. The window shows a snapshot of the bin, so a test that
// changes Bin directly sees the old rows until Refresh or an action that takes a new snapshot.
// Entry reads the bin, Rows reads the window, and comparing the two shows whether the window has
// caught up.
struct DeletedWindow : ::testing::Test {
    TempDir Data;
    TSharedState S;
    std::unique_ptr<TRecycleBin> Bin;
    // The window refers to this object and does not keep a copy: a test changes it and calls
    // Refresh to see the effect.
    TBinSettings Retention;
    // Declared after the state, the bin and the settings it was built on, so it is destroyed
    // before them.
    std::unique_ptr<TFormDeleted> Form;
    std::vector<QUrl> Opened;
    std::vector<QString> Errors;
    QString SaveName;  // what the "Save As" dialog answers
    std::vector<QString> Suggested;
    // Refuses by default, so a test must ask for the bin to be emptied on purpose.
    bool ConfirmAnswer = false;
    int Confirmations = 0;

    void SetUp() override
    {
        S.DataDir = ChooseDataDir(Data.Path(), "");
        ASSERT_FALSE(S.DataDir.empty());
        // The bin takes its time from S.Clock. Moving that clock is what dates the entries.
        Bin = std::make_unique<TRecycleBin>(S.DataDir, S.Clock);
        ASSERT_TRUE(Bin->Open());
        double At = Day0();
        for (const TSample& M : Samples()) {
            // The clock must be set before Keep, which stamps the entry with it. A date value
            // counts days, so adding 1 puts u1 on 5 March and u4 on 8 March, at the same time of
            // day.
            S.Clock.Set(At);
            At += 1;
            TBinEntry Meta;
            Meta.Account = M.Account;
            Meta.UID = M.Uid;
            Meta.Server = "pop.example.org";
            Meta.Reason = M.Reason;
            Meta.From = M.From;
            Meta.Subject = M.Subject;
            ASSERT_EQ(Bin->Keep(Meta, M.Message), TKeepResult::Kept);
        }
        // Now is one day after the newest entry, so none of them lies in the future.
        S.Clock.Set(At);
        Form = std::make_unique<TFormDeleted>(S, *Bin, Retention);
        // These hooks stand in for the desktop and for modal dialogs, which would start another
        // program or wait for a person.
        Form->OpenUrl = [this](const QUrl& U) { Opened.push_back(U); };
        Form->ShowError = [this](const QString& T) { Errors.push_back(T); };
        Form->AskFileName = [this](const QString& Name) {
            Suggested.push_back(Name);
            return SaveName;
        };
        Form->ConfirmEmpty = [this](std::size_t) {
            ++Confirmations;
            return ConfirmAnswer;
        };
    }

    // The entry kept for a UID.
    TBinEntry Entry(const char* Uid) const
    {
        // Looks in the bin itself, not in the window's rows. The result is a copy, so it can still
        // be used after the bin has dropped the entry.
        for (const TBinEntry& E : Bin->Entries())
            if (E.UID == Uid)
                return E;
        ADD_FAILURE() << "no entry for " << Uid;
        return {};
    }
    // The table's rows as their UIDs, top to bottom.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> R;
        for (int i = 0; i < Form->Model->rowCount(); ++i)
            R.push_back(Form->Model->EntryAt(i)->UID);
        return R;
    }
    // Replaces the selection with the rows of these UIDs. Each row is added to the ones before it,
    // and the last one found becomes the current row. The order given does not decide the order of
    // SelectedEntries, which follows the table. A UID without a row is passed over silently.
    void Select(std::initializer_list<const char*> Uids)
    {
        Form->ListViewDeleted->clearSelection();
        for (const char* U : Uids)
            for (int i = 0; i < Form->Model->rowCount(); ++i)
                if (Form->Model->EntryAt(i)->UID == U) {
                    Form->ListViewDeleted->selectionModel()->setCurrentIndex(
                        Form->Model->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
    }
    // Shows the window (not modally) with the focus in the list, for keys typed as a person types them.
    bool ShowWithFocus()
    {
        // Returns false where the platform gives an offscreen window no keyboard focus, which lets
        // the caller skip its test instead of failing it.
        Form->show();
        QApplication::setActiveWindow(Form.get());
        Form->ListViewDeleted->setFocus();
        return QTest::qWaitForWindowExposed(Form.get()) && Form->ListViewDeleted->hasFocus();
    }
};

// Turns both lists into one text, so that two states can be compared at once by address, comment,
// count, last date and size, and by the order of the entries. The bar after each list makes an
// address on the white list read differently from the same one on the black list.
std::string AddressLists(const TSharedState& S)
{
    std::ostringstream Out;
    for (const TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList}) {
        for (const auto& I : *L)
            Out << I->Address << ',' << I->Comment << ',' << I->MessageCount << ',' << I->LastSeen << ','
                << I->TotalSize << ' ';
        Out << "| ";
    }
    return Out.str();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Texts

TEST(DeletedTexts, RowOfAnEntry)
{
    TBinEntry E;
    // The 59 seconds are cut off, not rounded up: the row must show 09:05.
    E.DeletedAt = EncodeDateTime({2024, 12, 31, 9, 5, 59});
    E.From = "\xc0\xed\xed\xe0";  // "Анна"
    // Markup in a subject has to come through as the characters it is made of.
    E.Subject = "<i>Re: offer</i>";
    E.Size = 2560;  // 2.5 KB: halves to even, as in the message views
    E.Account = "Work";
    E.Reason = TBinReason::Unsorted;
    E.Why = "Black list: \xc0\xed\xed\xe0";
    EXPECT_EQ(DeletedRowTexts(E), (TDeletedRow{"2024-12-31 09:05", QString::fromUtf8("Анна"), "<i>Re: offer</i>", "2",
                                               "Work", "marked in the unsorted list", QString::fromUtf8("Black list: Анна")}));
}

TEST(DeletedTexts, ASmallMessageIsNotShownAsEmpty)
{
    // The limit lies at half a kilobyte: 512 bytes are 0.5 KB, which rounds to the even 0 and is
    // shown as "<1", while 513 round to 1. 1536 bytes are 1.5 KB and round to the even 2. A plain
    // "0" is left for a message that really has no bytes.
    const std::pair<std::int64_t, const char*> Cases[] = {{0, "0"}, {1, "<1"}, {511, "<1"}, {512, "<1"}, {513, "1"},
                                                          {1536, "2"}};
    for (const auto& [Bytes, Shown] : Cases) {
        TBinEntry E;
        E.Size = Bytes;
        EXPECT_EQ(DeletedRowTexts(E).Size, Shown) << Bytes;
    }
}

TEST(DeletedTexts, SizesInWords)
{
    // The unit is chosen after rounding. 1048524 bytes are 1023.949 KB and stay "1023.9 KB";
    // 1048575 are 1023.999 KB, which would round to 1024.0, so they are shown as "1.0 MB".
    const struct {
        std::int64_t Bytes;
        const char* Text;
    } Cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},           {1023, "1023 bytes"},
        {1024, "1.0 KB"},        {1126, "1.1 KB"},        {1048524, "1023.9 KB"},
        {1048575, "1.0 MB"},     {4299161, "4.1 MB"},     {524288000, "500.0 MB"},
        {5368709120, "5.0 GB"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(HumanSize(C.Bytes), C.Text) << C.Bytes;
}

TEST(DeletedTexts, SummarySaysHowMuchAndHowLong)
{
    // The values are the switch, the days and the megabytes. In the cases below, a bin that is
    // switched off or cannot be used has its own sentence in place of the limits, and a count of
    // one takes the singular for both messages and days.
    const TBinSettings On{true, 30, 500};
    const struct {
        std::size_t Count;
        std::int64_t Bytes;
        TBinSettings Settings;
        bool Usable;
        const char* Text;
    } Cases[] = {
        {312, 4299161, On, true, "312 messages, 4.1 MB. Kept for 30 days, at most 500 MB; the oldest go first."},
        {1, 812, {true, 1, 1}, true, "1 message, 812 bytes. Kept for 1 day, at most 1 MB; the oldest go first."},
        {0, 0, On, true, "No deleted messages. Kept for 30 days, at most 500 MB; the oldest go first."},
        {3, 3072, {false, 30, 500}, true, "3 messages, 3.0 KB. Deleted messages are no longer kept."},
        {0, 0, On, false,
         "No deleted messages. The folder for deleted messages cannot be used, so no message is deleted from a "
         "server until it can."},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(BinSummaryText(C.Count, C.Bytes, C.Settings, C.Usable), C.Text);
}

TEST(DeletedTexts, SuggestedFileNames)
{
    // Each character that file systems refuse becomes one underscore, without merging neighbours:
    // "*x?*" gives "_x__". Leading dots go, since they would hide the file, and a subject with
    // nothing left after trimming falls back to "message".
    const struct {
        const char* Subject;
        const char* Name;
    } Cases[] = {
        {"Lunch on Friday", "Lunch on Friday.eml"},
        {"a/b\\c: *x?* \"q\" <y>|z", "a_b_c_ _x__ _q_ _y__z.eml"},
        {"..hidden", "hidden.eml"},
        {"", "message.eml"},
        {"  \t ", "message.eml"},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", "Привет.eml"},
    };
    for (const auto& C : Cases) {
        TBinEntry E;
        E.Subject = C.Subject;
        // The entry holds Windows-1251 bytes, while the suggested name is Unicode, so the last
        // case passes only when the subject is converted.
        EXPECT_EQ(SuggestedFileName(E), QString::fromUtf8(C.Name)) << C.Subject;
    }
}

// ---------------------------------------------------------------------------------------------------
// The list

TEST_F(DeletedWindow, ModelShowsTheSnapshotAndSortsByEveryColumn)
{
    // The tester listens to the model's signals for as long as it lives, so it also watches the
    // sorting and the refresh below. In Fatal mode a broken model rule ends the program at once.
    QAbstractItemModelTester Tester(Form->Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Newest first when the window opens.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"u4", "u3", "u2", "u1"}));
    EXPECT_EQ(Form->Model->columnCount(), 6);
    QStringList Captions;
    for (int C = 0; C < Form->Model->columnCount(); ++C)
        Captions << Form->Model->headerData(C, Qt::Horizontal).toString();
    EXPECT_EQ(Captions, (QStringList{"Deleted at", "From", "Subject", "Size", "Account", "Reason"}));
    // Row 0 is u4, the newest entry, whose subject looks like HTML.
    const QModelIndex Bold = Form->Model->index(0, TDeletedModel::SubjectColumn);
    EXPECT_EQ(Bold.data().toString(), "<b>bold</b>");
    EXPECT_FALSE(Bold.data(Qt::ToolTipRole).isValid()) << "a tool tip would be taken for rich text";
    EXPECT_EQ(Form->Model->index(1, TDeletedModel::SubjectColumn).data().toString(), QString::fromUtf8("Привет"));
    EXPECT_EQ(Form->Model->index(3, TDeletedModel::DeletedAtColumn).data().toString(), "2024-03-05 14:07");
    // Column 6 is one past the last, so the index itself is invalid and must give no data.
    EXPECT_FALSE(Form->Model->index(0, 6).data().isValid());

    // Names compare without regard to case: "anna" comes before "Best Deals", while a comparison
    // of bytes would put the capitals first. Reasons sort by their shown text. Entries equal in
    // the chosen column are ordered by date, as u1 and u3 are under Home and home.
    const struct {
        int Column;
        std::vector<std::string> Ascending;
    } Cases[] = {
        {TDeletedModel::DeletedAtColumn, {"u1", "u2", "u3", "u4"}},
        {TDeletedModel::FromColumn, {"u4", "u1", "u2", "u3"}},     // anna, Best Deals, carl, Zed
        {TDeletedModel::SubjectColumn, {"u4", "u1", "u2", "u3"}},  // <b>, Lowest, Photos, Привет
        {TDeletedModel::SizeColumn, {"u1", "u4", "u2", "u3"}},
        {TDeletedModel::AccountColumn, {"u1", "u3", "u2", "u4"}},  // Home and home by time, then Work
        {TDeletedModel::ReasonColumn, {"u3", "u4", "u1", "u2"}},   // fiery, friends, spam, unsorted
    };
    // The header needs its real layout before a click can be aimed at a section.
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Select({"u2"});
    QHeaderView* H = Form->ListViewDeleted->horizontalHeader();
    // The section's position is relative to the header's viewport, so the click is sent to the
    // viewport and not to the header itself.
    const auto Click = [H](int Column) {
        QTest::mouseClick(H->viewport(), Qt::LeftButton, {}, QPoint(H->sectionViewportPosition(Column) + 4, 4));
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Column);
        // The first click on a column sorts ascending (the date's column is sorted descending at first),
        // the second descending.
        Click(C.Column);
        EXPECT_EQ(Rows(), C.Ascending);
        Click(C.Column);
        // The exact mirror image is expected, ties included: accounts descending give u4, u2, u3,
        // u1, with the dates reversed inside a group as well.
        EXPECT_EQ(Rows(), std::vector<std::string>(C.Ascending.rbegin(), C.Ascending.rend()));
        // The selection followed its entry.
        ASSERT_EQ(Form->SelectedEntries().size(), 1u);
        EXPECT_EQ(Form->SelectedEntries()[0].UID, "u2");
    }
    // A new snapshot keeps the order last chosen.
    Form->Refresh();
    // The last click left the Reason column descending, so unsorted, spam, friends and fiery
    // follow one another. A return to newest first would show u4 at the top.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"u2", "u1", "u4", "u3"}));
}

TEST_F(DeletedWindow, SummaryFollowsTheBinAndTheSetting)
{
    // The total is taken from the raw messages, so the bin must count the bytes of the mail itself
    // and nothing it stores beside them.
    std::int64_t Bytes = 0;
    for (const TSample& M : Samples())
        Bytes += static_cast<std::int64_t>(M.Message.size());
    EXPECT_EQ(Form->LabelSummary->text(), BinSummaryText(4, Bytes, Retention, true));
    EXPECT_EQ(Form->LabelSummary->textFormat(), Qt::PlainText);
    // Changed after the window was made. The label is worked out again on Refresh.
    Retention.Enabled = false;
    Form->Refresh();
    EXPECT_TRUE(Form->LabelSummary->text().endsWith("Deleted messages are no longer kept."));
}

// ---------------------------------------------------------------------------------------------------
// Actions

TEST_F(DeletedWindow, OpenHandsEverySelectedFileToTheDesktop)
{
    Select({"u1", "u3"});
    Form->ButtonOpen->click();
    // Top to bottom: newest first.
    EXPECT_EQ(Opened, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(Bin->PathOf(Entry("u3").File))),
                                         QUrl::fromLocalFile(QString::fromStdString(Bin->PathOf(Entry("u1").File)))}));
    EXPECT_TRUE(Errors.empty());

    // A copy that went since the snapshot: nothing to open, it is said, and the list follows.
    Opened.clear();
    Select({"u2"});
    // Removed from the bin directly, so the window still offers the row and OpenClick meets an
    // entry without a file.
    ASSERT_TRUE(Bin->Remove(Entry("u2").File));
    Form->OpenClick();
    EXPECT_TRUE(Opened.empty());
    EXPECT_EQ(Errors, std::vector<QString>{"The message is no longer kept."});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"u4", "u3", "u1"}));
}

TEST_F(DeletedWindow, SaveAsCopiesTheKeptBytesExactly)
{
    // u4 carries 700 zero bytes and a byte above 127; a copy made as text or as a C string would
    // be cut short or altered.
    Select({"u4"});
    ASSERT_TRUE(Form->ButtonSaveAs->isEnabled());
    const std::string Target = Data / "saved/bold.eml";
    std::filesystem::create_directories(Data / "saved");
    // The target already exists, so the save has to replace its contents completely, not append or
    // refuse.
    TempDir::Write(Target, "an older file of that name");
    SaveName = QString::fromStdString(Target);
    Form->ButtonSaveAs->click();
    // "<b>" becomes "_b_" and "</b>" becomes "__b_", which together with "bold" gives this name.
    EXPECT_EQ(Suggested, std::vector<QString>{"_b_bold__b_.eml"});
    EXPECT_EQ(TempDir::Read(Target), Samples()[3].Message);
    EXPECT_EQ(Data.List("saved"), std::vector<std::string>{"bold.eml"}) << "no temporary file left behind";

    // Cancelled: nothing written. Into a folder that does not exist: said so.
    SaveName.clear();
    Form->SaveAsClick();
    SaveName = QString::fromStdString(Data / "missing/x.eml");
    Form->SaveAsClick();
    // Two saves were tried and one error came: cancelling is silent, and the missing folder is
    // reported, not created.
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Data / "missing"));

    // One file at a time.
    Select({"u1", "u2"});
    EXPECT_FALSE(Form->ButtonSaveAs->isEnabled());
    EXPECT_FALSE(Form->ActionSaveAs->isEnabled());
}

// "Not spam" must leave the address lists exactly as a drop of the same message onto the friends view
// does: from unsorted for a message deleted from there, from spam otherwise.
TEST_F(DeletedWindow, NotSpamDoesWhatADropOnFriendsDoes)
{
    // The same sender name reaches the two sides in different encodings: as koi8-r in the kept
    // message and as Windows-1251 in the message built for the drop. The lists can match only if
    // NotSpam decodes the header and converts the name.
    const std::string Kept = Mail("From: =?koi8-r?B?6s/I?= <joe@example.com>\r\n"  // "Йох" in koi8-r
                                  "Reply-To: joe.reply@example.com, Sales <sales@example.com>\r\n"
                                  "Subject: hello\r\n");
    const std::string Name = "\xc9\xee\xf5";  // "Йох"
    for (const TBinReason Reason : {TBinReason::Unsorted, TBinReason::Spam, TBinReason::Fiery}) {
        SCOPED_TRACE(static_cast<char>(Reason));
        // Both states begin alike, clock included, because AddressLists compares the last-seen
        // dates too. The sender starts on the black list and must leave it, and one of the
        // Reply-To addresses is already on the white list, so the handling of a known address is
        // compared as well.
        const auto Fill = [](TSharedState& T) {
            T.Clock.Set(Day0() + 10);
            T.BlackAddrList.push_back(AddressRule("joe@example.com", "was black"));
            T.WhiteAddrList.push_back(AddressRule("sales@example.com", "counted"));
        };
        TSharedState Dropped;
        Fill(Dropped);
        // A message kept as Fiery is compared with a drop from the spam list, like one kept as
        // Spam.
        const TListKind From = Reason == TBinReason::Unsorted ? TListKind::Unsorted : TListKind::Spam;
        // The size must be that of the kept bytes, since the total size in the address entries is
        // compared as well.
        Dropped.CurrentList(From).push_back(MessageBuilder()
                                                .From("joe@example.com", Name)
                                                .ReplyTo("joe.reply@example.com")
                                                .ReplyTo("sales@example.com", "Sales")
                                                .Subject("hello")
                                                .Size(static_cast<std::int32_t>(Kept.size())));
        ASSERT_EQ(DropMessages(Dropped, From, TListKind::Friends, {0}), 1u);

        TSharedState T;
        Fill(T);
        // From and Subject stay empty in the entry, so the addresses and the name can come only
        // from the stored message.
        TBinEntry Meta;
        Meta.Account = "Home";
        // The three rounds share one bin, so the reason's letter keeps their UIDs apart and Entry
        // finds the right copy.
        Meta.UID = std::string("n-") + static_cast<char>(Reason);
        Meta.Reason = Reason;
        ASSERT_EQ(Bin->Keep(Meta, Kept), TKeepResult::Kept);
        ASSERT_TRUE(NotSpam(T, *Bin, Entry(Meta.UID.c_str())));
        EXPECT_EQ(AddressLists(T), AddressLists(Dropped));
        EXPECT_TRUE(T.BlackAddrList.empty());
    }
}

TEST_F(DeletedWindow, NotSpamForSeveralAndForACopyThatWent)
{
    Select({"u1", "u3"});
    Form->ButtonNotSpam->click();
    std::vector<std::string> White;
    for (const auto& I : S.WhiteAddrList)
        White.push_back(I->Address + " " + I->Comment);
    // The white list grows in the order of the table, newest first, so the address from u3 comes
    // before that from u1 whatever order they were selected in. The comment is the sender's
    // display name.
    EXPECT_EQ(White, (std::vector<std::string>{"zed@example.org Zed", "deals@cheap.example Best Deals"}));
    EXPECT_EQ(Form->LabelResult->text(), "The senders of 2 messages are on the white list now.");
    EXPECT_EQ(Bin->Entries().size(), 4u) << "the copies stay";

    // Taken before the removal, because Entry could no longer find it afterwards.
    const TBinEntry Gone = Entry("u2");
    ASSERT_TRUE(Bin->Remove(Gone.File));  // behind the window's back
    // The function reports the missing copy by its result and teaches nothing. The message to the
    // user comes from the window, which is why one error is counted below after two attempts.
    EXPECT_FALSE(NotSpam(S, *Bin, Gone));
    Select({"u2"});
    Form->NotSpamClick();
    EXPECT_EQ(S.WhiteAddrList.size(), 2u);
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"u4", "u3", "u1"})) << "the list took a new snapshot";
}

// "Restore to inbox" takes only copies whose place on an IMAP server is known and not yet asked back:
// it teaches as "Not spam" does and leaves the move to the account's next check.
TEST_F(DeletedWindow, RestoreToInboxOnlyForPlacedCopiesAndTeaches)
{
    ASSERT_TRUE(Bin->SetPlace("Home", "u1", {"Junk", 2000, 17, false}));
    ASSERT_TRUE(Bin->SetPlace("home", "u3", {"Junk", 2000, 18, false}));
    // The places were set in the bin after the window took its snapshot, and the button's state
    // depends on the rows it holds.
    Form->Refresh();
    Select({"u2"});
    EXPECT_FALSE(Form->ButtonRestore->isEnabled()) << "a POP3 copy has nowhere to go back to";
    EXPECT_FALSE(Form->ActionRestore->isEnabled());
    // A mixed selection enables the button as long as something in it can be restored. u2 has no
    // place and is left out: the label counts 2, and carl's addresses do not reach the white list.
    Select({"u2", "u1", "u3"});
    ASSERT_TRUE(Form->ButtonRestore->isEnabled());
    Form->ButtonRestore->click();
    EXPECT_TRUE(Form->RestoreAsked);
    EXPECT_EQ(Form->LabelResult->text(), "2 messages go back to the inbox at the next check.");
    std::vector<std::string> White;
    for (const auto& I : S.WhiteAddrList)
        White.push_back(I->Address);
    EXPECT_EQ(White, (std::vector<std::string>{"zed@example.org", "deals@cheap.example"})) << "only the restored teach";
    EXPECT_TRUE(Entry("u1").Place.Restore);
    EXPECT_FALSE(Entry("u2").Place.Restore);
    // Both u1 and u3 were asked back, yet one is pending here: u3 belongs to "home", so accounts
    // are told apart by case, unlike in the sorting of the account column.
    EXPECT_EQ(Bin->PendingRestores("Home").size(), 1u);
    EXPECT_EQ(DeletedRowTexts(Entry("u1")).Reason, "marked in the spam list, to be restored");
    Select({"u1", "u3"});
    EXPECT_FALSE(Form->ButtonRestore->isEnabled()) << "asked back once";
    // Asking again for the same copy counts nothing, which keeps one message from being moved or
    // taught twice.
    EXPECT_EQ(RestoreToInbox(S, *Bin, {Entry("u1")}), 0u);
}

// The sentence of the rule that deleted a message shows under the list for the one selected, and as the
// reason column's tip; a copy kept before reasons were, or rebuilt from its file, shows none.
TEST_F(DeletedWindow, WhyAMessageWasDeleted)
{
    // Entered as a run enters it: the message's reason goes with its copy.
    TBinEntry Meta;
    Meta.Account = "Home";
    Meta.UID = "u9";
    Meta.Reason = TBinReason::Fiery;
    Meta.Why = "Fiery list: win@casino.example matched the sender \xC8\xE2\xE0\xED.";
    ASSERT_EQ(Bin->Keep(Meta, Mail("From: Ivan <win@casino.example>\r\nSubject: Win\r\n")), TKeepResult::Kept);
    // Writes the index to disk now, for the second TRecycleBin at the end of the test to read.
    ASSERT_TRUE(Bin->SaveIndex());
    Form->Refresh();
    // The sentence is stored in Windows-1251 and shown in Unicode, so the expected text is given
    // as UTF-8.
    Select({"u9"});
    const QString Expected = QString::fromUtf8("Fiery list: win@casino.example matched the sender \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD.");
    EXPECT_EQ(Form->LabelWhy->text(), Expected);
    for (int r = 0; r < Form->Model->rowCount(); ++r)
        if (Form->Model->EntryAt(r)->UID == "u9") {
            EXPECT_EQ(Form->Model->index(r, TDeletedModel::ReasonColumn).data(Qt::ToolTipRole).toString(), Expected);
        }
    Select({"u9", "u1"});
    EXPECT_TRUE(Form->LabelWhy->text().isEmpty()) << "one message's reason at a time";
    Select({"u1"});
    // u1 was kept by SetUp without a Why, so the label must be cleared and not go on showing the
    // sentence of u9.
    EXPECT_TRUE(Form->LabelWhy->text().isEmpty());

    // A restart reads it back from the index.
    TRecycleBin Again(S.DataDir, S.Clock);
    ASSERT_TRUE(Again.Open());
    for (const TBinEntry& E : Again.Entries())
        if (E.UID == "u9") {
            EXPECT_EQ(E.Why, Meta.Why);
        }
}

// Taking a message back teaches as a drop out of spam does: the opinion learns it as wanted, and the
// replies to it still in spam follow it out.
TEST_F(DeletedWindow, NotSpamTeachesAndTakesTheConversationOutOfSpam)
{
    // The learning under test is switched on here; the other tests of this window leave the
    // setting as it is by default.
    S.Wanted.Enabled = true;
    TBinEntry Meta;
    Meta.Account = "Home";
    Meta.UID = "asked";
    Meta.Reason = TBinReason::Spam;
    ASSERT_EQ(Bin->Keep(Meta, Mail("From: Ida <ida@new.example>\r\nMessage-ID: <question@new.example>\r\n"
                                   "Subject: A question\r\n")),
              TKeepResult::Kept);
    // The two replies share sender and subject and differ only in what they cite. The one that
    // cites the kept message's Message-ID must move, and the other must stay in spam although its
    // sender is on the white list by then.
    for (const char* Cited : {"question@new.example", "other@x"}) {
        std::unique_ptr<TMyMessage> Reply = MessageBuilder().From("ida@new.example").Subject("Re: A question").Size(10);
        Reply->Cites = {Cited};
        Reply->DelIt = true;
        S.MesListSpam.push_back(std::move(Reply));
    }
    Form->Refresh();
    Select({"asked"});
    Form->NotSpamClick();
    EXPECT_EQ(Form->LabelResult->text(), "The sender of 1 message is on the white list now. 1 more message from this "
                                         "conversation moved out of spam.");
    EXPECT_EQ(S.Wanted.Opinion.WantedMessages(), 1u);
    EXPECT_TRUE(S.Wanted.Known("question@new.example"));
    // The reply goes to the unsorted list, not to friends, and keeps its citation.
    ASSERT_EQ(S.MesListUnsorted.size(), 1u);
    EXPECT_EQ(S.MesListUnsorted[0]->Cites, std::vector<std::string>{"question@new.example"});
    EXPECT_EQ(S.MesListSpam.size(), 1u);
}

TEST_F(DeletedWindow, DeleteNowAndEmptyRemoveFilesAndEntries)
{
    // The folder of the kept files, relative to the temporary one: one file per entry, which makes
    // the number of files comparable with the bin's entries.
    const std::string Cur = "Data/Deleted/cur";
    ASSERT_EQ(Data.List(Cur).size(), 4u);
    // Rows 0 and 2, with u3 between them, so the deletion has to cope with rows that are not
    // neighbours.
    Select({"u4", "u2"});
    Form->ButtonDelete->click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"u3", "u1"}));
    // The names are read from the bin's entries and sorted, because the order of the UIDs says
    // nothing about the order of the file names.
    std::vector<std::string> Left{Entry("u1").File, Entry("u3").File};
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Data.List(Cur), Left);
    // The row that moved up to where the first deleted one was is selected, ready for the next Delete.
    ASSERT_EQ(Form->SelectedEntries().size(), 1u);
    EXPECT_EQ(Form->SelectedEntries()[0].UID, "u3");

    // A refusal must still ask once and leave both remaining entries alone.
    ConfirmAnswer = false;
    Form->ButtonEmpty->click();
    EXPECT_EQ(Confirmations, 1);
    EXPECT_EQ(Bin->Entries().size(), 2u);
    ConfirmAnswer = true;
    Form->ButtonEmpty->click();
    EXPECT_TRUE(Bin->Entries().empty());
    EXPECT_TRUE(Data.List(Cur).empty());
    EXPECT_EQ(Form->Model->rowCount(), 0);
    for (QPushButton* B : {Form->ButtonOpen, Form->ButtonSaveAs, Form->ButtonNotSpam, Form->ButtonDelete, Form->ButtonEmpty})
        EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
    // Called directly, because a click on the disabled button would do nothing and leave the
    // function's own check for an empty bin untested.
    Form->EmptyClick();
    EXPECT_EQ(Confirmations, 2) << "nothing to empty, nothing asked";

    // The bin's index says the same after a reopen.
    TRecycleBin Again(S.DataDir, S.Clock);
    ASSERT_TRUE(Again.Open());
    EXPECT_TRUE(Again.Entries().empty());
}

TEST_F(DeletedWindow, KeysInTheList)
{
    if (!ShowWithFocus())
        GTEST_SKIP() << "this platform gives no keyboard focus to an offscreen window";
    Select({"u3"});
    QTest::keyClick(Form->ListViewDeleted, Qt::Key_Return);
    EXPECT_EQ(Opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(Bin->PathOf(Entry("u3").File)))});

    // u3 was in row 1. After it goes, u2 moves up into that row and becomes the selection.
    QTest::keyClick(Form->ListViewDeleted, Qt::Key_Delete);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"u4", "u2", "u1"}));
    QTest::keyClick(Form->ListViewDeleted, Qt::Key_Delete);  // the next row, u2, moved up and is selected
    EXPECT_EQ(Rows(), (std::vector<std::string>{"u4", "u1"}));
    // With u2 gone too, u1 stands selected in row 1, so one step up reaches u4. Key_Enter is the
    // key of the number pad and must open a message just as Key_Return does.
    QTest::keyClick(Form->ListViewDeleted, Qt::Key_Up);
    QTest::keyClick(Form->ListViewDeleted, Qt::Key_Enter);
    EXPECT_EQ(Opened.back(), QUrl::fromLocalFile(QString::fromStdString(Bin->PathOf(Entry("u4").File))));
    // Row 1 is u1 by now. The subject column is wide enough to aim at its middle.
    const QRect Second = Form->ListViewDeleted->visualRect(Form->Model->index(1, TDeletedModel::SubjectColumn));
    // A double-click is the second press of a click, as a person makes it.
    QTest::mouseClick(Form->ListViewDeleted->viewport(), Qt::LeftButton, {}, Second.center());
    QTest::mouseDClick(Form->ListViewDeleted->viewport(), Qt::LeftButton, {}, Second.center());
    EXPECT_EQ(Opened.back(), QUrl::fromLocalFile(QString::fromStdString(Bin->PathOf(Entry("u1").File))));
    // Return, Enter and the double-click open one message each. The single click before the
    // double-click must open nothing, and the double-click must not count twice.
    EXPECT_EQ(Opened.size(), 3u);

    // Every action is in the list's context menu as well.
    QStringList Menu;
    for (QAction* A : Form->ListViewDeleted->actions())
        if (!A->isSeparator())
            Menu << A->text();
    EXPECT_EQ(Menu, (QStringList{"Open", "Save As...", "Not spam", "Restore to inbox", "Delete now", "Empty"}));
    EXPECT_EQ(Form->ListViewDeleted->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(DeletedWindow, EveryControlThatTakesTheFocusHasAName)
{
    EXPECT_EQ(Form->objectName(), "FormDeleted");
    // findChildren goes down through all levels, so the inner widgets that Qt creates are examined
    // too. Widgets that refuse the focus or pass it to a proxy are skipped, since a screen reader
    // does not stop at them.
    for (QWidget* W : Form->findChildren<QWidget*>()) {
        if (W->focusPolicy() == Qt::NoFocus || W->focusProxy())
            continue;
        QAccessibleInterface* I = QAccessible::queryAccessibleInterface(W);
        EXPECT_FALSE(I && I->text(QAccessible::Name).isEmpty())
            << W->metaObject()->className() << " " << W->objectName().toStdString();
    }
}

// ---------------------------------------------------------------------------------------------------
// The main window's way in

TEST(DeletedFromMainWindow, ToolbarButtonAndShortcutOpenTheWindow)
{
    TempDir Data;
    TSharedState S;
    S.DataDir = ChooseDataDir(Data.Path(), "");
    S.SecretKeyFile = Data / "key";
    // The main window creates its own bin from the data folder, so DataDir has to be set before
    // this line.
    TFormOstrel Form(S);
    Form.IsConnected = [] { return false; };
    TBinEntry Meta;
    Meta.Account = "Home";
    Meta.UID = "u1";
    Meta.Subject = "kept";
    // Kept before the window is opened, so the snapshot taken on opening includes it.
    ASSERT_EQ(Form.RecycleBin().Keep(Meta, Mail("Subject: kept\r\n")), TKeepResult::Kept);

    QToolBar* Bar = Form.findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(Bar, nullptr);
    const QList<QAction*> Actions = Bar->actions();
    const auto At = Actions.indexOf(Form.ActionShowDeleted);
    // indexOf gives -1 for an action that is not on the bar, and 0 would leave no neighbour to the
    // left. Requiring more than 0 makes the access to At - 1 valid.
    ASSERT_GT(At, 0);
    EXPECT_EQ(Actions[At - 1], Form.ActionShowOptionDialog);
    EXPECT_EQ(Form.ActionShowDeleted->text(), "Deleted");
    EXPECT_EQ(Form.ActionShowDeleted->toolTip(), "Deleted messages");
    EXPECT_EQ(Form.ActionShowDeleted->shortcut(), QKeySequence("Ctrl+D"));
    QWidget* Button = Bar->widgetForAction(Form.ActionShowDeleted);
    ASSERT_NE(Button, nullptr);
    EXPECT_EQ(Button->accessibleName(), "Deleted");
    EXPECT_GE(Button->minimumWidth(), 65);
    // No other action of the window claims the same keys.
    for (QAction* A : Form.findChildren<QAction*>()) {
        if (A == Form.ActionShowDeleted)
            continue;
        EXPECT_NE(A->shortcut(), Form.ActionShowDeleted->shortcut()) << A->objectName().toStdString();
    }

    std::vector<std::string> Shown;
    // Triggering the action opens a modal window and does not return until it closes. The timer
    // must therefore be set beforehand: it fires inside the modal event loop, reads the rows and
    // presses Close.
    QTimer::singleShot(0, &Form, [&] {
        // If no window was made there is nothing to close; Shown stays empty and the expectation
        // below fails.
        if (!Form.FormDeleted)
            return;
        for (int i = 0; i < Form.FormDeleted->Model->rowCount(); ++i)
            Shown.push_back(Form.FormDeleted->Model->EntryAt(i)->Subject);
        Form.FormDeleted->ButtonClose->click();
    });
    Form.ActionShowDeleted->trigger();
    EXPECT_EQ(Shown, std::vector<std::string>{"kept"});
    // Closing hides the window but does not destroy it, so the pointer can still be asked.
    EXPECT_FALSE(Form.FormDeleted->isVisible());
}

// ---------------------------------------------------------------------------------------------------
// The Misc page's row

TEST_F(OptionsDialog, RecycleBinRowShowsTheSettingsAndOnlyOkStoresThem)
{
    Host.Own.Bin = {true, 14, 200};
    Open();
    Form->PageControl1->setCurrentIndex(PageMisc);
    const TBinSettings Before = Host.Own.Bin;
    // OK has to come last. The three ways of discarding leave the stored 14 days and 200 MB alone,
    // and the next round expects to find them again.
    for (const TClose How : {TClose::Cancel, TClose::Esc, TClose::CloseBox, TClose::OK}) {
        SCOPED_TRACE(NameOf(How));
        RunWithUndo(
            [&] {
                EXPECT_TRUE(Form->CheckBoxRecycleBin->isChecked());
                EXPECT_EQ(Form->SpinBoxKeepDays->value(), 14);
                EXPECT_EQ(Form->SpinBoxKeepMegabytes->value(), 200);
                // Unticking the box disables both numbers, but values set in them are still stored
                // by OK, so the choice is not lost while the bin is off.
                Form->CheckBoxRecycleBin->setChecked(false);
                EXPECT_FALSE(Form->SpinBoxKeepDays->isEnabled());
                EXPECT_FALSE(Form->SpinBoxKeepMegabytes->isEnabled());
                Form->SpinBoxKeepDays->setValue(7);
                Form->SpinBoxKeepMegabytes->setValue(1048576);
            },
            How);
        if (How != TClose::OK) {
            EXPECT_EQ(Host.Own.Bin, Before);
            EXPECT_EQ(Host.Applied, 0);
        }
    }
    EXPECT_EQ(Host.Own.Bin, (TBinSettings{false, 7, 1048576}));
    EXPECT_EQ(Host.Applied, 1);

    // Shown again as stored; an OK that changes nothing has nothing to apply.
    RunWithUndo(
        [&] {
            EXPECT_FALSE(Form->CheckBoxRecycleBin->isChecked());
            EXPECT_FALSE(Form->SpinBoxKeepDays->isEnabled());
            EXPECT_EQ(Form->SpinBoxKeepDays->value(), 7);
        },
        TClose::OK);
    // The count stays at 1 from the loop above: OK compares the settings before it applies them.
    EXPECT_EQ(Host.Applied, 1);
}

// The Checks and Protection pages: the two boxes that decide what may leave the mailbox unseen.
TEST_F(OptionsDialog, WantedMailBoxesShowTheSettingsAndOnlyOkStoresThem)
{
    Open();
    EXPECT_EQ(Form->PageControl1->tabText(PageChecks), "Checks");
    EXPECT_EQ(Form->PageControl1->tabText(PageProtection), "Protection");
    EXPECT_TRUE(Form->PageControl1->widget(PageChecks)->isAncestorOf(Form->CheckBoxDeleteProgramMarks));
    EXPECT_TRUE(Form->PageControl1->widget(PageProtection)->isAncestorOf(Form->CheckBoxKeepWanted));
    EXPECT_EQ(Form->CheckBoxKeepWanted->text(), "Keep likely wanted mail out of spam");
    EXPECT_EQ(Form->CheckBoxDeleteProgramMarks->text(), "Background checks also delete what Ostrel marked");
    // Cancel goes first: the OK round then expects the original states again, which proves that
    // the cancelled edits were dropped.
    for (const TClose How : {TClose::Cancel, TClose::OK}) {
        SCOPED_TRACE(NameOf(How));
        RunWithUndo(
            [&] {
                Form->PageControl1->setCurrentIndex(PageProtection);
                EXPECT_TRUE(Form->CheckBoxKeepWanted->isChecked());
                EXPECT_FALSE(Form->CheckBoxDeleteProgramMarks->isChecked());
                Form->CheckBoxKeepWanted->setChecked(false);
                // This box is on the Checks page while Protection is showing; a box on a hidden
                // page can still be set, and OK must collect it from there.
                Form->CheckBoxDeleteProgramMarks->setChecked(true);
            },
            How);
    }
    EXPECT_FALSE(Host.Own.KeepWantedOutOfSpam);
    EXPECT_TRUE(Host.Own.BackgroundDeletesProgramMarks);
    EXPECT_EQ(Host.Applied, 1);
}

TEST_F(OptionsDialog, RecycleBinRowLimits)
{
    Open();
    // Both limits start at 1, so a bin that keeps nothing is chosen with the check box and not
    // with a zero. The upper limits are ten years of 365 days and 1048576 MB, which is 1 TB.
    const struct {
        QSpinBox* Box;
        int Minimum, Maximum;
        const char* Name;
    } Boxes[] = {
        {Form->SpinBoxKeepDays, 1, 3650, "SpinBoxKeepDays"},
        {Form->SpinBoxKeepMegabytes, 1, 1048576, "SpinBoxKeepMegabytes"},
    };
    for (const auto& B : Boxes) {
        EXPECT_EQ(B.Box->objectName(), B.Name);
        EXPECT_EQ(B.Box->minimum(), B.Minimum);
        EXPECT_EQ(B.Box->maximum(), B.Maximum);
        EXPECT_FALSE(B.Box->accessibleName().isEmpty());
    }
    EXPECT_EQ(Form->CheckBoxRecycleBin->objectName(), "CheckBoxRecycleBin");
    EXPECT_EQ(Form->CheckBoxRecycleBin->text(), "Keep deleted messages");
    // The row is on the Protection page, whole inside the fixed dialog; the Misc page keeps the classic
    // controls alone.
    Form->PageControl1->setCurrentIndex(PageProtection);
    // Positions and sizes are final only once the window has been laid out, so it is shown before
    // the rectangles are measured.
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QWidget* Protection = Form->PageControl1->currentWidget();
    EXPECT_EQ(Protection->objectName(), "TabSheetProtection");
    const QRect Page = Protection->rect();
    for (QWidget* W : std::initializer_list<QWidget*>{Form->CheckBoxRecycleBin, Form->SpinBoxKeepDays, Form->SpinBoxKeepMegabytes}) {
        ASSERT_TRUE(Protection->isAncestorOf(W)) << W->objectName().toStdString();
        // A control may sit inside a nested container, so its corner is mapped to the page's
        // coordinates before the rectangles are compared. contains() requires the whole control to
        // lie inside, which catches a row cut off at the edge.
        const QRect R(W->mapTo(Protection, QPoint(0, 0)), W->size());
        EXPECT_TRUE(Page.contains(R)) << W->objectName().toStdString();
    }
    QWidget* Misc = Form->PageControl1->widget(PageMisc);
    for (QWidget* W : std::initializer_list<QWidget*>{Form->CheckBoxKeyring, Form->CheckBoxCheckEvery, Form->CheckBoxRecycleBin})
        EXPECT_FALSE(Misc->isAncestorOf(W)) << W->objectName().toStdString();
    Form->hide();
}
