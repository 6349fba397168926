// The account, address and word dialogs on real widgets: what enables "OK", what OK writes, Enter in
// the word dialog, text outside the code page, the layout and the account dialog's tab order.
#include <gtest/gtest.h>

#include <tuple>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "MessageBuilder.h"
#include "ScriptedPop3Server.h"
#include "Unit_Account.h"
#include "Unit_Address.h"
#include "Unit_Ansi.h"
#include "Unit_ServerProbe.h"
#include "Unit_Word.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

void TypeInto(QLineEdit* Box, const QString& Text)
{
    Box->clear();
    QTest::keyClicks(Box, Text);
}

}  // namespace

TEST(AccountDialog, OkFollowsTheBoxesAsTheyAreTyped)
{
    TSharedState S;
    S.AccountList.push_back(MakeAccount("Home", "pop.x", "u", false));
    TFormAccount D(S);
    D.AccountAddMode = true;
    D.EditPort->setText("110");
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    TypeInto(D.EditName, "home");  // differs from "Home" only in case
    TypeInto(D.EditServer, "pop.y");
    TypeInto(D.EditUser, "me");
    TypeInto(D.EditPassword, "secret");
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    TypeInto(D.EditName, "Work");
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    TypeInto(D.EditPort, "pop");
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    D.EditPort->clear();  // read as 110
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    D.ButtonOK->click();
    ASSERT_EQ(S.AccountList.size(), 2u);
    EXPECT_EQ(*S.AccountList[1], (TAccount{true, "Work", "pop.y", 110, "me", "secret"}));
    EXPECT_EQ(D.result(), QDialog::Accepted);
    EXPECT_EQ(D.EditPassword->echoMode(), QLineEdit::Password);

    // Modify: the account may change only the case of its name, keeps Active, and may not take another's.
    D.AccountAddMode = false;
    D.SelectedIndex = 0;
    D.EditName->setText("HOME");
    D.EditPort->setText("995");
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    D.ButtonOK->click();
    EXPECT_EQ(*S.AccountList[0], (TAccount{false, "HOME", "pop.y", 995, "me", "secret"}));
    D.EditName->setText("work");
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    D.ButtonOKClick();  // refused however it is reached
    EXPECT_EQ(S.AccountList[0]->Name, "HOME");
}

// A password account's first login to a server elsewhere waits for a check of the server: one without
// encryption gets the password only once the user agreed, and the answer is kept until the account
// names another server.
TEST(AccountDialog, AServerWithoutEncryptionIsAskedAboutOnce)
{
    TSharedState S;
    TFormAccount D(S);
    std::vector<std::string> Probed;
    TServerOffer Offer = TServerOffer::Plain;
    D.ProbeServer = [&](const std::string& Host, int Port, TProtocol) {
        Probed.push_back(Host + ":" + std::to_string(Port));
        return Offer;
    };
    QStringList Asked;
    bool Answer = false;
    D.ConfirmUnencrypted = [&](const QString& Q) {
        Asked << Q;
        return Answer;
    };
    const auto Fill = [&](const char* Name, const char* Server) {
        D.EditName->setText(Name);
        D.EditServer->setText(Server);
        D.EditPort->setText("110");
        D.EditUser->setText("me");
        D.EditPassword->setText("secret");
    };
    D.AccountAddMode = true;
    Fill("Old", "pop.old.example.net");
    EXPECT_FALSE(D.ButtonOKClick()) << "declined: the dialog stays open";
    EXPECT_TRUE(S.AccountList.empty());
    EXPECT_EQ(Asked, QStringList{"This server does not encrypt. Send the password unencrypted?"});
    Answer = true;
    EXPECT_TRUE(D.ButtonOKClick());
    EXPECT_EQ(Asked.size(), 2);
    ASSERT_EQ(S.AccountList.size(), 1u);
    EXPECT_EQ(S.AccountList[0]->Encryption, TEncryption::ClearAllowed);
    EXPECT_EQ(Probed, (std::vector<std::string>{"pop.old.example.net:110", "pop.old.example.net:110"}));

    // Changed later (user, port, the name's case): not asked again. Another server is checked again.
    D.AccountAddMode = false;
    D.SelectedIndex = 0;
    D.EditUser->setText("me2");
    D.EditServer->setText("POP.old.example.net");
    EXPECT_TRUE(D.ButtonOKClick());
    EXPECT_EQ(Asked.size(), 2);
    EXPECT_EQ(S.AccountList[0]->Encryption, TEncryption::ClearAllowed);
    Offer = TServerOffer::Encrypts;
    D.EditServer->setText("pop.new.example.net");
    EXPECT_TRUE(D.ButtonOKClick());
    EXPECT_EQ(Asked.size(), 2);
    EXPECT_EQ(S.AccountList[0]->Encryption, TEncryption::Required) << "seen to encrypt from the start";

    // Not asked: a server on this machine (not even checked), a server that cannot be reached (the
    // first run tells).
    Probed.clear();
    D.AccountAddMode = true;
    Fill("Local", "127.0.0.1");
    EXPECT_TRUE(D.ButtonOKClick());
    EXPECT_TRUE(Probed.empty());
    EXPECT_EQ(S.AccountList.back()->Encryption, TEncryption::Unknown);
    Offer = TServerOffer::Unreachable;
    Fill("Away", "pop.away.example.net");
    EXPECT_TRUE(D.ButtonOKClick());
    EXPECT_EQ(Probed.size(), 1u);
    EXPECT_EQ(S.AccountList.back()->Encryption, TEncryption::Unknown);
    EXPECT_EQ(Asked.size(), 2);
}

