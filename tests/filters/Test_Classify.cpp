// Arrival classification: which list a new header lands in, which rule is counted, what is learned.
#include <gtest/gtest.h>

#include <vector>

#include "MessageBuilder.h"
#include "Unit_Filters.h"

using namespace ostrel;
using ostrel::test::AddressRule;
using ostrel::test::MessageBuilder;
using ostrel::test::WordRule;

namespace {

// Sends built messages through ClassifyMessage and checks where they land, which rule is counted,
// what the word table learns and what reason is given. PrepareState fills the rule lists and fixes
// the clock; Classify then runs one message and reports its place. The order under test is white,
// fiery, black, then the word table, and the first match ends the search. Other tests call
// AddMessageSenders and AddOrCountAddress directly, to see how a message's addresses become rules,
// and the last one runs 400 messages to watch the rule indexes.
constexpr double Now = 46000.25;

// Refused is not a list: it stands for ClassifyMessage returning false and leaving the message
// with its caller.
enum class Where { Friends, Spam, Unsorted, Refused };

// The order of the members matters. Some rows fill them by position, so {{"host"}} is a white
// address, and designated initialisers must follow the order of declaration. Swapping two members
// would quietly change what the positional rows test.
struct TRules {
    std::vector<const char*> WhiteAddr{}, WhiteWords{}, FireAddr{}, FireWords{}, BlackAddr{}, BlackWords{};
};

// Rules enter in the order given. That counts when two of them match the same message, because the
// earlier one decides.
void Fill(TAddressList& L, const std::vector<const char*>& A)
{
    for (const char* a : A)
        L.push_back(AddressRule(a));
}
void Fill(TWordList& L, const std::vector<const char*>& W)
{
    for (const char* w : W)
        L.push_back(WordRule(w));
}

// Holds copies of the message's fields. For a refused message they are all that remains, as the
// message is destroyed with Classify's parameter.
struct TClassified {
    Where Place;
    bool DelIt;
    std::string Reason = {};
};

// Placing a message empties M, so its raw pointer is taken beforehand. The pointer serves to find
// the list that took the message and then to read its fields, which is valid because that list now
// owns it.
TClassified Classify(TSharedState& S, std::unique_ptr<TMyMessage> M)
{
    TMyMessage* Raw = M.get();
    const bool Placed = ClassifyMessage(S, M);
    if (!Placed) {
        EXPECT_NE(M, nullptr) << "a refused message stays with the caller";
        return {Where::Refused, M->DelIt, M->Reason};
    }
    EXPECT_EQ(M, nullptr) << "a placed message belongs to its list";
    // Looks at the last element alone, so a placed message has to be appended. The check for an
    // empty list must come first, as back() on one is undefined.
    const auto In = [Raw](const TMessageList& L) { return !L.empty() && L.back().get() == Raw; };
    if (In(S.MesListFriends))
        return {Where::Friends, Raw->DelIt, Raw->Reason};
    if (In(S.MesListSpam))
        return {Where::Spam, Raw->DelIt, Raw->Reason};
    EXPECT_TRUE(In(S.MesListUnsorted));
    return {Where::Unsorted, Raw->DelIt, Raw->Reason};
}

void PrepareState(TSharedState& S, const TRules& R)
{
    // With a fixed clock LastSeen can be compared for equality. Now and Now + 1 are both exact in
    // binary, so no rounding gets in the way.
    S.Clock.Set(Now);
    Fill(S.WhiteAddrList, R.WhiteAddr);
    Fill(S.WhiteWordList, R.WhiteWords);
    Fill(S.FireAddrList, R.FireAddr);
    Fill(S.FireWordList, R.FireWords);
    Fill(S.BlackAddrList, R.BlackAddr);
    Fill(S.BlackWordList, R.BlackWords);
}

}  // namespace

