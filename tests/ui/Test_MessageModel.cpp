// The message views: what a row shows, sorting by a header click, the division of the window's height,
// and the model a virtual view reads its rows from, also while a worker changes the list.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTableView>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "AppEnvironment.h"
#include "MessageBuilder.h"
#include "Unit_Ansi.h"
#include "Unit_MessageModel.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& S, std::ostream* Out) { *Out << '"' << S.toStdString() << '"'; }

using namespace ostrel;
using ostrel::test::Subjects;
using test::MessageBuilder;

namespace {

OSTREL_TEST_APPLICATION;

// Collects what QAbstractItemModelTester reports, so that a broken model contract fails the test.
class TTesterWarnings {
public:
    // Construct this before the object whose reports are wanted, because the tester can already
    // report from its own constructor. The old handler is kept and put back by the destructor, so
    // two of these must end in the reverse order of their creation.
    TTesterWarnings() { Previous = qInstallMessageHandler(&Handler); }
    ~TTesterWarnings() { qInstallMessageHandler(Previous); }
    // qInstallMessageHandler takes a plain function pointer, so Handler has no object to write to
    // and the messages live in a function-level static. They outlast the object and carry over
    // into a later use, which is why a test clears the list first.
    static std::vector<std::string>& Seen()
    {
        static std::vector<std::string> Messages;
        return Messages;
    }

private:
    static void Handler(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
    {
        // The category may be null, and a string_view built from a null pointer is undefined, so
        // that check has to come before starts_with. Whatever does not match is dropped, as
        // nothing is passed on to the previous handler.
        if (Type != QtDebugMsg && Type != QtInfoMsg && Context.category &&
            std::string_view(Context.category).starts_with("qt.modeltest"))
            Seen().push_back(Text.toStdString());
    }
    QtMessageHandler Previous;
};

// GoogleTest builds a new fixture object for each test, so S and its lists start afresh and
// nothing has to be undone at the end.
struct MessageModel : ::testing::Test {
        TSharedState S;

    // Takes ownership of the message and appends it without taking MessagesLock, so use it only
    // while no worker thread is running. A model that already exists learns of the new row through
    // ListsUpdate.
    void Add(TListKind Kind, std::unique_ptr<TMyMessage> M) { S.CurrentList(Kind).push_back(std::move(M)); }