// IMAP above the server: the usual ports follow the protocol, a built-in provider gives its IMAP server
// and scope, and the junk folder the user names is kept with the account.
TEST(AccountDialog, TheProtocolFillsPortsServersAndIsSaved)
{
    TSharedState S;
    TFormAccount D(S);
    D.ClientIds = {"ms-client", "g-client", "g-secret"};
    D.AccountAddMode = true;
    D.EditName->setText("Work");
    D.EditServer->setText("mail.example.org");
    D.EditUser->setText("me");
    D.EditPassword->setText("pw");
    EXPECT_TRUE(D.EditJunkFolder->isHidden()) << "POP3 deletes where the mail is";
    for (const auto& [Before, Protocol, After] : {std::tuple{"110", 1, "143"}, {"995", 1, "993"}, {"993", 0, "995"},
                                                  {"143", 0, "110"}, {"2110", 1, "2110"}, {"", 1, "993"}}) {
        D.ComboProtocol->setCurrentIndex(1 - Protocol);
        D.EditPort->setText(Before);
        D.ComboProtocol->setCurrentIndex(Protocol);
        EXPECT_EQ(D.EditPort->text(), After) << Before;
    }
    D.ComboProtocol->setCurrentIndex(1);
    EXPECT_FALSE(D.EditJunkFolder->isHidden());
    D.EditPort->setText("993");
    D.EditJunkFolder->setText("Quarantine");
    ASSERT_TRUE(D.ButtonOKClick());
    EXPECT_EQ(S.AccountList[0]->Protocol, TProtocol::Imap);
    EXPECT_EQ(S.AccountList[0]->DeleteTo, "Quarantine");
    EXPECT_EQ(S.AccountList[0]->Port, 993);

    D.AccountAddMode = false;
    D.SelectedIndex = 0;
    D.ComboSignIn->setCurrentIndex(D.ComboSignIn->findData(QString(ProviderMicrosoft)));
    EXPECT_EQ(D.EditServer->text(), "outlook.office365.com");
    EXPECT_EQ(D.EditPort->text(), "993");
    EXPECT_EQ(D.SignInChoice().Scope, "https://outlook.office.com/IMAP.AccessAsUser.All offline_access");
    D.ComboProtocol->setCurrentIndex(0);
    EXPECT_EQ(D.EditPort->text(), "995");
    EXPECT_EQ(D.SignInChoice().Scope, "https://outlook.office.com/POP.AccessAsUser.All offline_access");
    D.ComboSignIn->setCurrentIndex(D.ComboSignIn->findData(QString(ProviderGoogle)));
    D.ComboProtocol->setCurrentIndex(1);
    EXPECT_EQ(D.EditServer->text(), "imap.gmail.com");
}

