// The second opinion: a statistical classifier over the tokens of header blocks, trained on the mail
// the user has (imported folders) and on every correction the user makes. Per token, Robinson's
// probability with a prior for rare tokens; the strongest clues combined by Fisher's chi-square method.
//
// It only ever vouches for a message: a confident "wanted" is one more kind of evidence that keeps a
// message out of spam. It never sends one there; that stays the user's rules' decision.
//
// Pure C++, no shared state: the caller serialises access (the UI thread between runs, a worker under
// MessagesLock during one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrel {

using TToken = std::uint32_t;

// Before it has seen this many wanted and this many spam messages, it has no opinion.
inline constexpr std::uint32_t MinTrainedEach = 50;
// Tokens kept; past it the rarest and oldest go first (down to nine tenths, so pruning is rare).
inline constexpr std::size_t MaxOpinionTokens = 150000;
// A message scoring below this is confidently wanted; one from SpamLikeFrom on is spam-like.
inline constexpr double WantedBelow = 0.02;
inline constexpr double SpamLikeFrom = 0.6;

struct TTokenCounts {
    std::uint32_t Wanted = 0;
    std::uint32_t Spam = 0;
    // The day the token was last trained, for pruning.
    std::uint32_t Day = 0;
};

struct TVerdict {
    // Trained enough to have an opinion at all.
    bool Ready = false;
    // 0: certainly wanted, 1: certainly spam, 0.5: no idea.
    double Spamminess = 0.5;
    // The number of wanted messages that share the message's strongest wanted clue.
    std::uint32_t Similar = 0;
    bool LooksWanted() const noexcept { return Ready && Spamminess < WantedBelow; }
    bool LooksSpam() const noexcept { return Ready && Spamminess >= SpamLikeFrom; }
};

class TOpinion {
public:
    // Tokens: one message's, without repeats (as HeaderTokens gives them).
    void Learn(std::span<const TToken> Tokens, bool Spam, std::uint32_t Day);
    // Takes back an earlier Learn of the same tokens (a message the user moved the other way).
    void Unlearn(std::span<const TToken> Tokens, bool Spam);
    // Adds what Other learned (an import trained on its own copy).
    void Merge(const TOpinion& Other);
    TVerdict Judge(std::span<const TToken> Tokens) const;
    bool Ready() const noexcept { return WantedCount >= MinTrainedEach && SpamCount >= MinTrainedEach; }
    // Drops the rarest, then oldest tokens until at most Keep are left.
    void Prune(std::size_t Keep);
    void Clear();

    std::uint32_t WantedMessages() const noexcept { return WantedCount; }
    std::uint32_t SpamMessages() const noexcept { return SpamCount; }
    std::size_t Size() const noexcept { return Counts.size(); }
    const std::unordered_map<TToken, TTokenCounts>& Table() const noexcept { return Counts; }
    // For the file reader: sets the message counts and one token's counts as stored.
    void SetMessages(std::uint32_t Wanted, std::uint32_t Spam) noexcept;
    void SetToken(TToken T, const TTokenCounts& C);

private:
    void Bound();
    std::uint32_t WantedCount = 0;
    std::uint32_t SpamCount = 0;
    std::unordered_map<TToken, TTokenCounts> Counts;
};

// Data/Opinion.dat, text:
//
//   Ostrel opinion 1
//   M TAB <wanted messages> TAB <spam messages>
//   <token, 8 hex digits> TAB <wanted> TAB <spam> TAB <day>
//
// A line that does not read is skipped; a file whose first line is not the one above is foreign.
std::string EncodeOpinion(const TOpinion& O);
// Replaces O with the file's content. False (O left empty) when the first line is not the file's own.
bool DecodeOpinion(std::string_view Bytes, TOpinion& O);

}  // namespace ostrel
