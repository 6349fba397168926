/*
 * Finds an address rule by a linear scan, so the list needs no particular order.
 */
#include "Unit_TAddressItem.h"

#include <algorithm>

#include "Unit_Text.h"

namespace ostrel {

TAddressList::iterator FindAddressItem(TAddressList& List, std::string_view A)
{
    return std::find_if(List.begin(), List.end(), [A](const auto& I) { return SameText(I->Address, A); });
}

}  // namespace ostrel
