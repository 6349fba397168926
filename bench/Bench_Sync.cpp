// Synchronisation speed against a real Dovecot over N messages with real-world headers: a first run
// (every message new), a second (every message known, nothing marked) and a third (every message
// known, the spam the heuristic pass marked deleted), each beside a floor measured in the same run by a
// minimal client that sends the same commands and parses nothing.
//
//   bench_sync [N ...]     (default: 5000 50000; needs Dovecot, as the tests do)
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchCorpus.h"
#include "BenchFloor.h"
#include "BenchRun.h"
#include "DovecotServer.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;

namespace {

// Fetch: LIST and TOP for every message. Deletes: DELE for that many messages, taken back with RSET so
// that the run measured next still finds them.
double Floor(int Port, std::size_t N, bool Fetch, std::size_t Deletes = 0)
{
    return bench::FloorRun(Port, {"bench", "bench", N, Fetch, Deletes, false}, false);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (bench::DovecotMissing())
        return 0;
    std::vector<std::size_t> Sizes;
    for (int i = 1; i < argc; ++i)
        Sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (Sizes.empty())
        Sizes = {5000, 50000};

    std::printf("%8s %-7s %10s %10s %10s %7s\n", "messages", "run", "seconds", "msg/s", "floor s", "ratio");
    for (std::size_t N : Sizes) {
        // Without TLS, as the floor speaks: the exchange itself is measured.
        test::TDovecot Server(false);
        const TPop3Options Options;
        Server.AddUser("bench", "bench");
        const auto& Blocks = bench::CorpusHeaderBlocks();
        for (std::size_t i = 0; i < N; ++i)
            Server.AddMessage("bench", Blocks[i % Blocks.size()] + "\r\nBody line.\r\n");
        // Dovecot indexes a new maildir on its first session; the floor's first pass pays that once.
        Floor(Server.PlainPort(), N, false);

        TSharedState S;
        bench::UseBenchAccount(S, Server.PlainPort(), "bench");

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
