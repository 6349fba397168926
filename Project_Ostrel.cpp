// The program's entry: the data folder, the main window, the end-of-run sound.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLocalSocket>
#include <QPointer>
#include <QSoundEffect>
#include <QSystemTrayIcon>
#include <QUrl>

#include <QSessionManager>

#include <cstdio>
#include <cstring>

#include "Unit_About.h"
#include "Unit_ImportCommand.h"
#include "Unit_Language.h"
#include "Unit_RuleFiles.h"
#include "Unit_MailClient.h"
#include "Unit_Ostrel.h"
#include "Unit_SessionSignals.h"
#include "Unit_SharedState.h"
#include "Unit_SingleInstance.h"
#include "Unit_StartStop.h"
#include "Unit_Welcome.h"

namespace {

constexpr const char* HelpText =
    "Usage: ostrel [--minimized | --check | --import PATH... [--role=ROLE] | --help]\n"
    "Screens POP3 mailboxes by their headers before your mail client downloads them.\n"
    "\n"
    "  --minimized  start in the notification area (as at login)\n"
    "  --check      check every active account once, as a background check does, without a window;\n"
    "               with Ostrel running, the running Ostrel checks. Prints one line per account, e.g.\n"
    "               \"Home: OK; 14 new: 11 spam, 2 unsorted, 1 from friends; 3 wait for review\",\n"
    "               and exits 0 when every account ended OK, 1 otherwise. Like a background check it\n"
    "               deletes only what you marked yourself (and fiery mail) unless \"Background checks\n"
    "               also delete what Ostrel marked\" is on.\n"
    "  --import PATH...\n"
    "               import address books (vCard, CSV, LDIF, Thunderbird, Evolution) into the white list,\n"
    "               and learn from mail folders (mbox files, Maildir and MH folders, or folders holding\n"
    "               them): the people you wrote to join the white list, replies to your sent mail and\n"
    "               mail of the lists you read stay out of spam, and wanted and spam folders train the\n"
    "               second opinion. A folder's role comes from its name (Sent, Junk, Trash...);\n"
    "               --role=wanted, --role=sent or --role=spam sets it for every folder given. Prints\n"
    "               what was added and exits 0 when every path was read, 1 otherwise. Ostrel must not\n"
    "               be running.\n"
    "  --help       show this text\n";

void Print(const QByteArray& Text)
{
    std::fwrite(Text.constData(), 1, static_cast<std::size_t>(Text.size()), stdout);
    std::fflush(stdout);
}

// "--import": the state loaded, the paths imported, the white list and what was learned written. No
// window system needed.
int ImportFromCommandLine(int argc, char* argv[])
{
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName("Ostrel");
    ostrel::TSingleInstance Instance;
    if (!Instance.TryBecomeFirst()) {
        // Its files would be written under a running Ostrel, which writes its own at the next save.
        std::fputs("ostrel --import: Ostrel is running. Use Import in its options, or close it first.\n", stderr);
        return 1;
    }
    ostrel::TSharedState State;
    State.DataDir = ostrel::ChooseDataDir(QCoreApplication::applicationDirPath().toStdString(),
                                          ostrel::DefaultUserDataDir());
    const ostrel::TImportCommand Command = ostrel::ParseImportCommand(QCoreApplication::arguments().mid(1));
    if (!Command.Error.isEmpty()) {
        std::fputs(("ostrel --import: " + Command.Error + "\n").toUtf8().constData(), stderr);
        return 2;
    }
    if (State.DataDir.empty()) {
        std::fputs("ostrel --import: no folder for Ostrel's data can be written.\n", stderr);
        return 1;
    }
    ostrel::LoadState(State);
    std::string Out;
    const int Code = ostrel::RunImportCommand(State, Command, ostrel::FindMailFolders(QDir::homePath().toStdString()).OwnAddresses, Out);
    ostrel::SaveRuleFiles(State);
    ostrel::WantedToFile(State);
    Print(QByteArray::fromStdString(Out));
    return Code;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Asked before a window system is needed: "ostrel --help" works on a console.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Print(HelpText);
            return 0;
        }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--import") == 0)
            return ImportFromCommandLine(argc, argv);
    QApplication App(argc, argv);
    QApplication::setApplicationName("Ostrel");
    QApplication::setWindowIcon(QIcon(":/ostrel.svg"));
    const bool Check = QCoreApplication::arguments().contains("--check");
    // The windows speak the desktop's language; the lines --check prints stay as scripts read them.
    if (!Check)
        ostrel::InstallTranslations(App, QLocale::system());

