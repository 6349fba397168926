#include "Unit_Rounding.h"

#include <cmath>

namespace ostrel {

std::int64_t RoundHalfEven(double X) noexcept
{
    const double Floor = std::floor(X);
    const double Diff = X - Floor;  // exact: both lie in the same binade or Floor is smaller
    auto r = static_cast<std::int64_t>(Floor);
    if (Diff > 0.5 || (Diff == 0.5 && (r % 2 != 0)))
        ++r;
    return r;
}

std::int64_t KiloBytes(std::int64_t Bytes) noexcept
{
    // Integer arithmetic so that sizes beyond double's exact range still round correctly.
    std::int64_t q = Bytes / 1024;
    std::int64_t rem = Bytes % 1024;  // same sign as Bytes
    if (rem < 0) {
        rem += 1024;
        --q;
    }
    if (rem > 512 || (rem == 512 && (q % 2 != 0)))
        ++q;
    return q;
}

}  // namespace ostrel
