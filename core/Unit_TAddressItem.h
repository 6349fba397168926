// One address rule of the white, black or fiery list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

using TAddressList = std::vector<std::unique_ptr<TAddressItem>>;

// The first item whose Address equals A without regard to case, or the list's end.
TAddressList::iterator FindAddressItem(TAddressList& List, std::string_view A);

}  // namespace ostrel
