// The mbox splitter and the header taker: both cut their input into lines the same way and keep a header
// within MaxMailHeaderBytes, so that a file of any size and shape is read in bounded memory.
#include "Unit_MailFiles.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace ostrel {
namespace {

constexpr std::string_view Crlf = "\r\n";

// Calls Part with the pieces of each line and EndLine at each line end (CR LF, LF or a lone CR), also when
// a chunk ends between the CR and its LF; either returning false stops the cutting. Every byte is looked
// at once: the next CR and LF are searched for only when the cut has passed the last ones found, so that
// a file of lone-CR lines costs no more than one of LF lines.
template <class TPart, class TEnd>
void CutLines(std::string_view Chunk, bool& SkipLf, TPart&& Part, TEnd&& EndLine)
{
    std::size_t At = 0;
    if (!Chunk.empty() && SkipLf) {
        if (Chunk[0] == '\n')
            At = 1;
        SkipLf = false;
    }
    const std::size_t Size = Chunk.size();
    std::size_t NextLf = Chunk.find('\n', At), NextCr = Chunk.find('\r', At);
    while (At < Size) {
        if (NextLf < At)
            NextLf = Chunk.find('\n', At);
        if (NextCr < At)
            NextCr = Chunk.find('\r', At);
        const std::size_t End = std::min({NextLf, NextCr, Size});
        if (End > At && !Part(Chunk.substr(At, End - At)))
            return;
        if (End == Size)
            return;
        At = End + 1;
        if (Chunk[End] == '\r') {
            if (At == Size)
                SkipLf = true;
            else if (Chunk[At] == '\n')
                ++At;
        }
        if (!EndLine())
            return;
    }
}

// Room left in a header block for the current line, keeping space for the CR LF that will close it.
std::size_t Room(const std::string& Block) noexcept
{
    return Block.size() + Crlf.size() <= MaxMailHeaderBytes ? MaxMailHeaderBytes - Crlf.size() - Block.size() : 0;
}

// Left to itself std::string could grow to nearly twice the bound. Capacities of powers of two up to the
// bound (itself one) keep it within: the library's own doubling then lands on the next one too.
static_assert(std::has_single_bit(MaxMailHeaderBytes));

void Append(std::string& Block, std::string_view Part)
{
    const std::size_t Needed = Block.size() + Part.size() + Crlf.size();
    if (Needed > Block.capacity())
        Block.reserve(std::bit_ceil(std::max<std::size_t>(Needed, 256)));
    Block.append(Part);
}

// Adds Part to the current line of Block, or cuts the block at the bound when it does not fit: back to the
// last whole line where there is one, else (one line longer than the bound) within that line. True when
// Part fitted; false when the block was cut and is complete.
bool AddToLine(std::string& Block, std::size_t LineStart, std::string_view Part)
{
    const std::size_t Left = Room(Block);
    if (Part.size() <= Left) {
        Append(Block, Part);
        return true;
    }
    if (LineStart > 0) {
        Block.resize(LineStart);
    } else {
        Append(Block, Part.substr(0, Left));
        Block.append(Crlf);
    }
    return false;
}

}  // namespace

TMboxSplitter::TMboxSplitter(TSink S) : Sink(std::move(S)) {}

void TMboxSplitter::Feed(std::string_view Chunk)
{
    CutLines(Chunk, SkipLf, [this](std::string_view Part) { return TakePart(Part); }, [this] { return EndLine(); });
}

bool TMboxSplitter::TakePart(std::string_view Part)
{
    switch (State) {
    case TState::Header:
        if (!AddToLine(Block, LineStart, Part)) {
            // The rest of this message, header and body, is passed over like a body up to the next
            // separator; the line cut here is not empty and cannot be one.
            Deliver();
            State = TState::Between;
            LineEmpty = false;
            MayBeFrom = false;
        }
        break;
    case TState::FromLine:
        break;
    case TState::Between:
        LineEmpty = false;
        if (MayBeFrom) {
            const std::size_t n = std::min<std::size_t>(sizeof Lead - LeadSize, Part.size());
            std::copy_n(Part.data(), n, Lead + LeadSize);
            LeadSize = static_cast<std::uint8_t>(LeadSize + n);
            if (LeadSize == sizeof Lead) {
                MayBeFrom = false;
                if (std::string_view(Lead, sizeof Lead) == "From ") {
                    ++Count;
                    Block.clear();
                    LineStart = 0;
                    State = TState::FromLine;
                }
            }
        }
        break;
    }
    return true;
}

bool TMboxSplitter::EndLine()
{
    switch (State) {
    case TState::Header:
        if (Block.size() == LineStart) {
            Deliver();
            State = TState::Between;
            MayBeFrom = true;
        } else {
            Block.append(Crlf);
            LineStart = Block.size();
        }
        break;
    case TState::FromLine:
        State = TState::Header;
        break;
    case TState::Between:
        MayBeFrom = LineEmpty;
        break;
    }
    LineEmpty = true;
    LeadSize = 0;
    return true;
}

void TMboxSplitter::Deliver()
{
    if (Sink)
        Sink(Block);
}

void TMboxSplitter::Finish()
{
    if (State == TState::Header && Block.size() > LineStart)
        Block.append(Crlf);
    if (State != TState::Between)
        Deliver();
    State = TState::Between;
    Block.clear();
    LineStart = 0;
    SkipLf = false;
    LineEmpty = true;
    MayBeFrom = true;
    LeadSize = 0;
}

std::uint64_t TMboxSplitter::Messages() const noexcept
{
    return Count;
}

std::size_t TMboxSplitter::HeldBytes() const noexcept
{
    return Block.capacity();
}

void THeaderTaker::Feed(std::string_view Chunk)
{
    if (Ended)
        return;
    if (Provisional) {
        Lines.resize(Lines.size() - Crlf.size());
        Provisional = false;
    }
    CutLines(Chunk, SkipLf, [this](std::string_view Part) { return TakePart(Part); }, [this] { return EndLine(); });
    if (!Ended && Lines.size() > LineStart) {
        Lines.append(Crlf);
        Provisional = true;
    }
}

bool THeaderTaker::TakePart(std::string_view Part)
{
    Ended = !AddToLine(Lines, LineStart, Part);
    return !Ended;
}

bool THeaderTaker::EndLine()
{
    if (Lines.size() == LineStart) {
        Ended = true;
        return false;
    }
    Lines.append(Crlf);
    LineStart = Lines.size();
    return true;
}

bool THeaderTaker::Done() const noexcept
{
    return Ended;
}

const std::string& THeaderTaker::Block() const noexcept
{
    return Lines;
}

}  // namespace ostrel
