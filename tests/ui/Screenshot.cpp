// Renders the main window with sorted sample messages, and optionally the options dialog on its
// Whitelist page and the deleted messages window with a few kept copies, into PNGs for the README:
//   ostrel_screenshot <main-window.png> [options.png [deleted.png]]
// Works under the offscreen platform or a real display (Xvfb).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Unit_DateTime.h"
#include "Unit_Deleted.h"
#include "Unit_Account.h"
#include "Unit_FolderImport.h"
#include "Unit_Language.h"
#include "Unit_MessageView.h"
#include "Unit_Options.h"
#include "Unit_Ostrel.h"
#include "Unit_StartStop.h"

using namespace ostrel;

namespace {

// Puts a sample straight into a list, with no mail server involved; the list takes ownership of
// the message. The subject doubles as the UID, so two samples of one account need different
// subjects to have different UIDs. The views are brought up to date once, by ListsUpdate in main.
void Add(TMessageList& L, const char* Name, const char* Address, const char* Subject, int Size, bool Marked,
         const char* Reason, const char* Account = "Home")
{
    auto M = std::make_unique<TMyMessage>();
    M->From = {Name, Address};
    M->Recipients.push_back({"Anna Berg", "anna@example.org"});
    M->Subject = Subject;
    M->SubjectText = Subject;
    M->Size = Size;
    M->DelIt = Marked;
    M->Account = Account;
    M->UID = Subject;
    M->Reason = Reason;
    L.push_back(std::move(M));
}

// A kept copy as a run makes it, deleted at the given time.
void Keep(TFormOstrel& Form, TSharedState& S, const TDateParts& At, TBinReason Reason, const char* Account,
          const char* Name, const char* Address, const char* Subject, std::size_t BodyBytes)
{
    // The entry carries no time of its own, so the clock is held at the wanted moment while the
    // bin takes the copy, and released afterwards.
    S.Clock.Set(EncodeDateTime(At));
    TBinEntry Meta;
    Meta.Account = Account;
    Meta.UID = Subject;
    Meta.Server = "pop.example.org";
    Meta.Reason = Reason;
    Meta.From = Name[0] ? Name : Address;
    Meta.Subject = Subject;
    Meta.Why = Reason == TBinReason::Fiery ? "Fiery list: the sender is win@lottery.example."
                                           : "No rule matched, and the word table did not find it spam.";
    // BodyBytes counts the filler alone; headers and line ends come on top. The lottery sample
    // asks for 3500 and becomes a message of 3575 bytes.
    const std::string Message = std::string("From: ") + Name + " <" + Address + ">\r\nSubject: " + Subject +
                                "\r\n\r\n" + std::string(BodyBytes, 'x') + "\r\n";
    Form.RecycleBin().Keep(Meta, Message);
    S.Clock.Release();
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: ostrel_screenshot <main-window.png> [options.png [deleted.png]]\n");
        return 2;
    }
    QApplication App(argc, argv);
    // In the desktop's language, as the program shows itself (LANG=ru_RU.UTF-8 for the Russian windows).
    InstallTranslations(App, QLocale::system());
    const auto Dir = std::filesystem::temp_directory_path() / "ostrel-screenshot";
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);

    TSharedState S;
    S.DataDir = ChooseDataDir(Dir.string(), "");
    S.SecretKeyFile = (Dir / "key").string();
    TFormOstrel Form(S);
    Form.Timer1->stop();  // no start-up run, no welcome: the picture shows the lists only
    Add(S.MesListSpam, "Best Deals", "deals@cheap-pills.biz", "Lowest prices on meds!!!", 4200, true,
        "Black list: the address rule \"cheap-pills.biz\" matches the sender deals@cheap-pills.biz.");
    Add(S.MesListSpam, "", "xkqzv@mailer.example", "Re: Re: Re: your account", 2900, true,
        "Built-in test: a reply or forward prefix is left at the start of the subject (\"Re:\").");
    Add(S.MesListSpam, "Lottery Office", "win@lottery.example", "You are a WINNER", 3600, true,
        "Word table: the one subject word it knows leans to spam.", "Work");
    Add(S.MesListUnsorted, "Newsletter", "news@shop.example", "Weekly offers", 18500, false,
        "No rule matched, and the word table did not find it spam.");
    Add(S.MesListUnsorted, "Carl Berg", "carl@example.net", "Photos from the trip", 1536, false,
        "You moved it to unsorted.");
    Add(S.MesListFriends, "Mary Smith", "mary@example.org", "Lunch on Friday", 2560, false,
        "White list: the address rule \"mary@example.org\" matches the sender mary@example.org.");
    Add(S.MesListFriends, "Joe Miller", "joe@example.com", "Minutes of the meeting", 7800, false,
        "White list: the subject word \"minutes\" is in the subject.", "Work");
    Form.ListsUpdate();
    Form.ListView2SpamColumnClick(2);
    Form.resize(1000, 680);
    Form.show();
    Form.DivideViewHeights();
    Form.View(TListKind::Friends)->selectRow(0);

    for (const char* A : {"mary@example.org", "joe@example.com", "@example.net"}) {
        auto R = std::make_unique<TAddressItem>();
        R->Address = A;
        R->Comment = A[0] == '@' ? "the whole office" : "";
        R->MessageCount = static_cast<std::int32_t>(std::strlen(A));
        R->TotalSize = R->MessageCount * 3000;
        S.WhiteAddrList.push_back(std::move(R));
    }

    Keep(Form, S, {2026, 5, 11, 8, 12}, TBinReason::Spam, "Home", "Best Deals", "deals@cheap-pills.biz",
         "Lowest prices on meds!!!", 4100);
    Keep(Form, S, {2026, 5, 11, 8, 12}, TBinReason::Fiery, "Work", "Lottery Office", "win@lottery.example",
         "You are a WINNER", 3500);
    Keep(Form, S, {2026, 5, 12, 19, 40}, TBinReason::Spam, "Home", "", "xkqzv@mailer.example", "Re: Re: Re: your account",
         2800);
    Keep(Form, S, {2026, 5, 14, 7, 55}, TBinReason::Unsorted, "Home", "Newsletter", "news@shop.example", "Weekly offers",
         18400);
    Keep(Form, S, {2026, 5, 15, 17, 3}, TBinReason::Friends, "Work", "Joe Miller", "joe@example.com",
         "Minutes of the meeting (old draft)", 7700);
    // Copies of an IMAP account know where they went on the server: one can be restored, one is on its way.
    Form.RecycleBin().SetPlace("Home", "Weekly offers", {"Junk", 1, 41, false});
    Form.RecycleBin().SetPlace("Work", "Minutes of the meeting (old draft)", {"Junk", 1, 42, true});

    QTimer::singleShot(300, &Form, [&] {
        bool Ok = Form.grab().save(QString::fromLocal8Bit(argv[1]));
        if (argc >= 3) {
            Form.FormOptions->PageControl1->setCurrentIndex(PageWhite);
            Form.FormOptions->show();
            Ok = Form.FormOptions->grab().save(QString::fromLocal8Bit(argv[2])) && Ok;
            // Every page beside it when asked, to look at each as the user sees it.
            if (const QString Pages = qEnvironmentVariable("OSTREL_SCREENSHOT_PAGES"); !Pages.isEmpty())
                for (int i = 0; i < Form.FormOptions->PageControl1->count(); ++i) {
                    Form.FormOptions->PageControl1->setCurrentIndex(i);
                    const QString Name = Form.FormOptions->PageControl1->tabText(i).toLower();
                    Ok = Form.FormOptions->grab().save(Pages + "/options-" + Name + ".png") && Ok;
                }
            // The folder import as a Thunderbird user first sees it.
            if (const QString Pages = qEnvironmentVariable("OSTREL_SCREENSHOT_PAGES"); !Pages.isEmpty()) {
                TFormFolderImport Import(S, &Form);
                const std::string Root = "/home/anna/.thunderbird/abc.default/Mail/Local Folders/";
                Import.SetFolders({{Root + "Inbox", "Thunderbird: Local Folders/Inbox", TMailFormat::Mbox, TFolderRole::Wanted},
                                   {Root + "Sent", "Thunderbird: Local Folders/Sent", TMailFormat::Mbox, TFolderRole::Sent},
                                   {Root + "Junk", "Thunderbird: Local Folders/Junk", TMailFormat::Mbox, TFolderRole::Spam},
                                   {Root + "Trash", "Thunderbird: Local Folders/Trash", TMailFormat::Mbox, TFolderRole::Skip},
                                   {Root + "Archives", "Thunderbird: Local Folders/Archives", TMailFormat::Mbox,
                                    TFolderRole::Wanted}},
                                  {});
                Import.show();
                Ok = Import.grab().save(Pages + "/folder-import.png") && Ok;
                // A new IMAP account, with the junk folder row only IMAP has.
                TFormAccount& Account = *Form.FormOptions->FormAccount;
                Account.AccountAddMode = true;
                Account.EditName->setText("Work");
                Account.ComboProtocol->setCurrentIndex(1);
                Account.EditServer->setText("imap.example.org");
                Account.EditUser->setText("anna");
                Account.EditPassword->setText("secret");
                Account.show();
                Ok = Account.grab().save(Pages + "/account-imap.png") && Ok;
                Account.hide();
            }
            Form.FormOptions->hide();
        }
        if (argc == 4) {
            // The window is modal: it is pictured and closed from within its own event loop.
            QTimer::singleShot(300, &Form, [&] {
                Form.FormDeleted->resize(900, 300);
                Form.FormDeleted->ListViewDeleted->selectRow(1);
                Ok = Form.FormDeleted->grab().save(QString::fromLocal8Bit(argv[3])) && Ok;
                Form.FormDeleted->close();
            });
            Form.ActionShowDeletedExecute();
        }
        S.WhiteAddrList.clear();
        S.MesListUnsorted.clear();  // nothing of the sample is to be kept
        App.exit(Ok ? 0 : 1);
    });
    const int Rc = QApplication::exec();
    std::filesystem::remove_all(Dir);
    return Rc;
}
