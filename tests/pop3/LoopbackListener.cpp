#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace ostrel::test {

TLoopbackListener::TLoopbackListener(const char* What, int Backlog, const std::function<void(int)>& Prepare)
{
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    WakeRead = Pipe[0];
    WakeWrite = Pipe[1];

    Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Called before bind and listen, for socket options that must be set by then.
    if (Listener >= 0 && Prepare)
        Prepare(Listener);
    // The port stays 0, so the kernel picks one and getsockname reads it back.
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof Addr;
    if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0
        || ::listen(Listener, Backlog) != 0
        || ::getsockname(Listener, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0) {
        // A constructor that throws gets no destructor call, so the descriptors are closed here.
        if (Listener >= 0)
            ::close(Listener);
        ::close(WakeRead);
        ::close(WakeWrite);
        throw std::runtime_error(std::string(What) + " cannot listen on 127.0.0.1");
    }
    PortNumber = ntohs(Addr.sin_port);
}

TLoopbackListener::~TLoopbackListener()
{
    ::close(Listener);
    ::close(WakeRead);
    ::close(WakeWrite);
}

int TLoopbackListener::Accept(int Flags) const
{
    for (;;) {
        pollfd P[2] = {{Listener, POLLIN, 0}, {WakeRead, POLLIN, 0}};
        if (::poll(P, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Looked at before the listener, so a stop wins over a connection already waiting.
        if (P[1].revents != 0)
            return -1;
        const int Fd = ::accept4(Listener, nullptr, nullptr, Flags);
        if (Fd >= 0)
            return Fd;
    }
}

void TLoopbackListener::Stop() const
{
    // Never read, so the pipe stays readable and wakes every later wait as well.
    while (::write(WakeWrite, "x", 1) < 0 && errno == EINTR) {
    }
}

}  // namespace ostrel::test
