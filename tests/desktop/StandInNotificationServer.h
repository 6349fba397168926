// A notification server of the test's own on a private bus: it records every Notify call, answers
// GetCapabilities as told, and sends the signals a real server sends when the user clicks. It runs in
// a thread of its own, because the notifier under test waits for its answers on the test's thread.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <optional>
#include <vector>

namespace ostrel::test {

struct TNotifyCall {
    QString AppName;
    uint ReplacesId = 0;
    QString AppIcon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int ExpireTimeout = 0;
    // The id the server answered with.
    uint Id = 0;
};

class TStandInNotificationServer final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Capabilities: what GetCapabilities answers; nothing makes it answer with an error.
    TStandInNotificationServer(QDBusConnection Bus, std::optional<QStringList> Capabilities);
    ~TStandInNotificationServer() override;

    // Whether the object and the service name were taken on the bus.
    bool Registered() const { return Ok; }
    std::vector<TNotifyCall> Calls() const;
    // Sends ActionInvoked(Id, ActionKey) as the server would after a click.
    void SendActionInvoked(uint Id, const QString& ActionKey);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& AppName, uint ReplacesId, const QString& AppIcon, const QString& Summary,
                const QString& Body, const QStringList& Actions, const QVariantMap& Hints, int ExpireTimeout);

private:
    QDBusConnection Bus;
    std::optional<QStringList> Capabilities;
    QThread Thread;
    bool Ok = false;
    mutable std::mutex M;
    std::vector<TNotifyCall> Recorded;
    uint NextId = 40;
};

}  // namespace ostrel::test
