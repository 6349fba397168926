// The heuristic pass: which step moves which message, the walk, and the address-list rechecks.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>

#include "MessageBuilder.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"
#include "Unit_Reasons.h"

using namespace ostrel;
using ostrel::test::Subjects;
using test::AddressRule;
using test::MessageBuilder;

namespace {

// The step of the first walk that finds the message spam, or 0 when every walk passes it.
int FirstFailingStep(const TMyMessage& M)
{
    // The walks are tried in table order, so a row that expects step 16 also claims that the walks
    // placed before it pass the subject. The result is the walk's own Step number, not its index
    // in the table.
    for (const THeuristicWalk& W : HeuristicWalks)
        if (W.Test(M))
            return W.Step;
    return 0;
}

// A sender and recipient that pass every test, so that a row's subject decides.
MessageBuilder Plain(const std::string& Subject)
{
    // The defaults sit just inside the limits: "joe" has three characters where "jo" fails step
    // 21, and there is one recipient where three fail step 19. Changing them can make unrelated
    // subject rows fail at a sender or recipient step.
    MessageBuilder B;
    B.From("joe@example.com", "Joe").To("mary@example.org", "Mary Smith").Subject(Subject, MakeSubjectText(Subject));
    return B;
}

struct TRow {
    std::string Subject;
    int Step;
    bool Exact = true;  // false: the first failing step comes after Step (or none does)
};

// Build hands back a temporary that owns the message. It lives until the end of the full
// expression, so the reference is valid for the whole call to FirstFailingStep but must not be
// kept after it.
void CheckRows(const std::vector<TRow>& Rows)
{
    for (const TRow& r : Rows) {
        const int Got = FirstFailingStep(*Plain(r.Subject).Build());
        // An inexact row passes on 0 or on a later step, and fails when the named step or an
        // earlier one flags the subject. "Sale!!!!" with step 15 may thus end at 0 or at 16, but
        // not at 5 or 15.
        if (r.Exact)
            EXPECT_EQ(Got, r.Step) << "subject: \"" << r.Subject << "\"";
        else
            EXPECT_TRUE(Got == 0 || Got > r.Step) << "subject: \"" << r.Subject << "\" failed step " << Got;
    }
}

}  // namespace

// Many rows come in pairs on either side of a limit: five "!" fail step 5 where four pass it, and
// "2024" alone fails step 12 where "Invoice 2024" does not. When a limit changes, both rows of its
// pair need another look.
TEST(HeuristicSteps, SubjectTable)
{
    // A hex escape in a C++ literal swallows every hex digit after it. The Cyrillic bytes
    // therefore stand at the end of a literal or before a character such as "_"; a letter from a
    // to f placed right after one would become part of the escape.
    CheckRows({
        {"", 2},
        {"a", 2},
        {std::string(81, 'a'), 2},
        {std::string(80, 'a'), 5},           // 80 bytes pass the length test
        {"Hello  world", 3},
        {"Viagr\xE0", 4},
        {"Buy some Viagr\xE0", 4},
        {"Viagr\xC0", 4},                   // 0xC0 is the first byte of the upper range
        {"\xC0_", 4},                       // "_" lies inside 0x41-0x7A
        {"Viagr\xBF", 4, false},            // 0xBF is below it
        {"Rhythm", 0},                       // "y" is no consonant: no vowelless word, no run
        {"Viagra", 16},                      // in Latin letters it passes the mixed-alphabet test
        {"Sale!!!!!", 5},
        {"aaAaa", 5},
        {"Sale!!!!", 15, false},
        {"Get F R E E stuff", 6},
        {"F R E E offer now", 6, false},
        {"v-i-a-g-r-a", 6},
        {"Meet the PM", 7},
        {"Meet the CEO", 15, false},
        {"Strength", 9},                     // "ngth" is four consonants: the run test passes
        {"Queue", 10},
        {"ayaya", 10},
        {"Buy V1agra", 11},
        {"Invoice 2024", 15, false},
        {"2024", 12},
        {"Price: 50%", 13},
        {"Wage|gap", 13},
        {"a__b at home", 13},
        {"write to a@b.c please", 15, false},
        {"Hot V@lium", 13},
        {"Contact me @ home", 13},
        {"Mail me at home@", 13, false},     // a subject ending with its "@" passes
        {"Your order was shipped on 12:34:56 today", 14},
        {"Your order was shipped today at 12:34:56", 15, false},
        {"Re: Re: Re: lunch", 15},
        {"Re: Re: lunch", 15, false},
        {"Re lunch plans", 15},
        {"Fwd lunch plans", 7},            // "Fwd" alone has no vowel
        {"Your health", 16},
        {"Re: Fill in the form", 16},
        {"Best wishes", 17},
        {"Bestwishes", 17, false},
        {"cheap-pills!", 17},
        {"I'm ill", 17},
        {"Lunch on Friday", 0},
    });
}

