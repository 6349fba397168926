#include "Unit_DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace ostrel {
namespace {

constexpr double MsPerDay = 86400000.0;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept
{
    // January and February count as the end of the previous year, which puts the leap day last in
    // the year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: finds the 400-year era of 146097 days, then the year in it, then
// the month counted from March (mp 0).
void CivilFromDays(std::int64_t z, int& Year, int& Month, int& Day) noexcept
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    Year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    Month = static_cast<int>(m);
    Day = static_cast<int>(d);
}

// Comes to -25569, so 1970-01-01 encodes as 25569.
const std::int64_t EpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

double EncodeDateTime(const TDateParts& P) noexcept
{
    const double Days = static_cast<double>(DaysFromCivil(P.Year, unsigned(P.Month), unsigned(P.Day)) - EpochDays);
    const double Time =
        ((P.Hour * 60.0 + P.Minute) * 60.0 + P.Second) * 1000.0 / MsPerDay + P.MilliSecond / MsPerDay;
    // The fraction points away from zero on both sides: 1900-01-01 18:00 is 2 + 0.75 = 2.75, and
    // 1899-12-28 18:00 is -2 - 0.75 = -2.75.
    return Days < 0 ? Days - Time : Days + Time;
}

TDateParts DecodeDateTime(double DateTime) noexcept
{
    TDateParts P;
    // The bound also keeps the year, at most some 274000 either way, well inside an int.
    if (!std::isfinite(DateTime) || std::fabs(DateTime) > 1e8)
        return P;  // far outside any calendar a user could mean; show the epoch rather than garbage
    const double WholeDays = std::trunc(DateTime);
    auto Ms = static_cast<std::int64_t>(std::llround(std::fabs(DateTime - WholeDays) * MsPerDay));
    auto Days = static_cast<std::int64_t>(WholeDays);
    if (Ms >= static_cast<std::int64_t>(MsPerDay)) {  // rounding reached midnight
        Ms -= static_cast<std::int64_t>(MsPerDay);
        Days += DateTime < 0 ? -1 : 1;
    }
    CivilFromDays(Days + EpochDays, P.Year, P.Month, P.Day);
    P.MilliSecond = static_cast<int>(Ms % 1000);
    P.Second = static_cast<int>(Ms / 1000 % 60);
    P.Minute = static_cast<int>(Ms / 60000 % 60);
    P.Hour = static_cast<int>(Ms / 3600000);
    return P;
}

namespace {

// The local date and time of a second since the epoch; false where the system cannot say.
bool LocalParts(std::time_t Seconds, TDateParts& P) noexcept
{
    std::tm Local{};
    if (!localtime_r(&Seconds, &Local))
        return false;
    P.Year = Local.tm_year + 1900;
    P.Month = Local.tm_mon + 1;
    P.Day = Local.tm_mday;
    P.Hour = Local.tm_hour;
    P.Minute = Local.tm_min;
    P.Second = Local.tm_sec > 59 ? 59 : Local.tm_sec;  // a leap second is not a time of day here
    return true;
}

}  // namespace

double DateTimeFromUnix(std::time_t Seconds, int MilliSeconds) noexcept
{
    TDateParts P;
    if (!LocalParts(Seconds, P))
        return 0.0;
    P.MilliSecond = MilliSeconds;
    return EncodeDateTime(P);
}

double NowDateTime() noexcept
{
    using namespace std::chrono;
    const auto Ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto Seconds = static_cast<std::time_t>(Ms / 1000);
    // Each second's local time is worked out once per thread: the pass after a run stamps thousands
    // of rule items within one second, and every conversion takes the C library's time-zone lock. A
    // zone's offset changes only on a whole second, so the stamps are the same.
    thread_local std::time_t Second = -1;
    thread_local TDateParts Parts;
    thread_local bool Known = false;
    if (Seconds != Second) {
        Known = LocalParts(Seconds, Parts);
        Second = Seconds;
    }
    if (!Known)
        return 0.0;
    TDateParts P = Parts;
    P.MilliSecond = static_cast<int>(Ms % 1000);
    return EncodeDateTime(P);
}

}  // namespace ostrel