TEST(ClassifyMessage, ListOrderAndAddressRules)
{
    struct Row {
        const char* Name;
        TRules Rules;
        const char* From;
        const char* ReplyTo;  // nullptr: none
        const char* Subject;
        Where Expected;
        bool DelIt;
    };
    // A rule with text before its @ must equal the whole address apart from case, so x@y does not
    // match ax@y. Any other rule is a fragment that is searched for: "host" is found in x@subhost,
    // "@host" is not. Empty rules match nothing, although an empty text is contained in every
    // address and subject.
    const Row Rows[] = {
        {"full white address ignores case", {{"John@Host"}}, "john@host", nullptr, "hi", Where::Friends, false},
        {"fragment matches own domain", {{"host"}}, "mary@host", nullptr, "hi", Where::Friends, false},
        {"fragment matches inside a longer domain", {{"HOST"}}, "x@subhost", nullptr, "hi", Where::Friends, false},
        {"@fragment matches its domain", {{"@host"}}, "mary@host", nullptr, "hi", Where::Friends, false},
        {"@fragment needs the @", {{"@host"}}, "x@subhost", nullptr, "hi", Where::Unsorted, false},
        {"full address is not a substring rule", {{"x@y"}}, "ax@y", nullptr, "hi", Where::Unsorted, false},
        {"empty rule address matches nothing", {{""}, {""}}, "", nullptr, "hi", Where::Unsorted, false},
        {"white reply-to counts", {{"friend@home"}}, "x@spam", "Friend@Home", "hi", Where::Friends, false},
        {"black reply-to alone makes spam", {.BlackAddr = {"bad@spam"}}, "clean@ok", "bad@spam", "hi",
         Where::Spam, true},
        {"black address", {.BlackAddr = {"spam.biz"}}, "a@spam.biz", nullptr, "hi", Where::Spam, true},
        {"black word", {.BlackWords = {"casino"}}, "a@b", nullptr, "Best CASINO", Where::Spam, true},
        {"white beats black", {.WhiteAddr = {"a@b"}, .BlackAddr = {"a@b"}}, "a@b", nullptr, "hi", Where::Friends,
         false},
        {"white word beats fiery address", {.WhiteWords = {"report"}, .FireAddr = {"a@b"}}, "a@b", nullptr,
         "Weekly report", Where::Friends, false},
        {"fiery beats black", {.FireAddr = {"a@b"}, .BlackAddr = {"a@b"}}, "a@b", nullptr, "hi", Where::Refused,
         true},
        {"fiery word", {.FireWords = {"viagra"}}, "a@b", nullptr, "cheap VIAGRA", Where::Refused, true},
        {"word inside a longer word", {.WhiteWords = {"sale"}}, "a@b", nullptr, "Wholesale offer", Where::Friends,
         false},
        {"capital rule word", {.WhiteWords = {"SALE"}}, "a@b", nullptr, "sale", Where::Friends, false},
        {"empty rule word matches nothing", {.WhiteWords = {""}}, "a@b", nullptr, "hi", Where::Unsorted, false},
        {"nothing matches", {.WhiteAddr = {"z@z"}, .BlackWords = {"zzz"}}, "a@b", nullptr, "hello",
         Where::Unsorted, false},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        // A new state for each row keeps the senders and words that one message adds from deciding
        // the next.
        TSharedState S;
        PrepareState(S, r.Rules);
        MessageBuilder B;
        B.From(r.From).Subject(r.Subject).Size(100);
        if (r.ReplyTo)
            B.ReplyTo(r.ReplyTo);
        const TClassified Got = Classify(S, B);
        EXPECT_EQ(Got.Place, r.Expected);
        // DelIt goes with the outcome: set for spam and refused messages, clear for friends and
        // unsorted ones.
        EXPECT_EQ(Got.DelIt, r.DelIt);
    }
}

