/*
 * Supplies the benchmarks with mail headers, read from a corpus on disk or made up when that
 * yields no blocks. Raw blocks are loaded once, on first use, into a static list; messages are
 * parsed from that same list into a second static, which CorpusMessages copies and cycles through.
 * Fixed seeds keep the data the same from run to run.
 */
#include "BenchCorpus.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "BenchData.h"
#include "Unit_Headers.h"
#include "Unit_SubjectText.h"

namespace ostrel::bench {
namespace {

std::vector<std::string> ReadBlocks(std::initializer_list<const char*> Classes)
{
    std::vector<std::string> Out;
    namespace fs = std::filesystem;
    const fs::path Root = OSTREL_CORPUS_DIR;
    std::error_code Ec;
    if (!fs::is_directory(Root, Ec))
        return Out;
    std::vector<fs::path> Files;
    // A class folder that can't be opened sets Ec and yields an end iterator, so it adds no files
    // instead of throwing.
    for (const char* Class : Classes)
        for (const auto& E : fs::directory_iterator(Root / Class, Ec))
            Files.push_back(E.path());
    // Directory iteration has no defined order; sorting by path makes the result, and the seeded
    // shuffle in LoadBlocks, repeatable.
    std::sort(Files.begin(), Files.end());
    for (const auto& F : Files) {
        std::ifstream In(F, std::ios::binary);
        Out.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    return Out;
}

std::vector<std::string> LoadBlocks()
{
    std::vector<std::string> Out = ReadBlocks({"ham", "spam"});
    // Spam and ham interleaved, as a mailbox holds them.
    std::shuffle(Out.begin(), Out.end(), std::mt19937(42));
    return Out;
}

std::vector<TMyMessage> LoadCorpus()
{
    std::vector<TMyMessage> Out;
    for (const std::string& Block : CorpusHeaderBlocks()) {
        TMyMessage M;
        ParseHeaderBlock(Block, M);
        // Each message leaves here with at least one recipient, if only an empty one.
        if (M.Recipients.empty())
            M.Recipients.push_back({});
        M.SubjectText = MakeSubjectText(M.Subject);
        Out.push_back(std::move(M));
    }
    return Out;
}

std::vector<TMyMessage> Synthetic()
{
    std::fprintf(stderr, "mail corpus not found at %s: using synthetic headers\n", OSTREL_CORPUS_DIR);
    const auto Words = RandomWords(5000, 17);
    std::mt19937 Rng(5);
    std::vector<TMyMessage> Out(4000);
    for (auto& M : Out) {
        M.From = {"Sender Name", Words[Rng() % Words.size()] + "@" + Words[Rng() % Words.size()] + ".com"};
        M.Recipients.push_back({"", Words[Rng() % Words.size()] + "@example.org"});
        M.Subject = RandomSubject(Words, 1 + Rng() % 7, Rng);
        M.SubjectText = MakeSubjectText(M.Subject);
    }
    return Out;
}

}  // namespace

std::vector<std::string> CorpusClassBlocks(const char* Class) { return ReadBlocks({Class}); }

const std::vector<std::string>& CorpusHeaderBlocks()
{
    static const std::vector<std::string> Blocks = [] {
        auto B = LoadBlocks();
        if (B.empty())
            for (const TMyMessage& M : Synthetic()) {
                const std::string Block = WriteHeaderBlock(M);
                // Keeps the last header's CR LF but drops the blank line: "A: b\r\n\r\n" becomes
                // "A: b\r\n".
                B.push_back(Block.substr(0, Block.find("\r\n\r\n") + 2));
            }
        return B;
    }();
    return Blocks;
}

std::vector<TMyMessage> CorpusMessages(std::size_t Count)
{
    static const std::vector<TMyMessage> Base = [] {
        auto C = LoadCorpus();
        return C.empty() ? Synthetic() : C;
    }();
    std::vector<TMyMessage> Out;
    Out.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        TMyMessage M = Base[i % Base.size()];
        M.UID = "uid-" + std::to_string(i);
        // Sizes run from 1500 to 61499. 7919 shares no factor with 60000, so they repeat only
        // after 60000 messages; i = 8 gives 63352 % 60000 = 3352, hence 4852.
        M.Size = static_cast<std::int32_t>(1500 + (i * 7919) % 60000);
        M.Account = i % 3 ? "Home" : "Work";
        Out.push_back(std::move(M));
    }
    return Out;
}

}  // namespace ostrel::bench
