// Work side by side on the kept threads: every run done once, results in order, and nothing left
// working on what its caller has let go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "Unit_Beside.h"

using namespace ostrel;

TEST(Beside, RunsCoverTheWholeRangeInOrder)
{
    for (const std::size_t Count : {0u, 1u, 7u, 4096u, 10001u})
        for (const std::size_t Runs : {0u, 1u, 3u, 8u}) {
            const auto Ranges = InRuns(Count, Runs, [](std::size_t First, std::size_t Last) {
                return std::pair(First, Last);
            });
            ASSERT_EQ(Ranges.size(), std::max<std::size_t>(Runs, 1)) << Count << "/" << Runs;
            std::size_t Next = 0;
            for (const auto& [First, Last] : Ranges) {
                EXPECT_EQ(First, Next) << Count << "/" << Runs;
                EXPECT_LE(First, Last);
                Next = Last;
            }
            EXPECT_EQ(Next, Count) << Runs;
        }
}

TEST(Beside, JobsFromManyThreadsAtOnceAreEachDoneOnce)
{
    std::vector<std::atomic<int>> Done(4 * 200);
    std::vector<std::thread> Callers;
    for (int c = 0; c < 4; ++c)
        Callers.emplace_back([&Done, c] {
            std::vector<std::future<int>> Results;
            for (int j = 0; j < 200; ++j)
                Results.push_back(Beside([&Done, k = c * 200 + j] {
                    ++Done[static_cast<std::size_t>(k)];
                    return k;
                }));
            for (int j = 0; j < 200; ++j)
                EXPECT_EQ(Results[static_cast<std::size_t>(j)].get(), c * 200 + j);
        });
    for (std::thread& T : Callers)
        T.join();
    for (const auto& D : Done)
        EXPECT_EQ(D.load(), 1);
    // And again after the kept threads have had time to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Beside([] { return 42; }).get(), 42);
}

// The caller's own run fails: the runs beside it have finished before the failure reaches the caller,
// since they work on what the caller holds.
TEST(Beside, AFailedRunWaitsForTheOthersBeforeItReachesTheCaller)
{
    std::vector<int> Finished(4, 0);
    EXPECT_THROW(InRuns(4, 4, [&Finished](std::size_t First, std::size_t) {
                     if (First == 0)
                         throw std::runtime_error("the caller's run");
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                     Finished[First] = 1;
                     return 0;
                 }),
                 std::runtime_error);
    EXPECT_EQ(Finished, (std::vector<int>{0, 1, 1, 1}));
}