TEST(ClassifyMessage, OnlyTheDecidingRuleIsCounted)
{
    TSharedState S;
    PrepareState(S, {.WhiteAddr = {"host", "a@host"}, .FireAddr = {"a@host"}, .BlackAddr = {"host"}});
    Classify(S, MessageBuilder().From("a@host").Subject("x").Size(300));
    // Both white rules match a@host. The fragment "host" stands first and takes the count and the
    // 300 bytes, even though the second rule is the exact address.
    const TAddressItem& First = *S.WhiteAddrList[0];
    EXPECT_EQ(First.MessageCount, 1);
    EXPECT_EQ(First.TotalSize, 300);
    EXPECT_EQ(First.LastSeen, Now);
    // The later white item and the lists after white are not looked at.
    EXPECT_EQ(*S.WhiteAddrList[1], *AddressRule("a@host"));
    EXPECT_EQ(*S.FireAddrList[0], *AddressRule("a@host"));
    EXPECT_EQ(*S.BlackAddrList[0], *AddressRule("host"));

    // Fiery refuses before black is looked at.
    TSharedState T;
    PrepareState(T, {.FireAddr = {"a@host"}, .BlackAddr = {"a@host"}});
    EXPECT_EQ(Classify(T, MessageBuilder().From("a@host").Size(10)).Place, Where::Refused);
    EXPECT_EQ(T.FireAddrList[0]->MessageCount, 1);
    EXPECT_EQ(T.BlackAddrList[0]->MessageCount, 0);
    // A refused message is put in none of the three lists.
    EXPECT_TRUE(T.MesListSpam.empty() && T.MesListUnsorted.empty() && T.MesListFriends.empty());
}

TEST(ClassifyMessage, WordTableIsAskedLastAndMarksSpam)
{
    TSharedState S;
    PrepareState(S, {});
    // Passing true teaches the words as spam. No rule list has an entry in this state, so the
    // table's weights alone send the message to spam.
    LearnSubject(S.AIWords, "cheap watches", true, false);
    EXPECT_EQ(Classify(S, MessageBuilder().From("a@b").Subject("Re: cheap watches", "cheap watches")).Place,
              Where::Spam);
    ASSERT_EQ(S.MesListSpam.size(), 1u);
    EXPECT_TRUE(S.MesListSpam[0]->DelIt);

    // A black word rule decides before the table: the table is not consulted, so its words are not added.
    TSharedState T;
    PrepareState(T, {.BlackWords = {"cheap"}});
    Classify(T, MessageBuilder().From("a@b").Subject("cheap watches"));
    ASSERT_EQ(T.AIWords.size(), 2u);  // only what placing into spam taught
    // Each word starts at 0 and loses 1 for a message placed in spam. This is one lesson for each
    // of the two words.
    EXPECT_EQ(T.AIWords[0]->Weight, -1);
    EXPECT_EQ(T.AIWords[1]->Weight, -1);
}

TEST(ClassifyMessage, PlacingTeachesTheWordTableAndTellsTheView)
{
    // Records the calls in order, so the test can compare the whole sequence and would notice one
    // that is missing, doubled or out of place.
    struct TObs : TListObserver {
        std::vector<std::pair<TListKind, std::size_t>> Calls;
        void ListCountChanged(TListKind L, std::size_t N, bool Scroll) override
        {
            EXPECT_TRUE(Scroll);
            Calls.emplace_back(L, N);
        }
    } O;
    TSharedState S;
    PrepareState(S, {.WhiteAddr = {"f@x"}, .BlackAddr = {"s@x"}});
    // O is declared before S and therefore outlives it, which keeps this pointer valid to the end
    // of the test.
    S.Observer = &O;
    Classify(S, MessageBuilder().From("f@x").Subject("Re: lunch plans", "lunch plans"));
    Classify(S, MessageBuilder().From("s@x").Subject("cheap pills"));
    Classify(S, MessageBuilder().From("u@x").Subject("other words"));
    Classify(S, MessageBuilder().From("s@x").Subject("again"));

    // The -999 marks a word the table did not have. Without it a missing word could pass for one
    // with weight 0, which is just what is expected of "other".
    const auto Weight = [&S](const char* W) {
        const TWordLookup L = FindOrAddWord(S.AIWords, W);
        return L.Found ? S.AIWords[L.Position]->Weight : -999;
    };
    EXPECT_EQ(Weight("lunch"), 1);   // friends: +1, from SubjectText
    EXPECT_EQ(Weight("plans"), 1);
    EXPECT_EQ(Weight("cheap"), -1);  // spam: -1
    EXPECT_EQ(Weight("pills"), -1);
    EXPECT_EQ(Weight("again"), -1);
    EXPECT_EQ(Weight("other"), 0);   // unsorted teaches nothing, but the table's verdict added the word
    using P = std::pair<TListKind, std::size_t>;
    // The number reported is the size of the list after the message went in, so the second spam
    // message gives 2.
    EXPECT_EQ(O.Calls, (std::vector<P>{{TListKind::Friends, 1}, {TListKind::Spam, 1}, {TListKind::Unsorted, 1},
                                       {TListKind::Spam, 2}}));
}

