// A second launch for the single-instance tests: exits 0 when it found a first instance and asked it
// to raise its window, 1 when it became the first itself, 2 when called wrongly.
#include <QCoreApplication>

#include "Unit_SingleInstance.h"

int main(int argc, char* argv[])
{
    QCoreApplication App(argc, argv);
    if (argc != 2)
        return 2;
    ostrel::TSingleInstance Instance(QString::fromLocal8Bit(argv[1]));
    return Instance.TryBecomeFirst() ? 1 : 0;
}
