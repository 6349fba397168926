// Re-sorting by drag and drop, and the double-click mark.
#include <gtest/gtest.h>

#include "MessageBuilder.h"
#include "Unit_DropLogic.h"
#include "Unit_Filters.h"

using namespace ostrel;
using ostrel::test::Subjects;
using test::AddressRule;
using test::MessageBuilder;

namespace {

constexpr double Now = 46000.5;
using K = TListKind;

// An unknown word reads as 0, the same as a known word with no leaning, so a 0 from here does not
// prove that the word is in the table.
std::int32_t Weight(TSharedState& S, const char* W)
{
    const TWordLookup L = FindOrAddWord(S.AIWords, W);
    return L.Found ? S.AIWords[L.Position]->Weight : 0;
}

}  // namespace

TEST(DropMessages, SixDirections)
{
    struct Row {
        K From, To;
        bool DelIt;
        int WordStep;
        bool Entry;  // the sender keeps an entry (in the list the drop files it in)
    };
    // The sender starts with an entry (count 5) on the list opposite to where the drop files it.
    const Row Rows[] = {
        {K::Unsorted, K::Spam, true, -1, true},
        {K::Friends, K::Spam, true, -2, true},
        {K::Unsorted, K::Friends, false, +1, true},
        {K::Spam, K::Friends, false, +2, true},
        {K::Spam, K::Unsorted, false, +1, false},
        {K::Friends, K::Unsorted, false, -1, false},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(testing::Message() << int(r.From) << " -> " << int(r.To));
        TSharedState S;
        S.Clock.Set(Now);
        // For a drop to unsorted this is the black list, whichever list the message came from, so
        // the Friends row also shows that the black entry goes.
        TAddressList& Opposite = r.To == K::Spam ? S.WhiteAddrList : S.BlackAddrList;
        Opposite.push_back(std::make_unique<TAddressItem>(TAddressItem{"Joe@Example.com", "old", 5, 1.0, 500}));
        S.FireAddrList.push_back(AddressRule("joe@example.com"));
        S.CurrentList(r.From).push_back(MessageBuilder().From("joe@example.com", "Joe").Subject("Quarterly report").Size(100));
        // The mark starts out opposite to what is expected, so the check below passes only if the
        // drop sets it.
        S.CurrentList(r.From).back()->DelIt = !r.DelIt;

        EXPECT_EQ(DropMessages(S, r.From, r.To, {0}), 1u);
        ASSERT_EQ(S.CurrentList(r.To).size(), 1u);
        EXPECT_TRUE(S.CurrentList(r.From).empty());
        EXPECT_EQ(S.CurrentList(r.To)[0]->DelIt, r.DelIt);
        // The word table starts empty here, so the weight found equals the step of this one drop.
        EXPECT_EQ(Weight(S, "quarterly"), r.WordStep);
        EXPECT_EQ(Weight(S, "report"), r.WordStep);
        EXPECT_EQ(S.FireAddrList.size(), 1u) << "the fiery list is never touched";
        if (!r.Entry) {
            EXPECT_TRUE(S.WhiteAddrList.empty() && S.BlackAddrList.empty());
            continue;
        }
        TAddressList& Filed = r.To == K::Spam ? S.BlackAddrList : S.WhiteAddrList;
        EXPECT_TRUE(Opposite.empty());
        ASSERT_EQ(Filed.size(), 1u);
        // Moved over unchanged; counted only for a drop from unsorted into a list that already had it.
        EXPECT_EQ(*Filed[0], (TAddressItem{"Joe@Example.com", "old", r.From == K::Unsorted ? 6 : 5,
                                           r.From == K::Unsorted ? Now : 1.0, r.From == K::Unsorted ? 600 : 500}));
    }
}