TEST(AddMessageSenders, WhiteWordEntersSenderAndReplyTo)
{
    TSharedState S;
    PrepareState(S, {.WhiteWords = {"invoice"}});
    Classify(S, MessageBuilder()
                    .From("anna@firm", "Anna")
                    .ReplyTo("billing@firm", "Billing")
                    .ReplyTo("desk@firm")
                    .ReplyTo("anna@firm")  // same as From byte for byte: skipped
                    .ReplyTo("nobody")     // not an address: never a rule
                    .Subject("Invoice 42")
                    .Size(2000));
    ASSERT_EQ(S.WhiteAddrList.size(), 3u);
    // The sender carries the message, so its item gets the count of 1 and the 2000 bytes. Reply-To
    // addresses are entered with 0 and 0. Their names get a suffix, and desk@firm, which came
    // without a name, borrows the sender's.
    const TAddressItem Expected[] = {
        {"anna@firm", "Anna", 1, Now, 2000},
        {"billing@firm", "Billing [from ReplyTo]", 0, Now, 0},
        {"desk@firm", "Anna [from ReplyTo]", 0, Now, 0},
    };
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(*S.WhiteAddrList[i], Expected[i]) << i;
    EXPECT_EQ(S.WhiteWordList[0]->MessageCount, 1);

    // The next message from that sender is decided by the address list; the word is not counted again.
    S.Clock.Set(Now + 1);
    Classify(S, MessageBuilder().From("ANNA@firm").Subject("Invoice 43").Size(500));
    EXPECT_EQ(S.WhiteWordList[0]->MessageCount, 1);
    // The sender is found although its case differs, and the item keeps the spelling it was
    // entered with. The count goes from 1 to 2, the size from 2000 to 2500, and LastSeen moves
    // with the clock.
    EXPECT_EQ(*S.WhiteAddrList[0], (TAddressItem{"anna@firm", "Anna", 2, Now + 1, 2500}));
    EXPECT_EQ(S.MesListFriends.size(), 2u);
}

TEST(AddMessageSenders, BlackAndFieryWordsEnterTheBlackList)
{
    TSharedState S;
    PrepareState(S, {.FireWords = {"lottery"}, .BlackWords = {"prize"}});
    Classify(S, MessageBuilder().From("a@x", "A").Subject("Lottery win").Size(10));
    Classify(S, MessageBuilder().From("b@x", "B").Subject("Your prize").Size(20));
    // The "lottery" message is refused, yet its sender goes into the black list, not the fiery
    // one. A later message from a@x that meets no white or fiery rule is then spam by its address.
    ASSERT_EQ(S.BlackAddrList.size(), 2u);
    EXPECT_EQ(S.BlackAddrList[0]->Address, "a@x");
    EXPECT_EQ(S.BlackAddrList[1]->Address, "b@x");
    EXPECT_TRUE(S.FireAddrList.empty());
    EXPECT_TRUE(S.WhiteAddrList.empty());
}

