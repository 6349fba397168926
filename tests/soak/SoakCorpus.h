// The messages a soak puts into its mailboxes: real header blocks from the public mail corpus beside
// the repository (or at OSTREL_MAILCORPUS), so that the word table, the heuristics and the duplicate
// marking see mail as it comes; synthetic ones of the same shape where the corpus is absent.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace ostrel::test {

class TSoakCorpus {
public:
    TSoakCorpus();
    bool Real() const { return FromCorpus; }
    std::size_t Size() const { return Messages.size(); }
    // A whole message (header block, empty line, body) with CR LF line ends.
    const std::string& Pick(std::mt19937_64& Rng) const;

private:
    std::vector<std::string> Messages;
    bool FromCorpus = false;
};

// Senders the soak's rules name: every message of a friend goes to the friends list, every fiery one
// is deleted on the server when it is fetched. N makes each one's subject (and so its size) its own.
inline constexpr const char* FriendDomain = "friends.soak.example";
inline constexpr const char* FieryDomain = "fiery.soak.example";
std::string FriendMessage(long N);
std::string FieryMessage(long N);

}  // namespace ostrel::test
