// The line a notification shows after a run: the total, the lists that grew, and silence when none did.
#include <gtest/gtest.h>

#include <climits>

#include "MessageBuilder.h"
#include "Unit_NewMailText.h"
#include "Unit_RunSummary.h"

using namespace ostrel;

TEST(NewMailText, CountsAndLists)
{
    // An empty list is left out of the text, and all three empty give an empty string. Negative
    // counts are taken as zero before adding, so -3 and 2 make 2, not -1. The total needs a type
    // wider than int: twice INT_MAX is 4294967294.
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

// After a run: what is new per account, what the evidence kept out of spam, and what waits for the
// user's look; the line "ostrel --check" prints for each account.
TEST(RunSummary, KeptOutWaitingAndTheCheckLine)
{
    TSharedState S;
    // Puts a message straight into list K, which takes ownership. DelIt without UserMarked is a
    // mark the program made; KeptOut also picks the evidence kind.
    const auto Add = [&](TListKind K, const char* Uid, const char* Account, bool DelIt, bool UserMarked, bool KeptOut) {
        std::unique_ptr<TMyMessage> M = test::MessageBuilder().Uid(Uid).Account(Account);
        M->DelIt = DelIt;
        M->UserMarked = UserMarked;
        M->Evidence = {KeptOut ? TEvidenceKind::Reply : TEvidenceKind::None, "x", KeptOut};
        S.CurrentList(K).push_back(std::move(M));
    };
    Add(TListKind::Spam, "old-spam", "Home", true, false, false);
    // Has to be taken after old-spam and before the other messages: whatever is held here does not
    // count as new later.
    const auto Before = HeldMessages(S);
    Add(TListKind::Spam, "s1", "Home", true, false, false);
    Add(TListKind::Spam, "s2", "Home", true, true, false);
    Add(TListKind::Spam, "w1", "Work", true, false, false);
    Add(TListKind::Unsorted, "u1", "Home", false, false, true);
    Add(TListKind::Friends, "f1", "Work", false, false, false);

    // New are s1, s2, w1, u1 and f1. Waiting also looks at older spam, so it counts old-spam, s1
    // and w1 but not s2.
    const TNewCounts All = CountNew(S, Before);
    EXPECT_EQ(All.Total(), 5);
    EXPECT_EQ(All.KeptOut, 1);
    EXPECT_EQ(All.Waiting, 3) << "program marks in spam, old and new; the user's own mark does not wait";
    EXPECT_EQ(ReviewText(All), "1 kept out of spam, 3 in spam wait for your review");
    EXPECT_EQ(ReviewText(TNewCounts{}), "");

    const std::string Home = "Home", Work = "Work", None = "Nobody";
    // The account name narrows every count: s1, s2 and u1 are new, while old-spam and s1 wait.
    EXPECT_EQ(CheckLine(Home, "OK", CountNew(S, Before, &Home)),
              "Home: OK; 3 new: 2 spam, 1 unsorted; 1 kept out of spam; 2 wait for review");
    // Nothing of Work's was kept out of spam, so that part is missing instead of showing a zero.
    EXPECT_EQ(CheckLine(Work, "OK", CountNew(S, Before, &Work)), "Work: OK; 2 new: 1 spam, 1 from friends; 1 wait for review");
    // An account without messages still gets a line, with its status text passed through
    // unchanged.
    EXPECT_EQ(CheckLine(None, "Failed: user name or password refused", CountNew(S, Before, &None)),
              "Nobody: Failed: user name or password refused; nothing new");
    // With nothing kept out or waiting, the line ends after the list counts.
    TNewCounts One;
    One.Friends = 1;
    EXPECT_EQ(CheckLine(Home, "OK", One), "Home: OK; 1 new: 1 from friends");
}
