// One learned subject word: negative weights lean to spam, zero and positive to wanted mail.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

struct TAIItem {
    std::string Word;
    std::int32_t Weight = 0;
    bool operator==(const TAIItem&) const = default;
};

}  // namespace ostrel