    // An invalid QVariant turns into an empty string here, so this helper cannot tell "no value"
    // from "empty text". Tests that need the difference call data() themselves and check
    // isValid().
    static QString Text(const TMessageListModel& Model, int Row, int Column)
    {
        return Model.data(Model.index(Row, Column), Qt::DisplayRole).toString();
    }
};

// Takes the message and hands it back, so a builder expression can be wrapped in place inside a
// table row. The On parameter lets a caller pass the flag on from its own data.
std::unique_ptr<TMyMessage> Marked(std::unique_ptr<TMyMessage> M, bool On = true)
{
    M->DelIt = On;
    return M;
}

std::unique_ptr<TMyMessage> Account(std::unique_ptr<TMyMessage> M, const char* Name)
{
    M->Account = Name;
    return M;
}

// A range instead of an exact colour, so smoothing or shading in the drawn icon does not matter.
// The invalid colour that IconCentre returns for a missing icon has a red part of 0 and therefore
// does not count as red.
bool IsRed(const QColor& C) { return C.red() > 150 && C.green() < 80 && C.blue() < 80; }

// Samples the middle of the icon at 16 x 16. A missing icon gives an invalid QColor, so the
// caller's check fails instead of a pixel being read from a null image.
QColor IconCentre(const QVariant& Decoration)
{
    const QIcon Icon = qvariant_cast<QIcon>(Decoration);
    const QImage Image = Icon.pixmap(16, 16).toImage();
    return Image.isNull() ? QColor() : Image.pixelColor(8, 8);
}

}  // namespace

TEST(MessageModelRows, RowContent)
{
    struct Row {
        const char* Case;
        std::unique_ptr<TMyMessage> M;
        bool FromFully, ToFully;
        // The expected values stand in the order marked flag, sender, subject, size in KB,
        // recipient, account.
        TRowContent Expected;
    };
    // The size is divided by 1024 and a half goes to the even neighbour: 512 gives 0.5 and shows
    // 0, 1536 gives 1.5 and shows 2, 2560 gives 2.5 and also shows 2. 1000000 / 1024 is 976.56,
    // shown as 977. The size -1 shows as a plain 0, without a minus sign.
    Row Rows[] = {
        {"512 bytes round down to 0 KB", MessageBuilder().From("a@x.org").Size(512), true, true, {false, "a@x.org", "", "0", "", ""}},
        {"1536 bytes are 1.5 KB, to the even 2", MessageBuilder().From("a@x.org").Size(1536), true, true, {false, "a@x.org", "", "2", "", ""}},
        {"2560 bytes are 2.5 KB, to the even 2", MessageBuilder().From("a@x.org").Size(2560), true, true, {false, "a@x.org", "", "2", "", ""}},
        {"1 000 000 bytes", MessageBuilder().From("a@x.org").Size(1000000), true, true, {false, "a@x.org", "", "977", "", ""}},
        {"no size from the server", MessageBuilder().From("a@x.org").Size(-1), true, true, {false, "a@x.org", "", "0", "", ""}},
        {"named sender and recipient, full",
         MessageBuilder().From("joe@x.org", "Joe Bloggs").To("ann@y.org", "Ann").Subject("Hello").Size(2048), true, true,
         {false, "Joe Bloggs <joe@x.org>", "Hello", "2", "Ann <ann@y.org>", ""}},
        {"named sender and recipient, brief",
         MessageBuilder().From("joe@x.org", "Joe Bloggs").To("ann@y.org", "Ann").Subject("Hello").Size(2048), false, false,
         {false, "Joe Bloggs", "Hello", "2", "Ann", ""}},
        {"each column has its own setting",
         MessageBuilder().From("joe@x.org", "Joe").To("ann@y.org", "Ann"), false, true,
         {false, "Joe", "", "0", "Ann <ann@y.org>", ""}},
        {"no names: bare addresses in the full form", MessageBuilder().From("joe@x.org").To("ann@y.org"), true, true,
         {false, "joe@x.org", "", "0", "ann@y.org", ""}},
        {"no names: bare addresses in the brief form", MessageBuilder().From("joe@x.org").To("ann@y.org"), false, false,
         {false, "joe@x.org", "", "0", "ann@y.org", ""}},
        {"only the first recipient", MessageBuilder().From("joe@x.org").To("ann@y.org").To("bob@y.org"), true, true,
         {false, "joe@x.org", "", "0", "ann@y.org", ""}},
        {"no recipients: empty To", MessageBuilder().From("joe@x.org", "Joe"), true, true,
         {false, "Joe <joe@x.org>", "", "0", "", ""}},
        {"a name that repeats the address shows it twice", MessageBuilder().From("joe@x.org", "joe@x.org"), true, true,
         {false, "joe@x.org <joe@x.org>", "", "0", "", ""}},
        {"marked", Marked(MessageBuilder().From("joe@x.org")), true, true, {true, "joe@x.org", "", "0", "", ""}},
    };
    for (Row& r : Rows) {
        SCOPED_TRACE(r.Case);
        EXPECT_EQ(ListViewAllData(*r.M, r.FromFully, r.ToFully), r.Expected);
    }

    // The table leaves the account empty throughout, so it is checked here, on a message that has
    // neither sender nor recipient.
    EXPECT_EQ(ListViewAllData(*Account(MessageBuilder(), "Home mail"), true, true).Account, "Home mail");
}

TEST_F(MessageModel, TextsOfARow)
{
    // "Привет" in Windows-1251.
    Add(TListKind::Unsorted, MessageBuilder().From("joe@x.org", "Joe").To("ann@y.org", "Ann").Subject("\xCF\xF0\xE8\xE2\xE5\xF2").Size(3072));
    S.CurrentList(TListKind::Unsorted).back()->Account = "Home";
    Add(TListKind::Unsorted, MessageBuilder().From("eve@x.org").Subject("<b>x</b>"));
    // The model takes its row count from the list when it is constructed, so the messages have to
    // be added before this line.
    TMessageListModel Model(S, TListKind::Unsorted);

    // The subject is stored as Windows-1251 bytes and must come out as Unicode text. The size is
    // 3072 / 1024 = 3.
    const QStringList Row0 = {"", "Joe <joe@x.org>", QString::fromUtf8("Привет"), "3", "Ann <ann@y.org>", "Home"};
    // ASSERT and not EXPECT, because the loops below are written for exactly six columns.
    ASSERT_EQ(Model.columnCount(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(Text(Model, 0, c), Row0[c]) << "column " << c;
    EXPECT_EQ(Text(Model, 1, 2), "<b>x</b>") << "message text is never rich text";

    // The settings are read whenever a row is painted.
    S.OptionsRecord.FromFully = false;
    // Neither ListsUpdate nor Repaint is called after the change: the next data() call must
    // already give the brief form.
    S.OptionsRecord.ToFully = false;
    EXPECT_EQ(Text(Model, 0, 1), "Joe");
    EXPECT_EQ(Text(Model, 0, 4), "Ann");

    const QStringList Captions = {"", "From", "Subject", "Size", "To", "Account"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(Model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), Captions[c]);
    // Cells and caption of the size column share one alignment, so the heading stands above its
    // numbers.
    const auto Right = Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(Model.data(Model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>(), Right);
    EXPECT_EQ(Model.headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(), Right);
    // An invalid index means the root of the model, not a cell, and must give no value.
    EXPECT_FALSE(Model.data(QModelIndex(), Qt::DisplayRole).isValid());
    // The flags are compared as a whole, so an added flag such as editable or drop-enabled would
    // fail here too.
    EXPECT_EQ(Model.flags(Model.index(1, 4)), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
}

TEST_F(MessageModel, EveryCellTellsWhyTheMessageIsInTheList)
{
    // Reason holds the bytes as the message stores them, Shown the Unicode text a user should
    // read.
    struct Row {
        const char* Case;
        std::string Reason;
        QString Shown;
    };
    const Row Rows[] = {
        {"a rule", "White list: the address rule \"joe@x.org\" matches the sender joe@x.org.",
         "White list: the address rule \"joe@x.org\" matches the sender joe@x.org."},
        // Windows-1251 "Привет", and a quote that looks like markup but is the subject's own text.
        {"quoted bytes", "Built-in test: the subject word \"<b>\xCF\xF0\xE8\xE2\xE5\xF2\" has no vowels.",
         QString::fromUtf8("Built-in test: the subject word \"<b>Привет\" has no vowels.")},
        {"nothing recorded", "", "No reason was recorded for this message: it was sorted before Ostrel kept reasons."},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Case);
        // Each round starts with an empty list, so index 0 is this round's message. The model of
        // the round before has gone out of scope by then and never sees its rows vanish.
        S.MesListSpam.clear();
        Add(TListKind::Spam, MessageBuilder().From("joe@x.org").Subject("Hello"));
        S.MesListSpam[0]->Reason = r.Reason;
        TMessageListModel Model(S, TListKind::Spam);
        for (int c = 0; c < Model.columnCount(); ++c) {
            // A tooltip is shown as the view's tooltip label shows it: rich text when it looks like it.
            const QString Tip = Model.data(Model.index(0, c), Qt::ToolTipRole).toString();
            // Comparing what the label would display leaves the model free to return plain or
            // escaped text. If the raw reason were returned, the tag quoted from the subject could
            // be read as markup and disappear from the plain text.
            QTextDocument Label;
            if (Qt::mightBeRichText(Tip))
                Label.setHtml(Tip);
            else
                Label.setPlainText(Tip);
            EXPECT_EQ(Label.toPlainText(), r.Shown) << "column " << c;
        }
    }
}

TEST_F(MessageModel, IconAndMarkedColourPerView)
{
    struct Row {
        TListKind Kind;
        QColor Background, MarkedText;
    };
    // The marked text is a darker red in the Friends view than in the other two.
    const Row Rows[] = {
        {TListKind::Spam, QColor(255, 247, 247), QColor(128, 0, 0)},
        {TListKind::Unsorted, QColor(255, 255, 230), QColor(128, 0, 0)},
        {TListKind::Friends, QColor(230, 255, 230), QColor(94, 0, 0)},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(int(r.Kind));
        EXPECT_EQ(ViewBackground(r.Kind), r.Background);
        EXPECT_EQ(MarkedTextColour(r.Kind), r.MarkedText);
        // Row 0 is the marked message and row 1 the plain one; the checks below rely on this
        // order. Each kind has its own list, so nothing needs clearing between rounds.
        Add(r.Kind, Marked(MessageBuilder().From("spam@x.org")));
        Add(r.Kind, MessageBuilder().From("friend@x.org"));
        TMessageListModel Model(S, r.Kind);

        const QModelIndex MarkedIcon = Model.index(0, 0), PlainIcon = Model.index(1, 0);
        EXPECT_TRUE(IsRed(IconCentre(Model.data(MarkedIcon, Qt::DecorationRole)))) << "the red cross";
        const QColor Envelope = IconCentre(Model.data(PlainIcon, Qt::DecorationRole));
        // A transparent centre would also be "not red", so the pixel must be valid and visible
        // before its colour says anything.
        EXPECT_TRUE(Envelope.isValid() && Envelope.alpha() > 0 && !IsRed(Envelope)) << "the open envelope";
        EXPECT_EQ(Text(Model, 0, 0), "") << "the icon column has no text";
        // The icon column has no display text, so the accessible text is what carries the marked
        // state to a screen reader.
        EXPECT_EQ(Model.data(MarkedIcon, Qt::AccessibleTextRole).toString(), "Marked for deletion");
        EXPECT_EQ(Model.data(PlainIcon, Qt::AccessibleTextRole).toString(), "Not marked");
        EXPECT_FALSE(Model.data(Model.index(0, 1), Qt::DecorationRole).isValid()) << "only column 0 has an icon";

        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(qvariant_cast<QBrush>(Model.data(Model.index(0, c), Qt::ForegroundRole)).color(), r.MarkedText);
            EXPECT_FALSE(Model.data(Model.index(1, c), Qt::ForegroundRole).isValid()) << "the view's own colour";
        }
    }
}

TEST_F(MessageModel, ListsUpdateGrowsAndShrinks)
{
    TTesterWarnings Warnings;
    // The list is static and may still hold messages from an earlier use.
    TTesterWarnings::Seen().clear();
    for (int i = 0; i < 3; ++i)
        Add(TListKind::Spam, MessageBuilder().From("a@x.org").Subject("s" + std::to_string(i)));
    TMessageListModel Model(S, TListKind::Spam);
    // In Warning mode the tester logs a broken contract under the category that TTesterWarnings
    // collects, so the test runs on and judges the result at its end.
    QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(Model.rowCount(), 3) << "starts at the list's size";

    // The spies are never cleared, so the counts below are totals since this point.
    QSignalSpy Inserted(&Model, &QAbstractItemModel::rowsInserted);
    QSignalSpy Removed(&Model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);

    EXPECT_FALSE(Model.ListsUpdate()) << "a count that matches is left alone";
    EXPECT_EQ(Inserted.count() + Removed.count() + Changed.count(), 0);

    for (int i = 3; i < 5; ++i)
        Add(TListKind::Spam, MessageBuilder().From("a@x.org").Subject("s" + std::to_string(i)));
    // Growing from 3 to 5 rows is announced as one insertion of rows 3 to 4, followed by one
    // dataChanged from the first cell to the last, (0,0) to (4,5).
    EXPECT_TRUE(Model.ListsUpdate());
    ASSERT_EQ(Inserted.count(), 1);
    EXPECT_EQ(Inserted[0][1].toInt(), 3);
    EXPECT_EQ(Inserted[0][2].toInt(), 4);
    ASSERT_EQ(Changed.count(), 1) << "every row is repainted";
    EXPECT_EQ(Changed[0][0].toModelIndex(), Model.index(0, 0));
    EXPECT_EQ(Changed[0][1].toModelIndex(), Model.index(4, 5));

    // The first four messages go, yet the model reports rows 1 to 4 as removed and not 0 to 3. It
    // compares counts, not messages: 5 rows become 1, the surplus is cut at the end, and row 0
    // then reads whatever is at index 0.
    S.MesListSpam.erase(S.MesListSpam.begin(), S.MesListSpam.begin() + 4);
    EXPECT_TRUE(Model.ListsUpdate());
    ASSERT_EQ(Removed.count(), 1);
    EXPECT_EQ(Removed[0][1].toInt(), 1);
    EXPECT_EQ(Removed[0][2].toInt(), 4);
    EXPECT_EQ(Model.rowCount(), 1);
    EXPECT_EQ(Text(Model, 0, 2), "s4") << "row 0 now shows what is at index 0";

    S.MesListSpam.clear();
    EXPECT_TRUE(Model.ListsUpdate());
    EXPECT_EQ(Model.rowCount(), 0);
    // Repainting an empty model must not upset the tester either, since there is no valid first or
    // last cell to name.
    Model.Repaint();
    // The streamed part is evaluated only when the check fails, that is when the list has an
    // entry, so front() is never called on an empty vector.
    EXPECT_TRUE(TTesterWarnings::Seen().empty()) << TTesterWarnings::Seen().front();
}

TEST_F(MessageModel, RowsPastTheListsEndShowNothing)
{
    // All three are marked because a plain message has no ForegroundRole value. With plain ones,
    // the check of that role for the missing rows would pass without proving anything.
    for (int i = 0; i < 3; ++i)
        Add(TListKind::Friends, Marked(MessageBuilder().From("a@x.org").Subject("s" + std::to_string(i))));
    TMessageListModel Model(S, TListKind::Friends);
    // The view does not own the model. Declared after it, the view is destroyed first and never
    // holds a dead model.
    QTableView View;
    View.setModel(&Model);
    View.resize(600, 200);
    View.show();

    // A worker dropped two messages; the view has not been told yet and still paints three rows.
    S.MesListFriends.resize(1);
    // The row count is the model's own number and changes with ListsUpdate, not with the list, so
    // rows 1 and 2 still exist for the view and data() has to check the list's real size.
    EXPECT_EQ(Model.rowCount(), 3);
    EXPECT_EQ(Text(Model, 0, 2), "s0");
    for (int r = 1; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            for (int Role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ForegroundRole), int(Qt::AccessibleTextRole)})
                EXPECT_FALSE(Model.data(Model.index(r, c), Role).isValid()) << r << "," << c << " role " << Role;
    // grab() paints at once, without waiting for the event loop, so the view really asks for the
    // rows that are gone.
    EXPECT_FALSE(View.grab().isNull());
    Model.Repaint();
    EXPECT_FALSE(View.grab().isNull());
}

TEST_F(MessageModel, ReadsUnderTheLockWhileAWorkerChangesTheList)
{
    TMessageListModel Model(S, TListKind::Unsorted);
    // The worker changes the list under MessagesLock, so the model's reads have to take the same
    // lock. Without it, a read could meet a vector that is just being reallocated.
    Model.SetLockReads(true);
    constexpr int Appended = 400, Removed = 150;
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        for (int i = 0; i < Appended; ++i) {
            // The lock is taken anew for each step, so the reader can get in between any two
            // changes and see many different list states.
            std::lock_guard Lock(S.MessagesLock);
            // Not "m" + to_string(i): GCC 12 at -O3 warns falsely about that string insert.
            const std::string Subject = std::string("m").append(std::to_string(i));
            S.MesListUnsorted.push_back(MessageBuilder().From("w@x.org").Subject(Subject));
        }
        // Erasing at the front moves the remaining messages up, so the same row holds a different
        // message from one read to the next.
        for (int i = 0; i < Removed; ++i) {
            std::lock_guard Lock(S.MessagesLock);
            S.MesListUnsorted.erase(S.MesListUnsorted.begin());
        }
        Done = true;
    });
    QStringList Strange;
    bool Last = false;
    while (!Last) {
        // Done is read before ListsUpdate, not after. Once it reads true, all changes are complete
        // and this pass picks up the final count; read at the end of the pass, it could stop the
        // loop with an old count.
        Last = Done;  // one more pass after the worker finished
        Model.ListsUpdate();
        for (int r = 0; r < Model.rowCount(); r += 7) {
            const QString Subject = Text(Model, r, 2);
            // An empty text is allowed: the worker may drop the row between ListsUpdate and this
            // read. Anything else has to be a subject the worker wrote.
            if (!Subject.isEmpty() && !Subject.startsWith('m'))
                Strange << Subject;
        }
    }
    // The worker refers to locals of this test, so it must end before they do. No ASSERT may stand
    // before this line, since an early return would destroy a running std::thread and end the
    // program.
    Worker.join();
    EXPECT_TRUE(Strange.isEmpty()) << Strange.join(", ").toStdString();
    // 400 appended and 150 erased from the front leave 250 rows, with m150 in row 0 and m399 in
    // row 249.
    EXPECT_EQ(Model.rowCount(), Appended - Removed);
    EXPECT_EQ(Text(Model, 0, 2), "m" + QString::number(Removed));
    EXPECT_EQ(Text(Model, Appended - Removed - 1, 2), "m" + QString::number(Appended - 1));
}