TEST(HeuristicSteps, WholeWordWalksDifferInHowSignsSeparate)
{
    const auto M = Plain("cheap-pills!").Build();
    EXPECT_FALSE(CheckSpamWholeWordsJoined(*M));
    EXPECT_TRUE(CheckSpamWholeWordsSplit(*M));
    // Nothing follows "ill" in this subject, yet it counts as a whole word, so the check treats
    // the end of the subject as a border. MatchWholeWords does not do that for its caller, as the
    // next three lines show.
    const auto N = Plain("I'm ill").Build();
    EXPECT_TRUE(CheckSpamWholeWordsJoined(*N));
    // The text must already have a space on both sides of a word: " buy " matches, while "buy"
    // without them does not. A caller has to pad the subject before it asks.
    EXPECT_TRUE(MatchWholeWords(" buy "));
    EXPECT_FALSE(MatchWholeWords(" buyer "));
    EXPECT_FALSE(MatchWholeWords("buy"));
}

TEST(HeuristicSteps, SendersAndRecipients)
{
    struct Row {
        const char* Name;
        const char* From;
        const char* FromName;
        std::vector<EmailAddressItem> To;
        int Cc;
        const char* Subject;
        int Step;
    };
    const EmailAddressItem Mary{"Mary Smith", "mary@example.org"};
    // Some sender rows depend on the subject too: "bcdf" fails step 22 with a one-word subject and
    // passes with a long one, while "mkbrt" fails with both. Among the digit rows, "john2smith"
    // fails because "s" follows the 2, and "john1975" passes because nothing follows its digits.
    const Row Rows[] = {
        {"plain", "joe@example.com", "Joe", {Mary}, 0, "Lunch on Friday", 0},
        {"one To and two Cc", "joe@example.com", "Joe", {Mary}, 2, "Lunch on Friday", 19},
        {"To is the sender in other case", "joe@example.com", "Joe", {{"", "JOE@Example.com"}}, 0, "Lunch on Friday",
         20},
        {"To is the sender's name", "joe@example.com", "mary@example.org", {Mary}, 0, "Lunch on Friday", 20},
        {"short sender", "jo@example.com", "Jo", {Mary}, 0, "Lunch on Friday", 21},
        {"sender without @", "joe", "Joe", {Mary}, 0, "Lunch on Friday", 21},
        {"bcdf, one-word subject", "bcdf@x.org", "", {Mary}, 0, "Lunch", 22},
        {"bcdf, long subject", "bcdf@x.org", "", {Mary}, 0, "Lunch on Friday", 0},
        {"alcdf, long subject", "alcdf@x.org", "", {Mary}, 0, "Lunch on Friday", 23},
        {"mkbrt, long subject", "mkbrt@x.org", "", {Mary}, 0, "Lunch on Friday", 22},
        {"mkbrt, short subject", "mkbrt@x.org", "", {Mary}, 0, "Lunch", 22},
        {"vowel run", "aeon@x.org", "", {Mary}, 0, "Lunch on Friday", 24},
        {"digit then letter", "john2smith@x.org", "", {Mary}, 0, "Lunch on Friday", 25},
        {"digits at the end", "john1975@x.org", "", {Mary}, 0, "Lunch on Friday", 0},
        {"recipient named by its mailbox", "joe@example.com", "Joe", {{"John.Smith", "john_smith@x.org"}}, 0,
         "Lunch on Friday", 18},
        {"empty recipient", "joe@example.com", "Joe", {{"", ""}}, 0, "Lunch on Friday", 18},
        {"no recipients at all", "joe@example.com", "Joe", {}, 0, "Lunch on Friday", 0},
        {"recipient's name in the subject", "joe@example.com", "Joe", {{"", "anna@x.org"}}, 0, "Hi Anna", 16},
        {"dotted name part is never found", "joe@example.com", "Joe", {{"Anna", "anna.smith@x.org"}}, 0,
         "Hi Anna Smith", 0},
    };
    for (const Row& r : Rows) {
        MessageBuilder B;
        B.From(r.From, r.FromName).Subject(r.Subject);
        auto M = B.Build();
        // The list is replaced as a whole, which lets a row ask for no recipients at all, or for
        // one whose name and address are both empty. The two differ: the first passes every walk,
        // the second fails step 18.
        M->Recipients = r.To;
        // The copies get distinct addresses, cc0 and cc1. Together with the one To they make three
        // recipients, which is what step 19 objects to.
        for (int i = 0; i < r.Cc; ++i)
            M->CCList.push_back({"", "cc" + std::to_string(i) + "@example.org"});
        EXPECT_EQ(FirstFailingStep(*M), r.Step) << r.Name;
    }
}

