// The heuristic pass over a large unsorted list of realistic headers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "BenchCorpus.h"
#include "Unit_Filters.h"

using namespace ostrel;

namespace {

// A pass changes the lists it works on, so each iteration gets a new state filled with copies of
// the same corpus messages; reusing one state would time later passes over what the first had
// left.
void BM_InternalSpamFilter(benchmark::State& State)
{
    const auto Messages = bench::CorpusMessages(static_cast<std::size_t>(State.range(0)));
    for (auto _ : State) {
        State.PauseTiming();
        auto S = std::make_unique<TSharedState>();
        for (const auto& M : Messages)
            S->MesListUnsorted.push_back(std::make_unique<TMyMessage>(M));
        State.ResumeTiming();
        InternalSpamFilter(*S);
        benchmark::DoNotOptimize(S->MesListSpam.size());
        // The spam list starts empty in each iteration, so its size is what this pass put there;
        // the counter keeps the last iteration's value.
        State.counters["moved"] = static_cast<double>(S->MesListSpam.size());
        State.PauseTiming();
        S.reset();  // freeing the lists is not part of the pass
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_InternalSpamFilter)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Each walk of the pass alone, over the unsorted list the walks before it left (the address-list
// recheck is not timed): which tests cost what.
void BM_EachWalk(benchmark::State& State)
{
    const auto Messages = bench::CorpusMessages(static_cast<std::size_t>(State.range(0)));
    // Seconds adds up over all iterations and is averaged at the end, while Moved is overwritten
    // and shows the last iteration only.
    std::vector<double> Seconds(std::size(HeuristicWalks), 0.0);
    std::vector<std::size_t> Moved(std::size(HeuristicWalks), 0);
    for (auto _ : State) {
        State.PauseTiming();
        auto S = std::make_unique<TSharedState>();
        for (const auto& M : Messages)
            S->MesListUnsorted.push_back(std::make_unique<TMyMessage>(M));
        RecheckAddressLists(*S);
        State.ResumeTiming();
        for (std::size_t w = 0; w < std::size(HeuristicWalks); ++w) {
            // The spam list grows from walk to walk, so a walk's own share is the difference: 40
            // before and 55 after gives 15.
            const std::size_t Before = S->MesListSpam.size();
            const auto Start = std::chrono::steady_clock::now();
            WalkUnsorted(*S, HeuristicWalks[w].Check);
            Seconds[w] += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
            Moved[w] = S->MesListSpam.size() - Before;
        }
        State.PauseTiming();
        // Freed here while the timer is paused; left to the end of the scope, the destructor would
        // run after ResumeTiming and be counted.
        S.reset();
        State.ResumeTiming();
    }
    // Mean milliseconds per iteration: 0.5 s summed over 10 iterations gives 50.
    for (std::size_t w = 0; w < std::size(HeuristicWalks); ++w)
        State.counters[std::string(HeuristicWalks[w].Name) + " ms"] = Seconds[w] / static_cast<double>(State.iterations()) * 1e3;
    for (std::size_t w = 0; w < std::size(HeuristicWalks); ++w)
        State.counters[std::string(HeuristicWalks[w].Name) + " moved"] = static_cast<double>(Moved[w]);
}
BENCHMARK(BM_EachWalk)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