TEST(SortingCompare, ColumnRules)
{
    struct Row {
        const char* Case;
        std::unique_ptr<TMyMessage> A, B;
        int Column;
        int Sign;  // of CompareMessages(A, B) ascending
    };
    Row Rows[] = {
        {"icon: unmarked before marked", MessageBuilder(), Marked(MessageBuilder()), 0, -1},
        {"icon: two marked are level", Marked(MessageBuilder().Subject("a")), Marked(MessageBuilder().Subject("b")), 0, 0},
        {"From: name, space, address, without regard to case", MessageBuilder().From("z@x.org", "ann"), MessageBuilder().From("a@x.org", "Bob"), 1, -1},
        {"From: the address decides between equal names", MessageBuilder().From("b@x.org", "Ann"), MessageBuilder().From("A@x.org", "ann"), 1, 1},
        {"From: no name sorts before any name", MessageBuilder().From("z@x.org"), MessageBuilder().From("a@x.org", "A"), 1, -1},
        {"Subject: without regard to case", MessageBuilder().Subject("apple"), MessageBuilder().Subject("Banana"), 2, -1},
        {"Subject: a prefix first", MessageBuilder().Subject("Re"), MessageBuilder().Subject("re: x"), 2, -1},
        {"Subject: underscore after the letters", MessageBuilder().Subject("_x"), MessageBuilder().Subject("zebra"), 2, 1},
        {"Subject: equal in another case", MessageBuilder().Subject("HELLO"), MessageBuilder().Subject("hello"), 2, 0},
        {"Size: as numbers", MessageBuilder().Size(900), MessageBuilder().Size(1000), 3, -1},
        {"Size: unknown first", MessageBuilder().Size(-1), MessageBuilder().Size(0), 3, -1},
        {"To: no recipients first", MessageBuilder(), MessageBuilder().To(""), 4, -1},
        {"To: the first recipient only", MessageBuilder().To("b@x.org").To("a@x.org"), MessageBuilder().To("a@x.org").To("z@x.org"), 4, 1},
        {"To: name, space, address", MessageBuilder().To("z@y.org", "Ann"), MessageBuilder().To("a@y.org", "Bob"), 4, -1},
        {"Account: without regard to case", Account(MessageBuilder(), "Home"), Account(MessageBuilder(), "work"), 5, -1},
        {"Account: equal in another case", Account(MessageBuilder(), "home"), Account(MessageBuilder(), "HOME"), 5, 0},
    };
    for (Row& r : Rows) {
        SCOPED_TRACE(r.Case);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before the
        // comparison.
        const auto Sign = [](int x) { return (x > 0) - (x < 0); };
        EXPECT_EQ(Sign(CompareMessages(*r.A, *r.B, {r.Column, false})), r.Sign);
        // Descending must reverse the result, and level messages stay at 0. Swapping the two
        // messages must reverse it as well, because a sort needs both directions to agree.
        EXPECT_EQ(Sign(CompareMessages(*r.A, *r.B, {r.Column, true})), -r.Sign);
        EXPECT_EQ(Sign(CompareMessages(*r.B, *r.A, {r.Column, false})), -r.Sign);
    }
}