namespace {

// Shared by every walk in this program that uses the test below, so it must be set back to 0
// before each WalkUnsorted call whose count matters.
int Examined = 0;
// Tells no finding, as a test may.
bool SubjectStartsWithS(const TMyMessage& M, std::string*)
{
    ++Examined;
    return !M.Subject.empty() && M.Subject[0] == 's';
}

}  // namespace

TEST(HeuristicWalk, EachMessageOnceMovedOnesInOrder)
{
    using V = std::vector<std::string>;
    struct Row { V Unsorted; V Left; V Moved; };
    const Row Rows[] = {
        {{}, {}, {}},
        {{"s1", "s2", "ok", "s3"}, {"ok"}, {"s1", "s2", "s3"}},   // two in a row, one at the end
        {{"ok", "s1"}, {"ok"}, {"s1"}},
        {{"s1", "s2"}, {}, {"s1", "s2"}},
    };
    for (const Row& r : Rows) {
        TSharedState S;
        // An older entry shows that moved messages are appended behind what the spam list already
        // holds. It never went through the walk, which is why the loop over DelIt and Reason
        // starts at 1.
        S.MesListSpam.push_back(MessageBuilder().Subject("old spam"));
        // Every message gets its own sender, so each move adds one new black-list entry and the
        // size check at the end can equal the number of moves. With a shared sender the entries
        // would merge.
        for (const auto& Sub : r.Unsorted)
            S.MesListUnsorted.push_back(MessageBuilder().From(Sub + "@x.org").Subject(Sub));
        Examined = 0;
        WalkUnsorted(S, SubjectStartsWithS);
        // Taking a message out shifts its neighbours, and a walk that then steps on would skip
        // one. For s1, s2, ok, s3 the count must be exactly 4: 3 would mean a skipped message, 5
        // one tested twice.
        EXPECT_EQ(Examined, static_cast<int>(r.Unsorted.size()));
        EXPECT_EQ(Subjects(S.MesListUnsorted), r.Left);
        V Spam{"old spam"};
        Spam.insert(Spam.end(), r.Moved.begin(), r.Moved.end());
        EXPECT_EQ(Subjects(S.MesListSpam), Spam);
        for (std::size_t i = 1; i < S.MesListSpam.size(); ++i) {
            EXPECT_TRUE(S.MesListSpam[i]->DelIt);
            EXPECT_EQ(S.MesListSpam[i]->Reason, "A built-in test found it spam.") << "the test told no finding";
        }
        EXPECT_EQ(S.BlackAddrList.size(), r.Moved.size());
    }
}

