// What a screen reader and a keyboard-only user rely on: the fixed accessible names and objectNames of
// the main controls, a name for every control that takes the focus, and moving messages without a mouse.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "MessageBuilder.h"
#include "TempDir.h"
#include "Unit_Account.h"
#include "Unit_Address.h"
#include "Unit_Details.h"
#include "Unit_FolderImport.h"
#include "Unit_MessageView.h"
#include "Unit_Ostrel.h"
#include "Unit_StartStop.h"
#include "Unit_Status.h"
#include "Unit_Word.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Builds the main window over a temporary data directory and checks it through Qt's accessibility
// interfaces, synthesized key events and the widgets' own state. The fixture gives its tests a
// state and a form built from it; a test that needs accounts or messages puts them into the shared
// state and then has the form or dialog show them. The keyboard move test makes its own windows
// instead, because it compares two that started alike. Helpers open a view's context menu as the
// Menu key does and read names through the bridge, so a failure there means a screen reader would
// miss the same thing.
struct MainWindowFixture : ::testing::Test {
    TempDir Data;
    TSharedState S;
    std::unique_ptr<TFormOstrel> Form;

    void SetUp() override
    {
        // Both paths are set before the form is built from S, so the form starts with the
        // temporary directory and its key file already in place.
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
        Form = std::make_unique<TFormOstrel>(S);
        // With no connection and no welcome, a test neither reaches for a mail server nor stops at
        // a greeting.
        Form->IsConnected = [] { return false; };
        Form->ShowWelcome = [] {};
    }
};

using Accessibility = MainWindowFixture;

// A widget without an accessibility interface gives an empty name, so the callers' checks report
// it as nameless instead of crashing on null.
QString AccessibleName(QWidget* W)
{
    QAccessibleInterface* I = QAccessible::queryAccessibleInterface(W);
    return I ? I->text(QAccessible::Name) : QString();
}

}  // namespace

TEST_F(Accessibility, FixedNamesOfTheMainControls)
{
    // Window is where the search starts, ObjectName finds the control, and Name is the exact text
    // a screen reader must get.
    struct TRow {
        QWidget* Window;
        const char* ObjectName;
        const char* Name;
    };
    // This is the central widget and not the form itself, which is why the search below compares
    // window() on both sides: the central widget's window() is the form.
    QWidget* Main = Form->centralWidget();
    QWidget* Status = Form->FormStatus;
    QWidget* Options = Form->FormOptions;
    QWidget* Account = Form->FormOptions->FormAccount;
    QWidget* Address = Form->FormOptions->FormAddress;
    QWidget* Word = Form->FormOptions->FormWord;
    const TRow Rows[] = {
        {Main, "ListView2Spam", "Spam messages"},
        {Main, "ListView1", "Unsorted messages"},
        {Main, "ListView3Friends", "Friends' messages"},
        {Main, "ComboBoxFrom", "From addresses"},
        {Main, "ComboBoxTo", "To addresses"},
        {Main, "EditSubject", "Subject"},
        {Main, "EditReason", "Why it is in this list"},
        {Main, "ShapeReplySender", "Reply-to differs from sender"},
        {Main, "ShapeSeveralRecipients", "Several recipients"},
        {Status, "ListViewStatus", "Synchronization status"},
        {Status, "Button1", "Cancel"},
        {Status, "CheckBoxSound", "Sound"},
        {Options, "ListViewAccounts", "Accounts"},
        {Options, "ListViewWhiteAddrList", "White addresses"},
        {Options, "ListViewWhiteWordList", "White words"},
        {Options, "ListViewBlackAddrList", "Black addresses"},
        {Options, "ListViewBlackWordList", "Black words"},
        {Options, "ListViewFireAddrList", "Fiery addresses"},
        {Options, "ListViewFireWordList", "Fiery words"},
        {Options, "ButtonAdd0", "Add..."},
        {Options, "ButtonRemove2", "Remove"},
        {Options, "ButtonModify3", "Modify..."},
        {Options, "ButtonOK", "OK"},
        {Options, "ButtonCancel", "Cancel"},
        {Options, "CheckBoxHeadersPanel", "Show Headers Panel"},
        {Account, "EditName", "Name"},
        {Account, "EditServer", "Server"},
        {Account, "EditPort", "Port"},
        {Account, "EditUser", "User"},
        {Account, "EditPassword", "Password"},
        {Account, "ButtonOK", "OK"},
        {Address, "EditAddress", "Address"},
        {Address, "EditComment", "Comment"},
        {Word, "EditWord", "Word"},
        {Word, "ButtonCancel", "Cancel"},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.ObjectName);
        // Searched within the window only: the options dialog and the details panel both have a
        // "ComboBoxFrom".
        QWidget* W = nullptr;
        for (QWidget* C : R.Window->findChildren<QWidget*>(R.ObjectName))
            if (C->window() == R.Window->window())
                W = C;
        ASSERT_NE(W, nullptr);
        // The property must be set explicitly. The bridge's name alone would not prove that, since
        // Qt falls back to a button's caption: "OK" would pass the second check with no accessible
        // name set.
        EXPECT_EQ(W->accessibleName(), R.Name);
        EXPECT_EQ(AccessibleName(W), R.Name);
    }
    // The lamps say whether they are lit, since their colour alone does not.
    EXPECT_FALSE(Form->findChild<QWidget*>("ShapeReplySender")->accessibleDescription().isEmpty());
}

