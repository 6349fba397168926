// Writing and reading the message store and the word table at their large sizes. Run one benchmark
// per process (--benchmark_filter) under /usr/bin/time -v to see its peak memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "BenchCorpus.h"
#include "BenchData.h"
#include "Unit_DataFile.h"
#include "Unit_MessageStore.h"
#include "Unit_ReasonsFile.h"
#include "Unit_RuleFiles.h"

using namespace ostrel;

namespace {

std::string BenchFolder()
{
    // The lambda runs once, on the first call, so every benchmark of one process writes into the
    // same folder. mkdtemp replaces the six X characters in place, which is why Name is a writable
    // array and not a string literal. If it returns null, the folder is /tmp itself. The closing
    // slash lets callers append a bare file name.
    static const std::string Dir = [] {
        char Name[] = "/tmp/ostrel-bench-XXXXXX";
        const char* D = ::mkdtemp(Name);
        return std::string(D ? D : "/tmp") + "/";
    }();
    return Dir;
}

TMessageList Lists(std::size_t Count)
{
    TMessageList L;
    // The messages are moved, not copied, out of the corpus result into items the list owns.
    for (auto& M : bench::CorpusMessages(Count))
        L.push_back(std::make_unique<TMyMessage>(std::move(M)));
    return L;
}

TAIWordList Table(std::size_t Count)
{
    TAIWordList T;
    // The weight comes from the word's length, so a table of the same words is the same in every
    // run: 5 letters give -2, 7 give 0, 9 give 2. The size is made signed before 7 is taken off,
    // as an unsigned 5 - 7 would wrap round to a huge number.
    for (const auto& W : bench::RandomWords(Count, 1))
        T.push_back(std::make_unique<TAIItem>(TAIItem{W, static_cast<std::int32_t>(W.size()) - 7}));
    // Puts the items in byte order of their words, whatever order the words came in.
    std::sort(T.begin(), T.end(), [](const auto& a, const auto& b) { return a->Word < b->Word; });
    return T;
}

void BM_WriteMessageStore(benchmark::State& State)
{
    // Built before the loop, so making the messages is not timed; each pass measures the encoding
    // and the file write together.
    const TMessageList L = Lists(static_cast<std::size_t>(State.range(0)));
    const std::string File = BenchFolder() + "Messages.dat";
    std::size_t Bytes = 0;
    for (auto _ : State) {
        const std::string Encoded = EncodeMessageStore(L, {}, {});
        Bytes = Encoded.size();
        WriteFileAtomic(File, Encoded);
    }
    // The size of the last encoded store in millions of bytes, not in units of 1,048,576.
    State.counters["file_MB"] = static_cast<double>(Bytes) / 1e6;
    // Counts messages rather than passes: 3 passes over 100,000 messages report 300,000 items, so
    // the rate shown is messages per second.
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_WriteMessageStore)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadMessageStore(benchmark::State& State)
{
    // A name of its own, so that the write benchmark in the same folder does not replace the file
    // being read.
    const std::string File = BenchFolder() + "Messages-read.dat";
    {
        // The inner block frees the source list before the first timed pass, so it does not sit in
        // memory beside the decoded lists.
        const TMessageList L = Lists(static_cast<std::size_t>(State.range(0)));
        WriteFileAtomic(File, EncodeMessageStore(L, {}, {}));
    }
    for (auto _ : State) {
        TMessageList U, S, F;
        const TFileBytes B = ReadWholeFile(File);
        benchmark::DoNotOptimize(DecodeMessageStore(B.Bytes, U, S, F));
        // Freeing the decoded messages is kept out of the measured time. Only U is cleared here,
        // because the store was encoded with its second and third lists empty.
        State.PauseTiming();
        U.clear();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_ReadMessageStore)->Arg(100000)->Unit(benchmark::kMillisecond);

// The reasons file written and read beside the store, every message with a sentence of the usual length.
TMessageList ListsWithReasons(std::size_t Count)
{
    TMessageList L = Lists(Count);
    // Every message gets the same text, so the size of the reasons does not vary from one message
    // to the next.
    for (auto& M : L)
        M->Reason = "Built-in test: the subject contains the spam word \"casino\".";
    return L;
}

void BM_WriteReasons(benchmark::State& State)
{
    const TMessageList L = ListsWithReasons(static_cast<std::size_t>(State.range(0)));
    const std::string File = BenchFolder() + "Reasons.dat";
    std::size_t Bytes = 0;
    for (auto _ : State) {
        // As with the store, encoding and writing are timed together, while the list is prepared
        // beforehand.
        const std::string Encoded = EncodeReasons(L, {}, {});
        Bytes = Encoded.size();
        WriteFileAtomic(File, Encoded);
    }
    State.counters["file_MB"] = static_cast<double>(Bytes) / 1e6;
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_WriteReasons)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadReasons(benchmark::State& State)
{
    // Unlike the list in BM_ReadMessageStore, this one lives through the whole loop: a pass ends
    // by applying the decoded table to it, and every pass reuses the same messages.
    TMessageList L = ListsWithReasons(static_cast<std::size_t>(State.range(0)));
    const std::string File = BenchFolder() + "Reasons-read.dat";
    WriteFileAtomic(File, EncodeReasons(L, {}, {}));
    for (auto _ : State) {
        TReasonTable Table;
        const TFileBytes B = ReadWholeFile(File);
        benchmark::DoNotOptimize(DecodeReasons(B.Bytes, Table));
        // Reading, decoding and applying are all timed, and so is the freeing of Table at the end
        // of the pass, since nothing pauses the clock here.
        ApplyReasons(Table, L);
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_ReadReasons)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteWordTable(benchmark::State& State)
{
    const TAIWordList T = Table(static_cast<std::size_t>(State.range(0)));
    const std::string File = BenchFolder() + "AI.dat";
    for (auto _ : State)
        WriteFileAtomic(File, EncodeWordTable(T));
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_WriteWordTable)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ReadWordTable(benchmark::State& State)
{
    const std::string File = BenchFolder() + "AI-read.dat";
    // The table is a temporary, gone once the file is written, so the loop starts with only the
    // file.
    WriteFileAtomic(File, EncodeWordTable(Table(static_cast<std::size_t>(State.range(0)))));
    for (auto _ : State) {
        TAIWordList T;
        const TFileBytes B = ReadWholeFile(File);
        benchmark::DoNotOptimize(DecodeWordTable(B.Bytes, T));
        // The clock stops while the decoded items are freed, so that the result covers reading and
        // decoding only.
        State.PauseTiming();
        T.clear();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_ReadWordTable)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