TEST(HeuristicPass, TheReasonTellsWhatTheFirstFailingTestFound)
{
    struct Row {
        const char* Name;
        std::unique_ptr<TMyMessage> M;
        std::string Reason;
    };
    const auto Sender = [](const char* Address) { return Plain("Lunch on Friday").From(Address).Build(); };
    // Each row owns its message, so a row can be used only once. The prefix row passes a raw
    // subject "Re: " with an empty text beside it, which gives another reason than a subject that
    // is empty in both forms.
    Row Rows[] = {
        {"empty subject", Plain(""), "Built-in test: the subject is empty."},
        {"a prefix alone", Plain("").Subject("Re: ", ""),
         "Built-in test: the subject is nothing but a reply or forward prefix."},
        {"double space", Plain("Hello  world"), "Built-in test: the subject has two spaces in a row."},
        {"mixed alphabet", Plain("Buy some Viagr\xE0"),
         "Built-in test: the subject word \"Viagr\xE0\" mixes Latin and Cyrillic letters."},
        {"repeated characters", Plain("Sale!!!!!"), "Built-in test: five equal characters in a row (\"!!!!!\")."},
        {"spaced letters", Plain("Get F R E E stuff"),
         "Built-in test: four characters stand alone between spaces, dots, dashes or underscores "
         "(\"F\", \"R\", \"E\", \"E\")."},
        {"vowelless word", Plain("Meet the PM"), "Built-in test: the subject word \"PM\" has no vowels."},
        {"digit beside a letter", Plain("Buy V1agra"), "Built-in test: a digit next to a letter (\"V1a\")."},
        {"special sign", Plain("Price: 50%"), "Built-in test: the subject contains the sign \"%\"."},
        {"time of day", Plain("Your order was shipped on 12:34:56 today"),
         "Built-in test: a time of day in a long subject (\"12:34:56\")."},
        {"spam word", Plain("Your health"), "Built-in test: the subject contains the spam word \"heal\"."},
        {"whole spam word", Plain("I'm ill"), "Built-in test: the spam word \"ill\" stands alone in the subject."},
        {"recipients", Plain("Lunch on Friday").To("a@example.org").To("b@example.org"),
         "Built-in test: sent to more than two recipients (3)."},
        {"short sender", Sender("jo@example.com"),
         "Built-in test: the sender's mailbox name \"jo\" is shorter than three characters."},
        {"sender digits", Sender("john2smith@x.org"),
         "Built-in test: the sender's mailbox name has a digit followed by another character (\"2s\")."},
    };
    // The reference is not const because the message is moved out of the row further down. The
    // comparison of Check and Test has to come first, as r.M is null after the move.
    for (Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        // Telling the finding changes nothing of what each test decides.
        for (const THeuristicWalk& W : HeuristicWalks) {
            std::string Finding;
            // Check and Test must agree for every walk, not just the one that decides the row. A
            // finding is written exactly when the message is flagged; text left behind by a
            // passing test would fail the next line.
            EXPECT_EQ(W.Check(*r.M, &Finding), W.Test(*r.M)) << W.Name;
            EXPECT_EQ(Finding.empty(), !W.Test(*r.M)) << W.Name;
        }
        TSharedState S;
        S.MesListUnsorted.push_back(std::move(r.M));
        InternalSpamFilter(S);
        ASSERT_EQ(S.MesListSpam.size(), 1u);
        EXPECT_EQ(S.MesListSpam[0]->Reason, r.Reason);
    }
}

TEST(HeuristicPass, AMovedMessageIsSeenByNoLaterTest)
{
    TSharedState S;
    S.Clock.Set(100.0);
    // Fails step 3 (double space) and many later ones; moved once, taught once, black-listed once.
    S.MesListUnsorted.push_back(Plain("Cheap  pills $$$ now").Size(50));
    InternalSpamFilter(S);
    ASSERT_EQ(S.MesListSpam.size(), 1u);
    EXPECT_TRUE(S.MesListUnsorted.empty());
    ASSERT_EQ(S.BlackAddrList.size(), 1u);
    EXPECT_EQ(S.BlackAddrList[0]->MessageCount, 1);
    EXPECT_EQ(S.BlackAddrList[0]->TotalSize, 50);
    // A weight of -1 for each word means the subject was taught as spam a single time, although
    // several later walks would also have flagged it.
    for (const auto& W : S.AIWords)
        EXPECT_EQ(W->Weight, -1) << W->Word;
}

