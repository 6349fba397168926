// What the options dialog and its edit dialogs do to the lists, without windows: undo copies, renamed
// and removed accounts at OK, the period box, the rule views' rows and sorts, and the edit checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageBuilder.h"
#include "Unit_EditChecks.h"
#include "Unit_OptionsLogic.h"
#include "Unit_RuleViews.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Flattens a message list to its account names in list order, so one comparison shows which
// messages are left, how they are labelled and that their order is unchanged.
std::vector<std::string> Accounts(const TMessageList& L)
{
    std::vector<std::string> R;
    for (const auto& M : L)
        R.push_back(M->Account);
    return R;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Undo copies

TEST(UndoCopies, CancelPutsBackEveryListWithEveryField)
{
    TSharedState S;
    // The last argument is the Active flag. It starts as false so that the edit to true further
    // down has something to spoil and the restore something to put back.
    S.AccountList.push_back(MakeAccount("Home", "pop.home", "me", false));
    auto W = AddressRule("friend@x.org", "Friend");
    // The counters get values that differ from each other and from zero, so a copy that carried
    // over only the text fields, or mixed two fields up, would fail the comparisons after the
    // restore.
    W->MessageCount = 7;
    W->TotalSize = 9000;
    W->LastSeen = 45000.5;
    S.WhiteAddrList.push_back(std::move(W));
    S.BlackAddrList.push_back(AddressRule("spam@x.org"));
    S.FireAddrList.push_back(AddressRule("fire@x.org"));
    auto Word = WordRule("offer");
    Word->MessageCount = 3;
    Word->TotalSize = 100;
    Word->LastSeen = 45001.25;
    S.WhiteWordList.push_back(WordRule("invoice"));
    S.BlackWordList.push_back(std::move(Word));
    S.FireWordList.push_back(WordRule("viagra"));

    TakeUndoCopies(S);
    // The copies are separate items: editing the live lists leaves them alone.
    S.AccountList[0]->Active = true;
    S.AccountList[0]->Name = "Renamed";
    S.AccountList.push_back(MakeAccount("New"));
    S.WhiteAddrList[0]->Comment = "changed";
    S.BlackAddrList.clear();
    S.FireAddrList.push_back(AddressRule("more@x.org"));
    // This swaps the owning pointers, so the white list now holds "offer" and the black list
    // "invoice". The restore has to put each word back in its own list, not just reset the fields
    // of the items it finds there.
    std::swap(S.WhiteWordList[0], S.BlackWordList[0]);
    S.FireWordList[0]->Word = "other";

    RestoreUndoCopies(S);
    // The size is asserted, not just expected, because the next line indexes the list. A failed
    // ASSERT leaves the test before an element that does not exist is touched.
    ASSERT_EQ(S.AccountList.size(), 1u);
    EXPECT_EQ(*S.AccountList[0], *MakeAccount("Home", "pop.home", "me", false));
    ASSERT_EQ(S.WhiteAddrList.size(), 1u);
    EXPECT_EQ(S.WhiteAddrList[0]->Comment, "Friend");
    EXPECT_EQ(S.WhiteAddrList[0]->MessageCount, 7);
    EXPECT_EQ(S.WhiteAddrList[0]->TotalSize, 9000);
    // Comparing doubles for equality is fine here: the value is only copied, never calculated, and
    // 45000.5 has an exact binary form.
    EXPECT_EQ(S.WhiteAddrList[0]->LastSeen, 45000.5);
    EXPECT_EQ(Keys(S.BlackAddrList), std::vector<std::string>{"spam@x.org"});
    EXPECT_EQ(Keys(S.FireAddrList), std::vector<std::string>{"fire@x.org"});
    EXPECT_EQ(Keys(S.WhiteWordList), std::vector<std::string>{"invoice"});
    ASSERT_EQ(Keys(S.BlackWordList), std::vector<std::string>{"offer"});
    EXPECT_EQ(S.BlackWordList[0]->MessageCount, 3);
    EXPECT_EQ(S.BlackWordList[0]->LastSeen, 45001.25);
    EXPECT_EQ(Keys(S.FireWordList), std::vector<std::string>{"viagra"});

    // The restored items are copies too: a second Cancel after more edits restores again.
    S.AccountList[0]->Name = "Again";
    // No new undo copies are taken before this second restore. If the first restore had moved the
    // copies out, or shared its items with the live lists, the name would be lost or still read
    // "Again".
    RestoreUndoCopies(S);
    EXPECT_EQ(S.AccountList[0]->Name, "Home");
}

// ---------------------------------------------------------------------------------------------------
// OK: renamed and removed accounts

TEST(RenamedAccounts, Relabelling)
{
    // One row of the table. Before holds the accounts when the undo copies are taken and After the
    // live ones at OK. Messages and Expected run in parallel: the message at position i must end
    // up with the account name at position i.
    struct TCase {
        const char* Name;
        // Before and after: name, server, user.
        std::vector<std::array<const char*, 3>> Before, After;
        std::vector<const char*> Messages, Expected;
    };
    // A message follows a rename only if server and user both stay the same. In the row with a
    // shared server and user, neither account was renamed, yet message "A" becomes "B": both live
    // accounts fit A's old server and user, and the later one gives the name.
    const TCase Cases[] = {
        {"new name, same server and user: messages follow",
         {{"Work", "pop.w", "me"}}, {{"Office", "pop.w", "me"}}, {"Work", "Work"}, {"Office", "Office"}},
        {"name and server changed: no relabelling",
         {{"Work", "pop.w", "me"}}, {{"Office", "pop.other", "me"}}, {"Work"}, {"Work"}},
        {"name and user changed: no relabelling",
         {{"Work", "pop.w", "me"}}, {{"Office", "pop.w", "you"}}, {"Work"}, {"Work"}},
        {"server compared byte for byte",
         {{"Work", "pop.w", "me"}}, {{"Office", "POP.W", "me"}}, {"Work"}, {"Work"}},
        {"a message whose account differs only in case is not relabelled",
         {{"Work", "pop.w", "me"}}, {{"Office", "pop.w", "me"}}, {"work", "Work"}, {"work", "Office"}},
        {"two accounts sharing server and user: the later name wins",
         {{"A", "pop.s", "me"}, {"B", "pop.s", "me"}}, {{"A", "pop.s", "me"}, {"B", "pop.s", "me"}},
         {"A", "B"}, {"B", "B"}},
        {"unchanged accounts leave every message alone",
         {{"A", "pop.a", "me"}, {"B", "pop.b", "me"}}, {{"A", "pop.a", "me"}, {"B", "pop.b", "me"}},
         {"A", "B"}, {"A", "B"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TSharedState S;
        for (const auto& B : C.Before)
            S.AccountList.push_back(MakeAccount(B[0], B[1], B[2]));
        // The copies must be taken while the list still holds the Before accounts, since they are
        // the only record of the old names once the list is cleared.
        TakeUndoCopies(S);
        S.AccountList.clear();
        for (const auto& A : C.After)
            S.AccountList.push_back(MakeAccount(A[0], A[1], A[2]));
        // The same messages go into all three lists, so a relabelling that skipped one of them
        // would show up.
        for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
            for (const char* M : C.Messages)
                S.CurrentList(K).push_back(MessageBuilder().Account(M));
        RelabelRenamedAccounts(S);
        // The table holds plain char pointers. They are turned into strings so that the comparison
        // is by text and has the same type that Accounts returns.
        const std::vector<std::string> Expected(C.Expected.begin(), C.Expected.end());
        for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
            EXPECT_EQ(Accounts(S.CurrentList(K)), Expected);
    }
}

TEST(RemovedAccounts, MessagesOfNoAccountAreDroppedCaseInsensitively)
{
    TSharedState S;
    S.AccountList.push_back(MakeAccount("Home"));
    // Each list starts with five messages. "Gone" and the empty name match no account and go;
    // "Home", "HOME" and "home" stay in that order, each with its own spelling, so matching must
    // not rewrite the label.
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        for (const char* A : {"Home", "HOME", "Gone", "", "home"})
            S.CurrentList(K).push_back(MessageBuilder().Account(A));
    S.PrevSpam.push_back(MessageBuilder().Account("Gone"));

    DropMessagesOfRemovedAccounts(S);
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        EXPECT_EQ(Accounts(S.CurrentList(K)), (std::vector<std::string>{"Home", "HOME", "home"}));
    // The stored-message lists stay: the server still has those messages.
    EXPECT_EQ(S.PrevSpam.size(), 1u);

    // With no accounts left, no name can match, so the three messages that survived the first call
    // go as well.
    S.AccountList.clear();
    DropMessagesOfRemovedAccounts(S);
    EXPECT_TRUE(S.MesListUnsorted.empty());
}

// ---------------------------------------------------------------------------------------------------
// Period box

TEST(PeriodBox, KnownValuesSelectTheirItemOthersKeepTheChoice)
{
    // The second argument is the item selected now. In these four calls it differs from the
    // expected index, so merely keeping the current choice could not pass.
    EXPECT_EQ(PeriodIndexFor(30, 3), 0);
    EXPECT_EQ(PeriodIndexFor(180, 0), 1);
    EXPECT_EQ(PeriodIndexFor(365, 0), 2);
    EXPECT_EQ(PeriodIndexFor(0, 0), 3);
    // Near misses such as 31 and 366, a negated 30 and the largest int must neither round to a
    // known period nor fail. Each is tried with all four current items and has to give that item
    // back.
    for (int Odd : {1, 31, -30, 7, 366, 2147483647})
        for (int Current : {0, 1, 2, 3})
            EXPECT_EQ(PeriodIndexFor(Odd, Current), Current) << Odd;
    // The items are C strings, so STREQ compares their text; EXPECT_EQ would compare addresses.
    EXPECT_STREQ(PeriodItems[PeriodInfinity], "Infinity");
    EXPECT_EQ(PeriodDays[PeriodInfinity], 0);
}

// ---------------------------------------------------------------------------------------------------
// Rule views: rows and sorting

TEST(RuleRows, CellsAndKilobytesHalvesToEven)
{
    auto A = AddressRule("a@x.org", "Comment");
    A->MessageCount = 12;
    // Exact halves go to the even neighbour: 512 bytes are 0.5 and show "0", 1536 are 1.5 and show
    // "2", 2560 are 2.5 and show "2", 3584 are 3.5 and show "4". One byte past the half, 513,
    // rounds up to "1". The largest 32-bit size gives 2097152; adding 512 before dividing would
    // overflow an int there.
    const std::pair<std::int32_t, const char*> Sizes[] = {{0, "0"},    {511, "0"},   {512, "0"},  {513, "1"},
                                                          {1536, "2"}, {2560, "2"}, {3584, "4"}, {2147483647, "2097152"}};
    for (const auto& [Bytes, Kb] : Sizes) {
        A->TotalSize = Bytes;
        EXPECT_EQ(AddressCell(*A, 3), Kb) << Bytes;
        auto W = WordRule("w");
        // Words have no comment column, so their size sits in column 2, where addresses have it in
        // column 3.
        W->TotalSize = Bytes;
        EXPECT_EQ(WordCell(*W, 2), Kb) << Bytes;
    }
    EXPECT_EQ(AddressCell(*A, 0), "a@x.org");
    EXPECT_EQ(AddressCell(*A, 1), "Comment");
    EXPECT_EQ(AddressCell(*A, 2), "12");
    auto W = WordRule("offer");
    W->MessageCount = 5;
    EXPECT_EQ(WordCell(*W, 0), "offer");
    EXPECT_EQ(WordCell(*W, 1), "5");
}

TEST(RuleSort, ClicksTurnTheOrderRoundOnlyOnTheSameColumn)
{
    TRuleSort Sort;
    Sort.Click(0);  // column 0 ascending is where a run starts
    EXPECT_TRUE(Sort.Descending);
    Sort.Click(0);
    EXPECT_FALSE(Sort.Descending);
    Sort.Click(2);
    EXPECT_EQ(Sort.Column, 2);
    EXPECT_FALSE(Sort.Descending);
    Sort.Click(2);
    EXPECT_TRUE(Sort.Descending);
    // Column 2 was descending just before, so this shows that a new column starts ascending
    // instead of taking over the old direction.
    Sort.Click(1);
    EXPECT_FALSE(Sort.Descending);
}

TEST(RuleSort, AddressListsSortTogetherByEachColumn)
{
    TSharedState S;
    const auto Rule = [](const char* A, const char* C, int Count, int Size) {
        auto I = AddressRule(A, C);
        I->MessageCount = Count;
        I->TotalSize = Size;
        return I;
    };
    S.WhiteAddrList.push_back(Rule("b@x.org", "zeta", 1, 2048));
    S.WhiteAddrList.push_back(Rule("A@x.org", "Alpha", 30, 1025));
    // In ASCII "_" is 95, between "Z" at 90 and "a" at 97. Its place relative to the letters
    // therefore shows which way case is folded: folding to lower case would put this address
    // first.
    S.WhiteAddrList.push_back(Rule("_x@x.org", "beta", 2, 1024));
    S.BlackAddrList.push_back(Rule("d@x.org", "", 0, 0));
    S.BlackAddrList.push_back(Rule("c@x.org", "", 0, 0));
    S.FireAddrList.push_back(Rule("f@x.org", "", 0, 0));
    S.FireAddrList.push_back(Rule("e@x.org", "", 0, 0));
    // The words are put in reverse order on purpose: if the address sort touched them, they would
    // come out as "aaa", "zzz".
    S.WhiteWordList.push_back(WordRule("zzz"));
    S.WhiteWordList.push_back(WordRule("aaa"));

    TRuleSort Sort;  // column 0, ascending
    SortAddressLists(S, Sort);
    // Letters fold to upper case, so "_" sorts after them.
    EXPECT_EQ(Keys(S.WhiteAddrList), (std::vector<std::string>{"A@x.org", "b@x.org", "_x@x.org"}));
    EXPECT_EQ(Keys(S.BlackAddrList), (std::vector<std::string>{"c@x.org", "d@x.org"}));
    EXPECT_EQ(Keys(S.FireAddrList), (std::vector<std::string>{"e@x.org", "f@x.org"}));
    EXPECT_EQ(Keys(S.WhiteWordList), (std::vector<std::string>{"zzz", "aaa"}));  // words keep their order

    Sort.Click(0);  // descending
    SortAddressLists(S, Sort);
    EXPECT_EQ(Keys(S.WhiteAddrList), (std::vector<std::string>{"_x@x.org", "b@x.org", "A@x.org"}));
    // The order was descending until now; the click on another column resets it, so the comments
    // run Alpha, beta, zeta.
    Sort.Click(1);  // comment
    SortAddressLists(S, Sort);
    EXPECT_EQ(Keys(S.WhiteAddrList), (std::vector<std::string>{"A@x.org", "_x@x.org", "b@x.org"}));
    Sort.Click(2);  // messages, as numbers
    SortAddressLists(S, Sort);
    EXPECT_EQ(Keys(S.WhiteAddrList), (std::vector<std::string>{"b@x.org", "_x@x.org", "A@x.org"}));
    Sort.Click(3);  // exact bytes, though 1024 and 1025 both show as 1 Kb
    SortAddressLists(S, Sort);
    EXPECT_EQ(Keys(S.WhiteAddrList), (std::vector<std::string>{"_x@x.org", "A@x.org", "b@x.org"}));
}

TEST(RuleSort, WordListsSortTogetherByEachColumn)
{
    TSharedState S;
    const auto Rule = [](const char* W, int Count, int Size) {
        auto I = WordRule(W);
        I->MessageCount = Count;
        I->TotalSize = Size;
        return I;
    };
    S.WhiteWordList.push_back(Rule("beta", 5, 10));
    S.WhiteWordList.push_back(Rule("Alpha", 9, 5));
    S.WhiteWordList.push_back(Rule("gamma", 1, 7));
    S.FireWordList.push_back(Rule("zulu", 0, 0));
    S.FireWordList.push_back(Rule("yankee", 0, 0));
    // These addresses are out of order, so they show that sorting the words leaves the address
    // lists alone.
    S.WhiteAddrList.push_back(AddressRule("z@x.org"));
    S.WhiteAddrList.push_back(AddressRule("a@x.org"));

    TRuleSort Sort;
    SortWordLists(S, Sort);
    EXPECT_EQ(Keys(S.WhiteWordList), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(Keys(S.FireWordList), (std::vector<std::string>{"yankee", "zulu"}));
    EXPECT_EQ(Keys(S.WhiteAddrList), (std::vector<std::string>{"z@x.org", "a@x.org"}));
    Sort.Click(1);
    SortWordLists(S, Sort);
    EXPECT_EQ(Keys(S.WhiteWordList), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    // The first click picks the size column in ascending order and the second reverses it. Only
    // the state at the time of the sort counts, so sizes 10, 7 and 5 give beta, gamma, Alpha.
    Sort.Click(2);
    Sort.Click(2);
    SortWordLists(S, Sort);
    EXPECT_EQ(Keys(S.WhiteWordList), (std::vector<std::string>{"beta", "gamma", "Alpha"}));
}

// ---------------------------------------------------------------------------------------------------
// Edit checks

TEST(EditChecks, PortFromText)
{
    // Empty text means the default 110; an empty optional means the text was refused. One sign is
    // allowed, but no spaces, hex or exponent. Both ends of the signed 32-bit range are read and
    // 2147483648, one past the top, is refused. The lowest value is written as a subtraction
    // because the literal 2147483648 does not fit a 32-bit int.
    const std::pair<const char*, std::optional<std::int32_t>> Cases[] = {
        {"", 110},           {"110", 110},         {"995", 995},          {"0", 0},
        {"-1", -1},          {"+25", 25},          {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},  {"99999999999", {}},  {"11o", {}},           {"abc", {}},
        {" 110", {}},        {"110 ", {}},         {"+", {}},             {"-", {}},
        {"+-1", {}},         {"++1", {}},          {"0x6E", {}},          {"1e3", {}},
    };
    for (const auto& [Text, Port] : Cases)
        EXPECT_EQ(PortFromText(Text), Port) << '"' << Text << '"';
}

TEST(EditChecks, AccountFields)
{
    TAccountList L;
    L.push_back(MakeAccount("Home"));
    L.push_back(MakeAccount("Work"));
    // The fields are name, server, port as typed, user and password. The port stays text because
    // the check itself has to parse it.
    const TAccountFields Good{"Other", "pop.x", "110", "me", "pw"};
    struct TCase {
        const char* Name;
        int Selected;  // -1: adding
        TAccountFields F;
        bool Ok;
    };
    // The name check ignores case and leaves out the selected account, so "Home" may become "hOME"
    // but not "work". The port 4294967406 is 2 to the power of 32 plus 110: a parser that wrapped
    // at 32 bits would take it for a valid 110.
    const TCase Cases[] = {
        {"a new name", -1, Good, true},
        {"name taken in another case", -1, {"HOME", "pop.x", "110", "me", "pw"}, false},
        {"name taken exactly", -1, {"Work", "pop.x", "110", "me", "pw"}, false},
        {"empty name", -1, {"", "pop.x", "110", "me", "pw"}, false},
        {"empty server", -1, {"N", "", "110", "me", "pw"}, false},
        {"empty user", -1, {"N", "pop.x", "110", "", "pw"}, false},
        {"empty password", -1, {"N", "pop.x", "110", "me", ""}, false},
        {"a space is content", -1, {" ", " ", "110", " ", " "}, true},
        {"empty port reads as 110", -1, {"N", "pop.x", "", "me", "pw"}, true},
        {"letters in the port", -1, {"N", "pop.x", "pop", "me", "pw"}, false},
        {"port past 32 bits", -1, {"N", "pop.x", "4294967406", "me", "pw"}, false},
        {"modify keeps its own name", 0, {"Home", "pop.x", "110", "me", "pw"}, true},
        {"modify changes only the case", 0, {"hOME", "pop.x", "110", "me", "pw"}, true},
        {"modify to another account's name", 0, {"work", "pop.x", "110", "me", "pw"}, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A null pointer means adding. Otherwise the pointer refers to an item the list still
        // owns, and it marks the one account whose name may be repeated.
        const TAccount* Selected = C.Selected < 0 ? nullptr : L[static_cast<std::size_t>(C.Selected)].get();
        EXPECT_EQ(CanAddAccount(L, Selected, C.F), C.Ok);
    }
}

TEST(EditChecks, SavingAccountsAddressesAndWords)
{
    TAccountList Accounts;
    Accounts.push_back(MakeAccount("Home", "pop.home", "me", false));
    // The empty port text passes the check and must be stored as the number 110, which is expected
    // below.
    ASSERT_TRUE(SaveAccount(Accounts, nullptr, {"New", "pop.new", "", "you", "pw"}));
    ASSERT_EQ(Accounts.size(), 2u);
    EXPECT_TRUE(Accounts[1]->Active);  // a new account takes part at once
    EXPECT_EQ(Accounts[1]->Port, 110);
    // Modifying rewrites the item in place: the list keeps its size, and the Active flag, which is
    // not among the edited fields, stays false.
    ASSERT_TRUE(SaveAccount(Accounts, Accounts[0].get(), {"HOME", "pop.h2", "995", "me2", "pw2"}));
    EXPECT_EQ(*Accounts[0], (TAccount{false, "HOME", "pop.h2", 995, "me2", "pw2"}));  // Active kept
    // "new" clashes with the stored "New" despite the case. A refused save must leave the list as
    // it was, so the size is checked again.
    EXPECT_FALSE(SaveAccount(Accounts, nullptr, {"new", "s", "1", "u", "p"}));
    EXPECT_EQ(Accounts.size(), 2u);

    TAddressList Addresses;
    // Unlike accounts, addresses are saved without a check, even when empty. The last argument is
    // the current time, which a new rule gets as its LastSeen.
    SaveAddress(Addresses, nullptr, "", "", 46000.5);
    ASSERT_EQ(Addresses.size(), 1u);
    EXPECT_EQ(*Addresses[0], (TAddressItem{"", "", 0, 46000.5, 0}));
    Addresses[0]->MessageCount = 4;
    Addresses[0]->TotalSize = 99;
    // The later time 47000.0 is ignored for an existing rule: only address and comment change,
    // while the count 4, the size 99 and LastSeen 46000.5 are kept. Otherwise editing a rule would
    // wipe its statistics.
    SaveAddress(Addresses, Addresses[0].get(), "a@x.org", "A", 47000.0);
    EXPECT_EQ(*Addresses[0], (TAddressItem{"a@x.org", "A", 4, 46000.5, 99}));
    SaveAddress(Addresses, nullptr, "a@x.org", "again", 47000.0);  // repeats are accepted
    EXPECT_EQ(Addresses.size(), 2u);

    TWordList Words;
    // SaveWord takes no time, so a new word starts with LastSeen at 0.0, unlike a new address.
    SaveWord(Words, nullptr, "offer");
    ASSERT_EQ(Words.size(), 1u);
    EXPECT_EQ(*Words[0], (TWordItem{"offer", 0, 0.0, 0}));
    Words[0]->MessageCount = 2;
    SaveWord(Words, Words[0].get(), "OFFER");
    EXPECT_EQ(*Words[0], (TWordItem{"OFFER", 2, 0.0, 0}));
}

TEST(EditChecks, WordLengthsAndRepeats)
{
    TWordList L;
    L.push_back(WordRule("offer"));
    L.push_back(WordRule("sale"));
    struct TCase {
        const char* Word;
        bool Fiery;
        int Selected;
        bool Ok;
    };
    // Each minimum is tested on both sides: "ab" fails and "abc" passes for a plain word, "abcd"
    // fails and "abcde" passes for a fiery one. A space counts towards the length. Repeats are
    // whole words compared without case, so "OFFER" clashes while "offers" does not. With item 0
    // selected, "Offer" only meets itself, but "SALE" meets item 1.
    const TCase Cases[] = {
        {"ab", false, -1, false}, {"abc", false, -1, true},   {"a c", false, -1, true},
        {"abcd", true, -1, false}, {"abcde", true, -1, true}, {"OFFER", false, -1, false},
        {"offers", false, -1, true}, {"Offer", false, 0, true}, {"SALE", false, 0, false},
        {"", false, -1, false},
    };
    for (const TCase& C : Cases) {
        const TWordItem* Selected = C.Selected < 0 ? nullptr : L[static_cast<std::size_t>(C.Selected)].get();
        EXPECT_EQ(CanSaveWord(L, Selected, C.Word, MinWordLength(C.Fiery)), C.Ok) << C.Word;
    }
}
