// Sessions over a network's round trip: a real Dovecot (without TLS, so that the exchange itself is
// measured) behind a proxy that delays each direction, on corpus headers. For each delay: a first run
// of N new messages and a run deleting N marked ones (with the recycle bin's RETR before each DELE),
// by the program one command at a time and pipelined, beside the floors of both. Then, on loopback, a
// first run of a large mailbox including the end-of-run passes and the store write, each side the
// quickest of three.
//
//   bench_pipeline [N] [large N] [delays ms ...]     (default: 500 5000 0 5 25; needs Dovecot)
#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchCorpus.h"
#include "BenchFloor.h"
#include "BenchRun.h"
#include "DovecotServer.h"
#include "TcpProxy.h"
#include "Unit_RecycleBin.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;

namespace {

struct TProgram {
    TSharedState S;
    std::unique_ptr<TRecycleBin> Bin;
};

std::unique_ptr<TProgram> Program(int Port, const std::string& User)
{
    auto P = std::make_unique<TProgram>();
    bench::UseBenchAccount(P->S, Port, User);
    P->Bin = std::make_unique<TRecycleBin>(P->S.DataDir, P->S.Clock);
    P->Bin->Open();
    return P;
}

void Fill(test::TDovecot& Server, const std::string& User, std::size_t N)
{
    Server.AddUser(User, "bench");
    const auto& Blocks = bench::CorpusHeaderBlocks();
    for (std::size_t i = 0; i < N; ++i)
        Server.AddMessage(User, Blocks[i % Blocks.size()] + "\r\nA body line.\r\nAnother body line.\r\n");
}

void Row(const char* Delay, const char* What, double Seq, double Pipe, double FloorSeq, double FloorPipe)
{
    std::printf("%6s %-14s %9.3f %9.3f %10.3f %10.3f %9.1fx %9.2fx\n", Delay, What, Seq, Pipe, FloorSeq, FloorPipe,
                Seq / FloorPipe, Pipe / FloorPipe);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (bench::DovecotMissing())
        return 0;
    const std::size_t N = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    const std::size_t Large = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
    std::vector<int> Delays;
    for (int i = 3; i < argc; ++i)
        Delays.push_back(std::atoi(argv[i]));
    if (Delays.empty())
        Delays = {0, 5, 25};

    std::printf("%6s %-14s %9s %9s %10s %10s %10s %10s\n", "ms/way", "run", "one-by-one", "pipelined", "floor 1x1",
                "floor pipe", "1x1/floor", "pipe/floor");
    for (const int Delay : Delays) {
        test::TDovecot Server(false);
        for (const char* User : {"floor", "seq", "pipe"})
            Fill(Server, User, N);
        // Dovecot indexes a new maildir on its first session: paid here, once per mailbox.
        for (const char* User : {"floor", "seq", "pipe"})
            bench::FloorRun(Server.PlainPort(), {User, "bench", N, false, 0, false}, false);
        test::TTcpProxy Proxy(Server.PlainPort(), Delay);
        const int Port = Proxy.Port();
        const std::string D = std::to_string(Delay);

        const bench::TFloorPlan First{"floor", "bench", N, true, 0, false};
        const double FloorSeq = bench::FloorRun(Port, First, false);
        const double FloorPipe = bench::FloorRun(Port, First, true);
        auto Seq = Program(Port, "seq");
        auto Pipe = Program(Port, "pipe");
        TPop3Options One;
        One.Pipelining = false;
        const TPop3Options Many;
        const auto WithBin = [](TProgram& P) { return [&P](TSyncRun& R) { R.Bin = P.Bin.get(); }; };
        const double FirstSeq = bench::TimedRun(Seq->S, One, WithBin(*Seq));
        const double FirstPipe = bench::TimedRun(Pipe->S, Many, WithBin(*Pipe));
        Row(D.c_str(), "first run", FirstSeq, FirstPipe, FloorSeq, FloorPipe);

        const bench::TFloorPlan Delete{"floor", "bench", N, false, N, true};
        const double DelFloorSeq = bench::FloorRun(Port, Delete, false);
        const double DelFloorPipe = bench::FloorRun(Port, Delete, true);
        for (TProgram* P : {Seq.get(), Pipe.get()})
            for (TMessageList* L : {&P->S.MesListUnsorted, &P->S.MesListSpam, &P->S.MesListFriends})
                for (auto& M : *L)
                    M->DelIt = true;
        const double DelSeq = bench::TimedRun(Seq->S, One, WithBin(*Seq));
        const double DelPipe = bench::TimedRun(Pipe->S, Many, WithBin(*Pipe));
        Row(D.c_str(), "delete all", DelSeq, DelPipe, DelFloorSeq, DelFloorPipe);
        for (const char* User : {"seq", "pipe"})
            if (Server.MessageCount(User) != 0)
                std::printf("  (%zu messages left on the server for %s)\n", Server.MessageCount(User), User);
    }

    // Loopback, a large first run: the whole run, end-of-run passes and store write included.
    test::TDovecot Server(false);
    for (const char* User : {"floor", "seq", "pipe"}) {
        Fill(Server, User, Large);
        bench::FloorRun(Server.PlainPort(), {User, "bench", Large, false, 0, false}, false);
    }
    // The mailboxes on the disk before anything is timed, as a server's mail is: the program's syncs
    // would otherwise write out what the bench just filled in, which the floor never waits for.
    ::sync();
    // Each the quickest of three: a first run each time (a fresh data folder; a first run deletes nothing).
    const bench::TFloorPlan First{"floor", "bench", Large, true, 0, false};
    const double FloorSeq = bench::BestOf(3, [&] { return bench::FloorRun(Server.PlainPort(), First, false); });
    const double FloorPipe = bench::BestOf(3, [&] { return bench::FloorRun(Server.PlainPort(), First, true); });
    TPop3Options One;
    One.Pipelining = false;
    const double FirstSeq = bench::BestOf(3, [&] { return bench::TimedRun(Program(Server.PlainPort(), "seq")->S, One); });
    const double FirstPipe =
        bench::BestOf(3, [&] { return bench::TimedRun(Program(Server.PlainPort(), "pipe")->S, TPop3Options{}); });
    Row("0", ("first " + std::to_string(Large)).c_str(), FirstSeq, FirstPipe, FloorSeq, FloorPipe);
    return 0;
}
