// Renders the main window with sorted sample messages, and optionally the options dialog on its
// Whitelist page, into PNGs for the README:
//   ostrel_screenshot <main-window.png> [options.png]
// Works under the offscreen platform or a real display (Xvfb).
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Unit_MessageView.h"
#include "Unit_Options.h"
#include "Unit_Ostrel.h"
#include "Unit_StartStop.h"

using namespace ostrel;

namespace {

void Add(TMessageList& L, const char* Name, const char* Address, const char* Subject, int Size, bool Marked,
         const char* Account = "Home")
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
    L.push_back(std::move(M));
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: ostrel_screenshot <main-window.png> [options.png]\n");
        return 2;
    }
    QApplication App(argc, argv);
    const auto Dir = std::filesystem::temp_directory_path() / "ostrel-screenshot";
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);

    TSharedState S;
    S.DataDir = ChooseDataDir(Dir.string(), "");
    S.SecretKeyFile = (Dir / "key").string();
    TFormOstrel Form(S);
    Form.Timer1->stop();  // no start-up run, no welcome: the picture shows the lists only
    Add(S.MesListSpam, "Best Deals", "deals@cheap-pills.biz", "Lowest prices on meds!!!", 4200, true);
    Add(S.MesListSpam, "", "xkqzv@mailer.example", "Re: Re: Re: your account", 2900, true);
    Add(S.MesListSpam, "Lottery Office", "win@lottery.example", "You are a WINNER", 3600, true, "Work");
    Add(S.MesListUnsorted, "Newsletter", "news@shop.example", "Weekly offers", 18500, false);
    Add(S.MesListUnsorted, "Carl Berg", "carl@example.net", "Photos from the trip", 1536, false);
    Add(S.MesListFriends, "Mary Smith", "mary@example.org", "Lunch on Friday", 2560, false);
    Add(S.MesListFriends, "Joe Miller", "joe@example.com", "Minutes of the meeting", 7800, false, "Work");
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

    QTimer::singleShot(300, &Form, [&] {
        bool Ok = Form.grab().save(QString::fromLocal8Bit(argv[1]));
        if (argc == 3) {
            Form.FormOptions->PageControl1->setCurrentIndex(PageWhite);
            Form.FormOptions->show();
            Ok = Form.FormOptions->grab().save(QString::fromLocal8Bit(argv[2])) && Ok;
            Form.FormOptions->hide();
        }
        S.WhiteAddrList.clear();
        S.MesListUnsorted.clear();  // nothing of the sample is to be kept
        App.exit(Ok ? 0 : 1);
    });
    const int Rc = QApplication::exec();
    std::filesystem::remove_all(Dir);
    return Rc;
}
