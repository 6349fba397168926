// The indexes beside the rule lists answer what walking the list answers: the first item in list
// order that matches, on tricky tables, on random lists and messages, and after every kind of change.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Unit_CharClass.h"
#include "Unit_TAddressItem.h"
#include "Unit_TWordItem.h"
#include "Unit_Text.h"

using namespace ostrel;

namespace {

// The walks the indexes stand in for.
bool RuleMatches(std::string_view R, std::string_view A)
{
    return IsFullAddress(R) ? SameText(R, A) : ContainsNoCase(A, R);
}

// Plain and slow on purpose, as the measure for the index: the lowest position from From on whose
// rule matches. A From at or past the end gives NoPosition.
std::size_t WalkFirst(const TAddressList& L, std::string_view A, std::size_t From = 0)
{
    for (std::size_t i = From; i < L.size(); ++i)
        if (RuleMatches(L[i]->Address, A))
            return i;
    return NoPosition;
}

// Equality for all rules, fragments included, so an empty text finds an empty rule here although
// WalkFirst would not.
std::size_t WalkEqual(const TAddressList& L, std::string_view A)
{
    for (std::size_t i = 0; i < L.size(); ++i)
        if (SameText(L[i]->Address, A))
            return i;
    return NoPosition;
}

// Words have no full form: each one is looked for anywhere in the subject.
std::size_t WalkWord(const TWordList& L, std::string_view Subject)
{
    for (std::size_t i = 0; i < L.size(); ++i)
        if (ContainsNoCase(Subject, L[i]->Word))
            return i;
    return NoPosition;
}

TAddressList Addresses(const std::vector<std::string>& Rules)
{
    TAddressList L;
    for (const std::string& R : Rules) {
        auto I = std::make_unique<TAddressItem>();
        I->Address = R;
        L.push_back(std::move(I));
    }
    return L;
}

TWordList Words(const std::vector<std::string>& Rules)
{
    TWordList L;
    for (const std::string& R : Rules) {
        auto I = std::make_unique<TWordItem>();
        I->Word = R;
        L.push_back(std::move(I));
    }
    return L;
}

// Takes the list by const reference, so that the walks' own use of L[i] doesn't count as a change
// and force a rebuild that would hide a stale index.
void ExpectSameAnswers(const TAddressList& L, const std::vector<std::string>& Queries, const std::string& Context)
{
    for (const std::string& A : Queries) {
        // Starts at the front, just behind the first item and in the middle; on a very short list
        // the start can lie past the end, where both sides must say NoPosition.
        for (std::size_t From : {std::size_t{0}, std::size_t{1}, L.size() / 2})
            ASSERT_EQ(L.Index().First(A, From), WalkFirst(L, A, From)) << Context << ": \"" << A << "\" from " << From;
        ASSERT_EQ(L.Index().FirstEqual(A), WalkEqual(L, A)) << Context << ": equal to \"" << A << "\"";
    }
}

struct TAddressCase {
    const char* Name;
    std::vector<std::string> Rules;
    const char* Address;
    std::size_t First;  // what the walk finds
};

TEST(RuleIndex, AddressTableOfTrickyCases)
{
    const TAddressCase Cases[] = {
        {"full address, other case", {"Bob@Example.com"}, "bob@EXAMPLE.COM", 0},
        {"full address is not a fragment", {"bob@example.com"}, "xbob@example.com", NoPosition},
        {"domain fragment", {"example.com"}, "Bob@Mail.Example.COM", 0},
        {"@host fragment", {"@example.com"}, "bob@example.com.evil", 0},
        {"@host fragment, other host", {"@example.com"}, "bob@example.org", NoPosition},
        {"fragment before full address", {"bob@example.com", "example"}, "bob@example.com", 0},
        {"full address before fragment", {"example", "bob@example.com"}, "bob@example.com", 0},
        {"an address that is also a fragment of another", {"ob@example.com", "b@example.com"}, "bob@example.com", NoPosition},
        {"duplicates: the first one", {"x@y.z", "X@Y.Z", "x@y.z"}, "x@y.z", 0},
        {"later in the list", {"a@b.c", "d@e.f", "@e.f"}, "d@e.f", 1},
        {"empty rule matches nothing", {"", "a@b.c"}, "a@b.c", 1},
        {"empty address meets an empty rule", {""}, "", NoPosition},
        {"two @ signs: full", {"a@b@c"}, "A@B@C", 0},
        {"leading @ is a fragment even with another @", {"@b@c"}, "x@b@c.d", 0},
        {"8-bit bytes are not folded", {"\xC0\xC1@x.ru"}, "\xE0\xE1@x.ru", NoPosition},
        {"8-bit fragment", {"\xC0\xC1"}, "\xC0\xC1@x.ru", 0},
        {"overlapping fragments, order decides", {"mple.c", "exa", "@ex"}, "me@example.com", 0},
        {"a fragment found through a failure link", {"zzz", "xxabd", "abc"}, "xxabc@d.e", 2},
        {"only the later of two overlapping", {"zzz", "bc"}, "abcd@e.f", 1},
    };
    for (const TAddressCase& C : Cases) {
        const TAddressList L = Addresses(C.Rules);
        // Checks the table against the walk first, so a wrong expectation isn't mistaken for a
        // wrong index.
        EXPECT_EQ(WalkFirst(L, C.Address), C.First) << C.Name << " (the table itself)";
        EXPECT_EQ(L.Index().First(C.Address), C.First) << C.Name;
    }
}

TEST(RuleIndex, FindAddressPositionIsEqualityWithoutCaseAndFindsEmptyRules)
{
    // The third and fourth rules differ in case alone, so the lookup below must give the earlier
    // one. The empty rule at 1 can be found by equality though it matches no address.
    const TAddressList L = Addresses({"example.com", "", "Bob@Example.com", "bob@example.com"});
    EXPECT_EQ(FindAddressPosition(L, "BOB@example.COM"), 2u);
    EXPECT_EQ(FindAddressPosition(L, "EXAMPLE.com"), 0u);  // a fragment, equal to it
    EXPECT_EQ(FindAddressPosition(L, "mail.example.com"), NoPosition);
    EXPECT_EQ(FindAddressPosition(L, ""), 1u);
    EXPECT_EQ(FindAddressItem(L, "bob@example.com"), L[2].get());
    EXPECT_EQ(FindAddressItem(L, "nobody@example.com"), nullptr);
}

TEST(RuleIndex, DomainsOfFullAddresses)
{
    TAddressList L = Addresses({"Bob@Example.COM", "@other.org", "fragment.net", "x@y@z.net", ""});
    for (const char* Yes : {"example.com", "EXAMPLE.com", "z.net"})
        EXPECT_TRUE(L.Index().HasDomain(Yes)) << Yes;
    for (const char* No : {"other.org", "fragment.net", "y@z.net", "mail.example.com", ""})
        EXPECT_FALSE(L.Index().HasDomain(No)) << No;
    // A sender added during a run counts at once.
    auto I = std::make_unique<TAddressItem>();
    I->Address = "new@Added.example";
    // The index has already answered by now, so the new domain must reach it without a call to
    // Changed.
    L.push_back(std::move(I));
    EXPECT_TRUE(L.Index().HasDomain("added.example"));
}

TEST(RuleIndex, WordTable)
{
    // Overlaps and repeats where order decides: VIAGRA also contains agr, but rule 1 comes before
    // rule 2, and cheap gives 3 rather than its double at 4. The empty word at 0 must match
    // nothing, or it would win each time.
    const TWordList L = Words({"", "Viagra", "agr", "cheap", "CHEAP", "\xC2\xE8"});
    const std::pair<const char*, std::size_t> Cases[] = {
        {"Buy VIAGRA now", 1}, {"agreement", 2}, {"So cheap!", 3}, {"\xC2\xE8\xE0", 5}, {"\xE2\xE8", NoPosition}, {"", NoPosition},
    };
    for (const auto& [Subject, Want] : Cases) {
        EXPECT_EQ(WalkWord(L, Subject), Want) << Subject << " (the table itself)";
        EXPECT_EQ(L.Index().First(Subject), Want) << Subject;
    }
}

// Rules and addresses from a small alphabet, so that matches, overlaps and repeats are common.
class TRandomRules {
public:
    // The seed is fixed by the caller, so a failing round comes up again on the next run.
    explicit TRandomRules(unsigned Seed) : Rng(Seed) {}
    std::string Text(std::size_t MaxLength)
    {
        static const char Alphabet[] = "abAB.c@-\xC0";
        std::string S(std::uniform_int_distribution<std::size_t>(0, MaxLength)(Rng), 'a');
        // sizeof counts the closing zero byte, so the highest index is two less: 10 bytes, indexes
        // 0 to 8.
        for (char& c : S)
            c = Alphabet[std::uniform_int_distribution<std::size_t>(0, sizeof Alphabet - 2)(Rng)];
        return S;
    }
    std::string Rule()
    {
        // The values 2 and 3 both go to the default, which makes that form as common as the two
        // fragment forms together. The a before its @ keeps the @ from coming first when Text
        // gives nothing.
        switch (std::uniform_int_distribution<int>(0, 3)(Rng)) {
        case 0: return Text(4);                          // a fragment
        case 1: return "@" + Text(4);                    // an @host fragment
        default: return Text(3) + "a@" + Text(3);        // a full address
        }
    }
    // Needs n of at least 1, since n - 1 would wrap round at zero.
    std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(Rng); }

private:
    std::mt19937 Rng;
};