TEST(AddMessageSenders, SizeAndCaseRules)
{
    struct Row {
        const char* Name;
        std::int32_t Size;
        const char* ReplyTo;
        TAddressItem Existing;  // empty Address: no item beforehand
        std::vector<TAddressItem> After;
    };
    // A Reply-To is skipped only if it equals the sender byte for byte, but items are looked up
    // without regard to case. So "S@X" after "s@x" finds the same item and counts again: 1 + 1 = 2
    // and 100 + 100 = 200 on a new item, 5 + 2 = 7 and 1000 + 200 = 1200 on an old one. A size of
    // 0 or less leaves the count at 0.
    const Row Rows[] = {
        {"size 0 enters like a reply-to", 0, nullptr, {}, {{"s@x", "Sam [from ReplyTo]", 0, Now, 0}}},
        {"size -1 enters like a reply-to", -1, nullptr, {}, {{"s@x", "Sam [from ReplyTo]", 0, Now, -1}}},
        {"reply-to differing in case counts twice on a new item", 100, "S@X", {},
         {{"s@x", "Sam", 2, Now, 200}}},
        {"reply-to differing in case counts twice on an old item", 100, "S@x", {"S@X", "old", 5, 1.0, 1000},
         {{"S@X", "old", 7, Now, 1200}}},
        {"existing item counted with the message size", 100, nullptr, {"S@X", "old", 5, 1.0, 1000},
         {{"S@X", "old", 6, Now, 1100}}},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        TSharedState S;
        S.Clock.Set(Now);
        if (!r.Existing.Address.empty())
            S.WhiteAddrList.push_back(std::make_unique<TAddressItem>(r.Existing));
        MessageBuilder B;
        B.From("s@x", "Sam").Size(r.Size);
        if (r.ReplyTo)
            B.ReplyTo(r.ReplyTo);
        // Called without ClassifyMessage, so the counts checked below come from this function and
        // not from a rule that matched.
        AddMessageSenders(S, S.WhiteAddrList, *B.Build());
        ASSERT_EQ(S.WhiteAddrList.size(), r.After.size());
        for (std::size_t i = 0; i < r.After.size(); ++i)
            EXPECT_EQ(*S.WhiteAddrList[i], r.After[i]);
    }
}

TEST(AddOrCountAddress, OnlyFullAddressesBecomeRules)
{
    TSharedState S;
    S.Clock.Set(Now);
    const TMyMessage M = *MessageBuilder().Size(10).Build();
    // "host" and "@host" would be fragments that match a whole domain, so they must not be entered
    // from a message. "a@" is accepted because something stands before the @, though nothing
    // follows it.
    for (const char* A : {"", "host", "@host", "a@"}) 
        AddOrCountAddress(S, S.BlackAddrList, A, "n", 10, M);
    ASSERT_EQ(S.BlackAddrList.size(), 1u);
    EXPECT_EQ(S.BlackAddrList[0]->Address, "a@");
}

TEST(ClassifyMessage, TotalSizeStaysInRange)
{
    TSharedState S;
    S.WhiteAddrList.push_back(std::make_unique<TAddressItem>(TAddressItem{"a@b", "", 1, 0, 2147483000}));
    // 2147483000 + 100000 is beyond the largest 32-bit signed value, 2147483647. The total has to
    // stop there and not wrap round to a negative number.
    Classify(S, MessageBuilder().From("a@b").Size(100000));
    EXPECT_EQ(S.WhiteAddrList[0]->TotalSize, 2147483647);
}

