// One subject-word rule of the white, black or fiery list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

struct TWordItem {
    std::string Word;
    std::int32_t MessageCount = 0;
    double LastSeen = 0.0;
    std::int32_t TotalSize = 0;
    bool operator==(const TWordItem&) const = default;
};

using TWordList = std::vector<std::unique_ptr<TWordItem>>;

}  // namespace ostrel
