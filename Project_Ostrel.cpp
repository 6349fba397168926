// The program's entry.
#include <QApplication>
#include <QIcon>

#include "Unit_Ostrel.h"
#include "Unit_SharedState.h"

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName("Ostrel");
    QApplication::setWindowIcon(QIcon(":/ostrel.svg"));

    ostrel::TSharedState State;
    ostrel::TFormOstrel FormOstrel(State);
    FormOstrel.show();
    return QApplication::exec();
}
