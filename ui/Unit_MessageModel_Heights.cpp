// How the three message views share the window's height.
#include "Unit_MessageModel.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ostrel {

namespace {

// Numerator / Denominator (Denominator > 0) in whole numbers, rounded halves to even.
std::int64_t DivideRounded(std::int64_t Numerator, std::int64_t Denominator)
{
    std::int64_t Q = Numerator / Denominator;
    std::int64_t Rem = Numerator % Denominator;
    if (Rem < 0) {
        Rem += Denominator;
        --Q;
    }
    if (2 * Rem > Denominator || (2 * Rem == Denominator && Q % 2 != 0))
        ++Q;
    return Q;
}

// Total × Percent / 100, the product taken in whole numbers.
std::int64_t Share(std::int64_t Total, std::int64_t Percent) { return DivideRounded(Total * Percent, 100); }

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

int PercentOfTotal(int Part, int Total)
{
    return Pixels(DivideRounded(std::int64_t{100} * Part, std::max(Total, 1)));
}

}  // namespace ostrel