TEST(SortingLists, ClicksSortAllThreeListsWithTheirDirection)
{
    TSharedState S;
    const auto Add = [&S](TListKind K, const char* Subject, std::int32_t Size, bool DelIt) {
        S.CurrentList(K).push_back(Marked(MessageBuilder().From("a@x.org").Subject(Subject).Size(Size), DelIt));
    };
    Add(TListKind::Spam, "b", 3000, false);
    Add(TListKind::Spam, "A", 1000, true);
    Add(TListKind::Spam, "c", 2000, false);
    Add(TListKind::Unsorted, "y", 10, false);
    Add(TListKind::Unsorted, "X", 20, true);
    Add(TListKind::Friends, "f", 5, false);
    // One state serves all the clicks, so each row of the table depends on the one before: a click
    // on the same column turns the direction round, a click on another column starts ascending.
    TSortState State;

    struct Click {
        int Column;
        bool Descending;
        std::vector<std::string> Spam, Unsorted;
    };
    const Click Clicks[] = {
        // Marked first: the start state already says column 0 ascending, so the first click reverses it.
        {0, true, {"A"}, {"X"}},
        {2, false, {"A", "b", "c"}, {"X", "y"}},
        {2, true, {"c", "b", "A"}, {"y", "X"}},
        {3, false, {"A", "c", "b"}, {"y", "X"}},
        {3, true, {"b", "c", "A"}, {"X", "y"}},
        {0, false, {}, {"y"}},
    };
    for (const Click& c : Clicks) {
        SCOPED_TRACE(testing::Message() << "column " << c.Column);
        SortLists(S, State, c.Column);
        EXPECT_EQ(State.SortColumn, c.Column);
        EXPECT_EQ(State.SortDescending, c.Descending);
        // For the icon column only the first message is certain: equal keys have no order.
        const auto Head = [](const TMessageList& L, std::size_t n) {
            std::vector<std::string> R = Subjects(L);
            R.resize(std::min(n, R.size()));
            return R;
        };
        // An empty Spam entry means the order is not certain. After the last click "b" and "c" are
        // both unmarked, so either may come first.
        if (!c.Spam.empty()) {
            EXPECT_EQ(Head(S.MesListSpam, c.Spam.size()), c.Spam);
        }
        EXPECT_EQ(Head(S.MesListUnsorted, c.Unsorted.size()), c.Unsorted);
        EXPECT_EQ(Subjects(S.MesListFriends), std::vector<std::string>{"f"});
    }
}

