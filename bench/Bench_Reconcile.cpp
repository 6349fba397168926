// The list work of a resync: a listing of N identifiers reconciled with lists that know them all.
#include <benchmark/benchmark.h>

#include "Unit_ThreadMail.h"

using namespace ostrel;

namespace {

void Fill(TSharedState& S, const std::vector<std::string>& Uids, bool Stored)
{
    for (std::size_t i = 0; i < Uids.size(); ++i) {
        auto M = std::make_unique<TMyMessage>();
        M->UID = Uids[i];
        M->Account = "Home";
        M->DelIt = i % 10 == 0 && !Stored;  // a tenth marked, as the heuristic pass leaves spam
        TMessageList& L = Stored ? (i % 2 ? S.PrevSpam : S.PrevUnsorted) : (i % 2 ? S.MesListSpam : S.MesListUnsorted);
        L.push_back(std::move(M));
    }
}

std::vector<std::string> Listing(std::size_t N)
{
    std::vector<std::string> U;
    for (std::size_t i = 0; i < N; ++i)
        U.push_back("000" + std::to_string(i * 7919 % 1000003) + "ab6f1c");
    return U;
}

// Stored: the second run after a start, every message waiting in a previous-run list. Otherwise a later
// run: every message in a current list, a tenth of them marked.
void BM_Reconcile(benchmark::State& State, bool Stored)
{
    const auto Uids = Listing(static_cast<std::size_t>(State.range(0)));
    for (auto _ : State) {
        State.PauseTiming();
        auto S = std::make_unique<TSharedState>();
        Fill(*S, Uids, Stored);
        State.ResumeTiming();
        bool Removed = false;
        benchmark::DoNotOptimize(ReconcileListing(*S, Uids, Removed));
        benchmark::DoNotOptimize(RemoveVanished(*S, "Home", Uids));
        State.PauseTiming();
        S.reset();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK_CAPTURE(BM_Reconcile, Stored, true)->Arg(5000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reconcile, Current, false)->Arg(5000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
