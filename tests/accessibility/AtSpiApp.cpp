// The windows an assistive tool meets, for the check over the real accessibility bus: the main window
// with a message in each view ("ostrel_atspi_app main"), or over it the options dialog, shown as the
// toolbar shows it, with two accounts ("ostrel_atspi_app options"), or the unsorted view's context
// menu open ("ostrel_atspi_app menu"). Runs until killed.
#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Unit_MessageView.h"
#include "Unit_Options.h"
#include "Unit_Ostrel.h"
#include "Unit_StartStop.h"

using namespace ostrel;

namespace {

void Add(TMessageList& L, const char* Address, const char* Subject)
{
    auto M = std::make_unique<TMyMessage>();
    M->From = {"", Address};
    M->Subject = Subject;
    M->SubjectText = Subject;
    M->Size = 2048;
    M->Account = "Home";
    M->UID = Subject;
    L.push_back(std::move(M));
}

// Stands in for the main window behind the options dialog: nothing to refresh.
struct THost final : TOptionsHost {
    TOstrelSettings Own;
    void ClearFields() override {}
    void SwitchHeadersPanel(bool) override {}
    void RefreshViews() override {}
    TOstrelSettings& OwnSettings() override { return Own; }
    void ApplySettings() override {}
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName("ostrel-atspi");
    const auto Dir = std::filesystem::temp_directory_path() / ("ostrel-atspi-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(Dir);

    TSharedState S;
    S.DataDir = ChooseDataDir(Dir.string(), "");
    S.SecretKeyFile = (Dir / "key").string();
    TFormOstrel Form(S);
    Form.Timer1->stop();  // no start-up run, no welcome
    for (const char* Name : {"Home", "Work"}) {
        auto A = std::make_unique<TAccount>();
        A->Name = Name;
        A->Server = "pop.example.org";
        A->User = "anna";
        S.AccountList.push_back(std::move(A));
    }
    Add(S.MesListSpam, "deals@cheap-pills.example", "Lowest prices");
    Add(S.MesListUnsorted, "news@shop.example", "Weekly offers");
    Add(S.MesListFriends, "mary@example.org", "Lunch on Friday");
    Form.ListsUpdate();
    Form.resize(900, 600);
    Form.show();

    THost Host;
    TFormOptions Options(S, &Host);
    const char* Mode = argc > 1 ? argv[1] : "main";
    if (std::strcmp(Mode, "options") == 0)
        QTimer::singleShot(0, &Options, [&Options] { Options.ActionShowOptionDialogExecute(); });
    // The Menu key on the unsorted view, with its message selected, as a person opens the menu.
    if (std::strcmp(Mode, "menu") == 0)
        QTimer::singleShot(500, &Form, [&Form] {
            QWidget* View = Form.View(TListKind::Unsorted);
            Form.View(TListKind::Unsorted)->selectRow(0);
            View->setFocus();
            QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(5, 5), View->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(View, &Key);
        });

    std::printf("ready\n");
    std::fflush(stdout);
    const int Status = App.exec();
    std::filesystem::remove_all(Dir);
    return Status;
}
