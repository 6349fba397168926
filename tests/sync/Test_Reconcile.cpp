// The list work of a listing: stored messages confirmed, new ones found, marked ones taken out, and
// vanished ones dropped.
#include <gtest/gtest.h>

#include "MessageBuilder.h"
#include "Unit_ThreadMail.h"

using namespace ostrel;
using test::MessageBuilder;

namespace {

void Add(TMessageList& L, const char* Uid, const char* Account = "A", bool DelIt = false)
{
    auto M = MessageBuilder().Uid(Uid).Subject(Uid).Build();
    M->Account = Account;
    M->DelIt = DelIt;
    L.push_back(std::move(M));
}

std::string Uids(const TMessageList& L)
{
    std::string R;
    for (const auto& M : L)
        R += (R.empty() ? "" : ",") + M->UID + (M->Account == "A" ? "" : "@" + M->Account);
    return R;
}

using A = TEntryAction;

}  // namespace

TEST(Reconcile, EveryKindOfEntry)
{
    TSharedState S;
    Add(S.PrevUnsorted, "pu");
    Add(S.PrevSpam, "ps", "A", true);  // stored with a mark: only confirmed in this run
    Add(S.PrevFriends, "pf");
    Add(S.MesListUnsorted, "cu");
    Add(S.MesListSpam, "cs", "A", true);
    Add(S.MesListFriends, "cf", "A", true);
    Add(S.MesListUnsorted, "keep-me");

    bool Removed = false;
    const auto Actions = ReconcileListing(S, {"new1", "ps", "cs", "pu", "cu", "cf", "pf", "new2", "pu"}, Removed);
    EXPECT_EQ(Actions, (std::vector<A>{A::Fetch, A::Keep, A::Delete, A::Keep, A::Keep, A::Delete, A::Keep, A::Fetch,
                                       A::Keep}));
    EXPECT_TRUE(Removed);
    EXPECT_EQ(Uids(S.MesListUnsorted), "cu,keep-me,pu");
    EXPECT_EQ(Uids(S.MesListSpam), "ps");
    EXPECT_EQ(Uids(S.MesListFriends), "pf");
    EXPECT_TRUE(S.PrevUnsorted.empty() && S.PrevSpam.empty() && S.PrevFriends.empty());
    EXPECT_TRUE(S.MesListSpam[0]->DelIt);
}

TEST(Reconcile, FirstMatchInListOrderAcrossAccounts)
{
    TSharedState S;
    // Two accounts share the UID "x": every lookup by UID takes the first in list order.
    Add(S.PrevUnsorted, "x", "B");
    Add(S.PrevUnsorted, "x", "A");
    Add(S.PrevSpam, "y", "A");
    Add(S.PrevUnsorted, "y", "A");  // unsorted is searched before spam
    Add(S.MesListUnsorted, "m", "B", true);
    Add(S.MesListSpam, "m", "A", true);   // spam is searched before unsorted for marks
    Add(S.MesListSpam, "m", "C", true);
    bool Removed = false;
    ReconcileListing(S, {"x", "y", "m"}, Removed);
    EXPECT_EQ(Uids(S.MesListUnsorted), "m@B,x@B,y");
    EXPECT_EQ(Uids(S.PrevUnsorted), "x");
    EXPECT_EQ(Uids(S.PrevSpam), "y");
    EXPECT_EQ(Uids(S.MesListSpam), "m@C");
}

TEST(Reconcile, AMarkedCopyIsLookedForPastAnUnmarkedOne)
{
    TSharedState S;
    Add(S.MesListSpam, "d", "A", false);
    Add(S.MesListSpam, "d", "B", true);
    bool Removed = false;
    EXPECT_EQ(ReconcileListing(S, {"d"}, Removed), std::vector<A>{A::Delete});
    EXPECT_EQ(Uids(S.MesListSpam), "d");
    EXPECT_EQ(S.MesListSpam[0]->Account, "A");

    TSharedState T;
    Add(T.MesListFriends, "k", "A", false);
    EXPECT_EQ(ReconcileListing(T, {"k"}, Removed), std::vector<A>{A::Keep});
    EXPECT_FALSE(Removed);
    EXPECT_EQ(ReconcileListing(T, {}, Removed), std::vector<A>{});
}

TEST(Reconcile, VanishedMessagesOfThisAccountOnly)
{
    TSharedState S;
    Add(S.MesListSpam, "gone");
    Add(S.MesListSpam, "here");
    Add(S.MesListUnsorted, "gone", "B");   // another account's: untouched
    Add(S.MesListFriends, "also-gone");
    Add(S.PrevFriends, "stored");          // the previous-run lists are not looked at
    EXPECT_TRUE(RemoveVanished(S, "A", {"here"}));
    EXPECT_EQ(Uids(S.MesListSpam), "here");
    EXPECT_EQ(Uids(S.MesListUnsorted), "gone@B");
    EXPECT_TRUE(S.MesListFriends.empty());
    EXPECT_EQ(S.PrevFriends.size(), 1u);
    EXPECT_FALSE(RemoveVanished(S, "A", {"here"}));
    // An empty mailbox drops every message of its account.
    EXPECT_TRUE(RemoveVanished(S, "A", {}));
    EXPECT_TRUE(S.MesListSpam.empty());
}

// A check nobody watches takes only the marks the user set: the program's wait in their lists.
TEST(Reconcile, WithoutProgramMarksOnlyTheUsersAreTaken)
{
    TSharedState S;
    Add(S.MesListSpam, "program", "A", true);
    Add(S.MesListUnsorted, "user", "A", true);
    S.MesListUnsorted.back()->UserMarked = true;
    Add(S.MesListFriends, "dupe", "A", true);
    bool Removed = false;
    std::vector<TTakenMessage> Taken;
    EXPECT_EQ(ReconcileListing(S, {"program", "user", "dupe"}, Removed, &Taken, false),
              (std::vector<A>{A::Keep, A::Delete, A::Keep}));
    ASSERT_EQ(Taken.size(), 1u);
    EXPECT_EQ(Taken[0].Message->UID, "user");
    EXPECT_EQ(Uids(S.MesListSpam), "program");
    EXPECT_EQ(Uids(S.MesListFriends), "dupe");
    EXPECT_EQ(ReconcileListing(S, {"program", "dupe"}, Removed, &Taken, true), (std::vector<A>{A::Delete, A::Delete}));
}
