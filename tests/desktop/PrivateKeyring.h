// A desktop keyring of the test's own: gnome-keyring-daemon's Secret Service on a private session bus,
// unlocked with a test password, its files in a temporary home. The process's session bus is pointed
// there before anything asks for it: GLib keeps the first session bus it meets for the whole process.
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest/QTest>

#include <cstdlib>
#include <string>

#include "PrivateSessionBus.h"
#include "TempDir.h"

namespace ostrel::test {

class TPrivateKeyring {
public:
    TPrivateKeyring()
    {
        if (!Bus.Failure.empty()) {
            Failure = Bus.Failure;
            return;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", Bus.Address.toUtf8().constData(), 1);
        for (const char* Sub : {"home", "run", "data"})
            std::filesystem::create_directories(Home / Sub);
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("DBUS_SESSION_BUS_ADDRESS", Bus.Address);
        Env.insert("HOME", QString::fromStdString(Home / "home"));
        Env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Home / "run"));
        Env.insert("XDG_DATA_HOME", QString::fromStdString(Home / "data"));
        Daemon.setProcessEnvironment(Env);
        Daemon.setProgram("gnome-keyring-daemon");
        // In the foreground it stays this test's child, and goes with it.
        Daemon.setArguments({"--foreground", "--unlock", "--components=secrets"});
        Daemon.start();
        if (!Daemon.waitForStarted(10000)) {
            Failure = "gnome-keyring-daemon did not start (scripts/setup installs it)";
            return;
        }
        Daemon.write("test-keyring-password");
        Daemon.closeWriteChannel();
        Connection = std::make_unique<QDBusConnection>(Bus.Connect("keyring"));
        if (!QTest::qWaitFor([this] { return Connection->interface()->isServiceRegistered("org.freedesktop.secrets").value(); },
                             10000))
            Failure = "the keyring did not come onto the bus: " + Daemon.readAllStandardError().toStdString();
    }
    ~TPrivateKeyring()
    {
        Connection.reset();
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.kill();
            Daemon.waitForFinished(10000);
        }
    }

    // Locks the login keyring as a screen lock or the user would: reads then find nothing, writes are
    // refused, and nothing asks to unlock it without a prompter on the bus.
    bool Lock()
    {
        QDBusMessage Call = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                           "org.freedesktop.Secret.Service", "Lock");
        Call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")});
        return Connection->call(Call).type() == QDBusMessage::ReplyMessage;
    }

    std::string Failure;

private:
    TPrivateSessionBus Bus;
    TempDir Home;
    QProcess Daemon;
    std::unique_ptr<QDBusConnection> Connection;
};

}  // namespace ostrel::test
