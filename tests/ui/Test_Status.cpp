// The synchronisation status window: its caption clock, its rows as the run reports them, the bars
// it paints, and the two things the user can do in it (cancel, switch the sound).
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>

#include "AppEnvironment.h"
#include "../sync/SyncHarness.h"
#include "ScriptedPop3Server.h"
#include "Unit_Ansi.h"
#include "Unit_StartStop.h"
#include "Unit_Status.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

OSTREL_TEST_APPLICATION;

// The rows are guarded by S.StatusLock, which lives in the shared state and not in Rows, so each
// helper takes it around a single call. Two helper calls in a row are therefore two separate
// locked steps, with a moment between them in which another thread may get in.
struct StatusFixture : ::testing::Test {
    TSharedState S;
    TStatusRows Rows;

    void Update(const std::string& Account, const std::string& Text, int Percent)
    {
        std::lock_guard Lock(S.StatusLock);
        Rows.Update(Account, Text, Percent);
    }
    void Clear()
    {
        std::lock_guard Lock(S.StatusLock);
        Rows.Clear();
    }
};

// What the main window does with the run's reports: hands them to the UI thread without waiting.
class TQueuedEvents final : public TSyncEvents {
public:
    // Set after construction, because the form needs the run's rows and the run needs this object
    // first. It must point to a form before the first report arrives, since both overrides below
    // post to it.
    TFormStatus* Form = nullptr;
    // Stays empty in the test that never starts its run. With a real run it has to be filled
    // before Start(), as calling an empty std::function throws.
    std::function<void()> OnRunEnded;
    void SyncActionEnabled(bool) override {}
    // Queued, so the reporting thread only posts an event and the widget is touched in its own
    // thread alone. Nothing reaches the view until that thread's event loop turns, which is why
    // tests call processEvents() or ShowForRun().
    void StatusChanged() override { QMetaObject::invokeMethod(Form, &TFormStatus::RowsChanged, Qt::QueuedConnection); }
    void ListsChanged() override {}
    // Goes to the same receiver as the row reports, so those already queued are delivered before
    // the end of the run is handled.
    void RunEnded() override { QMetaObject::invokeMethod(Form, OnRunEnded, Qt::QueuedConnection); }
};

// A row of the view as text: "account|status|percent".
std::vector<std::string> Shown(const QAbstractItemModel& M)
{
    std::vector<std::string> R;
    for (int r = 0; r < M.rowCount(); ++r) {
        QStringList Cells;
        // An invalid value turns into an empty string here, so a row whose data is gone reads as
        // "||" and not as an error.
        for (int c = 0; c < M.columnCount(); ++c)
            Cells << M.index(r, c).data().toString();
        R.push_back(Cells.join('|').toStdString());
    }
    return R;
}

