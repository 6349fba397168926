// The demo's POP3 server: the sample mailbox on 127.0.0.1, user "demo", password "demo".
//   ostrel_demo_server <port-file> [messages]
// Writes the port it listens on into <port-file> and serves until it is stopped (SIGTERM, SIGINT).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "DemoMailbox.h"

namespace {
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ostrel_demo_server <port-file> [messages]\n");
        return 2;
    }
    const std::size_t Count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    ostrel::test::TScriptedPop3Server Server;
    Server.SetCredentials("demo", "demo");
    Server.SetMessages(ostrel::test::DemoMailbox(Count));
    std::ofstream(argv[1]) << Server.Port() << "\n";
    while (!Stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