TEST(ClassifyMessage, TheReasonNamesWhatDecided)
{
    struct Row {
        const char* Name;
        TRules Rules;
        const char* From;
        const char* ReplyTo;  // nullptr: none
        const char* Subject;
        Where Expected;
        std::string Reason;
    };
    // The reason quotes the rule as it was entered and the address as the message spells it, which
    // is why the first row has two spellings of one address.
    const Row Rows[] = {
        {"white address", {.WhiteAddr = {"joe@example.com"}}, "Joe@Example.com", nullptr, "Lunch", Where::Friends,
         "White list: the address rule \"joe@example.com\" matches the sender Joe@Example.com."},
        {"white fragment on the Reply-To", {.WhiteAddr = {"friend.org"}}, "x@spam.biz", "me@friend.org", "Lunch",
         Where::Friends, "White list: the address rule \"friend.org\" matches the Reply-To address me@friend.org."},
        {"white word inside a longer word", {.WhiteWords = {"sale"}}, "a@b.org", nullptr, "Wholesale offer",
         Where::Friends, "White list: the subject word \"sale\" is in the subject."},
        {"black address", {.BlackAddr = {"spam.biz"}}, "a@spam.biz", nullptr, "Lunch", Where::Spam,
         "Black list: the address rule \"spam.biz\" matches the sender a@spam.biz."},
        {"black word in Windows-1251", {.BlackWords = {"\xEA\xE0\xE7\xE8\xED\xEE"}}, "a@b.org", nullptr,
         "\xCB\xF3\xF7\xF8\xE5\xE5 \xEA\xE0\xE7\xE8\xED\xEE", Where::Spam,
         "Black list: the subject word \"\xEA\xE0\xE7\xE8\xED\xEE\" is in the subject."},
        {"fiery address", {.FireAddr = {"a@b.org"}, .BlackAddr = {"a@b.org"}}, "a@b.org", nullptr, "Lunch",
         Where::Refused, "Fiery list: the address rule \"a@b.org\" matches the sender a@b.org."},
        {"fiery word", {.FireWords = {"viagra"}}, "a@b.org", nullptr, "cheap VIAGRA", Where::Refused,
         "Fiery list: the subject word \"viagra\" is in the subject."},
        {"word table, one known word", {}, "a@b.org", nullptr, "cheap", Where::Spam,
         "Word table: the one subject word it knows leans to spam."},
        // "online" is new to the table and does not count; "to" is too short to be a word of it.
        {"word table, spam outweighs good mail", {}, "a@b.org", nullptr, "cheap watches to order online", Where::Spam,
         "Word table: 2 of the 3 subject words it knows lean to spam (1 to good mail)."},
        {"nothing decides", {.WhiteAddr = {"z@z.org"}, .BlackWords = {"zzz"}}, "a@b.org", nullptr, "cheap order",
         Where::Unsorted, "No rule matched, and the word table did not find it spam."},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        TSharedState S;
        PrepareState(S, r.Rules);
        // Every row starts with "cheap" and "watches" known as spam and "order" as good mail. Two
        // spam words against one good one make spam, while "cheap order" is one against one and
        // stays unsorted.
        LearnSubject(S.AIWords, "cheap watches", true, false);
        LearnSubject(S.AIWords, "order", false, false);
        MessageBuilder B;
        B.From(r.From).Subject(r.Subject).Size(100);
        if (r.ReplyTo)
            B.ReplyTo(r.ReplyTo);
        const TClassified Got = Classify(S, B);
        EXPECT_EQ(Got.Place, r.Expected);
        EXPECT_EQ(Got.Reason, r.Reason);
    }
}

// A run's arrivals and its end-of-run pass add senders to the lists and count their rules, but never
// change a rule's text: the lists' indexes are built once, not once per message.
TEST(ClassifyMessage, ARunKeepsTheRuleIndexes)
{
    TSharedState S;
    PrepareState(S, {.WhiteAddr = {"friend@home.example", "@family.example"},
                     .WhiteWords = {"report"},
                     .FireAddr = {"@fire.example"},
                     .FireWords = {"xxburnxx"},
                     .BlackAddr = {"spam.example"},
                     .BlackWords = {"casino"}});
    for (int i = 0; i < 400; ++i) {
        const std::string N = std::to_string(i);
        MessageBuilder B;
        const char* Subjects[] = {"Weekly report", "casino night", "hello there", "xqzvb wrtpl", "meeting"};
        // Every seventh sender belongs to the white family domain; the others differ from message
        // to message, so each can enter a list as a new rule.
        B.From(i % 7 == 0 ? "a" + N + "@family.example" : "sender" + N + "@example" + std::to_string(i % 13) + ".org")
            .To("me@example.org")
            .Subject(Subjects[i % 5])
            .Size(1000);
        if (i % 3 == 0)
            B.ReplyTo("reply" + N + "@spam.example");
        std::unique_ptr<TMyMessage> M = B;
        ClassifyMessage(S, M);
    }
    InternalSpamFilter(S);
    // 80 subjects say "casino". 46 of them have neither a family sender nor a Reply-To that the
    // black address rule matches, so the black word decides and enters the sender.
    EXPECT_GT(S.BlackAddrList.size(), 40u) << "black words and the pass entered senders into the black list";
    // 80 subjects say "Weekly report". The white address rule takes 12 of them first, which leaves
    // 68 new senders entered through the white word.
    EXPECT_GT(S.WhiteAddrList.size(), 50u) << "white words entered senders into the white list";
    // The bound is at most one build, after hundreds of lookups mixed with additions. A list that
    // rebuilt its index for each sender entered would go far past it.
    for (const TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList, &S.FireAddrList})
        EXPECT_LE(L->IndexBuilds(), 1u);
    for (const TWordList* L : {&S.WhiteWordList, &S.BlackWordList, &S.FireWordList})
        EXPECT_LE(L->IndexBuilds(), 1u);
}