TEST_F(Accessibility, EveryControlThatTakesTheFocusHasAName)
{
    // The import dialog is not among the form's own dialogs, so the test creates it and gives it
    // one folder to list.
    TFormFolderImport Import(S, Form.get());
    Import.SetFolders({{"/nowhere/Sent", "Sent", TMailFormat::Mbox, TFolderRole::Sent}}, {});
    for (QWidget* Window : std::initializer_list<QWidget*>{
             Form.get(), Form->FormStatus, Form->FormOptions, Form->FormOptions->FormAccount,
             Form->FormOptions->FormAddress, Form->FormOptions->FormWord, &Import}) {
        SCOPED_TRACE(Window->objectName().toStdString());
        EXPECT_FALSE(AccessibleName(Window).isEmpty());
        for (QWidget* W : Window->findChildren<QWidget*>()) {
            // Controls of a nested dialog are left to that dialog's own turn. Those that refuse
            // the focus are skipped, and so are those with a focus proxy, since the proxy is what
            // receives the focus.
            if (W->window() != Window || W->focusPolicy() == Qt::NoFocus || W->focusProxy())
                continue;
            EXPECT_FALSE(AccessibleName(W).isEmpty())
                << W->metaObject()->className() << " " << W->objectName().toStdString();
        }
    }
}

TEST_F(Accessibility, OptionsDialogTabOrderWalksEachPageTopToBottom)
{
    S.AccountList.push_back(std::make_unique<TAccount>(TAccount{true, "Home", "pop.x", 110, "u", "p"}));
    TFormOptions& O = *Form->FormOptions;
    std::vector<std::string> Order;
    // The walk is queued before the dialog is opened, because the call that opens it comes back
    // only after the dialog has closed. The queued code runs inside the dialog's event loop and
    // ends it with Cancel.
    QTimer::singleShot(0, &O, [&] {
        O.PageControl1->setCurrentIndex(PageAccounts);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&O));
        O.ListViewAccounts->setFocus();
        // The focus is noted before each Tab, so the starting list is the first entry. Six further
        // stops lead through its three buttons, OK and Cancel to the tab bar, which makes seven.
        // Lost focus is recorded as "(none)" and shows up in the comparison.
        for (int i = 0; i < 7; ++i) {
            QWidget* F = QApplication::focusWidget();
            Order.push_back(F ? F->objectName().toStdString() : "(none)");
            QTest::keyClick(F ? F : &O, Qt::Key_Tab);
        }
        O.ButtonCancel->click();
    });
    O.ActionShowOptionDialogExecute();
    EXPECT_EQ(Order, (std::vector<std::string>{"ListViewAccounts", "ButtonAdd0", "ButtonRemove0", "ButtonModify0",
                                               "ButtonOK", "ButtonCancel", "qt_tabwidget_tabbar"}));
}

