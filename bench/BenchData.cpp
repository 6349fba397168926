/*
 * Draws words and subjects from seeded generators, so equal seeds give equal data. RandomSubject
 * advances the caller's generator, and Words must not be empty.
 */
#include "BenchData.h"

#include <unordered_set>

namespace ostrel::bench {

std::vector<std::string> RandomWords(std::size_t Count, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    std::unordered_set<std::string> Seen;
    std::vector<std::string> Out;
    Out.reserve(Count);
    while (Out.size() < Count) {
        std::string W(4 + Rng() % 9, ' ');
        for (char& c : W)
            c = static_cast<char>('a' + Rng() % 26);
        // The set keeps its own copy, so W can still be moved; a repeated word is dropped and
        // another drawn.
        if (Seen.insert(W).second)
            Out.push_back(std::move(W));
    }
    return Out;
}

std::string RandomSubject(const std::vector<std::string>& Words, std::size_t WordCount, std::mt19937& Rng)
{
    std::string S = Rng() % 4 == 0 ? "Re: " : "";
    for (std::size_t i = 0; i < WordCount; ++i) {
        if (i)
            S += ' ';
        S += Words[Rng() % Words.size()];
    }
    return S;
}

}  // namespace ostrel::bench