TEST(SortingLists, NoRecipientsFirstByTo)
{
    TSharedState S;
    S.MesListFriends.push_back(MessageBuilder().To("bob@y.org").Subject("bob"));
    S.MesListFriends.push_back(MessageBuilder().To("", "").Subject("empty recipient"));
    S.MesListFriends.push_back(MessageBuilder().Subject("nobody"));
    S.MesListFriends.push_back(MessageBuilder().To("ann@y.org").Subject("ann"));
    TSortState State;
    // A new state stands on column 0, so this first click on column 4 sorts ascending. The two
    // messages without an address were added in the middle, so they have to move to the front.
    SortLists(S, State, 4);
    EXPECT_EQ(Subjects(S.MesListFriends), (std::vector<std::string>{"nobody", "empty recipient", "ann", "bob"}));
}

// Adds nothing to the fixture; it gives the tests below a suite name of their own.
struct SortingView : MessageModel {};

TEST_F(SortingView, ClearsANameThatRepeatsTheAddress)
{
    Add(TListKind::Spam, MessageBuilder().From("joe@x.org", "joe@x.org").Subject("alone"));
    Add(TListKind::Unsorted, MessageBuilder().From("ann@x.org", "ann@x.org").Subject("1"));
    Add(TListKind::Unsorted, MessageBuilder().From("bob@x.org", "Bob@x.org").Subject("2"));
    TMessageListModel Spam(S, TListKind::Spam);
    EXPECT_EQ(Text(Spam, 0, 1), "joe@x.org <joe@x.org>") << "before the first sort";

    TSortState State;
    // Sorting also changes the messages: a sender name identical to the address is emptied. It
    // happens even for the Spam list, where a single message leaves nothing to compare.
    SortLists(S, State, 2);
    Spam.Repaint();
    EXPECT_EQ(Text(Spam, 0, 1), "joe@x.org") << "a list of one is sorted too";
    // The subjects "1" and "2" keep their order in the sort, so index 0 is still Ann and index 1
    // Bob.
    EXPECT_EQ(S.MesListUnsorted[0]->From, (EmailAddressItem{"", "ann@x.org"}));
    EXPECT_EQ(S.MesListUnsorted[1]->From, (EmailAddressItem{"Bob@x.org", "bob@x.org"})) << "only an exact repeat";

    auto A = MessageBuilder().From("a@x.org", "a@x.org").Build();
    auto B = MessageBuilder().From("b@x.org", "b@x.org").Build();
    // The result is ignored, as only the side effect matters. Column 2 compares subjects, which
    // shows that the names are cleared whichever column is being sorted.
    CompareMessages(*A, *B, {2, false});
    EXPECT_TRUE(A->From.Name.empty() && B->From.Name.empty()) << "every comparison clears both";
}