TEST(RecheckAddressLists, BlackSenderIsCountedTwiceFragmentAddsTheAddress)
{
    TSharedState S;
    // The rule and the sender differ in case, "Bad" against "bad", and still match. This rule is a
    // full address while the next is only a domain, and the two are counted differently below.
    S.BlackAddrList.push_back(AddressRule("Bad@x.org"));
    S.BlackAddrList.push_back(AddressRule("spam.biz"));
    S.MesListUnsorted.push_back(Plain("Lunch on Friday").From("bad@x.org").Size(100));
    S.MesListUnsorted.push_back(Plain("Lunch on Friday").From("me@spam.biz", "Me").Size(7));
    RecheckAddressLists(S);
    EXPECT_TRUE(S.MesListUnsorted.empty());
    ASSERT_EQ(S.MesListSpam.size(), 2u);
    EXPECT_EQ(S.MesListSpam[0]->Reason,
              "Black list: the address rule \"Bad@x.org\" matches the sender bad@x.org; moved from unsorted to spam.");
    EXPECT_EQ(S.MesListSpam[1]->Reason,
              "Black list: the address rule \"spam.biz\" matches the sender me@spam.biz; moved from unsorted to spam.");
    EXPECT_EQ(S.BlackAddrList[0]->MessageCount, 2);
    EXPECT_EQ(S.BlackAddrList[0]->TotalSize, 200);
    EXPECT_EQ(S.BlackAddrList[1]->MessageCount, 1);
    ASSERT_EQ(S.BlackAddrList.size(), 3u);
    // LastSeen is copied from the entry under test, so this comparison checks every field but that
    // one.
    EXPECT_EQ(*S.BlackAddrList[2], (TAddressItem{"me@spam.biz", "Me", 1, S.BlackAddrList[2]->LastSeen, 7}));
}

TEST(RecheckAddressLists, WhiteSendersLeaveUnsortedAndSpam)
{
    TSharedState S;
    // The same fragment stands in both lists to show that the white list wins. The black rule must
    // not even be counted, hence its MessageCount of 0 at the end.
    S.WhiteAddrList.push_back(AddressRule("friend.org"));
    S.BlackAddrList.push_back(AddressRule("friend.org"));
    S.MesListUnsorted.push_back(Plain("Quarterly numbers").From("a@friend.org"));
    auto Spam = Plain("Holiday photos").From("b@friend.org").Build();
    Spam->DelIt = true;
    Spam->Reason = "Word table: the one subject word it knows leans to spam.";
    S.MesListSpam.push_back(std::move(Spam));
    S.MesListSpam.push_back(Plain("Other").From("c@else.org"));
    RecheckAddressLists(S);
    // Unsorted is handled before spam, so its message comes first among the friends. Spam from an
    // unlisted sender stays where it is.
    EXPECT_EQ(Subjects(S.MesListFriends), (std::vector<std::string>{"Quarterly numbers", "Holiday photos"}));
    EXPECT_EQ(Subjects(S.MesListSpam), std::vector<std::string>{"Other"});
    for (const auto& M : S.MesListFriends)
        EXPECT_FALSE(M->DelIt);
    EXPECT_EQ(S.MesListFriends[0]->Reason, "White list: the address rule \"friend.org\" matches the sender "
                                           "a@friend.org; moved from unsorted to friends.");
    EXPECT_EQ(S.MesListFriends[1]->Reason, "White list: the address rule \"friend.org\" matches the sender "
                                           "b@friend.org; moved from spam to friends.");
    EXPECT_EQ(S.WhiteAddrList[0]->MessageCount, 2);
    EXPECT_EQ(S.BlackAddrList[0]->MessageCount, 0);
    // Words are looked up in lower case, although the subjects begin with capitals. The message
    // rescued from spam teaches its words with 2, the one moved from unsorted with 1.
    const auto Weight = [&S](const char* W) { return S.AIWords[FindOrAddWord(S.AIWords, W).Position]->Weight; };
    EXPECT_EQ(Weight("quarterly"), 1);
    EXPECT_EQ(Weight("holiday"), 2);
}

