// Classifying a new header against large rule lists.
#include <benchmark/benchmark.h>

#include "BenchData.h"
#include "Unit_Filters.h"

using namespace ostrel;

namespace {

// Addresses: half full ("name@domain.tld"), half domain fragments, none matching the test senders.
void FillRules(TSharedState& S, std::size_t Addresses, std::size_t Words)
{
    const auto Names = bench::RandomWords(Addresses * 3 + Words * 3, 11);
    std::size_t k = 0;
    for (TAddressList* L : {&S.WhiteAddrList, &S.FireAddrList, &S.BlackAddrList})
        for (std::size_t i = 0; i < Addresses; ++i, ++k) {
            auto I = std::make_unique<TAddressItem>();
            I->Address = (i % 2 ? Names[k] + "@" : std::string("@")) + Names[k] + ".example";
            L->push_back(std::move(I));
        }
    for (TWordList* L : {&S.WhiteWordList, &S.FireWordList, &S.BlackWordList})
        for (std::size_t i = 0; i < Words; ++i, ++k) {
            auto I = std::make_unique<TWordItem>();
            I->Word = Names[k] + "q";  // never in a subject below
            L->push_back(std::move(I));
        }
}

// The worst case: a message no rule matches walks every list, then asks the word table.
void BM_ClassifyUnmatched(benchmark::State& State)
{
    TSharedState S;
    const auto Addresses = static_cast<std::size_t>(State.range(0));
    FillRules(S, Addresses, Addresses / 10);
    const auto Vocabulary = bench::RandomWords(20000, 5);
    for (const auto& W : Vocabulary)
        FindOrAddWord(S.AIWords, W);
    std::mt19937 Rng(9);
    std::vector<std::unique_ptr<TMyMessage>> Pool;
    for (int i = 0; i < 1024; ++i) {
        auto M = std::make_unique<TMyMessage>();
        M->From = {"Some Sender", "sender" + std::to_string(i) + "@mail.test"};
        M->ReplyTo.push_back({"", "reply" + std::to_string(i) + "@mail.test"});
        M->Subject = bench::RandomSubject(Vocabulary, 6, Rng);
        M->SubjectText = MakeSubjectText(M->Subject);
        M->Size = 4000;
        Pool.push_back(std::move(M));
    }
    std::size_t i = 0;
    for (auto _ : State) {
        auto M = std::make_unique<TMyMessage>(*Pool[i++ % Pool.size()]);
        benchmark::DoNotOptimize(ClassifyMessage(S, M));
        if (S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size() >= 4096) {
            State.PauseTiming();
            S.MesListUnsorted.clear();
            S.MesListSpam.clear();
            S.MesListFriends.clear();
            State.ResumeTiming();
        }
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ClassifyUnmatched)->Arg(10000)->Arg(20000)->Arg(40000);

}  // namespace
