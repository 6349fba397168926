/*
 * Carries Unix signals into Qt through a pipe: the handler writes a byte, the notifier wakes the
 * event loop, and ReadPipe emits one Received per byte. The pipe is global because a plain signal
 * handler is given no object to work on.
 */
#include "Unit_SessionSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <utility>

namespace ostrel {
namespace {

int Pipe[2] = {-1, -1};
constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

void OnSignal(int Signal)
{
    // Async-signal-safe only: one byte into the pipe, errno left as it was found.
    const int Saved = errno;
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    (void)!::write(Pipe[1], &Byte, 1);
    errno = Saved;
}

}  // namespace

TSessionSignals::TSessionSignals(QObject* Parent) : QObject(Parent)
{
    // An open pipe belongs to another instance. Returning with Notifier null also keeps this
    // object's destructor from touching it. Non-blocking ends mean a full pipe cannot stall the
    // handler, and an empty one ends ReadPipe's loop.
    if (Pipe[0] >= 0 || ::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    Notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &TSessionSignals::ReadPipe);
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    Ok = true;
    // sigaction stands left of &&, so the remaining signals are still tried after one fails.
    for (int S : Handled)
        Ok = ::sigaction(S, &Action, nullptr) == 0 && Ok;
}

TSessionSignals::~TSessionSignals()
{
    if (!Notifier)
        return;
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    // Handlers go first, so that none writes to a closed descriptor.
    for (int S : Handled)
        ::sigaction(S, &Default, nullptr);
    delete Notifier;
    for (int& Fd : Pipe)
        ::close(std::exchange(Fd, -1));
}

void TSessionSignals::ReadPipe()
{
    unsigned char Bytes[16];
    for (;;) {
        const ssize_t n = ::read(Pipe[0], Bytes, sizeof Bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            emit Received(Bytes[i]);
    }
}

}  // namespace ostrel
