// Later copies of a message in the unsorted and friends lists are marked for deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageBuilder.h"
#include "Unit_Filters.h"

using namespace ostrel;
using test::MessageBuilder;

namespace {

// Copies the marks out in list order, so a single comparison checks both which messages are marked
// and how many there are.
std::vector<bool> Marks(const TMessageList& L)
{
    std::vector<bool> R;
    for (const auto& M : L)
        R.push_back(M->DelIt);
    return R;
}

void Add(TMessageList& L, const char* Subject, std::int32_t Size, bool DelIt = false)
{
    auto M = MessageBuilder().Subject(Subject).Size(Size).Build();
    M->DelIt = DelIt;
    L.push_back(std::move(M));
}

}  // namespace

// Two messages are copies only if both subject and size agree, and case counts. In the interleaved
// row {"b", 2} stays clear between two {"b", 1}, and of the two empty subjects with size 0 the
// second is marked like any other copy.
TEST(MarkDuplicates, FirstCopyStaysOthersAreMarked)
{
    struct Row {
        const char* Name;
        std::vector<std::pair<const char*, std::int32_t>> Messages;
        std::vector<bool> Expected;
    };
    const Row Rows[] = {
        {"three equal", {{"Hello", 2048}, {"Hello", 2048}, {"Hello", 2048}}, {false, true, true}},
        {"case counts", {{"Hello", 2048}, {"hello", 2048}}, {false, false}},
        {"size counts", {{"Hello", 2048}, {"Hello", 2049}}, {false, false}},
        {"interleaved groups",
         {{"a", 1}, {"b", 1}, {"a", 1}, {"b", 2}, {"b", 1}, {"", 0}, {"", 0}},
         {false, false, true, false, true, false, true}},
        {"one message", {{"x", 1}}, {false}},
        {"empty", {}, {}},
    };
    for (const Row& r : Rows) {
        TMessageList L;
        for (const auto& [Subject, Size] : r.Messages)
            Add(L, Subject, Size);
        MarkDuplicates(L);
        EXPECT_EQ(Marks(L), r.Expected) << r.Name;
    }
}

TEST(MarkDuplicates, NeverClearsAMarkAndFollowsListOrder)
{
    TMessageList L;
    // The first "x" keeps its mark and still counts as the earlier copy, so the second one is
    // marked too. "y" has no copy, yet the mark it came with survives.
    Add(L, "x", 5, true);
    Add(L, "x", 5, false);
    Add(L, "y", 5, true);
    MarkDuplicates(L);
    EXPECT_EQ(Marks(L), (std::vector<bool>{true, true, true}));

    // Which copy stays depends on the list's order: reversed, the other one is marked.
    TMessageList R;
    Add(R, "x", 5);
    Add(R, "x", 5);
    // The UIDs differ while subject and size agree, so they tell the copies apart and do not stop
    // the match. After the swap "second" leads and stays.
    R[0]->UID = "first";
    R[1]->UID = "second";
    std::swap(R[0], R[1]);
    MarkDuplicates(R);
    EXPECT_EQ(R[1]->UID, "first");
    EXPECT_TRUE(R[1]->DelIt);
    EXPECT_FALSE(R[0]->DelIt);
}

TEST(DupeDetector, UnsortedAndFriendsSeparatelySpamNever)
{
    TSharedState S;
    Add(S.MesListFriends, "Hello", 10);
    Add(S.MesListUnsorted, "Hello", 10);  // a copy in another list is no duplicate
    Add(S.MesListUnsorted, "Hi", 3);
    Add(S.MesListUnsorted, "Hi", 3);
    // An equal pair that would be marked in the unsorted list; both stay clear here.
    Add(S.MesListSpam, "Buy", 1);
    Add(S.MesListSpam, "Buy", 1);
    DupeDetector(S);
    EXPECT_EQ(Marks(S.MesListFriends), (std::vector<bool>{false}));
    EXPECT_EQ(Marks(S.MesListUnsorted), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Marks(S.MesListSpam), (std::vector<bool>{false, false}));
}
