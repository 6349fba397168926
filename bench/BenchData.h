// Reproducible synthetic words, addresses and subjects for the benchmarks.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace ostrel::bench {

// Count distinct lower-case words of 4 to 12 letters.
std::vector<std::string> RandomWords(std::size_t Count, unsigned Seed);

// A subject of WordCount words drawn from Words, with a reply prefix now and then.
std::string RandomSubject(const std::vector<std::string>& Words, std::size_t WordCount, std::mt19937& Rng);

}  // namespace ostrel::bench