// show() only asks for the window; its exposure arrives through the event loop, which the wait
// keeps turning. False means it did not come within the timeout, so callers check the result
// before they rely on geometry, clicks or painting.
bool Visible(QWidget& W)
{
    W.show();
    return QTest::qWaitForWindowExposed(&W);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

TEST(StatusCaption, ElapsedTime)
{
    struct TCase {
        const char* Name;
        std::uint32_t Now, Start;
        const char* Caption;
    };
    // Milliseconds are rounded to whole seconds with ties to even, then split: 59500 ms is 59.5 s,
    // goes to 60 and shows 00:01:00. The difference is taken modulo 2^32, so a start 1000 ticks
    // before the wrap and a present of 2000 give 3000 ms. The largest difference, 4294967295 ms,
    // is 4294967 s, or 1193 h 2 min 47 s.
    const TCase Cases[] = {
        {"nothing elapsed", 5000, 5000, "Synchronization - 00:00:00"},
        {"499 ms round down", 499, 0, "Synchronization - 00:00:00"},
        {"half a second goes to the even 0", 500, 0, "Synchronization - 00:00:00"},
        {"501 ms round up", 501, 0, "Synchronization - 00:00:01"},
        {"1.5 s goes to the even 2", 1500, 0, "Synchronization - 00:00:02"},
        {"2.5 s goes to the even 2", 2500, 0, "Synchronization - 00:00:02"},
        {"rounding carries into the minutes", 59500, 0, "Synchronization - 00:01:00"},
        {"3725 s", 3725000 + 1000, 1000, "Synchronization - 01:02:05"},
        {"100 hours", 360000000, 0, "Synchronization - 100:00:00"},
        {"tick count wrapped during the run", 2000, 0xFFFFFFFFu - 999, "Synchronization - 00:00:03"},
        {"longest measurable run", 0xFFFFFFFFu, 0, "Synchronization - 1193:02:47"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(ElapsedCaption(C.Now, C.Start).toStdString(), C.Caption) << C.Name;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, as all tests of one
// googletest suite must share one fixture class.
struct StatusWindow : StatusFixture {};

TEST_F(StatusWindow, ControlsAsDesigned)
{
    TFormStatus Form(S, Rows);
    EXPECT_EQ(Form.windowTitle(), "Synchronization");
    EXPECT_EQ(Form.size(), QSize(481, 174));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize()) << "not resizable";
    const Qt::WindowFlags F = Form.windowFlags();
    // The type bits are compared as a whole, because Qt::Tool shares bits with other window types
    // and a plain "&" would also be non-zero for an ordinary dialog.
    EXPECT_EQ(F & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(F & Qt::WindowStaysOnTopHint);
    // This hint switches off the default title bar buttons; without it the platform could add the
    // close button and system menu that the next two checks rule out.
    EXPECT_TRUE(F & Qt::CustomizeWindowHint);
    EXPECT_FALSE(F & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(F & Qt::WindowSystemMenuHint);

    struct TControl {
        const char* Name;
        QRect Geometry;
        QString Caption;
        QString Accessible;
    };
    const TControl Controls[] = {
        {"ListViewStatus", {16, 16, 449, 105}, {}, "Synchronization status"},
        {"Button1", {203, 136, 75, 25}, "Cancel", "Cancel"},
        {"CheckBoxSound", {392, 144, 73, 17}, "Sound", "Sound"},
    };
    for (const TControl& C : Controls) {
        SCOPED_TRACE(C.Name);
        // Found by object name, so renaming a control in the form breaks this lookup even where
        // the member pointer still works.
        auto* W = Form.findChild<QWidget*>(C.Name);
        ASSERT_NE(W, nullptr);
        EXPECT_EQ(W->geometry(), C.Geometry);
        EXPECT_EQ(W->accessibleName(), C.Accessible);
        // The list has no caption, so its empty Caption is not compared; only the button and the
        // check box get this far.
        if (auto* B = qobject_cast<QAbstractButton*>(W)) {
            EXPECT_EQ(B->text(), C.Caption);
        }
    }

    QTableView* L = Form.ListViewStatus;
    const QStringList Headers{"Account", "Status", ""};
    // Together 445 px, which leaves 4 of the list's 449. The bar tests further down calculate with
    // the same widths and must change along with them.
    const int Widths[] = {95, 150, 200};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(L->model()->headerData(c, Qt::Horizontal).toString(), Headers[c]);
        EXPECT_EQ(L->columnWidth(c), Widths[c]);
        EXPECT_EQ(L->horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed);
    }
    EXPECT_FALSE(L->horizontalHeader()->sectionsClickable());
    EXPECT_TRUE(L->showGrid());
    EXPECT_EQ(L->editTriggers(), QAbstractItemView::NoEditTriggers);

    auto* T = Form.findChild<QTimer*>("Timer1");
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->interval(), 1000);
    EXPECT_TRUE(T->isActive()) << "ticks from creation on, shown or not";
}

TEST_F(StatusWindow, CentredOverItsParent)
{
    QWidget Main;
    Main.setGeometry(100, 80, 700, 500);
    ASSERT_TRUE(Visible(Main));
    TFormStatus Form(S, Rows, &Main);
    ASSERT_TRUE(Visible(Form));
    // center() rounds to whole pixels for both windows, so each axis may be off by one without the
    // form being misplaced; manhattanLength() adds both axes, hence the limit of 2.
    const QPoint Off = Form.geometry().center() - Main.geometry().center();
    EXPECT_LE(Off.manhattanLength(), 2) << Off.x() << "," << Off.y();
}

TEST_F(StatusWindow, CaptionCountsFromTheRunsStart)
{
    TFormStatus Form(S, Rows);
    S.SyncStartTime = TickCount() - 3725000;
    // Called directly instead of waiting a second for the timer. No event loop runs in this test,
    // so the caption changes only through the calls made here.
    Form.Timer1Timer();
    // 3725 s, or a second more if the machine paused for half a second in between.
    EXPECT_TRUE(Form.windowTitle().startsWith("Synchronization - 01:02:0")) << Form.windowTitle().toStdString();

    // 3600000 ms times 100 is 360000000, well inside 32 bits, so the caption has to widen to three
    // hour digits and not start again at 00.
    S.SyncStartTime = TickCount() - 3600000 * 100u;
    Form.RowsChanged();  // the run's first report brings its start time with it
    EXPECT_TRUE(Form.windowTitle().startsWith("Synchronization - 100:00:0")) << Form.windowTitle().toStdString();
}

// ---------------------------------------------------------------------------------------------------

struct StatusRows : StatusFixture {};

TEST_F(StatusRows, AccountsReportingAlternatelyKeepTheirRows)
{
    // The order of these locals matters: the run is given Events, the form shows the rows in
    // Run.Status, and the tester watches the form's model. Destruction goes backwards, so nothing
    // is gone while a later one still refers to it.
    TQueuedEvents Events;
    TSyncRun Run(S, Events);
    TFormStatus Form(S, Run.Status);
    Events.Form = &Form;
    // Checks the model's signals and indexes against Qt's rules at each change; in Fatal mode a
    // breach aborts the program at once instead of failing a single expectation.
    QAbstractItemModelTester Tester(Form.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The run is never started; its reports are made from the test's own thread. Three of them
    // pile up before the first processEvents(), so the view's first refresh already finds two
    // accounts and a changed text.
    Run.UpdateStatus("Work", "Connecting", 0);
    Run.UpdateStatus("Home", "Connecting", 0);
    Run.UpdateStatus("Work", "Checking messages", 0);
    QCoreApplication::processEvents();
    Run.UpdateStatus("Home", "Synchronization [1/4]", 25);
    Run.UpdateStatus("Work", "Synchronization [2/2]", 100);
    Run.UpdateStatus("work", "Connecting", 0);  // another account: names are compared exactly
    Run.UpdateStatus("Home", "OK", 0);
    QCoreApplication::processEvents();

    // Rows stand in the order in which the accounts first reported, and later reports overwrite
    // them in place: Work, Home, then the lower-case work as a third.
    const std::vector<std::string> Expected{
        "Work|Synchronization [2/2]|100",
        "Home|OK|0",
        "work|Connecting|0",
    };
    EXPECT_EQ(Shown(*Form.Model()), Expected);
}

TEST_F(StatusRows, ViewFollowsRowsAddedAndClearedBetweenRefreshes)
{
    TStatusModel M(S, Rows);
    QAbstractItemModelTester Tester(&M, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The steps build on each other, each starting from the rows the previous one left. Change
    // alters the rows only; the single Refresh() in the loop must then catch up with everything in
    // it.
    struct TStep {
        const char* Name;
        std::function<void()> Change;
        std::vector<std::string> Expected;
    };
    const std::vector<TStep> Steps = {
        {"nothing yet", [] {}, {}},
        {"two rows at once",
         [&] {
             Update("A", "Connecting", 0);
             Update("B", "Connecting", 0);
         },
         {"A|Connecting|0", "B|Connecting|0"}},
        {"a change and a new row",
         [&] {
             Update("A", "Synchronization [1/2]", 50);
             Update("C", "Connecting", 0);
         },
         {"A|Synchronization [1/2]|50", "B|Connecting|0", "C|Connecting|0"}},
        {"a new run clears them", [&] { Clear(); }, {}},
        {"one row", [&] { Update("X", "Connecting", 0); }, {"X|Connecting|0"}},
        {"cleared and grown past the old count before the view heard of it",
         [&] {
             // The view still knows one row, X. Going from one to three looks like plain growth,
             // but row 0 is now P, so announcing only rows 1 and 2 would leave X on the screen.
             Clear();
             Update("P", "OK", 0);
             Update("Q", "Canceled", 0);
             Update("R", "Disconnecting", 0);
         },
         {"P|OK|0", "Q|Canceled|0", "R|Disconnecting|0"}},
        {"cleared to fewer than the view knows",
         [&] {
             // From three known rows to one: here the count shrinks and the remaining row is a
             // different one as well.
             Clear();
             Update("Z", "Connecting", 0);
         },
         {"Z|Connecting|0"}},
    };
    // What the view was told: every row that looks different afterwards must have been announced.
    bool Reset = false;
    // Row numbers named by dataChanged or rowsInserted since the step began. Both signals give
    // inclusive ranges, hence the "<=" in the loops; a reset covers all rows and is kept apart.
    std::set<int> Touched;
    QObject::connect(&M, &QAbstractItemModel::modelReset, [&] { Reset = true; });
    QObject::connect(&M, &QAbstractItemModel::dataChanged, [&](const QModelIndex& From, const QModelIndex& To) {
        for (int r = From.row(); r <= To.row(); ++r)
            Touched.insert(r);
    });
    QObject::connect(&M, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int First, int Last) {
        for (int r = First; r <= Last; ++r)
            Touched.insert(r);
    });

    std::vector<std::string> Before;
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.Name);
        Reset = false;
        Touched.clear();
        Step.Change();
        M.Refresh();
        const std::vector<std::string> After = Shown(M);
        EXPECT_EQ(After, Step.Expected);
        // Removal signals are not collected, so a reset is the one announcement this test accepts
        // for rows that went away.
        if (After.size() < Before.size()) {
            EXPECT_TRUE(Reset) << "rows went away unannounced";
        }
        for (std::size_t r = 0; r < After.size(); ++r) {
            // The size test comes first, as Before has no element for a row that is new; such a
            // row counts as changed.
            if (r >= Before.size() || After[r] != Before[r]) {
                EXPECT_TRUE(Reset || Touched.count(int(r))) << "row " << r << " changed unannounced";
            }
        }
        Before = After;
    }
}

TEST_F(StatusRows, RowsGoneBeforeTheRefreshReadAsEmpty)
{
    TFormStatus Form(S, Rows);
    Update("A", "Connecting", 0);
    Update("B", "Connecting", 40);
    Form.RowsChanged();
    ASSERT_TRUE(Visible(Form));
    Clear();  // a new run, not yet told to the view
    // The count is the one from the last refresh, while the data is looked up in the rows at the
    // moment of asking. Between Clear() and RowsChanged() the two disagree, and an index beyond
    // the rows must give an invalid value instead of reading past the end.
    EXPECT_EQ(Form.Model()->rowCount(), 2);
    EXPECT_FALSE(Form.Model()->index(1, 0).data().isValid());
    EXPECT_FALSE(Form.Model()->index(1, TStatusModel::BarColumn).data(TStatusModel::PercentRole).isValid());
    // grab() renders at once, so the delegate and the view meet the missing rows here, before the
    // refresh below removes them.
    Form.ListViewStatus->viewport()->grab();  // paints without them
    Form.RowsChanged();
    EXPECT_EQ(Form.Model()->rowCount(), 0);
}

TEST_F(StatusRows, TextsShownAsGiven)
{
    TStatusModel M(S, Rows);
    struct TCase {
        const char* Name;
        std::string Account;
        QString Shown;
    };
    // In the last case the digit 1 is written as \x31, because a hex escape takes every hex digit
    // that follows: "\xB91" would be read as one oversized character.
    const TCase Cases[] = {
        {"markup stays literal", "<b>Work</b>", "<b>Work</b>"},
        {"an entity stays literal", "A &amp; B", "A &amp; B"},
        {"Cyrillic from Windows-1251", "\xCF\xEE\xF7\xF2\xE0", QString::fromUtf8("Почта")},
        {"the code page's own signs", "\xB9\x31 \x96 \x88", QString::fromUtf8("№1 – €")},
    };
    for (const TCase& C : Cases)
        Update(C.Account, "Synchronization [3/10]", 30);
    M.Refresh();
    // Row i belongs to case i, since the four account names differ and each got its row at its
    // first update.
    for (int i = 0; i < int(std::size(Cases)); ++i) {
        SCOPED_TRACE(Cases[i].Name);
        EXPECT_EQ(M.index(i, TStatusModel::AccountColumn).data().toString(), Cases[i].Shown);
        EXPECT_EQ(M.index(i, TStatusModel::StatusColumn).data().toString(), "Synchronization [3/10]");
        EXPECT_EQ(M.index(i, TStatusModel::BarColumn).data(TStatusModel::PercentRole).toInt(), 30);
        EXPECT_EQ(ToAnsi(Cases[i].Shown), Cases[i].Account) << "the same table both ways";
    }
}

TEST_F(StatusRows, AConnectionInTheClearIsRemarkedBesideTheAccountAndTheTextStays)
{
    TStatusModel M(S, Rows);
    // The third account is never given a security state. It must look like an encrypted one, since
    // a warning may only appear once the connection is known to be in the clear.
    for (const char* A : {"Plain", "Secure", "Not yet"})
        Update(A, "OK", 0);
    {
        std::lock_guard Lock(S.StatusLock);
        Rows.SetSecurity("Plain", TConnectionSecurity::Unencrypted);
        Rows.SetSecurity("Secure", TConnectionSecurity::Encrypted);
    }
    M.Refresh();
    const struct { int Row; bool Remarked; } Cases[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Row);
        const QModelIndex Account = M.index(C.Row, TStatusModel::AccountColumn);
        EXPECT_EQ(Account.data(Qt::DecorationRole).isValid(), C.Remarked);
        EXPECT_EQ(Account.data(Qt::ToolTipRole).toString().startsWith("Not encrypted"), C.Remarked);
        // A tooltip needs a mouse, so the same text has to reach screen readers through the
        // accessible description; for rows without a remark the two must agree as well.
        EXPECT_EQ(Account.data(Qt::AccessibleDescriptionRole).toString(), Account.data(Qt::ToolTipRole).toString());
        EXPECT_EQ(M.index(C.Row, TStatusModel::StatusColumn).data().toString(), "OK");
        EXPECT_EQ(M.index(C.Row, TStatusModel::StatusColumn).data(Qt::ToolTipRole).toString(), "OK");
        EXPECT_FALSE(M.index(C.Row, TStatusModel::StatusColumn).data(Qt::DecorationRole).isValid());
    }
}

TEST(StatusAnsi, EveryByteComesBackAsItself)
{
    std::string All;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b)
        All.push_back(static_cast<char>(b));
    const QString Text = FromAnsi(All);
    // One UTF-16 unit per byte, so Text[b] below is the character for byte b. Windows-1251 leaves
    // byte 0x98 unassigned, yet it too must get a character that leads back to it.
    EXPECT_EQ(Text.size(), 256);
    EXPECT_EQ(ToAnsi(Text), All);
    // The letters from 0xC0 to 0xFF map in one run to U+0410 to U+044F, so the two ends pin the
    // block. The next two checks cover a letter pair that lies outside it.
    EXPECT_EQ(Text[0xC0], QChar(0x0410));
    EXPECT_EQ(Text[0xFF], QChar(0x044F));
    EXPECT_EQ(Text[0xA8], QChar(0x0401));
    EXPECT_EQ(Text[0xB8], QChar(0x0451));
    // The emoji takes two UTF-16 units, so replacing unit by unit would give four question marks
    // instead of three.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("ü漢😀")), "???") << "one ? per character the code page lacks";
}

