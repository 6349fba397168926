/*
 * Sets the interval, clamped so that -5 gives 0 and 2000 gives 1440.
 */
#include "Unit_CheckSchedule.h"

#include <algorithm>

namespace ostrel {

void TCheckSchedule::SetInterval(int M, std::int64_t NowMs)
{
    Minutes = M <= 0 ? 0 : std::min(M, 1440);
    LastEndMs = NowMs;
}

}  // namespace ostrel
