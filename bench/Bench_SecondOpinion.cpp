// The second opinion's costs on the corpus: the tokens of a header, its verdict, and looking at a spam
// list of 10,000 messages again after a correction (the goal: under 50 ms).
#include <benchmark/benchmark.h>

#include "BenchCorpus.h"
#include "Unit_Coder.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"
#include "Unit_HeaderTokens.h"
#include "Unit_Headers.h"
#include "Unit_Rescore.h"

using namespace ostrel;

namespace {

TMyMessage Decoded(const std::string& Block)
{
    TMyMessage M;
    ParseHeaderBlock(Block, M);
    DecodeHeaderFields(M);
    M.SubjectText = MakeSubjectText(M.Subject);
    M.Tokens = HeaderTokens(M, Block);
    return M;
}

// Trained on the corpus as an import of half the ham and half the spam trains it.
void Train(TOpinion& O)
{
    const std::vector<std::string> Ham = bench::CorpusClassBlocks("ham"), Spam = bench::CorpusClassBlocks("spam");
    for (std::size_t i = 0; i < Ham.size() / 2; ++i)
        O.Learn(Decoded(Ham[i]).Tokens, false, 1);
    for (std::size_t i = 0; i < Spam.size() / 2; ++i)
        O.Learn(Decoded(Spam[i]).Tokens, true, 1);
}

void BM_HeaderTokens(benchmark::State& State)
{
    const std::vector<std::string>& Blocks = bench::CorpusHeaderBlocks();
    std::vector<TMyMessage> Ms;
    for (const std::string& B : Blocks)
        Ms.push_back(Decoded(B));
    std::size_t i = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(HeaderTokens(Ms[i % Ms.size()], Blocks[i % Blocks.size()]));
        ++i;
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(i));
}
BENCHMARK(BM_HeaderTokens);

void BM_Judge(benchmark::State& State)
{
    TOpinion O;
    Train(O);
    std::vector<std::vector<TToken>> Tokens;
    for (const std::string& B : bench::CorpusHeaderBlocks())
        Tokens.push_back(Decoded(B).Tokens);
    std::size_t i = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(O.Judge(Tokens[i++ % Tokens.size()]));
    State.SetItemsProcessed(static_cast<std::int64_t>(i));
    State.counters["tokens"] = static_cast<double>(O.Size());
}
BENCHMARK(BM_Judge);

// 10,000 messages in spam that the program put there, each citing a conversation and carrying its
// tokens, with 20,000 known Message-IDs and a trained opinion: the look after a correction when
// nothing more moves (every message is looked at; a move only shortens the list).
void BM_RescoreSpam(benchmark::State& State)
{
    TSharedState S;
    S.Wanted.Enabled = true;
    Train(S.Wanted.Opinion);
    for (int i = 0; i < 20000; ++i)
        S.Wanted.RememberId("known-" + std::to_string(i) + "@host.example");
    const std::vector<std::string> Spam = bench::CorpusClassBlocks("spam");
    const std::vector<std::string>& Any = Spam.empty() ? bench::CorpusHeaderBlocks() : Spam;
    const auto Count = static_cast<std::size_t>(State.range(0));
    for (std::size_t i = 0; i < Count; ++i) {
        auto M = std::make_unique<TMyMessage>(Decoded(Any[i % Any.size()]));
        M->UID = std::to_string(i);
        for (int c = 0; c < 5; ++c) {
            std::string Id = "thread-";
            Id.append(std::to_string(i)).append(1, '-').append(std::to_string(c)).append("@elsewhere.example");
            M->Cites.push_back(std::move(Id));
        }
        M->DelIt = true;
        S.MesListSpam.push_back(std::move(M));
    }
    RescoreSpam(S);  // what the opinion finds wanted moves once; the passes measured move nothing
    const std::size_t Left = S.MesListSpam.size();
    for (auto _ : State)
        benchmark::DoNotOptimize(RescoreSpam(S));
    State.counters["spam list"] = static_cast<double>(Left);
    State.counters["moved at first"] = static_cast<double>(Count - Left);
}
BENCHMARK(BM_RescoreSpam)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