TEST(RuleIndex, RandomListsAnswerAsTheWalk)
{
    TRandomRules R(20270103);
    for (int Round = 0; Round < 200; ++Round) {
        std::vector<std::string> Rules;
        const std::size_t n = 1 + R.Below(40);
        for (std::size_t i = 0; i < n; ++i)
            Rules.push_back(R.Rule());
        const TAddressList L = Addresses(Rules);
        std::vector<std::string> Queries;
        // Every third query is one of the rules, so that equal addresses turn up and not just
        // chance fragments.
        for (int q = 0; q < 30; ++q)
            Queries.push_back(q % 3 == 0 ? Rules[R.Below(n)] : R.Text(3) + "a@" + R.Text(6));
        ExpectSameAnswers(L, Queries, "round " + std::to_string(Round));

        const TWordList W = Words(Rules);
        // The same rules serve as words and the same queries as subjects, where a full address
        // also counts as a fragment.
        for (const std::string& Q : Queries)
            ASSERT_EQ(W.Index().First(Q), WalkWord(W, Q)) << "words, round " << Round << ": \"" << Q << "\"";
    }
}

// Every way of changing a list, in a random order: the next lookups still answer as the walk does.
TEST(RuleIndex, TheIndexFollowsEveryChangeOfItsList)
{
    TRandomRules R(7);
    TAddressList L;
    TAddressList Other = Addresses({"x@y.z", "@y.z"});
    std::vector<std::string> Queries;
    for (int q = 0; q < 20; ++q)
        Queries.push_back(R.Text(3) + "a@" + R.Text(6));
    for (int Step = 0; Step < 600; ++Step) {
        std::string Did;
        // An empty list can only be appended to: the other cases pick an item, and Below can't
        // choose from none.
        switch (L.empty() ? 0 : R.Below(9)) {
        case 0:
        case 1: {
            auto I = std::make_unique<TAddressItem>();
            I->Address = R.Rule();
            Did = "push_back " + I->Address;
            L.push_back(std::move(I));
            break;
        }
        case 2: {
            const std::size_t At = R.Below(L.size());
            Did = "erase " + std::to_string(At);
            L.erase(L.begin() + static_cast<std::ptrdiff_t>(At));
            break;
        }
        case 3: {
            auto I = std::make_unique<TAddressItem>();
            I->Address = R.Rule();
            Did = "insert " + I->Address;
            L.insert(L.begin() + static_cast<std::ptrdiff_t>(R.Below(L.size())), std::move(I));
            break;
        }
        case 4:
            Did = "edit through operator[]";
            // The list sees the access but not the assignment, so handing out the item this way
            // has to be enough to make the index build again.
            L[R.Below(L.size())]->Address = R.Rule();
            break;
        case 5: {
            Did = "edit through a pointer held, then Changed";
            // May give an earlier item with an equal address, which does as well for the edit.
            TAddressItem* P = FindAddressItem(L, L[R.Below(L.size())]->Address);
            ASSERT_NE(P, nullptr);
            P->Address = R.Rule();
            // The list can't see a write through a pointer it gave out earlier; without this call
            // the index would go on answering for the old address.
            L.Changed();
            break;
        }
        case 6:
            Did = "sort";
            // Sorting moves items through the iterators alone, so taking them must count as a
            // change.
            std::sort(L.begin(), L.end(), [](const auto& a, const auto& b) { return CompareText(a->Address, b->Address) < 0; });
            break;
        case 7:
            Did = "erase_if";
            // Empty rules have size 0 and go as well; the list may end up empty, and the next step
            // then appends.
            erase_if(L, [](const auto& I) { return I->Address.size() % 5 == 0; });
            break;
        case 8:
            Did = "swap twice";
            L.swap(Other);
            // Checked while the contents are exchanged: each list must answer for the items it
            // holds now, not for those its index was built from.
            ExpectSameAnswers(Other, Queries, "the other list after a swap");
            L.swap(Other);
            break;
        }
        std::vector<std::string> Now = Queries;
        // Asks for the rules now in the list too, so a new or edited one that the index missed is
        // noticed. Walking L without as_const would itself mark it as changed and hide that.
        for (const auto& I : std::as_const(L))
            Now.push_back(I->Address);
        ExpectSameAnswers(L, Now, "step " + std::to_string(Step) + " (" + Did + ")");
    }
    // A long run of appended fragments goes past the index's tail and is folded in by a rebuild.
    for (int i = 0; i < 300; ++i) {
        auto I = std::make_unique<TAddressItem>();
        I->Address = "frag" + std::to_string(i);
        L.push_back(std::move(I));
    }
    // For "frag12" the two lookups part: First stops at frag1 at the latest, a fragment of it,
    // while FirstEqual has to reach frag12 itself.
    ExpectSameAnswers(L, {"me@frag299.example", "me@frag0.example", "frag12"}, "after 300 appended fragments");
    TAddressList Moved = std::move(L);
    ExpectSameAnswers(Moved, {"me@frag299.example"}, "a moved list");
}

