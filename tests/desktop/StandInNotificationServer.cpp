/*
 * Calls arriving over D-Bus run as slots on the object's own thread, where Notify records them
 * under a mutex. The test's thread reads copies through Calls and emits click signals directly on
 * the bus connection.
 */
#include "StandInNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

namespace ostrel::test {
namespace {
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// Doubles as the service name claimed on the bus.
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

TStandInNotificationServer::TStandInNotificationServer(QDBusConnection Bus, std::optional<QStringList> Capabilities)
    : Bus(Bus), Capabilities(std::move(Capabilities))
{
    // The move comes before registration, so no incoming call is delivered to the constructing
    // thread.
    Thread.start();
    moveToThread(&Thread);
    Ok = this->Bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
         this->Bus.registerService(Interface);
}

TStandInNotificationServer::~TStandInNotificationServer()
{
    Bus.unregisterService(Interface);
    Bus.unregisterObject(Path);
    // A QThread must not be destroyed while running, hence the wait after its event loop is told
    // to quit.
    Thread.quit();
    Thread.wait();
}

std::vector<TNotifyCall> TStandInNotificationServer::Calls() const
{
    std::lock_guard Lock(M);
    return Recorded;
}

void TStandInNotificationServer::SendActionInvoked(uint Id, const QString& ActionKey)
{
    Bus.send(QDBusMessage::createSignal(Path, Interface, QStringLiteral("ActionInvoked")) << Id << ActionKey);
}

QStringList TStandInNotificationServer::GetCapabilities()
{
    if (!Capabilities) {
        // Once the error reply is sent, QtDBus ignores the returned list.
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("no capabilities here"));
        return {};
    }
    return *Capabilities;
}

uint TStandInNotificationServer::Notify(const QString& AppName, uint ReplacesId, const QString& AppIcon,
                                        const QString& Summary, const QString& Body, const QStringList& Actions,
                                        const QVariantMap& Hints, int ExpireTimeout)
{
    // Guards NextId as well as Recorded: new notifications get 40, then 41, while replacing 40
    // returns 40 and uses up no number.
    std::lock_guard Lock(M);
    // A replaced notification keeps its id, as the notification rules have it.
    const uint Id = ReplacesId != 0 ? ReplacesId : NextId++;
    Recorded.push_back({AppName, ReplacesId, AppIcon, Summary, Body, Actions, Hints, ExpireTimeout, Id});
    return Id;
}

}  // namespace ostrel::test
