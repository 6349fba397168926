// What a rule item records when it matches a message.
#pragma once

#include <cstdint>
#include <limits>

namespace ostrel {

// Adds two 32-bit counters without leaving the 32-bit range the files store: a rule that has matched
// gigabytes of mail over the years stays at the largest figure instead of turning negative.
constexpr std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) noexcept
{
    const std::int64_t r = std::int64_t(a) + b;
    if (r > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (r < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Counting an item for a message: one more match, the message's size added, stamped with Now.
// Works on any record with MessageCount, LastSeen and TotalSize.
template <class TItem>
void CountMatch(TItem& Item, std::int32_t MessageSize, double Now) noexcept
{
    Item.MessageCount = SaturatingAdd(Item.MessageCount, 1);
    Item.TotalSize = SaturatingAdd(Item.TotalSize, MessageSize);
    Item.LastSeen = Now;
}

}  // namespace ostrel