// The check the options dialog gives the account dialog: on a thread of its own, nothing secret sent.
TEST(AccountDialog, TheServerCheckTalksOnlyOfCapabilities)
{
    TSharedState S;
    TFormAccount D(S);
    TScriptedPop3Server Plain;
    Plain.SetCapabilities({"USER", "UIDL"});
    EXPECT_EQ(ProbeServerWaiting("127.0.0.1", Plain.Port(), TProtocol::Pop3, &D), TServerOffer::Plain);
    EXPECT_EQ(Plain.Commands(), (std::vector<std::string>{"CAPA", "QUIT"}));
    Plain.SetCapabilities({"USER", "STLS"});
    EXPECT_EQ(ProbeServerWaiting("127.0.0.1", Plain.Port(), TProtocol::Pop3), TServerOffer::Encrypts);
}

TEST(EditDialogs, TextOutsideTheCodePageIsRefusedWithAHint)
{
    TSharedState S;
    TFormAccount A(S);
    A.AccountAddMode = true;
    A.EditServer->setText("pop.x");
    A.EditUser->setText("u");
    A.EditPassword->setText("p");
    A.EditName->setText(QString::fromUtf8("Почта"));  // Cyrillic is stored as it is
    EXPECT_TRUE(A.ButtonOK->isEnabled());
    EXPECT_TRUE(A.LabelHint->text().isEmpty());
    A.EditPassword->setText(QString::fromUtf8("p\u00e9\u4e2d"));  // é and 中: neither has a byte
    EXPECT_FALSE(A.ButtonOK->isEnabled());
    EXPECT_TRUE(A.LabelHint->text().contains(QString::fromUtf8("\u00e9")));
    A.EditPassword->setText("p");
    EXPECT_TRUE(A.LabelHint->text().isEmpty());
    A.ButtonOK->click();
    ASSERT_EQ(S.AccountList.size(), 1u);
    EXPECT_EQ(S.AccountList[0]->Name, "\xcf\xee\xf7\xf2\xe0");  // Windows-1251

    TAddressList L;
    TFormAddress D(S);
    D.Target = &L;
    D.AddressAddMode = true;
    D.EditAddress->setText(QString::fromUtf8("a@\u4e2d.cn"));
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    D.ButtonOKClick();
    EXPECT_TRUE(L.empty());
    D.EditAddress->setText(QString::fromUtf8("\u2116 1 \u20ac"));  // № and € are in the code page
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    D.ButtonOK->click();
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(L[0]->Address, "\xb9 1 \x88");

    TWordList W;
    TFormWord F;
    F.Target = &W;
    F.WordAddMode = true;
    F.EditWord->setText(QString::fromUtf8("caf\u00e9"));
    EXPECT_FALSE(F.ButtonOK->isEnabled());
    EXPECT_FALSE(F.LabelHint->text().isEmpty());
}

TEST(AddressDialog, AcceptsAnythingAndStampsNewItems)
{
    TSharedState S;
    S.Clock.Set(46100.25);
    TAddressList L;
    L.push_back(AddressRule("a@x.org", "A"));
    L[0]->MessageCount = 5;
    L[0]->LastSeen = 45000;
    TFormAddress D(S);
    D.Target = &L;
    D.AddressAddMode = true;
    D.EditAddress->clear();
    D.EditComment->clear();
    D.show();
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    D.ButtonOK->click();
    ASSERT_EQ(L.size(), 2u);
    EXPECT_EQ(*L[1], (TAddressItem{"", "", 0, 46100.25, 0}));

    D.AddressAddMode = false;
    D.SelectedIndex = 0;
    D.EditAddress->setText("a@x.org");  // the same address again is fine
    D.EditComment->setText("changed");
    D.ButtonOK->click();
    EXPECT_EQ(*L[0], (TAddressItem{"a@x.org", "changed", 5, 45000, 0}));
}