TEST(HeuristicPass, AMoveBlackListsTheSenderForTheLastRecheck)
{
    TSharedState S;
    S.MesListUnsorted.push_back(Plain("Lunch on Friday").Size(10));
    S.MesListUnsorted.push_back(Plain("2024").Size(10));  // same sender: step 12 black-lists it, step 26 applies it
    InternalSpamFilter(S);
    EXPECT_TRUE(S.MesListUnsorted.empty());
    EXPECT_EQ(Subjects(S.MesListSpam), (std::vector<std::string>{"2024", "Lunch on Friday"}));
    EXPECT_EQ(S.BlackAddrList[0]->MessageCount, 3);  // entered once, then matched and counted again
}

TEST(HeuristicPass, TellsTheViewsTheirLengths)
{
    struct TObs : TListObserver {
        std::vector<std::pair<TListKind, std::size_t>> Calls;
        void ListCountChanged(TListKind L, std::size_t N, bool) override { Calls.emplace_back(L, N); }
    } O;
    TSharedState S;
    // The state keeps a plain pointer to the observer. O is declared before S, so it is destroyed
    // after S and the pointer stays valid for the state's whole life.
    S.Observer = &O;
    S.MesListUnsorted.push_back(Plain("Lunch on Friday"));
    // A sender of its own is needed here: with the default one, the last recheck would take "Lunch
    // on Friday" as well and the lengths would be 0 and 2.
    S.MesListUnsorted.push_back(Plain("2024").From("ann@example.net"));
    InternalSpamFilter(S);
    using P = std::pair<TListKind, std::size_t>;
    // One call per list is expected, with final lengths only and in this order. The friends list
    // is reported although nothing in it changed.
    EXPECT_EQ(O.Calls, (std::vector<P>{{TListKind::Unsorted, 1}, {TListKind::Spam, 1}, {TListKind::Friends, 0}}));
}

TEST(Dictionaries, CompleteAndInOrder)
{
    EXPECT_EQ(std::size(SpamWords), 221u);
    EXPECT_EQ(SpamWords[0], "porno");
    EXPECT_EQ(SpamWords[1], "adult");
    EXPECT_EQ(SpamWords[220], "reduce");
    EXPECT_EQ(SpamWords[219], "discount");
    EXPECT_EQ(std::size(SpamWholeWords), 132u);
    EXPECT_EQ(SpamWholeWords[0], "sex");
    EXPECT_EQ(SpamWholeWords[131], "way");
    EXPECT_EQ(SpamWholeWords[130], "funds");
    for (auto Table : {std::span<const std::string_view>(SpamWords), std::span<const std::string_view>(SpamWholeWords)})
        for (std::string_view W : Table) {
            // An empty word would be found in every string, so the plain search in the next test
            // would report it for any subject.
            EXPECT_FALSE(W.empty());
            for (char c : W)
                EXPECT_TRUE(c >= 'a' && c <= 'z') << W;
        }
}

