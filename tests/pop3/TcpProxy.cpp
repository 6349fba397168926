#include "TcpProxy.h"

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace ostrel::test {

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::size_t MaxPending = std::size_t{4} << 20;
constexpr std::size_t ReadSize = 64 * 1024;
constexpr int SocketBuffer = 256 * 1024;

struct TRecord {
    mutable std::mutex Mutex;
    std::string Bytes[2];  // client to server, server to client
    int Connections = 0;
};

struct TChunk {
    TClock::time_point Due;
    std::string Bytes;
};

// One way of one connection: what was read from From and waits for its time to go out to To.
struct TDirection {
    int From;
    int To;
    std::string& Record;
    std::deque<TChunk> Pending{};
    std::size_t SentOfFront = 0;
    std::size_t Held = 0;
    bool FromOpen = true;
    bool ToShut = false;

    bool WantsToRead() const { return FromOpen && Held < MaxPending; }
    bool Due(TClock::time_point Now) const { return !Pending.empty() && Pending.front().Due <= Now; }
};

// False when From is gone with an error rather than an end of data.
bool Receive(TDirection& D, TRecord& Shared, TClock::duration Delay)
{
    char Chunk[ReadSize];
    const ssize_t N = ::recv(D.From, Chunk, sizeof Chunk, MSG_DONTWAIT);
    if (N < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (N == 0) {
        D.FromOpen = false;
        return true;
    }
    // The clock is read after the bytes: a chunk never leaves before its delay, measured from the
    // latest moment it could have arrived.
    const TClock::time_point Due = TClock::now() + Delay;
    {
        std::lock_guard Lock(Shared.Mutex);
        D.Record.append(Chunk, static_cast<std::size_t>(N));
    }
    D.Pending.push_back({Due, std::string(Chunk, static_cast<std::size_t>(N))});
    D.Held += static_cast<std::size_t>(N);
    return true;
}

// False when To is gone.
bool Deliver(TDirection& D, TClock::time_point Now)
{
    while (D.Due(Now)) {
        const std::string& Bytes = D.Pending.front().Bytes;
        const ssize_t N = ::send(D.To, Bytes.data() + D.SentOfFront, Bytes.size() - D.SentOfFront,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (N < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        D.SentOfFront += static_cast<std::size_t>(N);
        D.Held -= static_cast<std::size_t>(N);
        if (D.SentOfFront == Bytes.size()) {
            D.Pending.pop_front();
            D.SentOfFront = 0;
        }
    }
    if (!D.FromOpen && D.Pending.empty() && !D.ToShut) {
        ::shutdown(D.To, SHUT_WR);
        D.ToShut = true;
    }
    return true;
}

// What to wait for on Fd, the socket that Out reads from and In writes to. A socket with nothing to
// wait for is still watched for a reset as long as data may go out to it; once its sending side is
// shut, a peer's ordinary end of data would also wake poll, with nothing to do about it.
pollfd Watch(int Fd, const TDirection& Out, const TDirection& In, TClock::time_point Now)
{
    const short Events = static_cast<short>((Out.WantsToRead() ? POLLIN : 0) | (In.Due(Now) ? POLLOUT : 0));
    return {Events != 0 || !In.ToShut ? Fd : -1, Events, 0};
}

// Returns when both ways have ended, either side failed, or the proxy stops.
void Relay(int Client, int Server, int Wake, TClock::duration Delay, TRecord& Shared)
{
    TDirection Up{Client, Server, Shared.Bytes[0]};
    TDirection Down{Server, Client, Shared.Bytes[1]};
    for (;;) {
        const TClock::time_point Now = TClock::now();
        if (!Deliver(Up, Now) || !Deliver(Down, Now))
            return;
        if (Up.ToShut && Down.ToShut)
            return;

        int Timeout = -1;
        for (const TDirection* D : {&Up, &Down}) {
            if (D->Pending.empty() || D->Due(Now))
                continue;
            // Rounded up: poll waking a little early would only spin.
            const auto Wait = std::chrono::ceil<std::chrono::milliseconds>(D->Pending.front().Due - Now);
            const int Ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(Wait.count(), 60000));
            Timeout = Timeout < 0 ? Ms : std::min(Timeout, Ms);
        }
        pollfd P[3] = {Watch(Client, Up, Down, Now), Watch(Server, Down, Up, Now), {Wake, POLLIN, 0}};
        if (::poll(P, 3, Timeout) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (P[2].revents != 0)
            return;
        TDirection* Reading[2] = {&Up, &Down};
        for (int I = 0; I < 2; ++I) {
            if (P[I].revents == 0)
                continue;
            if (P[I].events & POLLIN) {
                if (!Receive(*Reading[I], Shared, Delay))
                    return;
            } else if (P[I].events == 0) {
                return;  // a reset: only errors wake a socket watched for nothing
            }
            // A writable socket is written at the top of the loop, where a failure also shows.
        }
    }
}

// Left to themselves, the kernel's buffers grow to tens of MiB on a fast link, and a peer that reads
// nothing would tie up that much again beside MaxPending. Fixed, they keep what is held in check; the
// delay queue, not they, carries what is in flight.
void FixBuffers(int Fd)
{
    ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &SocketBuffer, sizeof SocketBuffer);
    ::setsockopt(Fd, SOL_SOCKET, SO_SNDBUF, &SocketBuffer, sizeof SocketBuffer);
}

// Loopback connects at once or not at all, unless the target's listen queue is full; then the wait
// must still give way to the proxy stopping.
int ConnectTarget(int TargetPort, int Wake)
{
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (Fd < 0)
        return -1;
    FixBuffers(Fd);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_port = htons(static_cast<std::uint16_t>(TargetPort));
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0) {
        if (errno != EINPROGRESS) {
            ::close(Fd);
            return -1;
        }
        pollfd P[2] = {{Fd, POLLOUT, 0}, {Wake, POLLIN, 0}};
        while (::poll(P, 2, -1) < 0 && errno == EINTR) {
        }
        int Error = 0;
        socklen_t Len = sizeof Error;
        if (P[1].revents != 0 || P[0].revents == 0 || ::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Error, &Len) != 0
            || Error != 0) {
            ::close(Fd);
            return -1;
        }
    }
    return Fd;
}

// Latency is what the proxy adds on purpose; Nagle's wait for an acknowledgement would add more.
void NoDelay(int Fd)
{
    const int On = 1;
    ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
}

struct TWorker {
    std::atomic<bool> Done{false};
    std::thread Thread{};
};

}  // namespace

