// SIGTERM, SIGHUP and SIGINT (what logout, shutdown, a closed terminal and Ctrl+C send) brought into
// the event loop, so that the program ends the way closing its window does instead of dying with
// everything learned since the last save.
//
// The handler only writes the signal's number into a pipe; the work happens on the UI thread when the
// event loop reads it. One instance per process.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace ostrel {

class TSessionSignals final : public QObject {
    Q_OBJECT
public:
    explicit TSessionSignals(QObject* Parent = nullptr);
    ~TSessionSignals() override;
    // False when the pipe or a handler could not be set up (the signals then act as they always did).
    bool Installed() const { return Ok; }

signals:
    // On the UI thread, once per signal received.
    void Received(int Signal);

private:
    void ReadPipe();
    QSocketNotifier* Notifier = nullptr;
    bool Ok = false;
};

}  // namespace ostrel