// ---------------------------------------------------------------------------------------------------

struct StatusBar : StatusFixture {
    // Fills the rows with these percents, shows the window and returns the list's picture.
    QImage Paint(TFormStatus& Form, const std::vector<int>& Percents)
    {
        // The names are numbered, so percent i lands in row i. A second call on the same rows
        // would change them instead of adding more.
        for (std::size_t i = 0; i < Percents.size(); ++i)
            Update("Account " + std::to_string(i), "Synchronization", Percents[i]);
        Form.RowsChanged();
        if (!Visible(Form))
            ADD_FAILURE() << "window not exposed";
        return Form.ListViewStatus->viewport()->grab().toImage();
    }
};

TEST_F(StatusBar, ColoursRepeatEverySixteenRows)
{
    const std::pair<std::size_t, QColor> Cases[] = {
        {0, QColor(255, 0, 0)},    {1, QColor(0, 128, 0)},      {2, QColor(255, 255, 0)},
        {7, QColor(0, 128, 128)},  {13, QColor(192, 192, 192)}, {15, QColor(0, 0, 0)},
        {16, QColor(255, 0, 0)},   {17, QColor(0, 128, 0)},     {31, QColor(0, 0, 0)},
    };
    // The row number is taken modulo 16: row 17 has the colour of row 1, and row 31 that of row
    // 15.
    for (const auto& [Row, Colour] : Cases)
        EXPECT_EQ(BarColor(Row), Colour) << Row;
}

