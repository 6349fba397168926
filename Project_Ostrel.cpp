// The program's entry: the data folder, the main window, the end-of-run sound.
#include <QApplication>
#include <QIcon>
#include <QSoundEffect>
#include <QSystemTrayIcon>
#include <QUrl>

#include <QSessionManager>

#include "Unit_About.h"
#include "Unit_MailClient.h"
#include "Unit_Ostrel.h"
#include "Unit_SessionSignals.h"
#include "Unit_SharedState.h"
#include "Unit_SingleInstance.h"
#include "Unit_StartStop.h"
#include "Unit_Welcome.h"

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName("Ostrel");
    QApplication::setWindowIcon(QIcon(":/ostrel.svg"));

    // A second launch only asks the first to come forward; it touches no data.
    ostrel::TSingleInstance Instance;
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
