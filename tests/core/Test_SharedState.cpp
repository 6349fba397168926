// Message lookup and the lists' link to their views.
#include <gtest/gtest.h>

#include <vector>

#include "Unit_SharedState.h"

using namespace ostrel;

namespace {

// Checks the shared state that the rest of the program works on: finding a message by UID, the
// defaults, telling the current lists apart, and reporting counts to a view. Msg makes a message
// with just the two fields that lookup needs. The observer below takes the place of a view and
// records each call for the test to inspect.
std::unique_ptr<TMyMessage> Msg(const char* Uid, const char* Account)
{
    auto M = std::make_unique<TMyMessage>();
    M->UID = Uid;
    M->Account = Account;
    return M;
}

struct TRecordingObserver : TListObserver {
    struct Call { TListKind List; std::size_t Count; bool Scroll; };
    std::vector<Call> Calls;
    void ListCountChanged(TListKind List, std::size_t Count, bool ScrollToLast) override
    {
        Calls.push_back({List, Count, ScrollToLast});
    }
};

}  // namespace

TEST(SharedState, LookupByUidIsExactAndFirstWins)
{
    TMessageList L;
    L.push_back(Msg("abc", "home"));
    L.push_back(Msg("ABC", "home"));
    L.push_back(Msg("abc", "work"));  // same UID on another account: taken for the same message
    // The result is an index, with -1 for not found. Entry 2 has the same UID but is never
    // reached.
    EXPECT_EQ(FindMessageByUID(L, "abc"), 0);
    EXPECT_EQ(FindMessageByUID(L, "ABC"), 1);
    EXPECT_EQ(FindMessageByUID(L, "ab"), -1);
    EXPECT_EQ(FindMessageByUID(TMessageList{}, ""), -1);
}

TEST(SharedState, StartsEmptyWithDefaults)
{
    TSharedState S;
    EXPECT_EQ(S.ActiveThreads.load(), 0);
    EXPECT_FALSE(S.SyncCanceled.load());
    EXPECT_FALSE(S.StartCheckDone);
    EXPECT_FALSE(S.WelcomeShown);
    EXPECT_TRUE(S.MesListUnsorted.empty() && S.PrevSpam.empty() && S.AIWords.empty() && S.AccountList.empty());
    EXPECT_EQ(S.OptionsRecord, TOptionsRecord{});
    EXPECT_EQ(S.OptionsRecord.OptionsMark, 110);
    EXPECT_EQ(S.OptionsRecord.WindowWidth, 800);
    EXPECT_EQ(TMyMessage{}.DelIt, false);
    EXPECT_TRUE(TAccount{}.Active);
}

TEST(SharedState, CurrentListsAreKnownByIdentity)
{
    TSharedState S;
    const TListKind Kinds[] = {TListKind::Unsorted, TListKind::Spam, TListKind::Friends};
    for (TListKind K : Kinds) {
        TListKind Found{};
        // All lists are empty here, so only their addresses can tell them apart, not their
        // contents.
        ASSERT_TRUE(S.KindOf(S.CurrentList(K), Found));
        EXPECT_EQ(Found, K);
    }
    TListKind Found{};
    EXPECT_FALSE(S.KindOf(S.PrevSpam, Found));  // a previous-run list has no view
    EXPECT_EQ(&S.CurrentList(TListKind::Spam), &S.MesListSpam);
}

TEST(SharedState, NotifyReachesTheObserverOnlyWhenThere)
{
    TSharedState S;
    S.MesListFriends.push_back(Msg("1", "a"));
    S.NotifyCount(TListKind::Friends, true);  // no view: nothing to update, nothing breaks
    TRecordingObserver O;
    // The state is given the address of a local object, which has to live through the notification
    // below.
    S.Observer = &O;
    S.NotifyCount(TListKind::Friends, false);
    // One call, so the notification sent before there was an observer was dropped, not held back.
    // The count is the size of the list.
    ASSERT_EQ(O.Calls.size(), 1u);
    EXPECT_EQ(O.Calls[0].List, TListKind::Friends);
    EXPECT_EQ(O.Calls[0].Count, 1u);
    EXPECT_FALSE(O.Calls[0].Scroll);
}
