// A TCP proxy on 127.0.0.1 that puts a network's round trip between a client and a server on the same
// machine (the test machines have no netem) and keeps a copy of what crossed. The delay is latency,
// not a bandwidth cap: every chunk goes out DelayMsEachWay after it was read, however many chunks
// are in flight. What the far side does not read stays bounded (4 MiB a direction): the proxy then
// stops reading from the near side until it drains, as a real network would push back.
#pragma once

#include <memory>
#include <string>

namespace ostrel::test {

class TTcpProxy {
public:
    // Every accepted connection is relayed to its own new connection to 127.0.0.1:TargetPort; when that
    // one cannot be made, the accepted one is closed. Throws std::runtime_error when it cannot listen,
    // std::invalid_argument for a negative delay.
    explicit TTcpProxy(int TargetPort, int DelayMsEachWay = 0);
    // Returns promptly even while data waits out its delay or a peer reads nothing: every connection
    // is closed, whatever it still held.
    ~TTcpProxy();
    TTcpProxy(const TTcpProxy&) = delete;
    TTcpProxy& operator=(const TTcpProxy&) = delete;

    int Port() const;

    // Every byte read from that side, across connections, in the order read. A byte is on record
    // before it is passed on, so what a peer has received is already here; after a reset, bytes
    // still waiting out their delay are on record but never arrive.
    std::string ClientToServer() const;
    std::string ServerToClient() const;
    // Connections accepted so far.
    int Connections() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

}  // namespace ostrel::test
