// The demo as a newcomer meets it: the program folder scripts/demo sets up, opened by the main window,
// and its first synchronisation over the sample mailbox.
#include <gtest/gtest.h>

#include <QAbstractItemModel>

#include <algorithm>
#include <string>

#include "DemoFolder.h"
#include "DemoMailbox.h"
#include "ScriptedImapServer.h"
#include "ScriptedPop3Server.h"
#include "TempDir.h"
#include "Unit_Ostrel.h"
#include "Unit_OstrelSettings.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Every subject a view shows, as the user reads it.
std::vector<QString> Subjects(TFormOstrel& Form, TListKind Kind)
{
    QAbstractItemModel* M = Form.Model(Kind);
    int SubjectColumn = -1;
    for (int c = 0; c < M->columnCount(); ++c)
        if (M->headerData(c, Qt::Horizontal).toString() == "Subject")
            SubjectColumn = c;
    std::vector<QString> Out;
    for (int r = 0; r < M->rowCount(); ++r)
        Out.push_back(M->data(M->index(r, SubjectColumn)).toString());
    return Out;
}

bool Holds(const std::vector<QString>& Subjects, const QString& S)
{
    return std::find(Subjects.begin(), Subjects.end(), S) != Subjects.end();
}

}  // namespace

// The same over POP3 and over IMAP (scripts/demo --imap).
TEST(DemoFirstRun, TheImportedAddressBookPutsTheFriendsIntoFriendsAndTheSpamIntoSpam)
{
    for (const TProtocol Protocol : {TProtocol::Pop3, TProtocol::Imap}) {
        SCOPED_TRACE(Protocol == TProtocol::Imap ? "IMAP" : "POP3");
        TScriptedPop3Server Pop3;
        Pop3.SetCredentials("demo", "demo");
        Pop3.SetMessages(DemoMailbox(300));
        TScriptedImapServer Imap;
        Imap.SetCredentials("demo", "demo");
        Imap.AddMailbox("Junk", {"\\Junk"});
        Imap.SetMessages("INBOX", DemoImapMailbox(300));
        TempDir Folder;
        std::string Error;
        ASSERT_TRUE(SetUpDemoFolder(Folder.Path(), Protocol == TProtocol::Imap ? Imap.Port() : Pop3.Port(), Error, Protocol))
            << Error;
        EXPECT_FALSE(TempDir::Read(Folder / "contacts.vcf").empty()) << "left there to try the import by hand";
        EXPECT_FALSE(LoadOstrelSettings(ChooseDataDir(Folder.Path(), ""), 0).KeyringPasswords)
            << "the demo's password stays out of the desktop's keyring";

        TSharedState S;
        S.DataDir = ChooseDataDir(Folder.Path(), "");
        TFormOstrel Form(S);
        Form.IsConnected = [] { return false; };
        Form.ShowWelcome = [] {};
        ASSERT_EQ(S.AccountList.size(), 1u);
        EXPECT_EQ(S.AccountList[0]->Protocol, Protocol);
        ASSERT_EQ(S.WhiteAddrList.size(), 6u);
        EXPECT_EQ(S.WhiteAddrList[4]->Comment, "\xCE\xEB\xFC\xE3\xE0 \xCF\xE5\xF2\xF0\xEE\xE2\xE0");  // in Windows-1251
        Form.ActionCheckMailExecute();

        const auto Friends = Subjects(Form, TListKind::Friends);
        const auto Spam = Subjects(Form, TListKind::Spam);
        const auto Unsorted = Subjects(Form, TListKind::Unsorted);
        EXPECT_EQ(Friends.size() + Spam.size() + Unsorted.size(), 300u);
        EXPECT_TRUE(Holds(Friends, "Lunch on Friday"));
        EXPECT_FALSE(Holds(Spam, "Lunch on Friday"));
        EXPECT_TRUE(Holds(Spam, "Lowest prices on meds!!!"));
        // Wanted mail from shops and lists the address book does not know waits for the user's verdict.
        EXPECT_TRUE(Holds(Unsorted, "Your parcel has been delivered"));
        // A koi8-r subject from a friend, shown as the Cyrillic it is.
        EXPECT_TRUE(Holds(Friends, QString::fromUtf8("\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xB5\xD1\x87\xD0\xB0 \xD0\xB2 "
                                                     "\xD0\xBF\xD1\x8F\xD1\x82\xD0\xBD\xD0\xB8\xD1\x86\xD1\x83")));
        // No friend's message is marked for deletion by the first run.
        for (const auto& M : S.MesListFriends)
            EXPECT_FALSE(M->DelIt) << M->Subject;
    }
}
