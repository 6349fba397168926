// Realistic message headers for the benchmarks: the public mail corpus beside the project when it is
// there, otherwise synthetic headers of the same shape.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Unit_MyMessage.h"

namespace ostrel::bench {

// Count messages, cycling through the corpus (spam and ham mixed) with unique UIDs and sizes.
std::vector<TMyMessage> CorpusMessages(std::size_t Count);

// The raw header blocks of the corpus (spam and ham mixed), or synthetic ones without it.
const std::vector<std::string>& CorpusHeaderBlocks();

// The header blocks of one class of the corpus ("ham" or "spam") in file order; empty without it.
std::vector<std::string> CorpusClassBlocks(const char* Class);

}  // namespace ostrel::bench
