// One learned subject word: negative weights lean to spam, zero and positive to wanted mail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

struct TAIItem {
    std::string Word;
    std::int32_t Weight = 0;
    bool operator==(const TAIItem&) const = default;
};

// Kept in CompareText order with no two equal words; lookups are binary searches.
using TAIWordList = std::vector<std::unique_ptr<TAIItem>>;

}  // namespace ostrel
