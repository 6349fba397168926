#include "Unit_Notifier.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace ostrel {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// Long enough for the bus to start a notification daemon on first use, short enough that a hung
// server does not freeze the window for long; the fallback then still tells the user.
constexpr int CallTimeoutMs = 3000;

// No server there, or one that hangs: waiting again for the notification itself would only double the
// time the window stands still.
bool NobodyAnswered(const QDBusError& E)
{
    switch (E.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
        return true;
    default:
        return false;
    }
}

// Text for a body that the server may read as markup, escaped so that it shows as written.
QString NotificationBodyAsPlainText(const QString& Body)
{
    QString Out;
    Out.reserve(Body.size());
    for (const QChar C : Body) {
        if (C == u'&')
            Out += u"&amp;";
        else if (C == u'<')
            Out += u"&lt;";
        else if (C == u'>')
            Out += u"&gt;";
        else
            Out += C;
    }
    return Out;
}

}  // namespace

TDesktopNotifier::TDesktopNotifier(QObject* Parent) : TDesktopNotifier(QDBusConnection::sessionBus(), Parent) {}

TDesktopNotifier::TDesktopNotifier(const QDBusConnection& Bus, QObject* Parent) : QObject(Parent), Bus(Bus)
{
    // Tied to the service's name, so that only the notification server's signals count, and the
    // match follows the server when it is restarted under a new unique name.
    this->Bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(OnActionInvoked(uint, QString)));
}

std::optional<bool> TDesktopNotifier::ServerReadsMarkup()
{
    if (MarkupKnown)
        return Markup;
    const QDBusMessage Reply = Bus.call(
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities")), QDBus::Block,
        CallTimeoutMs);
    if (Reply.type() == QDBusMessage::ErrorMessage && NobodyAnswered(QDBusError(Reply)))
        return std::nullopt;
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
        return true;  // a server that will not say: escaping is the safe side, and it is asked again next time
    MarkupKnown = true;
    // A server without "body-markup" shows the body as it comes, so escapes would show as "&amp;".
    Markup = Reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    return Markup;
}

bool TDesktopNotifier::Notify(const QString& Title, const QString& Body)
{
    if (!Bus.isConnected())
        return false;
    // Asked first, so that a bus without any notification server costs one call, not two.
    const std::optional<bool> ReadsMarkup = ServerReadsMarkup();
    if (!ReadsMarkup)
        return false;
    QDBusMessage Call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap Hints;
    Hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ostrel"));
    Call << QStringLiteral("Ostrel") << LastId << QStringLiteral("ostrel") << Title
         << (*ReadsMarkup ? NotificationBodyAsPlainText(Body) : Body)
         << QStringList{QStringLiteral("default"), tr("Show Ostrel")} << Hints << -1;
    const QDBusMessage Reply = Bus.call(Call, QDBus::Block, CallTimeoutMs);
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().size() != 1)
        return false;
    bool Ok = false;
    const uint Id = Reply.arguments().constFirst().toUInt(&Ok);
    if (!Ok)
        return false;
    LastId = Id;
    return true;
}

void TDesktopNotifier::OnActionInvoked(uint Id, const QString& ActionKey)
{
    // Every client of the server hears every ActionInvoked; only a click on ours is for us.
    if (Id != 0 && Id == LastId && ActionKey == QLatin1String("default"))
        emit Activated();
}

}  // namespace ostrel
