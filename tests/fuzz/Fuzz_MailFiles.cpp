// An mbox stream of any bytes, fed in chunks of any sizes: the same header blocks whatever the cuts, each
// within the bound and made of whole, non-empty CR LF lines; and one message file's header taken the same
// way as the splitter takes a message's.
//
// Input: a control byte, one to four chunk-size bytes, then the payload. Control bits 0-1: the number of
// size bytes less one; bit 2: sizes in steps of 257 bytes from 257 rather than from 1; bits 4-5: the
// payload repeated once, 3 times, 64 times, or (with bit 3 too) until the stream passes the header bound,
// so that a small input reaches it. That last stream is long and slow to fuzz: it has its own bit, and its
// chunks are always the large ones.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Unit_MailFiles.h"

using namespace ostrel;

namespace {

// The blocks a splitter delivered, kept as a count and a hash: a stream past the bound may hold thousands.
struct TBlocks {
    std::uint64_t Count = 0;
    std::size_t Hash = 0;
    void Add(std::string_view B)
    {
        ++Count;
        Hash = (Hash * 1000003u) ^ std::hash<std::string_view>{}(B) ^ B.size();
    }
    bool operator==(const TBlocks&) const = default;
};

void CheckBlock(std::string_view B)
{
    OSTREL_REQUIRE(B.size() <= MaxMailHeaderBytes);
    for (std::size_t At = 0; At < B.size();) {
        const std::size_t Eol = B.find("\r\n", At);
        OSTREL_REQUIRE(Eol != std::string_view::npos && Eol > At);
        OSTREL_REQUIRE(B.substr(At, Eol - At).find_first_of("\r\n") == std::string_view::npos);
        At = Eol + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    std::string_view In = fuzz::Input(Data, Size);
    if (In.empty())
        return 0;
    const unsigned Control = static_cast<unsigned char>(In[0]);
    In.remove_prefix(1);
    const unsigned Mode = (Control >> 4) & 3;
    const bool PastBound = Mode == 3 && (Control & 8);
    const bool Large = (Control & 4) || PastBound;
    std::vector<std::size_t> Sizes;
    for (unsigned i = 0; i <= (Control & 3) && !In.empty(); ++i) {
        const std::size_t Byte = static_cast<unsigned char>(In[0]);
        Sizes.push_back(Large ? (1 + Byte) * 257 : 1 + Byte);
        In.remove_prefix(1);
    }
    if (Sizes.empty())
        Sizes.push_back(1);
    const std::size_t Bound = MaxMailHeaderBytes / std::max<std::size_t>(In.size(), 1) + 2;
    const std::size_t Times[] = {1, 3, 64, PastBound ? Bound : 16};
    std::string Stream;
    for (std::size_t i = 0; i < (In.empty() ? 1 : Times[Mode]); ++i)
        Stream += In;
    const auto FeedChunks = [&](auto&& Feed) {
        for (std::size_t At = 0, Which = 0; At < Stream.size(); At += Sizes[Which++ % Sizes.size()])
            Feed(std::string_view(Stream).substr(At, Sizes[Which % Sizes.size()]));
    };

    TBlocks Whole, Chunked;
    TMboxSplitter A([&](std::string_view B) { Whole.Add(B); });
    A.Feed(Stream);
    A.Finish();
    TMboxSplitter B([&](std::string_view Block) {
        CheckBlock(Block);
        Chunked.Add(Block);
    });
    FeedChunks([&](std::string_view Chunk) { B.Feed(Chunk); });
    OSTREL_REQUIRE(B.HeldBytes() <= MaxMailHeaderBytes);
    B.Finish();
    OSTREL_REQUIRE(Whole == Chunked);
    OSTREL_REQUIRE(A.Messages() == Whole.Count && B.Messages() == Whole.Count);

    // A message file's header is the header the splitter takes of the same bytes behind a "From " line.
    THeaderTaker Taker;
    FeedChunks([&](std::string_view Chunk) {
        if (!Taker.Done())
            Taker.Feed(Chunk);
    });
    CheckBlock(Taker.Block());
    std::optional<std::string> First;
    TMboxSplitter C([&](std::string_view Block) {
        if (!First)
            First = Block;
    });
    C.Feed("From fuzz\n");
    C.Feed(Stream);
    C.Finish();
    OSTREL_REQUIRE(First && *First == Taker.Block());
    return 0;
}
