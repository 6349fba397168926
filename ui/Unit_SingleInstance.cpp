#include "Unit_SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace ostrel {

namespace {

const QByteArray RaiseRequest = "raise\n";
// The same length as the raise request: one read tells the two apart.
const QByteArray CheckRequest = "check\n";
// A check gives up on a server after two minutes, and checks its accounts at once.
constexpr int CheckReplyMs = 15 * 60 * 1000;
// A report longer than this is not one of ours.
constexpr qint64 MaxReplyBytes = 1 << 20;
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

bool TSingleInstance::Send(QLocalSocket& Peer, const QByteArray& Request) const
{
    Peer.connectToServer(Name);
    if (!Peer.waitForConnected(ConnectMs))
        return false;
    Peer.write(Request);
    Peer.waitForBytesWritten(WriteMs);
    return true;
}

bool TSingleInstance::AskFirstToRaise()
{
    QLocalSocket Peer;
    if (!Send(Peer, RaiseRequest))
        return false;
    Peer.disconnectFromServer();
    return true;
}

bool TSingleInstance::AskFirstToCheck(QByteArray& Lines, int& ExitCode)
{
    QLocalSocket Peer;
    if (!Send(Peer, CheckRequest))
        return false;
    QByteArray Reply;
    while (Peer.state() == QLocalSocket::ConnectedState && Reply.size() < MaxReplyBytes) {
        if (!Peer.waitForReadyRead(CheckReplyMs) && Peer.state() == QLocalSocket::ConnectedState)
            break;
        Reply += Peer.readAll();
    }
    Reply += Peer.readAll();
    // The last line says how the check ended; without it the check did not end (the instance quit).
    const qsizetype Last = Reply.lastIndexOf("exit ");
    if (Last < 0 || (Last > 0 && Reply[Last - 1] != '\n')) {
        Lines = "The running Ostrel did not finish the check.\n";
        ExitCode = 1;
        return true;
    }
    Lines = Reply.left(Last);
    ExitCode = Reply.mid(Last + 5).trimmed() == "0" ? 0 : 1;
    return true;
}

void TSingleInstance::Answer(QLocalSocket* Peer, const QByteArray& Lines, int ExitCode)
{
    Peer->write(Lines + "exit " + QByteArray::number(ExitCode) + "\n");
    Peer->flush();
    Peer->disconnectFromServer();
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
    const QByteArray Request = Peer->read(RaiseRequest.size());
    // One request per connection: whatever else arrives is not read.
    QObject::disconnect(Peer, &QLocalSocket::readyRead, this, nullptr);
    if (Request == CheckRequest) {
        emit CheckRequested(Peer);  // the connection stays until the report is sent
        return;
    }
    Peer->disconnectFromServer();
    if (Request == RaiseRequest)
        emit RaiseRequested();
}

}  // namespace ostrel
