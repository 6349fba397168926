// The program's own work in a first run, without the network: every new header parsed, decoded,
// tokenised and classified as the mailbox worker does it, then the end-of-run passes and the save of
// the lists, over N corpus headers (per message served).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "BenchCorpus.h"
#include "Unit_Coder.h"
#include "Unit_Filters.h"
#include "Unit_HeaderTokens.h"
#include "Unit_Headers.h"
#include "Unit_MessageStore.h"
#include "Unit_StartStop.h"

using namespace ostrel;

namespace {

void Arrive(TSharedState& S, const std::string& Block, std::size_t i)
{
    auto M = std::make_unique<TMyMessage>();
    ParseHeaderBlock(Block, *M);
    M->Size = 4000;
    M->Account = "Bench";
    M->UID = "uid-" + std::to_string(i);
    DecodeHeaderFields(*M);
    M->SubjectText = MakeSubjectText(M->Subject);
    if (M->Recipients.empty())
        M->Recipients.push_back({});
    M->Tokens = HeaderTokens(*M, Block);
    MarkBuiltInTests(*M);
    ClassifyMessage(S, M);
}

// Part 0: the arrivals; 1: the end-of-run passes after them; 2: the save of the lists after both.
// Only that part is timed.
void BM_FirstRunOwnWork(benchmark::State& State)
{
    const auto N = static_cast<std::size_t>(State.range(0));
    const int Part = static_cast<int>(State.range(1));
    const auto& Blocks = bench::CorpusHeaderBlocks();
    char Dir[] = "/tmp/ostrel-bench-own-XXXXXX";
    const std::string DataDir = ChooseDataDir(::mkdtemp(Dir), "");
    for (auto _ : State) {
        auto S = std::make_unique<TSharedState>();
        S->DataDir = DataDir;
        auto Start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < N; ++i)
            Arrive(*S, Blocks[i % Blocks.size()], i);
        if (Part >= 1) {
            if (Part == 1)
                Start = std::chrono::steady_clock::now();
            InternalSpamFilter(*S);
            DupeDetector(*S);
        }
        if (Part == 2) {
            Start = std::chrono::steady_clock::now();
            MesListsToFile(*S);
        }
        State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
    std::filesystem::remove_all(Dir);
    State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(N));
}
BENCHMARK(BM_FirstRunOwnWork)->ArgsProduct({{5000}, {0, 1, 2}})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
