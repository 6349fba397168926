// The line a notification shows after a run: the total, the lists that grew, and silence when none did.
#include <gtest/gtest.h>

#include <climits>

#include "Unit_NewMailText.h"

using namespace ostrel;

TEST(NewMailText, CountsAndLists)
{
    const struct {
        int Spam, Unsorted, Friends;
        const char* Expected;
    } Cases[] = {
        {11, 2, 1, "Ostrel: 14 new messages: 11 spam, 2 unsorted, 1 from friends"},
        {3, 0, 0, "Ostrel: 3 new messages: 3 spam"},
        {0, 1, 0, "Ostrel: 1 new message: 1 unsorted"},
        {0, 0, 1, "Ostrel: 1 new message: 1 from friends"},
        {1, 0, 1, "Ostrel: 2 new messages: 1 spam, 1 from friends"},
        {0, 5, 7, "Ostrel: 12 new messages: 5 unsorted, 7 from friends"},
        {0, 0, 0, ""},
        {-3, 0, 2, "Ostrel: 2 new messages: 2 from friends"},
        {-1, -1, -1, ""},
        {INT_MAX, INT_MAX, 0, "Ostrel: 4294967294 new messages: 2147483647 spam, 2147483647 unsorted"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(NewMailNotificationText(C.Spam, C.Unsorted, C.Friends), C.Expected)
            << C.Spam << " " << C.Unsorted << " " << C.Friends;
}
