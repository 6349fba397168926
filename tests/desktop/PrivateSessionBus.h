// A session bus of the test's own: a dbus-daemon child process with a configuration in a temporary
// folder, so that notification tests never reach the desktop the tests happen to run on.
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

#include <string>

#include "QtApplication.h"
#include "TempDir.h"

namespace ostrel::test {

class TPrivateSessionBus {
public:
    TPrivateSessionBus()
    {
        EnsureQtApplication();
        const std::string Config = Dir / "session.conf";
        TempDir::Write(Config,
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:path=" + (Dir / "bus") + "</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n");
        Daemon.setProgram("dbus-daemon");
        Daemon.setArguments({"--nofork", "--print-address", "--config-file=" + QString::fromStdString(Config)});
        Daemon.start();
        if (!Daemon.waitForStarted(10000)) {
            Failure = "dbus-daemon did not start (scripts/setup installs it): " + Daemon.errorString().toStdString();
            return;
        }
        // The daemon prints its address once it listens.
        while (!Daemon.canReadLine() && Daemon.waitForReadyRead(10000)) {
        }
        if (Daemon.canReadLine())
            Address = QString::fromUtf8(Daemon.readLine()).trimmed();
        else
            Failure = "dbus-daemon gave no address: " + Daemon.readAllStandardError().toStdString();
    }
    ~TPrivateSessionBus()
    {
        for (const QString& Name : Names)
            QDBusConnection::disconnectFromBus(Name);
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.kill();
            Daemon.waitForFinished(10000);
        }
    }
    TPrivateSessionBus(const TPrivateSessionBus&) = delete;
    TPrivateSessionBus& operator=(const TPrivateSessionBus&) = delete;

    // Empty when the daemon did not come up; Failure then says why. (What the daemon says on its
    // standard error otherwise, such as that root may not raise its file limit, is of no interest.)
    QString Address;
    std::string Failure;

    // A connection of its own to this bus, under a name unique in the process.
    QDBusConnection Connect(const QString& Role)
    {
        Names << QStringLiteral("ostrel-test-%1-%2").arg(Role).arg(++Made);
        return QDBusConnection::connectToBus(Address, Names.constLast());
    }

private:
    TempDir Dir;
    QProcess Daemon;
    QStringList Names;
    int Made = 0;
};

}  // namespace ostrel::test
