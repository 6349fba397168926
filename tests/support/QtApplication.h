// The application object that QtDBus, QProcess and Qt's TLS back end work through, made once for the
// whole test program.
#pragma once

#include <QCoreApplication>

namespace ostrel::test {

inline void EnsureQtApplication()
{
    if (QCoreApplication::instance())
        return;
    static int Argc = 1;
    static char Name[] = "ostrel-tests";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
}

}  // namespace ostrel::test
