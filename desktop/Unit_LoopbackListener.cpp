/*
 * Waits on a loopback port for the browser request that ends a sign-in, and answers it with a
 * small page. Each new connection goes to Take, which lists it in Open and sets its deadline; Read
 * gathers its bytes until ReadRedirectRequest can judge them, and Answer replies and closes. A
 * complete request that Accept approves stops the listening and is passed on through Received.
 * Open holds the connections still unanswered, which are the ones Close cuts off.
 */
#include "Unit_LoopbackListener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "Unit_RedirectRequest.h"

namespace ostrel {
namespace {

const char* const BufferProperty = "ostrelRequest";

QByteArray PageBytes(const QString& Text)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ostrel</title></head><body><p>" +
           Text.toHtmlEscaped().toUtf8() + "</p></body></html>";
}

}  // namespace

TLoopbackListener::TLoopbackListener(QObject* Parent) : QObject(Parent), Server(new QTcpServer(this))
{
    connect(Server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* S = Server->nextPendingConnection())
            Take(S);
    });
}

TLoopbackListener::~TLoopbackListener() { Close(); }

// Port 0 lets the system pick a free port; Port() tells which once this has succeeded.
bool TLoopbackListener::Listen() { return Server->listen(QHostAddress(QHostAddress::LocalHost), 0); }

bool TLoopbackListener::Listening() const { return Server->isListening(); }

quint16 TLoopbackListener::Port() const { return Server->serverPort(); }

void TLoopbackListener::Close()
{
    Server->close();
    // Open is emptied first and the handlers are cut before abort, whose disconnected signal would
    // otherwise run them in the middle of this loop.
    for (QTcpSocket* S : std::exchange(Open, {})) {
        S->disconnect(this);
        S->abort();
        S->deleteLater();
    }
}

void TLoopbackListener::Take(QTcpSocket* Socket)
{
    if (Open.size() >= MaxConnections) {
        Socket->abort();
        Socket->deleteLater();
        return;
    }
    Open.append(Socket);
    // A request that does not come in time is dropped, however slowly it trickles in.
    auto* Deadline = new QTimer(Socket);
    Deadline->setSingleShot(true);
    connect(Deadline, &QTimer::timeout, Socket, &QTcpSocket::abort);
    Deadline->start(RequestMs);
    connect(Socket, &QTcpSocket::readyRead, this, [this, Socket] { Read(Socket); });
    connect(Socket, &QTcpSocket::disconnected, this, [this, Socket] {
        Open.removeOne(Socket);
        Socket->deleteLater();
    });
    connect(Socket, &QTcpSocket::errorOccurred, this, [this, Socket] {
        // An answered socket is no longer in Open; its disconnected handler frees it.
        if (Open.removeOne(Socket))
            Socket->deleteLater();
    });
    // Bytes that came before readyRead was connected raise no signal of their own.
    Read(Socket);
}

void TLoopbackListener::Read(QTcpSocket* Socket)
{
    if (!Open.contains(Socket))
        return;
    QByteArray Bytes = Socket->property(BufferProperty).toByteArray();
    // Never more than the bound plus one read's worth is held.
    Bytes += Socket->read(MaxRedirectRequestBytes + 1 - Bytes.size());
    Socket->setProperty(BufferProperty, Bytes);
    const TRedirectRequest R = ReadRedirectRequest(Bytes);
    if (R.Kind == TRedirectRequest::Incomplete)
        return;
    // Read takes up to one byte past the bound, which is how an oversized request is told from a
    // merely wrong one.
    if (R.Kind == TRedirectRequest::Refused && Bytes.size() > MaxRedirectRequestBytes) {
        Socket->abort();  // a flood gets no answer at all
        return;
    }
    if (R.Kind == TRedirectRequest::Complete && Accept && Accept(R.Query)) {
        Answer(Socket, 200, Page);
        // The one answer: nobody else is listened to from now on.
        Server->close();
        // Emitted last, with the answered socket already out of Open, so a receiver that calls
        // Close does not cut the page off.
        emit Received(R.Query);
        return;
    }
    // The server goes on listening here, so a stray request does not end the sign-in.
    Answer(Socket, 400, tr("This address answers only Ostrel's own sign-in."));
}

void TLoopbackListener::Answer(QTcpSocket* Socket, int Status, const QString& Text)
{
    const QByteArray Body = PageBytes(Text);
    QByteArray Reply = Status == 200 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n";
    Reply += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(Body.size()) +
             "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + Body;
    // Later bytes must not set off a second answer.
    disconnect(Socket, &QTcpSocket::readyRead, this, nullptr);
    // Answered: closing the listener no longer cuts it off; it goes once written (or at its deadline).
    Open.removeOne(Socket);
    Socket->write(Reply);
    // Closes only after the pending reply is written.
    Socket->disconnectFromHost();
}

}  // namespace ostrel
