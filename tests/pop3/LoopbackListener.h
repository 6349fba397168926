// A listening socket on 127.0.0.1 with a free port, for the tests' own network peers, and a wake pipe
// that ends every wait of theirs once they are to stop, so that a destructor returns whatever a
// client does.
#pragma once

#include <functional>

namespace ostrel::test {

class TLoopbackListener {
public:
    // Prepare gets the socket before it binds (accepted sockets inherit its options). Throws
    // std::runtime_error naming What when it cannot listen.
    TLoopbackListener(const char* What, int Backlog, const std::function<void(int)>& Prepare = {});
    ~TLoopbackListener();
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    int Port() const { return PortNumber; }
    // Readable from Stop on: every wait on a connection polls it too.
    int WakeFd() const { return WakeRead; }
    // The next connection, accepted with Flags (accept4), or -1 once Stop was called.
    int Accept(int Flags) const;
    // Wakes every wait, the ones under way and all later ones.
    void Stop() const;

private:
    int Listener = -1;
    int WakeRead = -1;
    int WakeWrite = -1;
    int PortNumber = 0;
};

}  // namespace ostrel::test