// The context menu's "Move to ..." is the keyboard's way to do what a drag does: the result must be
// exactly that of dropping the same rows.
TEST(KeyboardMove, MoveToDoesWhatTheDropDoes)
{
    // A complete window with its own directory and state, so that two can stand side by side
    // without sharing lists or files. Form is declared last and is therefore destroyed first,
    // while the state it was built from still exists.
    struct TWindow {
        TempDir Data;
        TSharedState S;
        std::unique_ptr<TFormOstrel> Form;
        TWindow()
        {
            S.DataDir = ChooseDataDir(Data.Path(), "");
            S.SecretKeyFile = Data / "key";
            Form = std::make_unique<TFormOstrel>(S);
            Form->IsConnected = [] { return false; };
            int i = 0;
            for (const char* From : {"a@x.org", "b@y.org", "c@z.org", "d@x.org"}) {
                ++i;
                S.MesListUnsorted.push_back(
                    MessageBuilder().From(From, "Name").Subject("s" + std::to_string(i)).Size(1000 * i));
            }
            S.MesListFriends.push_back(MessageBuilder().From("e@x.org").Subject("f"));
            Form->ListsUpdate();
            Form->ShowAsStored();
            TMessageView* V = Form->View(TListKind::Unsorted);
            // Rows 1 and 3 are selected, with an unselected row between them, so the move has to
            // cope with a selection that is not one block. Select adds to the selection, so the
            // second call keeps the first row.
            V->selectionModel()->select(Form->Model(TListKind::Unsorted)->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
            V->selectionModel()->select(Form->Model(TListKind::Unsorted)->index(3, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Flattens the message and address lists into one string, so a single comparison covers
        // order, deletion marks, comments and counts. Before a move, with nothing marked, it
        // begins "s1 s2 s3 s4 | | f | "; a marked message carries a star after its subject.
        std::string Lists() const
        {
            std::string R;
            for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends}) {
                for (const auto& M : *L)
                    R += M->Subject + (M->DelIt ? "*" : "") + " ";
                R += "| ";
            }
            for (const TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList})
                for (const auto& A : *L)
                    R += A->Address + "," + A->Comment + "," + std::to_string(A->MessageCount) + " ";
            return R;
        }
    };
    for (TListKind To : {TListKind::Spam, TListKind::Friends}) {
        const char* Caption = To == TListKind::Spam ? "Move to Spam" : "Move to Friends";
        SCOPED_TRACE(Caption);
        TWindow Dragged, Keyed;
        // The target view comes first and the source second.
        Dragged.Form->ListViewAllDragDrop(Dragged.Form->View(To), Dragged.Form->View(TListKind::Unsorted));
        QAction* Move = nullptr;
        for (QAction* A : Keyed.Form->View(TListKind::Unsorted)->actions())
            if (A->text() == Caption)
                Move = A;
        ASSERT_NE(Move, nullptr);
        Move->trigger();
        EXPECT_EQ(Keyed.Lists(), Dragged.Lists());
        // Equal strings would also result if neither way moved anything. Four messages less the
        // two selected leaves two, which proves that the move took place.
        EXPECT_EQ(Keyed.S.MesListUnsorted.size(), 2u);
    }
}

namespace {

// The Menu key on a view, as the desktop delivers it: a context-menu request from the keyboard.
QMenu* OpenContextMenuByKeyboard(QWidget* View)
{
    View->setFocus();
    // The event is sent, not posted, so the menu is already up when sendEvent returns. The result
    // is null when no menu opened, which callers must check, and they must also close the menu.
    QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(5, 5), View->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(View, &Key);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Names are listed in the order of the bridge's children, so comparing the result checks the order
// as well as the wording.
QStringList EntryNames(QAccessibleInterface* Menu)
{
    QStringList Names;
    for (int i = 0; i < Menu->childCount(); ++i)
        Names << Menu->child(i)->text(QAccessible::Name);
    return Names;
}

}  // namespace

// The views' context menu reaches a screen reader when it opens by the Menu key, and its "Move to ..." entries follow
// the views as they stand on screen, top to bottom, whichever view it belongs to.
TEST_F(Accessibility, ContextMenuOfEachViewReachesTheBridgeInScreenOrder)
{
    Form->ShowAsStored();
    // The screen order is Spam, Unsorted, Friends. Each menu leaves out its own view and keeps the
    // other two in that order, so Unsorted offers Spam and then Friends.
    const struct {
        TListKind Kind;
        QStringList Entries;
    } Rows[] = {
        {TListKind::Spam, {"Select All", "Move to Unsorted", "Move to Friends"}},
        {TListKind::Unsorted, {"Select All", "Move to Spam", "Move to Friends"}},
        {TListKind::Friends, {"Select All", "Move to Spam", "Move to Unsorted"}},
    };
    for (const auto& R : Rows) {
        TMessageView* V = Form->View(R.Kind);
        SCOPED_TRACE(V->objectName().toStdString());
        QMenu* Menu = OpenContextMenuByKeyboard(V);
        ASSERT_NE(Menu, nullptr);
        EXPECT_EQ(Menu->objectName(), "PopupMenu1");
        QAccessibleInterface* I = QAccessible::queryAccessibleInterface(Menu);
        ASSERT_NE(I, nullptr);
        EXPECT_EQ(I->role(), QAccessible::PopupMenu);
        EXPECT_FALSE(I->state().invisible);
        // A window of the application's own, as the help drop-down is.
        ASSERT_NE(I->parent(), nullptr);
        EXPECT_EQ(I->parent()->role(), QAccessible::Application);
        EXPECT_EQ(EntryNames(I), R.Entries);
        // Closed before the next round, so that the active popup found there is that view's own
        // menu.
        Menu->close();
    }
}

// A screen reader presses a menu entry through the bridge: the messages move as a drop moves them.
TEST_F(Accessibility, MoveEntryPressedThroughTheBridgeMovesTheMessage)
{
    S.MesListUnsorted.push_back(MessageBuilder().From("a@x.org").Subject("offer"));
    Form->ListsUpdate();
    Form->ShowAsStored();
    TMessageView* V = Form->View(TListKind::Unsorted);
    V->selectionModel()->select(Form->Model(TListKind::Unsorted)->index(0, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QMenu* Menu = OpenContextMenuByKeyboard(V);
    ASSERT_NE(Menu, nullptr);
    QAccessibleInterface* I = QAccessible::queryAccessibleInterface(Menu);
    // The entry is looked up by name, and its position doubles as the child index. A missing name
    // gives -1, which the next check stops before it is used as an index.
    const auto At = EntryNames(I).indexOf("Move to Spam");
    ASSERT_GE(At, 0);
    QAccessibleActionInterface* Entry = I->child(static_cast<int>(At))->actionInterface();
    ASSERT_NE(Entry, nullptr);
    Entry->doAction(QAccessibleActionInterface::pressAction());
    Menu->close();
    EXPECT_TRUE(S.MesListUnsorted.empty());
    ASSERT_EQ(S.MesListSpam.size(), 1u);
    // Moving to Spam does more than change lists: the message is marked for deletion and its
    // sender goes on the black list.
    EXPECT_TRUE(S.MesListSpam[0]->DelIt);
    ASSERT_EQ(S.BlackAddrList.size(), 1u);
    EXPECT_EQ(S.BlackAddrList[0]->Address, "a@x.org");
}

// An account is switched on and off from the keyboard (Space on its row) and by a screen reader (the
// row's toggle action) with exactly what a click on its box does: the tick, the account's Active flag,
// the row selected.
TEST_F(Accessibility, AccountRowTicksWithSpaceAndWithTheBridgesToggle)
{
    S.AccountList.push_back(std::make_unique<TAccount>(TAccount{true, "Home", "pop.x", 110, "u", "p"}));
    S.AccountList.push_back(std::make_unique<TAccount>(TAccount{false, "Work", "pop.y", 110, "v", "q"}));
    TFormOptions& O = *Form->FormOptions;
    O.PageControl1->setCurrentIndex(PageAccounts);
    // Shown directly instead of through the action that blocks until the dialog closes, so the
    // test carries on line by line and hides the dialog itself at the end.
    O.show();
    QListWidget* L = O.ListViewAccounts;
    ASSERT_EQ(L->count(), 2);

    L->setCurrentRow(1);
    L->setFocus();
    QTest::keyClick(L, Qt::Key_Space);
    EXPECT_EQ(L->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(S.AccountList[1]->Active);
    // A second Space must undo the first, leaving the account inactive as it began.
    QTest::keyClick(L, Qt::Key_Space);
    EXPECT_FALSE(S.AccountList[1]->Active);

    QAccessibleInterface* List = QAccessible::queryAccessibleInterface(L);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->text(QAccessible::Name), "Accounts");
    ASSERT_EQ(List->childCount(), 2);
    QAccessibleInterface* Home = List->child(0);
    EXPECT_EQ(Home->text(QAccessible::Name), "Home");
    EXPECT_TRUE(Home->state().checkable);
    EXPECT_TRUE(Home->state().checked);
    ASSERT_NE(Home->actionInterface(), nullptr);
    ASSERT_TRUE(Home->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The current row is still 1 from the keyboard part, so finding row 0 current afterwards shows
    // that the toggle also selected the row it acted on.
    Home->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(S.AccountList[0]->Active);
    EXPECT_EQ(L->item(0)->checkState(), Qt::Unchecked);
    // The state is asked for again through the same interface, which must report the row as it is
    // now and not as it was when first fetched.
    EXPECT_FALSE(Home->state().checked);
    EXPECT_EQ(L->currentRow(), 0);
    EXPECT_TRUE(Home->state().selected);
    Home->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(S.AccountList[0]->Active);

    // The rows follow the list when it is rebuilt with fewer accounts.
    S.AccountList.pop_back();
    // The list's interface from before the rebuild is kept on purpose: it has to report one child
    // now. The row is fetched anew instead of reusing the earlier pointer.
    O.UpdateListsStatus(L);
    EXPECT_EQ(List->childCount(), 1);
    EXPECT_EQ(List->child(0)->text(QAccessible::Name), "Home");
    O.hide();
}
