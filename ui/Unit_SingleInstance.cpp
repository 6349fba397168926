#include "Unit_SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace ostrel {

namespace {

const QByteArray RaiseRequest = "raise\n";
// Long enough for a busy desktop, short enough that a hung first instance does not hold up a launch.
constexpr int ConnectMs = 1000;
constexpr int WriteMs = 1000;

}  // namespace

QString TSingleInstance::DefaultServerName()
{
    const QString Base = QStringLiteral("OstrelMutex-") + QString::number(::getuid());
    // The runtime folder is the user's own; without one the name lands in the temporary folder.
    const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return Runtime.startsWith('/') ? Runtime + '/' + Base : Base;
}

TSingleInstance::TSingleInstance(QString ServerName, QObject* Parent)
    : QObject(Parent), Name(std::move(ServerName))
{
}

bool TSingleInstance::TryBecomeFirst()
{
    if (Server && Server->isListening())
        return true;
    if (!Server) {
        Server = new QLocalServer(this);
        Server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(Server, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    }
    // Twice: the second round follows the removal of a socket nobody answered on.
    for (int Round = 0; Round < 2; ++Round) {
        if (AskFirstToRaise())
            return false;
        if (Server->listen(Name))
            return true;
        if (Server->serverError() != QAbstractSocket::AddressInUseError)
            break;
        // Nobody answered, yet the name is taken: the socket of an instance that crashed.
        QLocalServer::removeServer(Name);
    }
    // Without a socket of our own later launches cannot find us, but refusing to start would be worse.
    return true;
}

bool TSingleInstance::AskFirstToRaise()
{
    QLocalSocket Peer;
    Peer.connectToServer(Name);
    if (!Peer.waitForConnected(ConnectMs))
        return false;
    Peer.write(RaiseRequest);
    Peer.waitForBytesWritten(WriteMs);
    Peer.disconnectFromServer();
    return true;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket* Peer = Server->nextPendingConnection()) {
        connect(Peer, &QLocalSocket::readyRead, this, [this, Peer] { Read(Peer); });
        connect(Peer, &QLocalSocket::disconnected, Peer, &QObject::deleteLater);
        // A launch that wrote and left before we got here has its request waiting already.
        if (Peer->bytesAvailable() > 0)
            Read(Peer);
    }
}

void TSingleInstance::Read(QLocalSocket* Peer)
{
    // Only the one short request is ever sent; a peer that sends more is not one of us.
    if (Peer->bytesAvailable() < RaiseRequest.size() && Peer->state() == QLocalSocket::ConnectedState)
        return;
    const bool IsRaise = Peer->read(RaiseRequest.size()) == RaiseRequest;
    // One request per connection: whatever else arrives is not read.
    QObject::disconnect(Peer, &QLocalSocket::readyRead, this, nullptr);
    Peer->disconnectFromServer();
    if (IsRaise)
        emit RaiseRequested();
}

}  // namespace ostrel