TEST(WordDialog, LengthsRepeatsAndEnter)
{
    TWordList White, Fire;
    White.push_back(WordRule("Offer"));
    TFormWord D;
    D.Target = &White;
    D.WordAddMode = true;
    D.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&D));
    TypeInto(D.EditWord, "ab");
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    QTest::keyClick(D.EditWord, Qt::Key_Return);  // refused: nothing happens
    EXPECT_TRUE(D.isVisible());
    EXPECT_EQ(White.size(), 1u);
    TypeInto(D.EditWord, "OFFER");
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    TypeInto(D.EditWord, "abc");
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    QTest::keyClick(D.EditWord, Qt::Key_Return);
    EXPECT_FALSE(D.isVisible());
    EXPECT_EQ(D.result(), QDialog::Accepted);
    EXPECT_EQ(Keys(White), (std::vector<std::string>{"Offer", "abc"}));

    // The same word in another colour's list is allowed; the fiery list wants five characters.
    D.Target = &Fire;
    D.FieryTarget = true;
    D.show();
    TypeInto(D.EditWord, "offe");
    EXPECT_FALSE(D.ButtonOK->isEnabled());
    TypeInto(D.EditWord, "offer");
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    D.ButtonOK->click();
    EXPECT_EQ(Keys(Fire), std::vector<std::string>{"offer"});

    // Modify keeps the counts and may change the letter case of its own word.
    Fire[0]->MessageCount = 9;
    D.WordAddMode = false;
    D.SelectedIndex = 0;
    D.show();
    TypeInto(D.EditWord, "OFFER");
    EXPECT_TRUE(D.ButtonOK->isEnabled());
    D.ButtonOK->click();
    EXPECT_EQ(*Fire[0], (TWordItem{"OFFER", 9, 0.0, 0}));
}

TEST(EditDialogs, CaptionsSizesAndFirstFocus)
{
    TSharedState S;
    TFormAccount A(S);
    TFormAddress D(S);
    TFormWord W;
    const struct {
        QDialog* Dialog;
        const char* Caption;
        QSize Size;
        QLineEdit* First;
    } Cases[] = {
        {&A, "Account", {353, 260}, A.EditName},  // the boxes, the protocol and the sign-in method
        {&D, "Address", {361, 129}, D.EditAddress},
        {&W, "Word", {361, 97}, W.EditWord},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Caption);
        C.Dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(C.Dialog));
        EXPECT_EQ(C.Dialog->windowTitle(), C.Caption);
        EXPECT_EQ(C.Dialog->size(), C.Size);
        EXPECT_EQ(QApplication::focusWidget(), C.First);
        // Esc closes as Cancel.
        QTest::keyClick(C.First, Qt::Key_Escape);
        EXPECT_FALSE(C.Dialog->isVisible());
        EXPECT_EQ(C.Dialog->result(), QDialog::Rejected);
    }
}

TEST(AccountDialog, TabOrderFollowsTheBoxes)
{
    TSharedState S;
    TFormAccount D(S);
    D.AccountAddMode = true;
    for (QLineEdit* Box : {D.EditName, D.EditServer, D.EditUser, D.EditPassword})
        Box->setText("x");
    ASSERT_TRUE(D.ButtonOK->isEnabled());
    D.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&D));
    std::vector<QString> Order;
    for (int i = 0; i < 8; ++i) {
        Order.push_back(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(Order, (std::vector<QString>{"EditName", "ComboProtocol", "EditServer", "EditPort", "EditUser",
                                           "EditPassword", "ComboSignIn", "ButtonOK"}));
    // IMAP adds its junk folder after the password.
    D.ComboProtocol->setCurrentIndex(1);
    D.EditPassword->setFocus();
    QTest::keyClick(D.EditPassword, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), D.EditJunkFolder);
}
