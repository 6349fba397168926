/*
 * Returns Fixed, or the local time while Fixed holds NaN.
 */
#include "Unit_Clock.h"

#include <cmath>

#include "Unit_DateTime.h"

namespace ostrel {

double TClock::Now() const noexcept
{
    // Loaded once, so a Release in between cannot make this return NaN.
    const double At = Fixed.load();
    return std::isnan(At) ? NowDateTime() : At;
}

}  // namespace ostrel
