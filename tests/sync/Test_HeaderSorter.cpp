// Headers sorted on the sorter's thread: every one, in the order pushed, the fiery ones handed back in
// that order, and nothing left unsorted however the worker ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Unit_HeaderSorter.h"

using namespace ostrel;

namespace {

TArrivedHeader Header(std::uint32_t Uid)
{
    TArrivedHeader H;
    H.Key = Uid;
    H.Header = "Subject: " + std::to_string(Uid) + "\r\n";
    return H;
}

}  // namespace

TEST(HeaderSorter, EveryHeaderInOrderAndTheFieryOnesBack)
{
    std::vector<std::uint32_t> Sorted;  // only the sorter's thread writes it, until Finish
    THeaderSorter Sorter([&](TArrivedHeader& H) -> std::unique_ptr<TMyMessage> {
        if (H.Key % 100 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a slow sort now and then: the queue fills
        Sorted.push_back(static_cast<std::uint32_t>(H.Key));
        if (H.Key % 7 != 0)
            return nullptr;
        auto M = std::make_unique<TMyMessage>();
        M->Subject = H.Header;
        return M;
    });
    constexpr std::uint32_t N = 3 * THeaderSorter::MaxQueued + 17;
    for (std::uint32_t Uid = 1; Uid <= N; ++Uid)
        Sorter.Push(Header(Uid));
    const THeaderSorter::TFiery Fiery = Sorter.Finish();
    ASSERT_EQ(Sorted.size(), N);
    for (std::uint32_t i = 0; i < N; ++i)
        ASSERT_EQ(Sorted[i], i + 1);
    ASSERT_EQ(Fiery.size(), N / 7);
    for (std::size_t i = 0; i < Fiery.size(); ++i) {
        EXPECT_EQ(Fiery[i].first, 7 * (i + 1));
        EXPECT_EQ(Fiery[i].second->Subject, "Subject: " + std::to_string(7 * (i + 1)) + "\r\n");
    }
    // Finished once, the sorter takes more and finishes again.
    Sorter.Push(Header(7 * 1000));
    EXPECT_EQ(Sorter.Finish().size(), 1u);
}

TEST(HeaderSorter, WhatWasPushedIsSortedEvenWithoutFinish)
{
    std::atomic<int> Count{0};
    {
        THeaderSorter Sorter([&](TArrivedHeader&) -> std::unique_ptr<TMyMessage> {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++Count;
            return nullptr;
        });
        for (std::uint32_t Uid = 1; Uid <= 100; ++Uid)
            Sorter.Push(Header(Uid));
    }
    EXPECT_EQ(Count.load(), 100);
}
