// One address rule of the white, black or fiery list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_RuleList.h"

namespace ostrel {

struct TAddressItem {
    // A full address, or a fragment such as a domain (see AddressMatches).
    std::string Address;
    // Free text; for rules the program adds itself, the sender's display name.
    std::string Comment;
    std::int32_t MessageCount = 0;
    // Creation or last match, as a local day count (Unit_DateTime.h).
    double LastSeen = 0.0;
    // Bytes of the messages that matched.
    std::int32_t TotalSize = 0;
    bool operator==(const TAddressItem&) const = default;
};

struct TAddressOfItem {
    std::string_view operator()(const TAddressItem& I) const noexcept { return I.Address; }
};

using TAddressList = TIndexedList<TAddressItem, TAddressIndex, TAddressOfItem>;

// The position of the first item whose Address equals A without regard to case, or NoPosition.
std::size_t FindAddressPosition(const TAddressList& List, std::string_view A);

// The first item whose Address equals A without regard to case, or null. Counting it leaves the
// list's index as it is.
TAddressItem* FindAddressItem(const TAddressList& List, std::string_view A);

}  // namespace ostrel
