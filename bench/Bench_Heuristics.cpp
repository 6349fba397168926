// The heuristic pass over a large unsorted list of realistic headers.
#include <benchmark/benchmark.h>

#include "BenchCorpus.h"
#include "Unit_Filters.h"

using namespace ostrel;

namespace {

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
        State.counters["moved"] = static_cast<double>(S->MesListSpam.size());
        State.PauseTiming();
        S.reset();  // freeing the lists is not part of the pass
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_InternalSpamFilter)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
