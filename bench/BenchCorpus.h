// Realistic message headers for the benchmarks: the public mail corpus beside the project when it is
// there, otherwise synthetic headers of the same shape.
#pragma once

#include <cstddef>
#include <vector>

#include "Unit_MyMessage.h"

namespace ostrel::bench {

// Count messages, cycling through the corpus (spam and ham mixed) with unique UIDs and sizes.
std::vector<TMyMessage> CorpusMessages(std::size_t Count);

}  // namespace ostrel::bench
