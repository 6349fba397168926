// The welcome window, which writes one setting however it is closed, and the About window, whose two
// links go to the desktop through a hook.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

#include "AppEnvironment.h"
#include "Unit_About.h"
#include "Unit_Welcome.h"

using namespace ostrel;

namespace {

OSTREL_TEST_APPLICATION;

// show() only asks for the window; it is on screen some time later. The wait runs the event loop
// until then and gives false if it times out, so callers assert on the result before sending any
// input.
bool Shown(QWidget& W)
{
    W.show();
    return QTest::qWaitForWindowExposed(&W);
}

// OK is clicked with the mouse, the close box is stood for by close(), and Esc is sent as a key to
// the form itself.
enum class TClose { OK, CloseBox, Esc };

void CloseBy(TFormWelcome& Form, TClose How)
{
    switch (How) {
    case TClose::OK: QTest::mouseClick(Form.ButtonOK, Qt::LeftButton); break;
    case TClose::CloseBox: Form.close(); break;
    case TClose::Esc: QTest::keyClick(&Form, Qt::Key_Escape); break;
    }
}

// Gives the text for a failure's trace. The switch covers all three enumerators, so the "?" after
// it is reached only by a value outside them.
const char* NameOf(TClose How)
{
    switch (How) {
    case TClose::OK: return "OK";
    case TClose::CloseBox: return "close box";
    case TClose::Esc: return "Esc";
    }
    return "?";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Welcome

TEST(Welcome, ShowsTheFiveStepsWordForWord)
{
    struct TRow {
        const char* Label;
        const char* Heading;
        const char* Text;  // UTF-8
    };
    // Row i is compared with element i of the form's three label arrays, so the rows must stay in
    // step order and number at least StepCount. The non-ASCII characters are written as UTF-8
    // bytes, hence fromUtf8 below. A hex escape swallows every hex digit that follows it, so a
    // letter from a to f straight after one would need the literal split there.
    const TRow Rows[] = {
        {"Step 1", "Create Account", "Create account, which should be checked for spam."},
        {"Step 2", "Your Services and Products",
         "Add the names of the services and products you provide/sell (as well as other words, which are usually "
         "occur in the messages of your clients) to the \xE2\x80\x9CKeywords\xE2\x80\x9D section of the White List "
         "right after you begin using the program."},
        {"Step 3", "Synchronization", "The program will receive and sort messages\xE2\x80\x99 subjects."},
        {"Step 4", "Re-sorting", "Revise and edit the results of this preliminary sorting."},
        {"Step 5", "Synchronization", "Empty your mailbox, performing synchronization once again."},
    };
    TSharedState S;
    TFormWelcome Form(S);
    for (int i = 0; i < TFormWelcome::StepCount; ++i) {
        SCOPED_TRACE(Rows[i].Label);
        EXPECT_EQ(Form.StepLabels[i]->text(), QString::fromUtf8(Rows[i].Label));
        EXPECT_EQ(Form.StepHeadings[i]->text(), QString::fromUtf8(Rows[i].Heading));
        EXPECT_EQ(Form.StepTexts[i]->text(), QString::fromUtf8(Rows[i].Text));
        // Plain text keeps Qt from guessing that a caption is rich text and reading markup in it.
        for (QLabel* L : {Form.StepLabels[i], Form.StepHeadings[i], Form.StepTexts[i]})
            EXPECT_EQ(L->textFormat(), Qt::PlainText);
        EXPECT_TRUE(Form.StepTexts[i]->wordWrap());
        EXPECT_EQ(Form.StepLabels[i]->font().pixelSize(), 19);
        EXPECT_EQ(Form.StepHeadings[i]->font().pixelSize(), 16);
        EXPECT_TRUE(Form.StepHeadings[i]->font().bold());
        EXPECT_EQ(Form.StepHeadings[i]->palette().color(QPalette::WindowText), QColor(128, 128, 255));
        EXPECT_EQ(Form.StepTexts[i]->font().pixelSize(), 13);
    }
}

// No showing is needed: the labels have their geometry once the form is built. heightForWidth
// gives the height the wrapped text takes at the label's own width, so a text that wraps to one
// line too many exceeds the label's height and fails here.
TEST(Welcome, StepTextsFitTheirRoom)
{
    TSharedState S;
    TFormWelcome Form(S);
    for (QLabel* L : Form.StepTexts) {
        SCOPED_TRACE(L->text().toStdString());
        EXPECT_LE(L->heightForWidth(L->width()), L->height());
        EXPECT_LE(L->geometry().right(), Form.width());
    }
    EXPECT_LE(Form.StepTexts.back()->geometry().bottom(), Form.height());
}

// The hook notes whether the window was still visible when it was called. OpenWhenImporting starts
// as true, so the last check fails both when the import comes too early and when it never comes.
TEST(Welcome, TheImportLinkClosesTheWindowThenStartsTheImport)
{
    TSharedState S;
    TFormWelcome Form(S);
    int Imports = 0;
    bool OpenWhenImporting = true;
    Form.ImportAddressBook = [&] {
        ++Imports;
        OpenWhenImporting = Form.isVisible();
    };
    EXPECT_EQ(Form.ButtonImportAddressBook->text(), QString::fromUtf8("Import your address book\xE2\x80\xA6"));
    EXPECT_EQ(Form.ButtonImportAddressBook->accessibleName(), "Import your address book");
    EXPECT_EQ(Form.LabelImportAddressBook->heightForWidth(Form.LabelImportAddressBook->width()) <=
                  Form.LabelImportAddressBook->height(),
              true);
    EXPECT_LE(Form.LabelImportAddressBook->geometry().bottom(), Form.CheckBoxNoShow->geometry().top());
    // Queued before exec(), which blocks until the dialog closes; the zero timer fires inside the
    // dialog's own loop and presses the link there. With &Form as its context the call is dropped
    // if the form is gone.
    QTimer::singleShot(0, &Form, [&] {
        // From the keyboard: Tab from OK comes round to the link first.
        Form.ButtonImportAddressBook->setFocus();
        QTest::keyClick(Form.ButtonImportAddressBook, Qt::Key_Space);
    });
    EXPECT_EQ(Form.exec(), QDialog::Accepted);
    // A hook called directly from the click would already have made this 1. The count must still
    // be 0 when exec() returns, and rise only after the event loop has run again.
    EXPECT_EQ(Imports, 0) << "not inside the welcome window's own loop";
    // Runs the event loop for 10 ms so that the postponed import is delivered.
    QTest::qWait(10);
    EXPECT_EQ(Imports, 1);
    EXPECT_FALSE(OpenWhenImporting);
}

TEST(Welcome, WindowPictureAndBox)
{
    TSharedState S;
    S.OptionsRecord.ShowWelcome = false;  // the box is not loaded from the setting
    TFormWelcome Form(S);
    EXPECT_EQ(Form.windowTitle(), "Welcome to Ostrel");
    EXPECT_EQ(Form.size(), QSize(760, 386));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_EQ(Form.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowCloseButtonHint);
    // The two hints are masked together, so the check fails if either one is set.
    EXPECT_FALSE(Form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form.Image1->pixmap().size(), QSize(256, 192));
    EXPECT_EQ(Form.CheckBoxNoShow->text(), "Don't show this window again");
    // ShowWelcome was set to false above, so a box loaded from the setting would be ticked here.
    EXPECT_FALSE(Form.CheckBoxNoShow->isChecked());
    EXPECT_EQ(Form.ButtonOK->text(), "OK");
    // The pale green ground lies behind the labels of steps 3 to 5 and of no other.
    for (int i = 0; i < TFormWelcome::StepCount; ++i)
        EXPECT_EQ(Form.Shape1->geometry().contains(Form.StepLabels[i]->geometry()), i >= 2) << i;
}

// Three ways of closing times two box states give six runs, each with its own state and form so
// that none can help another. A ticked run starts with ShowWelcome true and must end with false;
// an unticked one goes from false to true. A closing that wrote nothing would therefore fail in
// all six.
TEST(Welcome, EveryWayOfClosingStoresTheBox)
{
    for (const TClose How : {TClose::OK, TClose::CloseBox, TClose::Esc})
        for (const bool Ticked : {true, false}) {
            SCOPED_TRACE(std::string(NameOf(How)) + (Ticked ? ", ticked" : ", unticked"));
            TSharedState S;
            S.OptionsRecord.ShowWelcome = Ticked;  // the opposite of what closing must leave
            TFormWelcome Form(S);
            ASSERT_TRUE(Shown(Form));
            Form.CheckBoxNoShow->setChecked(Ticked);
            CloseBy(Form, How);
            EXPECT_FALSE(Form.isVisible());
            EXPECT_EQ(S.OptionsRecord.ShowWelcome, !Ticked);
        }
}

// One form is shown twice. Between the showings the setting is put back to true by hand, so the
// final false can only come from the second closing, which must write it although nobody touched
// the box again.
TEST(Welcome, TheBoxKeepsItsStateAcrossShowings)
{
    TSharedState S;
    TFormWelcome Form(S);
    ASSERT_TRUE(Shown(Form));
    QTest::mouseClick(Form.CheckBoxNoShow, Qt::LeftButton);
    CloseBy(Form, TClose::OK);
    EXPECT_FALSE(S.OptionsRecord.ShowWelcome);

    S.OptionsRecord.ShowWelcome = true;
    ASSERT_TRUE(Shown(Form));
    EXPECT_TRUE(Form.CheckBoxNoShow->isChecked());
    CloseBy(Form, TClose::CloseBox);
    EXPECT_FALSE(S.OptionsRecord.ShowWelcome);
}

TEST(Welcome, CentredOnItsParent)
{
    // Declared before Form, which takes it as parent. Locals are destroyed in reverse order, so
    // Form goes first and leaves its parent's list of children; the other way round, Main would
    // delete an object on the stack.
    QWidget Main;
    Main.setGeometry(10, 20, 780, 560);  // inside the 800 × 600 offscreen screen, which a dialog is kept within
    ASSERT_TRUE(Shown(Main));
    TSharedState S;
    TFormWelcome Form(S, &Main);
    ASSERT_TRUE(Shown(Form));
    // The distance is the sum of the horizontal and vertical offsets, so 2 pixels off both ways
    // still passes and 3 pixels off both ways does not.
    const QPoint Offset = Form.frameGeometry().center() - Main.frameGeometry().center();
    EXPECT_LE(Offset.manhattanLength(), 4);
    Form.close();
}

// ---------------------------------------------------------------------------------------------------
// About

TEST(About, WindowAndTexts)
{
    TFormAbout Form;
    EXPECT_EQ(Form.windowTitle(), "About Ostrel");
    EXPECT_EQ(Form.size(), QSize(377, 203));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(Form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form.Image1->pixmap().size(), QSize(48, 48));
    EXPECT_EQ(Form.Label1->text(), "Ostrel version 1.1");
    EXPECT_EQ(Form.Label4->text(), "https://ostrel.example.org/");
    EXPECT_EQ(Form.Label6->text(), "support@ostrel.example.org");
    for (QLabel* Link : {static_cast<QLabel*>(Form.Label4), static_cast<QLabel*>(Form.Label6)}) {
        SCOPED_TRACE(Link->objectName().toStdString());
        EXPECT_EQ(Link->textFormat(), Qt::PlainText);
        EXPECT_EQ(Link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(Link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_EQ(Link->geometry().center().x(), Form.width() / 2);
        EXPECT_TRUE(Link->focusPolicy() & Qt::TabFocus);
    }
    EXPECT_LT(Form.Label4->y(), Form.Label6->y());
}

TEST(About, TheLinksGoToTheDesktop)
{
    using TAct = void (*)(QWidget*);
    struct TCase {
        const char* Name;
        bool Mail;  // Label6 rather than Label4
        TAct Act;
        const char* Expected;  // encoded URL; nullptr: nothing opens
    };
    // These lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in TCase.
    const auto Click = [](QWidget* W) { QTest::mouseClick(W, Qt::LeftButton); };
    const auto Return = [](QWidget* W) { QTest::keyClick(W, Qt::Key_Return); };
    const auto Enter = [](QWidget* W) { QTest::keyClick(W, Qt::Key_Enter); };
    const auto Space = [](QWidget* W) { QTest::keyClick(W, Qt::Key_Space); };
    const auto RightClick = [](QWidget* W) { QTest::mouseClick(W, Qt::RightButton); };
    // The release is sent to the same label, but at a point above and to the left of its
    // rectangle, as happens when the button is let go elsewhere.
    const auto DraggedOff = [](QWidget* W) {
        QTest::mousePress(W, Qt::LeftButton);
        QTest::mouseRelease(W, Qt::LeftButton, {}, QPoint(-10, -10));
    };
    const char* Web = "https://ostrel.example.org/";
    const char* Mail = "mailto:support@ostrel.example.org?subject=Ostrel%201.1";
    const TCase Cases[] = {
        {"web page, click", false, Click, Web},
        {"web page, Return", false, Return, Web},
        {"web page, Space", false, Space, Web},
        {"web page, right click", false, RightClick, nullptr},
        {"web page, press dragged off", false, DraggedOff, nullptr},
        {"mail, click", true, Click, Mail},
        {"mail, Enter", true, Enter, Mail},
        {"mail, Space", true, Space, Mail},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFormAbout Form;
        // URLs are kept in encoded form, where the blank in the subject stays %20. Comparing the
        // whole list also catches a link that opens twice.
        std::vector<QByteArray> Opened;
        Form.OpenUrl = [&Opened](const QUrl& U) { Opened.push_back(U.toEncoded()); };
        ASSERT_TRUE(Shown(Form));
        C.Act(C.Mail ? Form.Label6 : Form.Label4);
        if (C.Expected)
            EXPECT_EQ(Opened, std::vector<QByteArray>{C.Expected});
        else
            EXPECT_TRUE(Opened.empty());
    }
    EXPECT_EQ(TFormAbout::WebPageUrl().toEncoded(), Web);
    EXPECT_EQ(TFormAbout::SupportMailUrl().toEncoded(), Mail);
}

TEST(About, TabMovesFromOneLinkToTheOther)
{
    TFormAbout Form;
    std::vector<QUrl> Opened;
    Form.OpenUrl = [&Opened](const QUrl& U) { Opened.push_back(U); };
    ASSERT_TRUE(Shown(Form));
    // focusWidget() reports the focus of the active window, so without activation the focus checks
    // below would have nothing to go by.
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Form.Label4->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Form.Label4);
    QTest::keyClick(Form.Label4, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form.Label6);
    // The key goes to whichever widget has the focus now, so the mail URL turns up only if Tab
    // really moved to the second link.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Opened, std::vector<QUrl>{TFormAbout::SupportMailUrl()});
}