TEST_F(StatusBar, RectangleFromColumnWidthsAndPercent)
{
    struct TCase {
        const char* Name;
        QRect Row;
        int Percent;
        QRect Bar;
    };
    // Column 2 starts at 245; the row is 18 pixels from y = 20.
    const QRect Row(0, 20, 445, 18);
    // The third column is what the row leaves after 95 + 150: 445 - 245 = 200 px, so 2 px per
    // percent. From 246 on the bar is 2 * percent - 1 wide: 50 gives 99, 1 gives 1. At 0 that
    // would be negative, so one pixel at 245 stands in. The height is 18 - 1, which keeps the grid
    // line free, and scrolling by -30 moves the start to 216.
    const TCase Cases[] = {
        {"0 %: one pixel at the column's start", Row, 0, QRect(245, 20, 1, 17)},
        {"1 %: one pixel, one further in", Row, 1, QRect(246, 20, 1, 17)},
        {"2 %", Row, 2, QRect(246, 20, 3, 17)},
        {"50 %: right edge 100 px into the column", Row, 50, QRect(246, 20, 99, 17)},
        {"100 %: fills the column but its first pixel", Row, 100, QRect(246, 20, 199, 17)},
        {"beyond 100 % held at 100", Row, 150, QRect(246, 20, 199, 17)},
        {"below 0 % held at 0", Row, -5, QRect(245, 20, 1, 17)},
        {"scrolled sideways", QRect(-30, 20, 445, 18), 50, QRect(216, 20, 99, 17)},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(BarRect(95, 150, C.Row, C.Percent), C.Bar) << C.Name;
}

TEST_F(StatusBar, PaintedInTheRowsColourAndNeverAsText)
{
    TFormStatus Form(S, Rows);
    const QImage Img = Paint(Form, {50, 100, 0});
    QTableView* L = Form.ListViewStatus;
    // All positions are viewport coordinates, because the picture is of the viewport without the
    // header. One image pixel is taken as one logical pixel, so the numbers hold at a device pixel
    // ratio of 1.
    const int X0 = L->columnViewportPosition(TStatusModel::BarColumn);
    const QColor Base = L->palette().color(QPalette::Base);
    auto At = [&](int x, int y) { return Img.pixelColor(x, y); };
    auto Mid = [&](int r) { return L->rowViewportPosition(r) + L->rowHeight(r) / 2; };
    const QColor Red(255, 0, 0), Green(0, 128, 0), Black(0, 0, 0);

    // Row 0, 50 %: black outline from X0 + 1 to X0 + 99, red inside, nothing right of it.
    const int Top0 = L->rowViewportPosition(0);
    // The last pixel line of a row is the grid, so the bar's lower outline is one above it. With
    // 18 px rows it lies 16 below the top.
    const int Bottom0 = Top0 + L->rowHeight(0) - 2;
    // The bar starts one pixel into the column, so the column's first pixel keeps the background.
    EXPECT_EQ(At(X0, Mid(0)), Base);
    EXPECT_EQ(At(X0 + 1, Mid(0)), Black);
    EXPECT_EQ(At(X0 + 2, Mid(0)), Red);
    EXPECT_EQ(At(X0 + 98, Mid(0)), Red);
    EXPECT_EQ(At(X0 + 99, Mid(0)), Black);
    EXPECT_EQ(At(X0 + 100, Mid(0)), Base);
    EXPECT_EQ(At(X0 + 50, Top0), Black);
    EXPECT_EQ(At(X0 + 50, Top0 + 1), Red);
    EXPECT_EQ(At(X0 + 50, Bottom0 - 1), Red);
    EXPECT_EQ(At(X0 + 50, Bottom0), Black);

    // Row 1, 100 %: green across the column.
    EXPECT_EQ(At(X0 + 2, Mid(1)), Green);
    EXPECT_EQ(At(X0 + 150, Mid(1)), Green);
    // Close to the right end, but still inside the outline, which a full bar has at X0 + 199.
    EXPECT_EQ(At(X0 + 197, Mid(1)), Green);

    // Row 2, 0 %: a black line at the column's start and nothing else, no "0" anywhere.
    EXPECT_EQ(At(X0, Mid(2)), Black);
    // The last line of the row and the last pixel of the column are left out, as the grid is drawn
    // there. ASSERT stops at the first wrong pixel instead of reporting thousands.
    for (int y = L->rowViewportPosition(2); y < L->rowViewportPosition(2) + L->rowHeight(2) - 1; ++y)
        for (int x = X0 + 1; x < X0 + 199; ++x)
            ASSERT_EQ(At(x, y), Base) << x << "," << y;
}

TEST_F(StatusBar, SeventeenthRowIsRedAgain)
{
    TFormStatus Form(S, Rows);
    // The returned picture is not used: seventeen rows do not fit into the list, so the row in
    // question must be scrolled into view and the list grabbed again. The call is needed for the
    // rows and the exposed window.
    Paint(Form, std::vector<int>(17, 50));
    QTableView* L = Form.ListViewStatus;
    L->scrollTo(Form.Model()->index(16, TStatusModel::BarColumn));
    const QImage Img = L->viewport()->grab().toImage();
    const int X0 = L->columnViewportPosition(TStatusModel::BarColumn);
    const int Y = L->rowViewportPosition(16) + L->rowHeight(16) / 2;
    // pixelColor() gives an invalid colour outside the image, so a failed scroll should be told
    // apart from a wrong colour.
    ASSERT_GE(Y, 0);
    ASSERT_LT(Y, Img.height());
    EXPECT_EQ(Img.pixelColor(X0 + 50, Y), QColor(255, 0, 0));
    const int Y15 = L->rowViewportPosition(15) + L->rowHeight(15) / 2;
    // Row 15 may have been scrolled out above the viewport; its position is then negative and
    // there is no pixel to look at.
    if (Y15 >= 0) {
        EXPECT_EQ(Img.pixelColor(X0 + 50, Y15), QColor(0, 0, 0)) << "the row before it is black";
    }
}

// ---------------------------------------------------------------------------------------------------

struct StatusCancel : StatusFixture {};

TEST_F(StatusCancel, OnlyTheRunsEndClosesTheWindow)
{
    TFormStatus Form(S, Rows);
    Update("Work", "Checking messages", 0);
    const TOptionsRecord Options = S.OptionsRecord;
    // Collects every visibility check, since they happen inside the callback while ShowForRun() is
    // still blocking; it stays true only if the window was open after each action.
    bool SawVisible = true;
    bool CanceledAfterOne = false, CanceledAfterTwo = false;
    // ShowForRun() does not return before the window closes, so the user's actions are queued
    // first and run from inside its event loop.
    QTimer::singleShot(0, &Form, [&] {
        SawVisible = QTest::qWaitForWindowExposed(&Form);
        QTest::keyClick(&Form, Qt::Key_Escape);
        SawVisible = SawVisible && Form.isVisible();
        // close() stands first so that it is really called: after a false SawVisible the "&&"
        // would skip it.
        SawVisible = !Form.close() && SawVisible && Form.isVisible();
        QTest::mouseClick(Form.Button1, Qt::LeftButton);
        CanceledAfterOne = S.SyncCanceled;
        // The second click shows that Cancel sets the flag and does not toggle it.
        QTest::mouseClick(Form.Button1, Qt::LeftButton);
        CanceledAfterTwo = S.SyncCanceled;
        SawVisible = SawVisible && Form.isVisible();
        Form.RunEnded();
    });
    // Should the window not close, the test fails rather than hangs.
    QTimer::singleShot(30000, &Form, [&] { Form.done(QDialog::Rejected); });
    EXPECT_EQ(Form.ShowForRun(), QDialog::Accepted);
    EXPECT_TRUE(SawVisible) << "Esc, close() and Cancel leave the window open";
    EXPECT_TRUE(CanceledAfterOne);
    EXPECT_TRUE(CanceledAfterTwo);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(S.OptionsRecord, Options) << "Cancel touches nothing else";
    // The row from the start of the test is still there: neither cancelling nor the end of the run
    // clears what the window showed.
    EXPECT_EQ(Rows.All().size(), 1u);
}

TEST_F(StatusCancel, CancelWithoutAClick)
{
    TFormStatus Form(S, Rows);
    // The form is never shown, so cancelling must not depend on a visible window or a button
    // event.
    Form.Cancel();
    EXPECT_TRUE(S.SyncCanceled);
}

// ---------------------------------------------------------------------------------------------------

struct StatusSound : StatusFixture {};

TEST_F(StatusSound, BoxShowsTheSettingAndClicksChangeIt)
{
    struct TCase {
        bool Before;
        int Clicks;
        bool After;
    };
    // Both settings are tried untouched and with one click; two clicks must lead back, which shows
    // that each click writes the setting and not just the first.
    const TCase Cases[] = {{true, 0, true}, {false, 0, false}, {true, 1, false}, {false, 1, true}, {true, 2, true}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Before << " clicked " << C.Clicks << " times");
        S.OptionsRecord.PlaySound = C.Before;
        // A new form for each case, so the box has to take its state from the setting written just
        // above.
        TFormStatus Form(S, Rows);
        ASSERT_TRUE(Visible(Form));
        EXPECT_EQ(Form.CheckBoxSound->isChecked(), C.Before);
        for (int i = 0; i < C.Clicks; ++i)
            QTest::mouseClick(Form.CheckBoxSound, Qt::LeftButton);
        EXPECT_EQ(S.OptionsRecord.PlaySound, C.After);
        EXPECT_EQ(Form.CheckBoxSound->isChecked(), C.After);
    }
}

