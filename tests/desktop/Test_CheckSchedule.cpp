// The background checks' timing and skip rules, on a clock the test moves.
#include <gtest/gtest.h>

#include "Unit_CheckSchedule.h"

using namespace ostrel;
using D = TCheckDecision;

TEST(CheckSchedule, DueAnIntervalAfterTheLastRunAndHeldBackByRunsModalsAndNoConnection)
{
    TCheckSchedule S;
    const auto Online = [] { return true; };
    EXPECT_EQ(S.Tick(10'000'000, false, false, Online), D::Off);

    S.SetInterval(5, 0);
    const struct {
        const char* Name;
        std::int64_t At;
        bool Running, Modal, Connected;
        D Expected;
    } Steps[] = {
        {"just set", 1000, false, false, true, D::NotYet},
        {"a moment short", 5 * 60000 - 1, false, false, true, D::NotYet},
        {"due but a run is going", 5 * 60000, true, false, true, D::SkipRunning},
        {"due but the options dialog is open", 5 * 60000 + 500, false, true, true, D::SkipModal},
        {"due but offline", 5 * 60000 + 1000, false, false, false, D::SkipOffline},
        {"due and nothing in the way", 5 * 60000 + 1500, false, false, true, D::Run},
    };
    for (const auto& T : Steps)
        EXPECT_EQ(S.Tick(T.At, T.Running, T.Modal, [&] { return T.Connected; }), T.Expected) << T.Name;

    // A run (here one F2 started) puts the next check an interval after its end.
    S.RunEnded(7 * 60000);
    EXPECT_EQ(S.Tick(11 * 60000, false, false, Online), D::NotYet);
    EXPECT_EQ(S.Tick(12 * 60000, false, false, Online), D::Run);

    // The connection is asked only when a check would otherwise go ahead.
    int Asked = 0;
    const auto Counting = [&] { ++Asked; return true; };
    S.Tick(12 * 60000 + 1, false, false, Counting);
    S.Tick(8 * 60000, false, false, Counting);
    S.Tick(12 * 60000 + 1, true, false, Counting);
    EXPECT_EQ(Asked, 1);

    S.SetInterval(0, 0);
    EXPECT_EQ(S.Tick(99 * 60000, false, false, Online), D::Off);
    S.SetInterval(1440, 0);
    EXPECT_EQ(S.Tick(1439 * 60000, false, false, Online), D::NotYet);
    EXPECT_EQ(S.Tick(1440 * 60000, false, false, Online), D::Run);
}