TEST(RuleIndex, ReadingAndAppendingDoNotRebuild)
{
    TAddressList L = Addresses({"a@b.c", "@d.e", "f.g"});
    // Builds the index before the counter is read, so that the first build isn't charged to the
    // loop.
    L.Index();
    const std::size_t Builds = L.IndexBuilds();
    for (int i = 0; i < 1000; ++i) {
        auto I = std::make_unique<TAddressItem>();
        I->Address = "sender" + std::to_string(i) + "@example.com";
        L.push_back(std::move(I));
        // Three rules stand before the first sender, so sender i is at i + 3. Asking after each
        // append proves that the new item is found without a rebuild, not merely that none was
        // counted.
        EXPECT_EQ(FindAddressPosition(L, "SENDER" + std::to_string(i) + "@example.com"), static_cast<std::size_t>(i) + 3);
    }
    for (const auto& I : std::as_const(L))
        EXPECT_FALSE(I->Address.empty());
    EXPECT_EQ(std::as_const(L)[1]->Address, "@d.e");
    EXPECT_EQ(L.IndexBuilds(), Builds);
    // The count has no part in matching, but the list can't know what a caller writes through the
    // item, so any such access has to cost a rebuild.
    L[0]->MessageCount = 1;  // non-const access: the next lookup builds again
    L.Index();
    EXPECT_EQ(L.IndexBuilds(), Builds + 1);
}

}  // namespace
