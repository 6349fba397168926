// Day counts from 1899-12-30 in local time, and the settable clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "Unit_Clock.h"
#include "Unit_DateTime.h"

using namespace ostrel;

TEST(DateTime, CalendarDatesAndDayCounts)
{
    struct Row { TDateParts p; double days; };
    const Row Rows[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{1900, 3, 1, 0, 0, 0, 0}, 61.0},   // 1900 is no leap year
        {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
        {{2000, 2, 29, 6, 0, 0, 0}, 36585.25},
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25}, // before the epoch the time still counts forwards
        {{2026, 12, 15, 23, 59, 59, 999}, 46371.0 + 86399999.0 / 86400000.0},
    };
    for (const Row& r : Rows) {
        EXPECT_DOUBLE_EQ(EncodeDateTime(r.p), r.days) << r.p.Year << "-" << r.p.Month << "-" << r.p.Day;
        EXPECT_EQ(DecodeDateTime(r.days), r.p) << r.days;
    }
}

TEST(DateTime, DecodingNonsenseGivesTheEpoch)
{
    EXPECT_EQ(DecodeDateTime(1e300), TDateParts{});
    EXPECT_EQ(DecodeDateTime(std::numeric_limits<double>::quiet_NaN()), TDateParts{});
}

TEST(DateTime, UnixMomentsAreSeenInLocalTime)
{
    const char* Old = std::getenv("TZ");
    const std::string Saved = Old ? Old : "";
    // A POSIX rule rather than a zone name, so that no time-zone database is needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_DOUBLE_EQ(DateTimeFromUnix(0), 25569.0 + 1.0 / 24);          // 01:00 in winter
    EXPECT_DOUBLE_EQ(DateTimeFromUnix(15552000), 25749.0 + 2.0 / 24);   // 1970-06-30 02:00, summer time
    EXPECT_DOUBLE_EQ(DateTimeFromUnix(0, 500), 25569.0 + (3600000.0 + 500) / 86400000.0);
    if (Old)
        setenv("TZ", Saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The current moment is the system's, milliseconds included, also across the turn of a second.
TEST(DateTime, NowIsTheSystemsMomentInLocalTime)
{
    using namespace std::chrono;
    const auto UnixMs = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); };
    const auto Of = [](long long Ms) { return DateTimeFromUnix(static_cast<std::time_t>(Ms / 1000), static_cast<int>(Ms % 1000)); };
    const long long FirstSecond = UnixMs() / 1000;
    int AfterTheTurn = 0;
    for (int i = 0; i < 1000 && AfterTheTurn < 5; ++i) {
        const long long Before = UnixMs();
        const double Now = NowDateTime();
        const long long After = UnixMs();
        ASSERT_GE(Now, Of(Before)) << i;
        ASSERT_LE(Now, Of(After)) << i;
        AfterTheTurn += Before / 1000 > FirstSecond;
        std::this_thread::sleep_for(milliseconds(3));
    }
    EXPECT_EQ(AfterTheTurn, 5);
}

TEST(Clock, FollowsTheSystemUnlessSet)
{
    TClock C;
    const double Before = NowDateTime();
    const double Seen = C.Now();
    EXPECT_GE(Seen, Before);
    EXPECT_LT(Seen - Before, 1.0 / 24);
    C.Set(40000.5);
    EXPECT_EQ(C.Now(), 40000.5);
    C.Release();
    EXPECT_GT(C.Now(), 40000.5);
}