TEST(DropMessages, SameSendersMoveAlong)
{
    TSharedState S;
    S.MesListUnsorted.push_back(MessageBuilder().From("a@x.org").Subject("one"));
    S.MesListUnsorted.push_back(MessageBuilder().From("b@x.org").ReplyTo("A@X.org").Subject("two"));  // reply-to matches
    S.MesListUnsorted.push_back(MessageBuilder().From("c@x.org").Subject("three"));
    S.MesListUnsorted.push_back(MessageBuilder().From("d@x.org").ReplyTo("r@x.org").Subject("four"));
    S.MesListUnsorted.push_back(MessageBuilder().From("R@x.org").Subject("five"));  // the dragged reply-to's sender
    S.MesListUnsorted.push_back(MessageBuilder().From("A@x.ORG").Subject("six"));
    EXPECT_EQ(DropMessages(S, K::Unsorted, K::Spam, {3, 0, 99}), 5u);
    EXPECT_EQ(Subjects(S.MesListSpam), (std::vector<std::string>{"one", "two", "four", "five", "six"}));
    EXPECT_EQ(Subjects(S.MesListUnsorted), std::vector<std::string>{"three"});
    for (const auto& M : S.MesListSpam)
        EXPECT_TRUE(M->DelIt);
}

TEST(DropMessages, TheReasonSaysTheUserMovedItOrItsSender)
{
    struct Row {
        K From, To;
        const char* Dragged;
        const char* Along;
    };
    const Row Rows[] = {
        {K::Unsorted, K::Spam, "You moved it to spam.",
         "You moved a message from the same sender to spam, and this one went with it."},
        {K::Spam, K::Friends, "You moved it to friends.",
         "You moved a message from the same sender to friends, and this one went with it."},
        {K::Friends, K::Unsorted, "You moved it to unsorted.",
         "You moved a message from the same sender to unsorted, and this one went with it."},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Dragged);
        TSharedState S;
        for (const char* Subject : {"along", "dragged"}) {
            S.CurrentList(r.From).push_back(MessageBuilder().From("joe@x.org").Subject(Subject));
            // Gives both messages a reason from arrival, so the test shows that the drop replaces
            // it.
            S.CurrentList(r.From).back()->Reason = "No rule matched, and the word table did not find it spam.";
        }
        // Only row 1 is selected. Row 0 goes along because it has the same sender, and it must get
        // the other wording.
        ASSERT_EQ(DropMessages(S, r.From, r.To, {1}), 2u);
        const TMessageList& L = S.CurrentList(r.To);
        ASSERT_EQ(Subjects(L), (std::vector<std::string>{"along", "dragged"}));
        EXPECT_EQ(L[0]->Reason, r.Along);
        EXPECT_EQ(L[1]->Reason, r.Dragged);
    }
}

