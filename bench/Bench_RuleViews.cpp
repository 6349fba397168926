// The options dialog with long rule lists: how long the refresh of a page takes (only the row count
// changes; rows are drawn on demand), how long drawing one screen of rows takes, and how long a column
// click takes, which sorts all three lists of a kind.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <QTableView>

#include <random>

#include "BenchData.h"
#include "Unit_Options.h"

using namespace ostrel;

namespace {

QApplication& App()
{
    static int Argc = 1;
    static char Name[] = "bench_ruleviews";
    static char* Argv[] = {Name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication A(Argc, Argv);
    return A;
}

// Three address lists of Count rules each, with counts and sizes spread out.
void Fill(TSharedState& S, std::size_t Count)
{
    const std::vector<std::string> Words = bench::RandomWords(Count * 3, 7);
    std::mt19937 Rng(11);
    std::size_t w = 0;
    for (TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList, &S.FireAddrList})
        for (std::size_t i = 0; i < Count; ++i) {
            auto A = std::make_unique<TAddressItem>();
            A->Address = Words[w++] + "@example.org";
            A->Comment = "rule " + std::to_string(i);
            A->MessageCount = static_cast<std::int32_t>(Rng() % 5000);
            A->TotalSize = static_cast<std::int32_t>(Rng() % 100000000);
            L->push_back(std::move(A));
        }
}

// The options dialog shown on its Whitelist page over three address lists of Count rules.
struct TWhitelistPage {
    explicit TWhitelistPage(std::size_t Count)
    {
        Fill(S, Count);
        Form.PageControl1->setCurrentIndex(PageWhite);
        Form.show();
    }
    QApplication& A = App();  // first: the widgets need the application
    TSharedState S;
    TFormOptions Form{S, nullptr};
};

// Add a rule and refresh the page, as "Add..." does: the view takes the new row count and selects.
void BM_RefreshAfterAdd(benchmark::State& State)
{
    TWhitelistPage Page(static_cast<std::size_t>(State.range(0)));
    TSharedState& S = Page.S;
    TFormOptions& Form = Page.Form;
    for (auto _ : State) {
        S.WhiteAddrList.push_back(std::make_unique<TAddressItem>());
        Form.FormShow();
        QApplication::processEvents();  // the repaint of what is on screen
    }
    State.SetLabel(std::to_string(S.WhiteAddrList.size()) + " rows at the end");
}
BENCHMARK(BM_RefreshAfterAdd)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A column click: the three lists sorted, the views repainted.
void BM_SortByColumn(benchmark::State& State)
{
    TWhitelistPage Page(static_cast<std::size_t>(State.range(0)));
    TSharedState& S = Page.S;
    TFormOptions& Form = Page.Form;
    const int Column = static_cast<int>(State.range(1));
    for (auto _ : State) {
        // Each measured click sorts from a shuffled order, not from the last click's.
        State.PauseTiming();
        std::shuffle(S.WhiteAddrList.begin(), S.WhiteAddrList.end(), std::mt19937(3));
        std::shuffle(S.BlackAddrList.begin(), S.BlackAddrList.end(), std::mt19937(4));
        std::shuffle(S.FireAddrList.begin(), S.FireAddrList.end(), std::mt19937(5));
        State.ResumeTiming();
        Form.AddrListViewAllColumnClick(Column);
        QApplication::processEvents();
    }
    State.SetItemsProcessed(State.iterations() * 3 * State.range(0));
}
BENCHMARK(BM_SortByColumn)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace
