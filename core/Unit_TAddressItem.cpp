/*
 * Finds address rules through the list's index; reading a const list yields a changeable item
 * without marking that index stale.
 */
#include "Unit_TAddressItem.h"

namespace ostrel {

std::size_t FindAddressPosition(const TAddressList& List, std::string_view A) { return List.Index().FirstEqual(A); }

TAddressItem* FindAddressItem(const TAddressList& List, std::string_view A)
{
    const std::size_t At = FindAddressPosition(List, A);
    return At == NoPosition ? nullptr : List[At].get();
}

}  // namespace ostrel
