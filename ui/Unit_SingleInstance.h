// One running program per user: the first launch listens on a local socket, a later launch finds it
// there, asks it to bring its window to the front and ends.
//
// Threads: UI thread; RaiseRequested comes from the event loop.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace ostrel {

class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    // The user's own name: "OstrelMutex-<uid>" in the user's runtime folder ($XDG_RUNTIME_DIR), or in
    // the temporary folder when there is none.
    static QString DefaultServerName();

    // ServerName as QLocalServer takes it: a plain name, or a full path for the socket file.
    explicit TSingleInstance(QString ServerName = DefaultServerName(), QObject* Parent = nullptr);

    // True when this is the first instance, which now listens for later launches. False when another
    // instance answered: it was asked to raise its window, and this launch should end.
    bool TryBecomeFirst();
    // "ostrel --check" with an instance running: that instance checks, and this launch gets its report
    // (Lines) and exit code. False when no instance answered (this launch then checks by itself).
    bool AskFirstToCheck(QByteArray& Lines, int& ExitCode);

signals:
    // A later launch asked this, the first instance, to bring its window to the front.
    void RaiseRequested();
    // A later launch asked for a check; Peer waits for the report, which Answer sends.
    void CheckRequested(QLocalSocket* Peer);

public:
    // The report of a check for Peer: its lines, then "exit <code>", and the connection ends.
    static void Answer(QLocalSocket* Peer, const QByteArray& Lines, int ExitCode);

private:
    // Request to the first instance over Peer; false when none answered.
    bool Send(QLocalSocket& Peer, const QByteArray& Request) const;
    bool AskFirstToRaise();
    void Accept();
    void Read(QLocalSocket* Peer);

    QString Name;
    QLocalServer* Server = nullptr;
};

}  // namespace ostrel