struct TTcpProxy::TImpl {
    TRecord Record;
    int TargetPort = 0;
    TClock::duration Delay{};
    // Accepted sockets inherit the listener's fixed buffers.
    TLoopbackListener Listener{"the TCP proxy", 64, FixBuffers};
    std::thread Acceptor;
    // Touched by the acceptor only, and by the destructor once the acceptor has ended.
    std::list<TWorker> Workers;

    void Accept()
    {
        for (int Client; (Client = Listener.Accept(SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
            {
                std::lock_guard Lock(Record.Mutex);
                ++Record.Connections;
            }
            // A benchmark may open thousands of connections; finished threads go as new ones come.
            Workers.remove_if([](TWorker& W) {
                if (!W.Done)
                    return false;
                W.Thread.join();
                return true;
            });
            TWorker& W = Workers.emplace_back();
            try {
                W.Thread = std::thread([this, Client, &W] {
                    const int Server = ConnectTarget(TargetPort, Listener.WakeFd());
                    if (Server >= 0) {
                        NoDelay(Client);
                        NoDelay(Server);
                        Relay(Client, Server, Listener.WakeFd(), Delay, Record);
                        ::close(Server);
                    }
                    ::close(Client);
                    W.Done = true;
                });
            } catch (const std::system_error&) {
                // Out of threads: this connection is refused, the proxy carries on.
                ::close(Client);
                Workers.pop_back();
            }
        }
    }
};

TTcpProxy::TTcpProxy(int TargetPort, int DelayMsEachWay) : Impl(std::make_unique<TImpl>())
{
    if (DelayMsEachWay < 0)
        throw std::invalid_argument("negative proxy delay");
    Impl->TargetPort = TargetPort;
    Impl->Delay = std::chrono::milliseconds(DelayMsEachWay);
    Impl->Acceptor = std::thread([I = Impl.get()] { I->Accept(); });
}

TTcpProxy::~TTcpProxy()
{
    Impl->Listener.Stop();
    Impl->Acceptor.join();
    for (TWorker& W : Impl->Workers)
        W.Thread.join();
}

int TTcpProxy::Port() const
{
    return Impl->Listener.Port();
}

std::string TTcpProxy::ClientToServer() const
{
    std::lock_guard Lock(Impl->Record.Mutex);
    return Impl->Record.Bytes[0];
}

std::string TTcpProxy::ServerToClient() const
{
    std::lock_guard Lock(Impl->Record.Mutex);
    return Impl->Record.Bytes[1];
}

int TTcpProxy::Connections() const
{
    std::lock_guard Lock(Impl->Record.Mutex);
    return Impl->Record.Connections;
}

}  // namespace ostrel::test
