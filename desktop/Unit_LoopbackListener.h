// The sign-in's listener on 127.0.0.1: waits for the browser's redirect and answers nothing else. Any
// local program can connect to the port (it shows in the browser's command line), so a request is read
// only up to MaxRedirectRequestBytes and for RequestMs, a request that is not the awaited redirect gets
// a small error page and changes nothing, and the listener goes on waiting for the real one.
//
// Threads: the UI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace ostrel {

class TLoopbackListener final : public QObject {
    Q_OBJECT
public:
    using TQuery = QList<QPair<QString, QString>>;

    explicit TLoopbackListener(QObject* Parent = nullptr);
    ~TLoopbackListener() override;

    // On 127.0.0.1, a port the system chooses. False when none could be had.
    bool Listen();
    bool Listening() const;
    quint16 Port() const;
    // Stops listening and drops every connection still open.
    void Close();

    // Whether a complete "GET /?..." is the awaited redirect (its state matches). Only then is it
    // answered with Page, reported by Received, and the listener closed.
    std::function<bool(const TQuery&)> Accept;
    // What the browser shows once the answer is in.
    QString Page = tr("Ostrel has your answer. You can close this page and go back to Ostrel.");
    // How long one connection may take to send its request.
    int RequestMs = 5000;
    // Connections open at once; more are closed at once.
    int MaxConnections = 16;

signals:
    void Received(const ostrel::TLoopbackListener::TQuery& Query);

private:
    void Take(QTcpSocket* Socket);
    void Read(QTcpSocket* Socket);
    void Answer(QTcpSocket* Socket, int Status, const QString& Text);

    QTcpServer* Server = nullptr;
    QList<QTcpSocket*> Open;
};

}  // namespace ostrel
