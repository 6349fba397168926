// Classifying a new header against large rule lists.
#include <benchmark/benchmark.h>

#include <utility>

#include "BenchData.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"

using namespace ostrel;

namespace {

// Addresses: half full ("name@domain.tld"), half domain fragments, none matching the test senders.
void FillRules(TSharedState& S, std::size_t White, std::size_t Fiery, std::size_t Black, std::size_t Words)
{
    const auto Names = bench::RandomWords(White + Fiery + Black + Words * 3, 11);
    std::size_t k = 0;
    for (auto [L, Addresses] : {std::pair{&S.WhiteAddrList, White}, std::pair{&S.FireAddrList, Fiery},
                                std::pair{&S.BlackAddrList, Black}})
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

// The worst case: a message no rule matches walks every list, then asks the word table. With the
// second argument 1 the evidence is on too: 20,000 known Message-IDs, a free-mail list, and every
// message citing five IDs and carrying two Authentication-Results of a known provider.
void BM_ClassifyUnmatched(benchmark::State& State)
{
    TSharedState S;
    const bool Evidence = State.range(1) != 0;
    if (Evidence) {
        S.Wanted.Enabled = true;
        S.Wanted.FreeMailUsable = true;
        for (const char* D : {"gmail.com", "yahoo.com", "outlook.com", "mail.ru", "gmx.de"})
            S.Wanted.FreeMailDomains.insert(D);
        for (int i = 0; i < 20000; ++i)
            S.Wanted.RememberId("known-" + std::to_string(i) + "@host.example");
        S.Wanted.LearnedAuthServ["Bench"] = "mx.provider.example";
    }
    const auto Addresses = static_cast<std::size_t>(State.range(0));
    if (State.range(2) != 0)
        FillRules(S, Addresses, Addresses / 100, Addresses / 10, Addresses / 100);  // an address book's sizes
    else
        FillRules(S, Addresses, Addresses, Addresses, Addresses / 10);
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
        M->Account = "Bench";
        if (Evidence) {
            for (int c = 0; c < 5; ++c)
                M->Cites.push_back("cited-" + std::to_string(i * 5 + c) + "@elsewhere.example");
            M->AuthResults = {"mx.provider.example; dkim=pass header.d=mail.test; spf=pass smtp.mailfrom=mail.test; "
                              "dmarc=pass (p=none) header.from=mail.test",
                              "other.example; dkim=fail"};
        }
        Pool.push_back(std::move(M));
    }
    std::size_t i = 0;
    if (Evidence)
        RefreshWantedDomains(S);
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
// Third argument 0: every address list that long, word lists a tenth of it. 1: white N, black N/10,
// fiery N/100 and N/100 words of each colour (N = 100,000: an address book's white list).
BENCHMARK(BM_ClassifyUnmatched)->ArgsProduct({{10000, 20000, 40000}, {0, 1}, {0}});
BENCHMARK(BM_ClassifyUnmatched)->ArgsProduct({{1000, 100000}, {0, 1}, {1}});

}  // namespace

namespace {

// Building a white list's index, as the first lookup after the list changed does: N addresses of an
// address book, one in twenty a domain fragment.
void BM_BuildAddressIndex(benchmark::State& State)
{
    const auto N = static_cast<std::size_t>(State.range(0));
    const auto Names = bench::RandomWords(N * 2, 5);
    TAddressList L;
    for (std::size_t i = 0; i < N; ++i) {
        auto I = std::make_unique<TAddressItem>();
        I->Address = i % 20 == 7 ? Names[2 * i] + ".example" : Names[2 * i] + "@" + Names[2 * i + 1] + ".example";
        L.push_back(std::move(I));
    }
    for (auto _ : State) {
        L.Changed();
        benchmark::DoNotOptimize(&L.Index());
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_BuildAddressIndex)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
