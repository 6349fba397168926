// The demo's server: the sample mailbox on 127.0.0.1, user "demo", password "demo", over POP3 or, with
// "imap", over IMAP (with a Junk folder for what is deleted).
//   ostrel_demo_server <port-file> [messages] [imap]
// Writes the port it listens on into <port-file> and serves until it is stopped (SIGTERM, SIGINT).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "DemoMailbox.h"

namespace {
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ostrel_demo_server <port-file> [messages] [imap]\n");
        return 2;
    }
    const std::size_t Count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    int Port = 0;
    std::unique_ptr<ostrel::test::TScriptedPop3Server> Pop3;
    std::unique_ptr<ostrel::test::TScriptedImapServer> Imap;
    if (argc > 3 && std::strcmp(argv[3], "imap") == 0) {
        Imap = std::make_unique<ostrel::test::TScriptedImapServer>();
        Imap->SetCredentials("demo", "demo");
        // Without IDLE: this server serves one connection at a time, and a watch waiting on it would
        // keep the checks out. The demo's background checks poll.
        Imap->SetCapabilities({"IMAP4rev1", "SASL-IR", "AUTH=PLAIN", "ID"},
                              {"IMAP4rev1", "MOVE", "UIDPLUS", "SPECIAL-USE", "ID"});
        Imap->AddMailbox("Junk", {"\\Junk"});
        Imap->SetMessages("INBOX", ostrel::test::DemoImapMailbox(Count));
        Port = Imap->Port();
    } else {
        Pop3 = std::make_unique<ostrel::test::TScriptedPop3Server>();
        Pop3->SetCredentials("demo", "demo");
        Pop3->SetMessages(ostrel::test::DemoMailbox(Count));
        Port = Pop3->Port();
    }
    std::ofstream(argv[1]) << Port << "\n";
    while (!Stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