// The dictionaries are searched by automata; the word they name is the one the dictionary's own order
// finds first, as a search word by word would, on subjects crowded with dictionary words.
TEST(Dictionaries, TheFirstWordInDictionaryOrderIsTheOneFound)
{
    // A fixed seed repeats the same subjects on every run. The distributions are not fixed by the
    // standard, though, so another standard library may draw other words from the same seed.
    std::mt19937 Rng(11);
    const auto Pick = [&](std::span<const std::string_view> Table) {
        return std::string(Table[std::uniform_int_distribution<std::size_t>(0, Table.size() - 1)(Rng)]);
    };
    for (int Round = 0; Round < 500; ++Round) {
        std::string Letters, Spaced = " ";
        for (int k = 0; k < 4; ++k) {
            const std::string W = Round % 2 ? Pick(SpamWords) : Pick(SpamWholeWords);
            // Between zero and two copies of one letter: x, y, z and x again for the four words.
            // With no noise two words touch, so a dictionary word may also arise across their
            // seam.
            const std::string Noise(std::uniform_int_distribution<int>(0, 2)(Rng), "xyz"[k % 3]);
            // In every fifth round the comparison is true and counts as 1, which drops the last
            // letter of each word.
            Letters += W.substr(0, W.size() - (Round % 5 == 0)) + Noise;  // sometimes cut short
            // At odd k the word stands clean between spaces; at even k noise may stick to its end,
            // as in "fundsxx ", and then it is no whole word. The leading space set at the
            // declaration gives the first word its left border.
            Spaced += W + (k % 2 ? " " : Noise + " ");
        }
        std::string Expected;
        // The order of the table decides, not the position in the subject: if "adult" comes before
        // "porno" in the text, "porno" is still expected because it is entry 0.
        for (std::string_view W : SpamWords)
            if (Letters.find(W) != std::string::npos) {
                Expected = "the subject contains the spam word " + Quoted(W);
                break;
            }
        MessageBuilder B;
        // The letters are all from a to z, so the mailbox name "q1" cannot occur in them. A
        // recipient's name in the subject also fails step 16 and could otherwise spoil the
        // expected finding.
        B.To("q1@example.org").Subject(Letters);
        std::string Finding;
        EXPECT_EQ(CheckSpamWords(*B.Build(), &Finding), !Expected.empty()) << Letters;
        EXPECT_EQ(Finding, Expected) << Letters;

        std::string_view Whole;
        for (std::string_view W : SpamWholeWords) {
            // Neighbouring words share one space: in " buy way " both " buy " and " way " are
            // found. FirstWholeWord must therefore not use up the closing space of one match
            // before it tries the next.
            std::string Needle(1, ' ');
            Needle.append(W).push_back(' ');
            if (Spaced.find(Needle) != std::string::npos) {
                Whole = W;
                break;
            }
        }
        EXPECT_EQ(FirstWholeWord(Spaced), Whole) << Spaced;
    }
}

namespace {

// The pass as it reads without marks: every walk's test over every message still unsorted.
void PassWithoutMarks(TSharedState& S)
{
    RefreshWantedDomains(S);
    RecheckAddressLists(S);
    for (const THeuristicWalk& W : HeuristicWalks)
        WalkUnsorted(S, W.Check);
    // The second recheck applies the black-list entries that the walks have just made. Without it,
    // other messages from those senders would stay unsorted here and the reference would differ
    // from the real pass.
    RecheckAddressLists(S);
}

// What a pass leaves that a user or a later run can see.
std::string Outcome(const TSharedState& S)
{
    // The order within each list is part of the text, so two passes compare equal only if they
    // also moved messages in the same sequence. Sizes and LastSeen of the black-list entries are
    // not compared.
    std::string R;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends}) {
        R += "--\n";
        for (const auto& M : *L)
            R += M->Subject + "|" + M->Reason + "|" + (M->Evidence.KeptOut ? "k" : "") + (M->DelIt ? "d" : "") + "\n";
    }
    for (const auto& A : std::as_const(S.BlackAddrList))
        R += A->Address + "=" + std::to_string(A->MessageCount) + "\n";
    for (const auto& W : S.AIWords)
        R += W->Word + "=" + std::to_string(W->Weight) + "\n";
    return R;
}

// None leaves the marks as built, AtArrival marks every message for its own fields, and Stale
// gives every second message the marks of another one.
enum class TMarks { None, AtArrival, Stale };