TEST(DropMessages, AddressEntries)
{
    TSharedState S;
    S.Clock.Set(Now);
    S.MesListUnsorted.push_back(MessageBuilder()
                                    .From("ann@x.org", "Ann")
                                    .ReplyTo("desk@x.org")
                                    .ReplyTo("help@x.org", "Help")
                                    .ReplyTo("ann@x.org")
                                    .Subject("Hi")  // too short to teach
                                    .Size(300));
    S.MesListUnsorted.push_back(MessageBuilder().From("nobody").Subject("Other").Size(0));
    S.MesListUnsorted.push_back(MessageBuilder().From("zed@x.org", "Zed").Subject("Third").Size(-1));
    DropMessages(S, K::Unsorted, K::Friends, {0, 1, 2});
    const TAddressItem Expected[] = {
        {"ann@x.org", "Ann", 1, Now, 300},
        {"desk@x.org", "Ann [from ReplyTo]", 0, Now, 0},
        {"help@x.org", "Help [from ReplyTo]", 0, Now, 0},
        {"zed@x.org", "Zed [from ReplyTo]", 0, Now, -1},
    };
    ASSERT_EQ(S.WhiteAddrList.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(*S.WhiteAddrList[i], Expected[i]) << i;
    EXPECT_TRUE(S.AIWords.size() == 2u) << "\"Hi\" teaches nothing; \"Other\" and \"Third\" do";

    // An address that is no full address gets no entry, but an existing one still moves over.
    TSharedState T;
    T.BlackAddrList.push_back(AddressRule("nobody"));
    // Differs from the entry above only in case, so both match the sender. Filing moves the first
    // match and leaves this one behind.
    T.BlackAddrList.push_back(AddressRule("NOBODY"));
    T.MesListSpam.push_back(MessageBuilder().From("nobody").Subject("x"));
    DropMessages(T, K::Spam, K::Friends, {0});
    ASSERT_EQ(T.WhiteAddrList.size(), 1u);
    EXPECT_EQ(T.WhiteAddrList[0]->Address, "nobody");
    EXPECT_EQ(T.BlackAddrList.size(), 1u) << "only the first entry moves";
}

TEST(DropMessages, ToUnsortedRemovesFromBothLists)
{
    TSharedState S;
    // Both spellings match the sender and both must go. Dropping to unsorted removes every match,
    // whereas filing into friends or spam moves only the first one.
    S.WhiteAddrList.push_back(AddressRule("A@x.org"));
    S.WhiteAddrList.push_back(AddressRule("a@X.org"));
    S.BlackAddrList.push_back(AddressRule("r@x.org"));
    S.BlackAddrList.push_back(AddressRule("x.org"));  // a fragment is not the address: it stays
    S.MesListFriends.push_back(MessageBuilder().From("a@x.org").ReplyTo("R@X.ORG").Subject("Hello world"));
    DropMessages(S, K::Friends, K::Unsorted, {0});
    EXPECT_TRUE(S.WhiteAddrList.empty());
    ASSERT_EQ(S.BlackAddrList.size(), 1u);
    EXPECT_EQ(S.BlackAddrList[0]->Address, "x.org");
}

TEST(DropMessages, EmptySendersAndNothingSelected)
{
    TSharedState S;
    S.MesListSpam.push_back(MessageBuilder().From("").Subject("a"));
    S.MesListSpam.push_back(MessageBuilder().From("x@y.org").Subject("b"));
    S.MesListSpam.push_back(MessageBuilder().From("").Subject("c"));
    EXPECT_EQ(DropMessages(S, K::Spam, K::Unsorted, {}), 0u);
    EXPECT_EQ(DropMessages(S, K::Spam, K::Spam, {0}), 0u) << "a drop on its own view is refused";
    // Two empty From addresses count as the same sender, so dragging "c" brings "a" along. "b" has
    // an address and stays.
    EXPECT_EQ(DropMessages(S, K::Spam, K::Unsorted, {2}), 2u);
    EXPECT_EQ(Subjects(S.MesListUnsorted), (std::vector<std::string>{"a", "c"}));
}

TEST(DropMessages, NetWeightFollowsWhereTheMessageEnds)
{
    // Filed as spam on arrival (-1), then dragged around: -1 in spam, +1 in friends, 0 in unsorted.
    TSharedState S;
    // The message is put into the list by hand below, which teaches nothing, so this call supplies
    // the -1 that arrival in spam would have given.
    LearnSubject(S.AIWords, "Weekly digest", true, false);
    S.MesListSpam.push_back(MessageBuilder().From("n@x.org").Subject("Weekly digest"));
    // Each move starts where the previous one ended, so row 0 is the same message throughout and
    // the order of the moves must be kept. The weight runs -1 + 2 = 1, 1 - 1 = 0, 0 - 1 = -1, -1 +
    // 1 = 0, 0 + 1 = 1 and 1 - 2 = -1.
    const struct { K From, To; int Net; } Moves[] = {
        {K::Spam, K::Friends, 1}, {K::Friends, K::Unsorted, 0}, {K::Unsorted, K::Spam, -1},
        {K::Spam, K::Unsorted, 0}, {K::Unsorted, K::Friends, 1}, {K::Friends, K::Spam, -1},
    };
    for (const auto& Mv : Moves) {
        DropMessages(S, Mv.From, Mv.To, {0});
        EXPECT_EQ(Weight(S, "weekly"), Mv.Net);
    }
}

TEST(ToggleMark, LowestSelectedRowOnly)
{
    TMessageList L;
    for (int i = 0; i < 3; ++i)
        L.push_back(MessageBuilder().Subject("m"));
    // The lowest row number counts, not the first one in the selection, so {2, 1} toggles row 1
    // and leaves row 2 alone.
    EXPECT_TRUE(ToggleMark(L, {2, 1}));
    EXPECT_FALSE(L[2]->DelIt);
    EXPECT_TRUE(L[1]->DelIt);
    EXPECT_TRUE(ToggleMark(L, {1}));
    EXPECT_FALSE(L[1]->DelIt);
    EXPECT_FALSE(ToggleMark(L, {}));
    // The list has rows 0 to 2, so row 7 is out of range and the result is false, as for an empty
    // selection.
    EXPECT_FALSE(ToggleMark(L, {7}));
}
