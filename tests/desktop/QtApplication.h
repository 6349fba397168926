// The application object that QtDBus and QProcess work through, made once for the whole test program.
#pragma once

#include <QCoreApplication>

namespace ostrel::test {

inline void EnsureQtApplication()
{
    if (QCoreApplication::instance())
        return;
    static int Argc = 1;
    static char Name[] = "ostrel-desktop-tests";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
}

}  // namespace ostrel::test
