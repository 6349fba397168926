// Whether two lists of owned records hold equal records in the same order.
#pragma once

#include <algorithm>

namespace ostrel::test {

template <class TList>
bool SameItems(const TList& A, const TList& B)
{
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const auto& X, const auto& Y) { return *X == *Y; });
}

}  // namespace ostrel::test
