// The program as the session-end tests run it: the main window over a data folder, with the session's
// signals and the commit-data request wired as the program wires them. It learns something (a message
// dropped into spam), prints "ready" and then obeys lines on its input: "close" closes the window,
// "commit" saves as the session manager asks ("committed" when done), "sync" starts a run.
//
//   ostrel_session_child <data folder>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include "Unit_DateTime.h"
#include "Unit_DropLogic.h"
#include "Unit_Ostrel.h"
#include "Unit_SessionSignals.h"

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    if (argc != 2)
        return 2;
    ostrel::TSharedState S;
    S.DataDir = argv[1];
    S.SecretKeyFile = S.DataDir + "key";
    S.Clock.Set(ostrel::EncodeDateTime({2026, 12, 15, 9, 30, 0, 0}));
    ostrel::TPop3Options Options;
    Options.ReadTimeoutMs = 60000;  // a stalled server is left only by the cancel
    Options.CanceledReadTimeoutMs = 500;
    ostrel::TFormOstrel Form(S, Options);
    Form.ShowWelcome = [] {};
    Form.IsConnected = [] { return false; };
    Form.PlayEndSound = [] {};
    ostrel::TSessionSignals Signals;
    QObject::connect(&Signals, &ostrel::TSessionSignals::Received, &Form, &ostrel::TFormOstrel::EndSession);
    Form.show();

    S.MesListUnsorted.push_back(std::make_unique<ostrel::TMyMessage>());
    S.MesListUnsorted.back()->From = {"Promo", "promo@casino.example"};
    S.MesListUnsorted.back()->Subject = S.MesListUnsorted.back()->SubjectText = "Win big prizes today";
    S.MesListUnsorted.back()->Size = 4000;
    S.MesListUnsorted.back()->UID = "u-learned";
    ostrel::DropMessages(S, ostrel::TListKind::Unsorted, ostrel::TListKind::Spam, {0});

    QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, &Form, [&] {
        char Line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, Line, sizeof Line - 1);
        const std::string Command(Line, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (Command.rfind("close", 0) == 0) {
            Form.close();
        } else if (Command.rfind("commit", 0) == 0) {
            Form.CommitData();
            std::printf("committed\n");
            std::fflush(stdout);
        } else if (Command.rfind("sync", 0) == 0) {
            // After this handler returns: the run's status window is modal.
            QTimer::singleShot(0, &Form, [&] { Form.ActionCheckMailExecute(); });
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
