// One subject-word rule of the white, black or fiery list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_RuleList.h"

namespace ostrel {

struct TWordItem {
    std::string Word;
    std::int32_t MessageCount = 0;
    double LastSeen = 0.0;
    std::int32_t TotalSize = 0;
    bool operator==(const TWordItem&) const = default;
};

struct TWordOfItem {
    std::string_view operator()(const TWordItem& I) const noexcept { return I.Word; }
};

using TWordList = TIndexedList<TWordItem, TWordIndex, TWordOfItem>;

}  // namespace ostrel
