// How the three message views share the window's height.
#include "Unit_MessageModel.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ostrel {

namespace {

// Total × Percent / 100 in whole numbers, the quotient rounded halves to even.
std::int64_t Share(std::int64_t Total, std::int64_t Percent)
{
    const std::int64_t Product = Total * Percent;
    std::int64_t Q = Product / 100;
    std::int64_t Rem = Product % 100;
    if (Rem < 0) {
        Rem += 100;
        --Q;
    }
    if (Rem > 50 || (Rem == 50 && Q % 2 != 0))
        ++Q;
    return Q;
}

// The percentages come from the options file as any 32-bit number; a damaged one must give odd
// heights, not an overflow.
int Pixels(std::int64_t X)
{
    return static_cast<int>(std::clamp<std::int64_t>(X, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

THeights DivideHeights(int Total, int SpamPercent, int FriendsPercent)
{
    const std::int64_t Spam = Share(Total, SpamPercent);
    const std::int64_t Friends = Share(Total, FriendsPercent);
    return {Pixels(Spam), Pixels(Total - Spam - Friends), Pixels(Friends)};
}

}  // namespace ostrel
