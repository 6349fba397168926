// A first run of N corpus messages from a real Dovecot on loopback (end-of-run passes included) with
// white lists of growing size, as an address-book import leaves them: full addresses, one in twenty a
// domain fragment, none of them a corpus sender. Each size is run three times on a fresh state; the
// best is shown, with its ratio to the run with the smallest list.
//
//   bench_rule_lists [N] [white list sizes ...]     (default: 2000 1000 10000 100000; needs Dovecot)
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchCorpus.h"
#include "BenchData.h"
#include "BenchRun.h"
#include "DovecotServer.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (bench::DovecotMissing())
        return 0;
    const std::size_t N = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    std::vector<std::size_t> Sizes;
    for (int i = 2; i < argc; ++i)
        Sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (Sizes.empty())
        Sizes = {1000, 10000, 100000};

    test::TDovecot Server(false);
    Server.AddUser("bench", "bench");
    const auto& Blocks = bench::CorpusHeaderBlocks();
    for (std::size_t i = 0; i < N; ++i)
        Server.AddMessage("bench", Blocks[i % Blocks.size()] + "\r\nBody line.\r\n");
    const auto Names = bench::RandomWords(*std::max_element(Sizes.begin(), Sizes.end()) * 2, 5);

    {
        // Dovecot indexes a new maildir on its first session: paid here, once.
        TSharedState S;
        bench::UseBenchAccount(S, Server.PlainPort(), "bench");
        bench::TimedRun(S, TPop3Options{});
    }
    std::printf("%8s %10s %10s %8s %14s\n", "messages", "white", "seconds", "ratio", "index builds");
    double Smallest = 0;
    for (std::size_t W : Sizes) {
        double Best = 1e9;
        std::size_t Builds = 0;
        for (int Round = 0; Round < 3; ++Round) {
            TSharedState S;
            bench::UseBenchAccount(S, Server.PlainPort(), "bench");
            for (std::size_t i = 0; i < W; ++i) {
                auto I = std::make_unique<TAddressItem>();
                I->Address = i % 20 == 7 ? Names[2 * i] + ".example" : Names[2 * i] + "@" + Names[2 * i + 1] + ".example";
                S.WhiteAddrList.push_back(std::move(I));
            }
            // As a start that loaded these lists has them: indexed (bench_startup counts that).
            PrepareRuleIndexes(S);
            Best = std::min(Best, bench::TimedRun(S, TPop3Options{}));
            Builds = S.WhiteAddrList.IndexBuilds();
        }
        if (Smallest == 0)
            Smallest = Best;
        std::printf("%8zu %10zu %10.3f %7.2fx %14zu\n", N, W, Best, Best / Smallest, Builds);
        std::fflush(stdout);
    }
    return 0;
}
