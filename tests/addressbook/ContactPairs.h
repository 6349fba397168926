// Contacts as (name, address) pairs in UTF-8, so that a failure shows them readably.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Unit_Contacts.h"

namespace ostrel::test {

using TPairs = std::vector<std::pair<std::string, std::string>>;

inline TPairs Pairs(const std::vector<TContact>& Contacts)
{
    TPairs P;
    for (const TContact& C : Contacts)
        P.emplace_back(C.Name.toStdString(), C.Address.toStdString());
    return P;
}

}  // namespace ostrel::test