TEST(Heights, DivideHeights)
{
    // Mind the order: the percentages are given as Spam, Friends, while the expected heights stand
    // as Spam, Unsorted, Friends.
    struct Row {
        int Total, SpamPercent, FriendsPercent;
        THeights Expected;
    };
    // Spam and Friends are rounded on their own, halves to the even number, and Unsorted gets what
    // is left, so the three add up to the total. For 401 at 50/35: 200.5 gives 200, 140.35 gives
    // 140, and 401 - 200 - 140 leaves 61.
    const Row Rows[] = {
        {400, 50, 35, {200, 60, 140}},
        {401, 50, 35, {200, 61, 140}},  // 200.5 -> 200
        {403, 50, 35, {202, 60, 141}},  // 201.5 -> 202
        {410, 50, 35, {205, 61, 144}},  // 143.5 -> 144
        {390, 50, 35, {195, 59, 136}},  // 136.5 -> 136
        {500, 30, 20, {150, 250, 100}},
        {5, 30, 20, {2, 2, 1}},    // 1.5 -> 2
        {15, 30, 20, {4, 8, 3}},   // 4.5 -> 4
        {25, 30, 20, {8, 12, 5}},  // 7.5 -> 8
        {0, 30, 20, {0, 0, 0}},
        // A damaged options file gives odd heights, never an overflow.
        {600, INT_MAX, 0, {INT_MAX, INT_MIN, 0}},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(testing::Message() << r.Total << " at " << r.SpamPercent << "/" << r.FriendsPercent);
        // In the INT_MAX row Spam would be 6 * INT_MAX and is held at INT_MAX. Unsorted is
        // expected at INT_MIN, so the remainder must come from the value before that limit; 600 -
        // INT_MAX would still fit into an int and give -2147483047.
        const THeights H = DivideHeights(r.Total, r.SpamPercent, r.FriendsPercent);
        EXPECT_EQ(H.Spam, r.Expected.Spam);
        EXPECT_EQ(H.Unsorted, r.Expected.Unsorted);
        EXPECT_EQ(H.Friends, r.Expected.Friends);
    }
}