// A random unsorted list, the same for one seed: subjects and senders built from pieces that trip
// the tests, alone or several at once, and messages the evidence of a reply keeps out.
void FillRandomly(TSharedState& S, unsigned Seed, TMarks Marks, int Count)
{
    // All random draws are made outside the branches on Marks, so the three variants of one seed
    // hold the same messages. A draw added inside such a branch would shift the sequence and make
    // the comparison meaningless. The raw generator output is used with a remainder, which gives
    // the same values on every platform.
    std::mt19937 Rng(Seed);
    const char* Pieces[] = {"Lunch", "on", "Friday", "  ", "V1agra", "FREE", "F R E E", "!!!!!", "50%", "health",
                            "ill",   "PM", "xxzqv",  "12:34:56", "Re:", "@", "mary", "2027", "Strngth", "aeiou"};
    const char* Senders[] = {"joe@example.com", "jo@example.com", "john2smith@x.org", "bcdfgh@x.org", "mary@example.org"};
    S.Wanted.Enabled = true;
    for (int i = 0; i < Count; ++i) {
        std::string Subject;
        // The start value is 0 to 4 and the loop runs down to 0, so a subject has one to five
        // pieces.
        for (int n = static_cast<int>(Rng() % 5); n >= 0; --n) {
            if (!Subject.empty())
                Subject += ' ';
            Subject += Pieces[Rng() % std::size(Pieces)];
        }
        MessageBuilder B = Plain(Subject);
        B.From(Senders[Rng() % std::size(Senders)]);
        if (Rng() % 6 == 0)
            B.To("a@example.org").To("b@example.org");
        std::unique_ptr<TMyMessage> M = B.Build();
        if (Rng() % 4 == 0)
            M->Evidence = {TEvidenceKind::Reply, "<id@x>", false};
        if (Marks == TMarks::Stale && i % 2 == 0) {
            // Marked for other fields (no test flags a plain one): a pass must not trust it.
            std::unique_ptr<TMyMessage> Other = Plain("Lunch on Friday");
            MarkBuiltInTests(*Other);
            // These marks say that no walk flags the message. A pass that believed them would
            // leave spam in unsorted, and the outcome would differ from the reference.
            M->Marks = Other->Marks;
        } else if (Marks != TMarks::None) {
            MarkBuiltInTests(*M);
        }
        S.MesListUnsorted.push_back(std::move(M));
    }
}

}  // namespace

// The marks a header gets as it arrives only spare the pass tests that cannot flag the message: the
// pass moves, keeps out and explains exactly what it does testing every message at every walk. The
// last list is long enough for the pass to work out its findings on several threads.
TEST(HeuristicPass, MarksChangeNothingThePassDoes)
{
    // Twenty short lists vary the mixture; the single long one, at seed 21, is there for its
    // length.
    for (unsigned Seed = 1; Seed <= 21; ++Seed) {
        const int Count = Seed <= 20 ? 300 : 5000;
        TSharedState Reference;
        FillRandomly(Reference, Seed, TMarks::None, Count);
        PassWithoutMarks(Reference);
        const std::string Expected = Outcome(Reference);
        // This guards the test itself: if no message were kept out by its evidence, the
        // comparisons below would pass without having tried that path.
        ASSERT_NE(Expected.find("|k"), std::string::npos) << "the table keeps some out";
        for (TMarks Marks : {TMarks::None, TMarks::AtArrival, TMarks::Stale}) {
            SCOPED_TRACE(testing::Message() << "seed " << Seed << ", marks " << static_cast<int>(Marks));
            TSharedState S;
            // The list is built anew for each variant because a pass empties and reorders the
            // lists it works on.
            FillRandomly(S, Seed, Marks, Count);
            InternalSpamFilter(S);
            EXPECT_EQ(Outcome(S), Expected);
        }
    }
}

TEST(HeuristicPass, AMarkNamesTheFirstWalkThatFlagsTheFieldsItHasNow)
{
    std::unique_ptr<TMyMessage> M = Plain("Lunch on Friday");
    MarkBuiltInTests(*M);
    // First is an index into HeuristicWalks, and the table's size stands for "none". It must be
    // compared with the size before it is used as an index, as this value lies one past the end.
    EXPECT_EQ(M->Marks.First, std::size(HeuristicWalks)) << "no test flags it";
    // Both forms of the subject are set, so that they do not contradict each other whichever one a
    // test reads. The old mark stays until MarkBuiltInTests is called again.
    M->Subject = M->SubjectText = "Lunch  on Friday";
    MarkBuiltInTests(*M);
    EXPECT_STREQ(HeuristicWalks[M->Marks.First].Name, "CheckDoubleSpace");
    M->From.Address = "jo@example.com";
    // The double space is taken out again because its walk comes before the one for short senders
    // and would still be named first.
    M->Subject = M->SubjectText = "Lunch on Friday";
    MarkBuiltInTests(*M);
    EXPECT_STREQ(HeuristicWalks[M->Marks.First].Name, "CheckShortSender");
    // Equal messages are equal whatever their marks.
    EXPECT_EQ(*M, *Plain("Lunch on Friday").From("jo@example.com", "Joe").Build());
}