    // A second launch only asks the first to come forward (or to check); it touches no data.
    ostrel::TSingleInstance Instance;
    if (Check) {
        QByteArray Lines;
        int ExitCode = 1;
        if (Instance.AskFirstToCheck(Lines, ExitCode)) {
            Print(Lines);
            return ExitCode;
        }
    }
    if (!Instance.TryBecomeFirst())
        return 0;

    ostrel::TSharedState State;
    State.DataDir = ostrel::ChooseDataDir(QCoreApplication::applicationDirPath().toStdString(),
                                          ostrel::DefaultUserDataDir());

    QSoundEffect Sound;
    ostrel::TFormOstrel FormOstrel(State);
    FormOstrel.PlayEndSound = [&Sound] {
        // Relative to the current folder; a missing or unplayable file is silent.
        Sound.setSource(QUrl::fromLocalFile("sound.wav"));
        Sound.play();
    };
    ostrel::TFormWelcome FormWelcome(State, &FormOstrel);
    ostrel::TFormAbout FormAbout(&FormOstrel);
    FormOstrel.ShowWelcome = [&FormWelcome] { FormWelcome.exec(); };
    FormWelcome.ImportAddressBook = [&FormOstrel] { FormOstrel.FormOptions->ShowWhiteImport(); };
    FormOstrel.ShowAbout = [&FormAbout] { FormAbout.exec(); };
    FormOstrel.AfterSave = [&State] { ostrel::OpenDefaultEmailClient(State); };
    QObject::connect(&Instance, &ostrel::TSingleInstance::RaiseRequested, &FormOstrel,
                     &ostrel::TFormOstrel::RestoreMainForm);
    // Logout, shutdown and Ctrl+C end the program the way closing its window does.
    ostrel::TSessionSignals Signals;
    QObject::connect(&Signals, &ostrel::TSessionSignals::Received, &FormOstrel, &ostrel::TFormOstrel::EndSession);
    QObject::connect(&App, &QGuiApplication::commitDataRequest, &FormOstrel,
                     [&FormOstrel](QSessionManager&) { FormOstrel.CommitData(); });
    QObject::connect(&Instance, &ostrel::TSingleInstance::CheckRequested, &FormOstrel, [&FormOstrel](QLocalSocket* Peer) {
        FormOstrel.CheckFromOutside([Peer = QPointer<QLocalSocket>(Peer)](const std::string& Lines, int ExitCode) {
            if (Peer)
                ostrel::TSingleInstance::Answer(Peer, QByteArray::fromStdString(Lines), ExitCode);
        });
    });
    if (Check) {
        // No window, no welcome, no check on start and no mail program at the end: one check, its
        // report, and the data saved as a close saves it.
        State.StartCheckDone = true;
        State.WelcomeShown = true;
        FormOstrel.AfterSave = nullptr;
        int Result = 1;
        FormOstrel.CheckFromOutside([&FormOstrel, &Result](const std::string& Lines, int ExitCode) {
            Print(QByteArray::fromStdString(Lines));
            Result = ExitCode;
            QMetaObject::invokeMethod(
                &FormOstrel,
                [&FormOstrel] {
                    FormOstrel.Exit1Click();
                    QApplication::quit();  // the window was never shown, so its close ends nothing
                },
                Qt::QueuedConnection);
        });
        QApplication::exec();
        return Result;
    }
    // Started at login (--minimized): straight into the tray, where there is one.
    if (QCoreApplication::arguments().contains("--minimized")) {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            FormOstrel.MinimizeToTray();
        else
            FormOstrel.showMinimized();
    } else {
        FormOstrel.ShowAsStored();
    }
    return QApplication::exec();
}
