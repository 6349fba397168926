// The word table's verdict and learning against large tables.
#include <benchmark/benchmark.h>

#include "BenchData.h"
#include "Unit_Filters.h"

using namespace ostrel;

namespace {

TAIWordList MakeTable(const std::vector<std::string>& Words)
{
    TAIWordList T;
    std::mt19937 Rng(3);
    for (const auto& W : Words)
        T[FindOrAddWord(T, W).Position]->Weight = static_cast<std::int32_t>(Rng() % 7) - 3;
    return T;
}

// One message judged and then learned, its words all known: the table keeps its size.
void BM_VerdictAndLearn_KnownWords(benchmark::State& State)
{
    const auto Words = bench::RandomWords(static_cast<std::size_t>(State.range(0)), 1);
    TAIWordList T = MakeTable(Words);
    std::mt19937 Rng(2);
    std::vector<std::string> Subjects;
    for (int i = 0; i < 4096; ++i)
        Subjects.push_back(bench::RandomSubject(Words, 6, Rng));
    TMyMessage M;
    std::size_t i = 0;
    for (auto _ : State) {
        M.SubjectText = MakeSubjectText(Subjects[i++ % Subjects.size()]);
        const bool Spam = IsSpamByWords(T, M);
        LearnSubject(T, M.SubjectText, Spam, false);
        benchmark::DoNotOptimize(Spam);
    }
    State.SetItemsProcessed(State.iterations());
    State.counters["table"] = static_cast<double>(T.size());
}
BENCHMARK(BM_VerdictAndLearn_KnownWords)->Arg(100000)->Arg(200000)->Arg(400000);

// Every subject brings two new words, so each message also inserts into the ordered table.
void BM_VerdictAndLearn_NewWords(benchmark::State& State)
{
    const auto Size = static_cast<std::size_t>(State.range(0));
    const auto Words = bench::RandomWords(Size + 2000000, 1);
    std::vector<std::string> Known(Words.begin(), Words.begin() + static_cast<std::ptrdiff_t>(Size));
    TAIWordList T = MakeTable(Known);
    std::mt19937 Rng(2);
    TMyMessage M;
    std::size_t Next = Size;
    for (auto _ : State) {
        M.SubjectText = bench::RandomSubject(Known, 4, Rng) + " " + Words[Next] + " " + Words[Next + 1];
        Next += 2;
        if (Next + 2 > Words.size())
            Next = Size;  // only after millions of rounds; then the words are known
        const bool Spam = IsSpamByWords(T, M);
        LearnSubject(T, M.SubjectText, Spam, false);
        benchmark::DoNotOptimize(Spam);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_VerdictAndLearn_NewWords)->Arg(100000)->Arg(200000)->Arg(400000);

}  // namespace
