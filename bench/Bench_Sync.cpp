// Synchronisation speed against a real Dovecot over N messages with real-world headers: a first run
// (every message new), a second (every message known, nothing marked) and a third (every message
// known, the spam the heuristic pass marked deleted), each beside a floor measured in the same run by a
// minimal client that sends the same commands and parses nothing.
//
//   bench_sync [N ...]     (default: 5000 50000; needs Dovecot, as the tests do)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchCorpus.h"
#include "BenchRun.h"
#include "DovecotServer.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point From) { return std::chrono::duration<double>(Clock::now() - From).count(); }

// The least a client can do: the same commands, replies read up to their end and thrown away.
class TFloorClient {
public:
    explicit TFloorClient(int Port)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(static_cast<std::uint16_t>(Port));
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
            std::abort();
        Line();
    }
    ~TFloorClient() { ::close(Fd); }
    void Send(const std::string& S) { (void)!::write(Fd, S.data(), S.size()); }
    // One reply line.
    void Line()
    {
        for (;;) {
            const auto Nl = Buf.find('\n');
            if (Nl != std::string::npos) {
                Buf.erase(0, Nl + 1);
                return;
            }
            Fill();
        }
    }
    // A multi-line reply: up to CR LF "." CR LF.
    void Block()
    {
        for (;;) {
            const auto End = Buf.find("\r\n.\r\n");
            if (End != std::string::npos) {
                Buf.erase(0, End + 5);
                return;
            }
            Fill();
        }
    }

private:
    void Fill()
    {
        char B[65536];
        const ssize_t n = ::read(Fd, B, sizeof B);
        if (n <= 0)
            std::abort();
        Buf.append(B, static_cast<std::size_t>(n));
    }
    int Fd;
    std::string Buf;
};

// Fetch: LIST and TOP for every message. Deletes: DELE for that many messages, taken back with RSET so
// that the run measured next still finds them.
double Floor(int Port, std::size_t N, bool Fetch, std::size_t Deletes = 0)
{
    const auto Start = Clock::now();
    TFloorClient C(Port);
    C.Send("USER bench\r\n");
    C.Line();
    C.Send("PASS bench\r\n");
    C.Line();
    C.Send("STAT\r\n");
    C.Line();
    C.Send("UIDL\r\n");
    C.Block();
    for (std::size_t n = 1; Fetch && n <= N; ++n) {
        C.Send("LIST " + std::to_string(n) + "\r\n");
        C.Line();
        C.Send("TOP " + std::to_string(n) + " 0\r\n");
        C.Block();
    }
    for (std::size_t n = 1; n <= Deletes; ++n) {
        C.Send("DELE " + std::to_string(n) + "\r\n");
        C.Line();
    }
    if (Deletes) {
        C.Send("RSET\r\n");
        C.Line();
    }
    C.Send("QUIT\r\n");
    C.Line();
    return Seconds(Start);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (!test::TDovecot::Available()) {
        std::printf("Dovecot is not installed; nothing measured\n");
        return 0;
    }
    std::vector<std::size_t> Sizes;
    for (int i = 1; i < argc; ++i)
        Sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (Sizes.empty())
        Sizes = {5000, 50000};

    std::printf("%8s %-7s %10s %10s %10s %7s\n", "messages", "run", "seconds", "msg/s", "floor s", "ratio");
    for (std::size_t N : Sizes) {
        test::TDovecot Server;
        TPop3Options Options;
        Options.ExtraCaPem = {Server.CaCertificatePem()};
        Server.AddUser("bench", "bench");
        const auto& Blocks = bench::CorpusHeaderBlocks();
        for (std::size_t i = 0; i < N; ++i)
            Server.AddMessage("bench", Blocks[i % Blocks.size()] + "\r\nBody line.\r\n");
        // Dovecot indexes a new maildir on its first session; the floor's first pass pays that once.
        Floor(Server.PlainPort(), N, false);

        char Dir[] = "/tmp/ostrel-bench-sync-XXXXXX";
        TSharedState S;
        S.DataDir = ChooseDataDir(::mkdtemp(Dir), "");
        auto A = std::make_unique<TAccount>();
        A->Name = "Bench";
        A->Server = "127.0.0.1";
        A->Port = Server.PlainPort();
        A->User = A->Password = "bench";
        S.AccountList.push_back(std::move(A));

        const double FirstFloor = Floor(Server.PlainPort(), N, true);
        const double First = bench::TimedRun(S, Options);
        std::printf("%8zu %-7s %10.3f %10.0f %10.3f %7.2f\n", N, "first", First, N / First, FirstFloor,
                    First / FirstFloor);
        // Second: every message known and nothing marked (the marks of the first run's pass taken back).
        for (TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
            for (auto& M : *L)
                M->DelIt = false;
        const double SecondFloor = Floor(Server.PlainPort(), N, false);
        const double Second = bench::TimedRun(S, Options);
        std::printf("%8zu %-7s %10.3f %10.0f %10.3f %7.2f\n", N, "second", Second, N / Second, SecondFloor,
                    Second / SecondFloor);
        // Third: every message known, and what the second run's pass marked is deleted.
        std::size_t Marked = 0;
        for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
            for (const auto& M : *L)
                Marked += M->DelIt;
        const double ThirdFloor = Floor(Server.PlainPort(), N, false, Marked);
        const double Third = bench::TimedRun(S, Options);
        std::printf("%8zu %-7s %10.3f %10.0f %10.3f %7.2f   (%zu deleted)\n", N, "third", Third, N / Third,
                    ThirdFloor, Third / ThirdFloor, Marked);
        std::fflush(stdout);
    }
    return 0;
}
