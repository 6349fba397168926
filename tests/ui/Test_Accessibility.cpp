// What a screen reader and a keyboard-only user rely on: the fixed accessible names and objectNames of
// the main controls, a name for every control that takes the focus, and moving messages without a mouse.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "MessageBuilder.h"
#include "TempDir.h"
#include "Unit_Account.h"
#include "Unit_Address.h"
#include "Unit_Details.h"
#include "Unit_MessageView.h"
#include "Unit_Ostrel.h"
#include "Unit_StartStop.h"
#include "Unit_Status.h"
#include "Unit_Word.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

struct MainWindowFixture : ::testing::Test {
    TempDir Data;
    TSharedState S;
    std::unique_ptr<TFormOstrel> Form;

    void SetUp() override
    {
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
        Form = std::make_unique<TFormOstrel>(S);
        Form->IsConnected = [] { return false; };
        Form->ShowWelcome = [] {};
    }
};

using Accessibility = MainWindowFixture;

QString AccessibleName(QWidget* W)
{
    QAccessibleInterface* I = QAccessible::queryAccessibleInterface(W);
    return I ? I->text(QAccessible::Name) : QString();
}

}  // namespace

TEST_F(Accessibility, FixedNamesOfTheMainControls)
{
    struct TRow {
        QWidget* Window;
        const char* ObjectName;
        const char* Name;
    };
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
        EXPECT_EQ(W->accessibleName(), R.Name);
        EXPECT_EQ(AccessibleName(W), R.Name);
    }
    // The lamps say whether they are lit, since their colour alone does not.
    EXPECT_FALSE(Form->findChild<QWidget*>("ShapeReplySender")->accessibleDescription().isEmpty());
}

TEST_F(Accessibility, EveryControlThatTakesTheFocusHasAName)
{
    for (QWidget* Window : std::initializer_list<QWidget*>{
             Form.get(), Form->FormStatus, Form->FormOptions, Form->FormOptions->FormAccount,
             Form->FormOptions->FormAddress, Form->FormOptions->FormWord}) {
        SCOPED_TRACE(Window->objectName().toStdString());
        EXPECT_FALSE(AccessibleName(Window).isEmpty());
        for (QWidget* W : Window->findChildren<QWidget*>()) {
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
    QTimer::singleShot(0, &O, [&] {
        O.PageControl1->setCurrentIndex(PageAccounts);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&O));
        O.ListViewAccounts->setFocus();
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
            V->selectionModel()->select(Form->Model(TListKind::Unsorted)->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
            V->selectionModel()->select(Form->Model(TListKind::Unsorted)->index(3, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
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
        Dragged.Form->ListViewAllDragDrop(Dragged.Form->View(To), Dragged.Form->View(TListKind::Unsorted));
        QAction* Move = nullptr;
        for (QAction* A : Keyed.Form->View(TListKind::Unsorted)->actions())
            if (A->text() == Caption)
                Move = A;
        ASSERT_NE(Move, nullptr);
        Move->trigger();
        EXPECT_EQ(Keyed.Lists(), Dragged.Lists());
        EXPECT_EQ(Keyed.S.MesListUnsorted.size(), 2u);
    }
}
