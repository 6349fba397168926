// Dates as the data files hold them: a count of days since 1899-12-30 00:00 local time, the fraction
// giving the time of day. Days before that epoch are negative with the time of day still counted
// forwards (-1.25 is 1899-12-29 06:00), so that dates written by older tools read back the same.
#pragma once

#include <ctime>

namespace ostrel {

struct TDateParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
    bool operator==(const TDateParts&) const = default;
};

// Day count of a local calendar date and time. Fields out of their range are not checked.
double EncodeDateTime(const TDateParts& Parts) noexcept;
// Calendar date and time of a day count, to the millisecond.
TDateParts DecodeDateTime(double DateTime) noexcept;

// A moment (seconds since the Unix epoch plus milliseconds) seen in the machine's local time zone.
double DateTimeFromUnix(std::time_t Seconds, int MilliSeconds = 0) noexcept;
// The current local date and time.
double NowDateTime() noexcept;

}  // namespace ostrel
