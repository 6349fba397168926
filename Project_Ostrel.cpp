// The program's entry: the data folder, the main window, the end-of-run sound.
#include <QApplication>
#include <QIcon>
#include <QSoundEffect>
#include <QUrl>

#include "Unit_Ostrel.h"
#include "Unit_SharedState.h"
#include "Unit_StartStop.h"

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName("Ostrel");
    QApplication::setWindowIcon(QIcon(":/ostrel.svg"));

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
    FormOstrel.ShowAsStored();
    return QApplication::exec();
}
