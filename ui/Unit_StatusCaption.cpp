#include "Unit_Rounding.h"
#include "Unit_Status.h"

namespace ostrel {

namespace {

std::string TwoDigits(std::int64_t N)
{
    return (N < 10 ? "0" : "") + std::to_string(N);
}

}  // namespace

std::string ElapsedCaption(std::uint32_t Now, std::uint32_t Start)
{
    // Unsigned subtraction: a tick count that wrapped past 2^32 during the run still gives the time
    // that passed, as long as the run is shorter than 49 days.
    const std::uint32_t Ms = Now - Start;
    const std::int64_t Seconds = RoundHalfEven(Ms / 1000.0);
    const std::int64_t H = Seconds / 3600;
    const std::int64_t M = (Seconds - 3600 * H) / 60;
    const std::int64_t Sec = Seconds - 3600 * H - 60 * M;
    return "Synchronization - " + TwoDigits(H) + ":" + TwoDigits(M) + ":" + TwoDigits(Sec);
}

}  // namespace ostrel
