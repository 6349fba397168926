// What the recycle bin costs: a run that deletes N marked messages from a real Dovecot on loopback,
// with the bin off (DELE only) and on (RETR, a synced copy, then DELE), and the bytes the copies took.
//
//   bench_bin [N] [body bytes]     (default: 1000 messages with 4096-byte bodies; needs Dovecot)
#include <QCoreApplication>

#include <unistd.h>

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

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (bench::DovecotMissing())
        return 0;
    const std::size_t N = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    const std::size_t BodyBytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4096;
    std::string Body;
    while (Body.size() < BodyBytes)
        Body += "A line of an ordinary message body, as long as most lines are.\r\n";

    test::TDovecot Server;
    TPop3Options Options;
    Options.ExtraCaPem = {Server.CaCertificatePem()};
    const auto& Blocks = bench::CorpusHeaderBlocks();
    std::printf("%8s %-4s %10s %10s %14s %10s\n", "messages", "bin", "seconds", "msg/s", "bytes kept", "floor");
    for (const bool On : {false, true}) {
        const std::string User = On ? "on" : "off";
        Server.AddUser(User, "bench");
        for (std::size_t i = 0; i < N; ++i)
            Server.AddMessage(User, Blocks[i % Blocks.size()] + "\r\n" + Body);

        // The same commands pipelined by a client that keeps nothing, over plain TCP (RSET keeps them).
        const double Floor = bench::BestOf(3, [&] {
            return bench::FloorRun(Server.PlainPort(), {User, "bench", N, false, N, On}, true);
        });

        TSharedState S;
        bench::UseBenchAccount(S, Server.PlainPort(), User);
        TRecycleBin Bin(S.DataDir, S.Clock);
        Bin.Open();

        bench::TimedRun(S, Options);  // the headers, every message new
        for (TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
            for (auto& M : *L)
                M->DelIt = true;
        // A server's mail has long been on its disk. Here the server shares the program's file system,
        // and a sync of the bin would otherwise write out the mailbox the bench just filled, and make
        // its deletion at QUIT dearer, on the bin's side only.
        ::sync();
        const double Seconds = bench::TimedRun(S, Options, [&](TSyncRun& R) {
            R.Bin = On ? &Bin : nullptr;
            R.Retention.MaxMegabytes = 1 << 20;
        });
        std::printf("%8zu %-4s %10.3f %10.0f %14lld %10.3f\n", N, On ? "on" : "off", Seconds, double(N) / Seconds,
                    static_cast<long long>(Bin.TotalBytes()), Floor);
        if (Server.MessageCount(User) != 0)
            std::printf("  (%zu messages left on the server)\n", Server.MessageCount(User));
        std::fflush(stdout);
    }
    return 0;
}