TEST_F(StatusSound, EachShowingRereadsTheSetting)
{
    S.OptionsRecord.PlaySound = true;
    TFormStatus Form(S, Rows);
    ASSERT_TRUE(Visible(Form));
    Form.hide();
    // Written straight into the record, with no signal to the form, so only the next showing can
    // pick it up.
    S.OptionsRecord.PlaySound = false;  // changed in the options between two runs
    ASSERT_TRUE(Visible(Form));
    EXPECT_FALSE(Form.CheckBoxSound->isChecked());
}

// ---------------------------------------------------------------------------------------------------

struct StatusLiveRun : StatusFixture {};

// A whole run against three scripted servers, shown in the window the way the main window shows it,
// while the view reads and paints the rows the workers are writing.
TEST_F(StatusLiveRun, WindowReadsTheRowsWhileWorkersWriteThem)
{
    TempDir Data;
    S.DataDir = ChooseDataDir(Data.Path(), "");
    const char* Header = "From: Joe <joe@example.com>\r\nSubject: Lunch plans\r\n";
    const std::vector<std::string> Names{"Alpha", "Beta", "Gamma"};
    // Declared before the run, so the servers are destroyed after it and stay reachable for as
    // long as the workers may talk to them.
    std::vector<std::unique_ptr<TScriptedPop3Server>> Servers;
    for (const std::string& Name : Names) {
        auto Srv = std::make_unique<TScriptedPop3Server>();
        std::vector<TScriptedMessage> Box;
        // The account name is part of the UID, so the 3 * 40 messages are distinct across the
        // servers and the total at the end must be 120.
        for (int i = 1; i <= 40; ++i)
            Box.push_back({Name + std::to_string(i), Header, 1000L + i});
        Srv->SetMessages(Box);
        S.AccountList.push_back(MakeAccount(Name, Srv->Port(), "user", "pass"));
        Servers.push_back(std::move(Srv));
    }

    TQueuedEvents Events;
    TSyncRun Run(S, Events, TestOptions());
    TFormStatus Form(S, Run.Status);
    Events.Form = &Form;
    Events.OnRunEnded = [&] {
        // Finish() goes first, so the run is wound up before RunEnded() lets ShowForRun() return
        // and the checks below read the rows and lists.
        Run.Finish();
        Form.RunEnded();
    };
    QAbstractItemModelTester Tester(Form.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Reads and paints about every millisecond, with the results thrown away; the point is to have
    // many reads overlap the workers' writes, so that missing locking shows up as a crash or a
    // model error.
    QTimer Reader;
    Reader.setInterval(1);
    QObject::connect(&Reader, &QTimer::timeout, &Form, [&] {
        Shown(*Form.Model());
        Form.ListViewStatus->viewport()->grab();
    });
    Reader.start();
    // Cancels the run instead of closing the form, so a stuck run still ends in the usual way; the
    // SyncCanceled check below then reports it.
    QTimer::singleShot(60000, &Form, [&] { Run.Cancel(); });

    // Reports that arrive before ShowForRun() turns the event loop wait in the queue, so starting
    // first loses none of them.
    ASSERT_TRUE(Run.Start());
    EXPECT_EQ(Form.ShowForRun(), QDialog::Accepted);
    Reader.stop();

    const std::vector<std::string> Final = Shown(*Form.Model());
    // Compared as sets, because the order of the rows depends on which worker reported first.
    EXPECT_EQ(std::set<std::string>(Final.begin(), Final.end()),
              (std::set<std::string>{"Alpha|OK|0", "Beta|OK|0", "Gamma|OK|0"}));
    EXPECT_FALSE(S.SyncCanceled);
    // The sum of all three lists, so the test does not depend on how the messages were sorted.
    EXPECT_EQ(S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size(), 120u);
}
