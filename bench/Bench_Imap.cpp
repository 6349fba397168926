// First runs over IMAP: a real Dovecot (without TLS, so that the exchange itself is measured) behind a
// proxy that delays each direction, on corpus headers. For each delay: the program's first run of N new
// messages (end-of-run passes included) beside a floor client that logs in, selects INBOX and sends the
// one command "UID FETCH 1:* (UID RFC822.SIZE BODY.PEEK[HEADER])", reading the reply to its end and
// keeping nothing. Each side is the quickest of three runs.
//
//   bench_imap [N] [delays ms ...]     (default: 5000 0 5; needs Dovecot's imapd)
#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchCorpus.h"
#include "BenchFloor.h"
#include "BenchRun.h"
#include "DovecotServer.h"
#include "TcpProxy.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;

namespace {

// Reads until the tagged reply of Tag; nothing parsed but the search for "\r\n<Tag> ".
class TImapFloor {
public:
    explicit TImapFloor(int Port) : Fd(bench::ConnectLoopback(Port))
    {
        Until("* OK");
    }
    ~TImapFloor() { ::close(Fd); }
    void Command(const std::string& Tag, const std::string& Line)
    {
        const std::string S = Tag + " " + Line + "\r\n";
        if (::write(Fd, S.data(), S.size()) != static_cast<ssize_t>(S.size()))
            std::abort();
        Until("\r\n" + Tag + " ");
    }

private:
    void Until(const std::string& Mark)
    {
        for (;;) {
            const auto At = Buf.find(Mark);
            if (At != std::string::npos && Buf.find("\r\n", At + Mark.size()) != std::string::npos) {
                Buf = "\r\n";  // the next reply starts a line
                return;
            }
            // Only the tail can still hold the start of the mark: the rest is dropped as it comes.
            if (Buf.size() > (1u << 20))
                Buf.erase(0, Buf.size() - Mark.size());
            char Chunk[65536];
            const ssize_t n = ::read(Fd, Chunk, sizeof Chunk);
            if (n <= 0)
                std::abort();
            Buf.append(Chunk, static_cast<std::size_t>(n));
        }
    }
    int Fd = -1;
    std::string Buf = "\r\n";
};

double Floor(int Port, const std::string& User)
{
    const auto Start = std::chrono::steady_clock::now();
    TImapFloor F(Port);
    F.Command("a", "LOGIN " + User + " bench");
    F.Command("b", "SELECT INBOX");
    F.Command("c", "UID FETCH 1:* (UID RFC822.SIZE BODY.PEEK[HEADER])");
    F.Command("d", "LOGOUT");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void Fill(test::TDovecot& Server, const std::string& User, std::size_t N)
{
    Server.AddUser(User, "bench");
    const auto& Blocks = bench::CorpusHeaderBlocks();
    for (std::size_t i = 0; i < N; ++i)
        Server.AddMessage(User, Blocks[i % Blocks.size()] + "\r\nA body line.\r\nAnother body line.\r\n");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (!test::TDovecot::ImapAvailable()) {
        std::printf("Dovecot's imapd is not installed; nothing measured\n");
        return 0;
    }
    const std::size_t N = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
    std::vector<int> Delays;
    for (int i = 2; i < argc; ++i)
        Delays.push_back(std::atoi(argv[i]));
    if (Delays.empty())
        Delays = {0, 5};
    std::printf("%6s %8s %10s %10s %8s\n", "ms/way", "messages", "program s", "floor s", "ratio");
    for (const int Delay : Delays) {
        test::TDovecot Server(false);
        for (const char* User : {"floor", "program"}) {
            Fill(Server, User, N);
            // Dovecot indexes a new mailbox on its first session: paid here, once per mailbox.
            Floor(Server.ImapPlainPort(), User);
        }
        test::TTcpProxy Proxy(Server.ImapPlainPort(), Delay);
        const double FloorBest = bench::BestOf(3, [&] { return Floor(Proxy.Port(), "floor"); });
        // A first run each time: a fresh data folder, the same mailbox (a first run deletes nothing).
        std::size_t Got = 0;
        const double Program = bench::BestOf(3, [&] {
            TSharedState S;
            bench::UseBenchAccount(S, Proxy.Port(), "program");
            S.AccountList[0]->Protocol = TProtocol::Imap;
            const double Seconds = bench::TimedRun(S, TPop3Options{});
            Got = S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size();
            return Seconds;
        });
        std::printf("%6d %8zu %10.3f %10.3f %7.2fx\n", Delay, Got, Program, FloorBest, Program / FloorBest);
        std::fflush(stdout);
    }
    return 0;
}
