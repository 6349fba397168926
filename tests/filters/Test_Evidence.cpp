// Evidence that a message is wanted: what counts, what is forged, and how it keeps mail out of spam
// without ever overriding a decision of the user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "MessageBuilder.h"
#include "Unit_DropLogic.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"

using namespace ostrel;
using ostrel::test::AddressRule;
using ostrel::test::MessageBuilder;
using ostrel::test::WordRule;

namespace {

// A state with the evidence on: a white list with one person of acme.example, a free-mail list, an
// account of the user's own at home.example, one message the user has, and a word table that finds
// "offer" spam.
struct TWantedFixture {
    // Tests change this state directly after construction, so each case that alters it needs a
    // fixture of its own.
    TSharedState S;
    TWantedFixture()
    {
        S.Wanted.Enabled = true;
        S.Wanted.FreeMailUsable = true;
        S.Wanted.FreeMailDomains = {"gmail.com", "yahoo.co.uk"};
        // Of the four white rules only this one yields an organisation, acme.example. The other
        // three are there to be turned down: gmail.com is on the free-mail list, home.example is
        // the domain of the user's own account, and "@fragment.example" names no person.
        S.WhiteAddrList.push_back(AddressRule("boss@acme.example"));
        S.WhiteAddrList.push_back(AddressRule("pal@gmail.com"));
        S.WhiteAddrList.push_back(AddressRule("me@home.example"));
        S.WhiteAddrList.push_back(AddressRule("@fragment.example"));
        auto A = std::make_unique<TAccount>();
        A->Name = "Home";
        A->User = "me@home.example";
        A->Server = "pop.home.example";
        S.AccountList.push_back(std::move(A));
        S.Wanted.RememberId("sent-1@home.example");
        // Teaches the table the words of the subject that Arriving uses by default. A message with
        // that subject therefore goes to spam unless a white rule or evidence prevents it.
        LearnSubject(S.AIWords, "special offer today", true, true);
        // Comes last because the white list, the free-mail list and the account must be in place
        // before the organisations are worked out from them.
        RefreshWantedDomains(S);
    }
};

// Builds a message as it looks on arrival, before classification. The account name "Home" must
// equal the fixture's account, because the provider's service is looked up under that name. Cites
// holds the ids the message refers to, and Auth the values of its authentication fields, topmost
// first.
std::unique_ptr<TMyMessage> Arriving(const std::string& From, std::vector<std::string> Cites = {},
                                     std::vector<std::string> Auth = {}, const std::string& Subject = "special offer today")
{
    std::unique_ptr<TMyMessage> M = MessageBuilder().From(From).To("me@home.example").Subject(Subject).Size(100).Account("Home").Uid("u");
    M->Cites = std::move(Cites);
    M->AuthResults = std::move(Auth);
    return M;
}

}  // namespace

TEST(AuthenticationResults, ReadsWhatRfc8601Allows)
{
    // The second row shows the normalising: the version after "mx.example" is dropped,
    // "DKIM/1=Pass" becomes dkim and pass, the nested comment with its quoted part is skipped, and
    // ACME.example is lowered. In the first row FirstD is empty because the dkim result carries
    // header.i but no header.d. The malformed rows at the end keep their service id and give no
    // results, not half-filled ones.
    const struct {
        const char* Value;
        const char* Id;
        std::vector<std::pair<std::string, std::string>> MethodResult;
        const char* FirstD;
    } Cases[] = {
        {"mx.google.com; dkim=pass header.i=@acme.example header.s=s1 header.b=abc; spf=pass smtp.mailfrom=x@acme.example;"
         " dmarc=pass (p=NONE sp=NONE dis=NONE) header.from=acme.example",
         "mx.google.com", {{"dkim", "pass"}, {"spf", "pass"}, {"dmarc", "pass"}}, ""},
        {"mx.example 1; DKIM/1=Pass (good (nested; \"quoted\") comment) header.d=ACME.example", "mx.example",
         {{"dkim", "pass"}}, "acme.example"},
        {"\"quoted;id\"; dkim=fail header.d=\"acme.example\"", "quoted;id", {{"dkim", "fail"}}, "acme.example"},
        {"mx.example; none", "mx.example", {}, ""},
        {"dkim=pass header.d=acme.example", "", {}, ""},  // the id left out: nobody's
        {"", "", {}, ""},
        {"mx.example; (unclosed comment dkim=pass", "mx.example", {}, ""},
        {"mx.example; =pass; dkim=; spf; /1=pass", "mx.example", {}, ""},
    };
    for (const auto& C : Cases) {
        const TAuthResults R = ParseAuthenticationResults(C.Value);
        EXPECT_EQ(R.AuthServId, C.Id) << C.Value;
        // A value without a service id cannot be tied to anyone, so its results are not compared.
        if (R.AuthServId.empty())
            continue;
        std::vector<std::pair<std::string, std::string>> Got;
        for (const TAuthResult& Res : R.Results)
            Got.emplace_back(Res.Method, Res.Result);
        EXPECT_EQ(Got, C.MethodResult) << C.Value;
        if (!R.Results.empty()) {
            EXPECT_EQ(R.Results[0].HeaderD, C.FirstD) << C.Value;
        }
    }
    // Kept by the fuzzer: a method that is only a version ("/dkim") once read as a result without method.
    const std::string Fixture = std::filesystem::path(__FILE__).parent_path().parent_path() /
                                "fuzz/regressions/Fuzz_Evidence/method-only-a-version.txt";
    // Read in binary mode so that the bytes reach the parser exactly as they were saved.
    std::ifstream In(Fixture, std::ios::binary);
    const std::string Found((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as an empty string, and the loop below would then
    // pass without testing anything.
    ASSERT_FALSE(Found.empty()) << Fixture;
    for (const TAuthResult& Res : ParseAuthenticationResults(Found).Results)
        EXPECT_FALSE(Res.Method.empty() || Res.Result.empty());

    // A field may be as long as its sender likes, so the number of results is capped: of these
    // 1000 methods at most 32 are kept.
    std::string Many = "mx.example";
    for (int i = 0; i < 1000; ++i)
        Many += "; dkim=pass";
    EXPECT_LE(ParseAuthenticationResults(Many).Results.size(), 32u);
}

TEST(Evidence, WhatCountsAndWhatDoesNot)
{
    const std::string Provider = "mx.home.example";
    const struct {
        const char* Name;
        std::string From;
        std::vector<std::string> Cites;
        std::vector<std::string> Auth;
        // When true, the provider's service is entered for the account before asking. Only then
        // can a failed result take evidence away: the same "evil.example; dkim=fail" row leaves
        // the organisation standing with the provider known or unknown, since that service is not
        // the provider's.
        bool KnownProvider;
        // An organisation row needs a white colleague's domain first, and the provider's verdict
        // can only confirm or withdraw it. With two fields of the provider's, fail above pass
        // gives None, so the upper one decides. A field of another service above the provider's is
        // passed over, and the provider's fail below it still counts. A reply stands even beside
        // dkim=fail.
        TEvidenceKind Kind;
    } Cases[] = {
        {"a reply to mail the user has", "stranger@nowhere.example", {"other@x", "sent-1@home.example"}, {}, false,
         TEvidenceKind::Reply},
        {"a reply to something else", "stranger@nowhere.example", {"sent-2@home.example"}, {}, false, TEvidenceKind::None},
        {"a colleague of a white address", "new.person@ACME.example", {}, {}, false, TEvidenceKind::Organisation},
        {"a subdomain is another organisation", "x@mail.acme.example", {}, {}, false, TEvidenceKind::None},
        {"free mail", "someone@gmail.com", {}, {}, false, TEvidenceKind::None},
        {"the user's own domain", "someone@home.example", {}, {}, false, TEvidenceKind::None},
        {"a fragment rule names no organisation", "x@fragment.example", {}, {}, false, TEvidenceKind::None},
        {"no domain", "acme.example", {}, {}, false, TEvidenceKind::None},
        {"the provider vouches by DKIM", "new@acme.example", {}, {Provider + "; dkim=pass header.d=acme.example"}, true,
         TEvidenceKind::Organisation},
        {"the provider vouches by DMARC", "new@acme.example", {}, {Provider + "; dmarc=pass header.from=acme.example"},
         true, TEvidenceKind::Organisation},
        {"the provider says it failed", "new@acme.example", {}, {Provider + "; dkim=fail header.d=acme.example"}, true,
         TEvidenceKind::None},
        {"signed by another domain", "new@acme.example", {}, {Provider + "; dkim=pass header.d=spammer.example"}, true,
         TEvidenceKind::None},
        {"SPF alone vouches for nothing", "new@acme.example", {}, {Provider + "; spf=pass smtp.mailfrom=acme.example"},
         true, TEvidenceKind::None},
        {"a forged pass below the provider's fail", "new@acme.example", {},
         {Provider + "; dkim=fail header.d=acme.example", Provider + "; dkim=pass header.d=acme.example"}, true,
         TEvidenceKind::None},
        {"a forged pass from an unknown service", "new@acme.example", {},
         {"evil.example; dkim=fail header.d=acme.example", Provider + "; dkim=fail header.d=acme.example"}, true,
         TEvidenceKind::None},
        {"no header of the provider's at all", "new@acme.example", {}, {"evil.example; dkim=fail"}, true,
         TEvidenceKind::Organisation},
        {"the provider unknown: no header counts", "new@acme.example", {}, {"evil.example; dkim=fail"}, false,
         TEvidenceKind::Organisation},
        {"authentication alone is never evidence", "spam@spammer.example", {},
         {Provider + "; dkim=pass header.d=spammer.example; dmarc=pass"}, true, TEvidenceKind::None},
        {"a reply needs no signature", "stranger@nowhere.example", {"sent-1@home.example"},
         {Provider + "; dkim=fail"}, true, TEvidenceKind::Reply},
    };
    for (const auto& C : Cases) {
        // A fresh state for each row, so that a provider entered for one row is unknown again in
        // the next.
        TWantedFixture F;
        if (C.KnownProvider)
            F.S.Wanted.LearnedAuthServ["Home"] = Provider;
        // FindEvidence is asked directly, without ClassifyMessage, which would empty AuthResults.
        const auto M = Arriving(C.From, C.Cites, C.Auth);
        EXPECT_EQ(FindEvidence(F.S, *M).Kind, C.Kind) << C.Name;
    }

    TWantedFixture Off;
    // The fixture worked out its organisations while the free-mail list was still usable, so this
    // also shows that the flag counts at the time of asking.
    Off.S.Wanted.FreeMailUsable = false;
    EXPECT_EQ(FindEvidence(Off.S, *Arriving("new@acme.example")).Kind, TEvidenceKind::None)
        << "without a free-mail list no domain counts";
    // The main switch covers replies as well as organisations.
    Off.S.Wanted.Enabled = false;
    EXPECT_EQ(FindEvidence(Off.S, *Arriving("x@y.example", {"sent-1@home.example"})).Kind, TEvidenceKind::None);
}

TEST(Evidence, ArrivalKeepsOutOfSpamOnlyWhatTheProgramConcluded)
{
    // Refused means that ClassifyMessage returned false and put the message in no list.
    enum class Where { Unsorted, Spam, Friends, Refused };
    const struct {
        const char* Name;
        std::string From;
        std::string Subject;
        bool Reply;
        // Adds the row's own rules to the fixture before the message arrives, or is null when the
        // fixture is enough. The lambdas capture nothing, which is what lets them convert to a
        // plain function pointer.
        void (*Rules)(TSharedState&);
        Where Place;
        // Set only where evidence changed the outcome. The boss's message cites a known id too,
        // but the white rule takes it to friends first, so the value there is false.
        bool KeptOut;
    } Cases[] = {
        {"the word table", "stranger@nowhere.example", "special offer today", true, nullptr, Where::Unsorted, true},
        {"the word table, without evidence", "stranger@nowhere.example", "special offer today", false, nullptr,
         Where::Spam, false},
        {"a black address the user typed", "stranger@nowhere.example", "hello", true,
         [](TSharedState& S) { S.BlackAddrList.push_back(AddressRule("nowhere.example")); }, Where::Spam, false},
        {"a black word", "stranger@nowhere.example", "hello", true,
         [](TSharedState& S) { S.BlackWordList.push_back(WordRule("hello")); }, Where::Spam, false},
        {"a fiery word", "stranger@nowhere.example", "hello", true,
         [](TSharedState& S) { S.FireWordList.push_back(WordRule("hello")); }, Where::Refused, false},
        {"a black address a built-in test entered", "stranger@nowhere.example", "hello", true,
         [](TSharedState& S) {
             // Both entries are needed: the rule makes the sender match the black list, and the
             // entry in ProgramBlack says that the program put it there. With the rule alone the
             // address would count as the user's own and the message would go to spam.
             S.BlackAddrList.push_back(AddressRule("stranger@nowhere.example"));
             S.Wanted.ProgramBlack.Add("stranger@nowhere.example");
         },
         Where::Unsorted, true},
        {"an entered address behind a typed fragment", "stranger@nowhere.example", "hello", true,
         [](TSharedState& S) {
             // The program's address stands first and matches, but the fragment behind it matches
             // the same sender and is not in ProgramBlack. Stopping at the first matching rule
             // would wrongly let the reply out of spam, so a rule of the user's has to be found
             // wherever it stands.
             S.BlackAddrList.push_back(AddressRule("stranger@nowhere.example"));
             S.BlackAddrList.push_back(AddressRule("nowhere.example"));
             S.Wanted.ProgramBlack.Add("stranger@nowhere.example");
         },
         Where::Spam, false},
        {"white still wins", "boss@acme.example", "special offer today", true, nullptr, Where::Friends, false},
    };
    for (const auto& C : Cases) {
        TWantedFixture F;
        if (C.Rules)
            C.Rules(F.S);
        auto M = Arriving(C.From, C.Reply ? std::vector<std::string>{"sent-1@home.example"} : std::vector<std::string>{},
                          {}, C.Subject);
        // The message is handed over by reference: once placed it belongs to a list, while a
        // refused one stays in M. That is why the lookup below goes to M only when Placed is
        // false.
        const bool Placed = ClassifyMessage(F.S, M);
        const TMyMessage* Got = !Placed                           ? M.get()
                                : !F.S.MesListUnsorted.empty() ? F.S.MesListUnsorted[0].get()
                                : !F.S.MesListSpam.empty()     ? F.S.MesListSpam[0].get()
                                                               : F.S.MesListFriends[0].get();
        // The state began with empty lists and took one message, so the first list that is not
        // empty is where it went.
        const Where Place = !Placed                           ? Where::Refused
                            : !F.S.MesListUnsorted.empty() ? Where::Unsorted
                            : !F.S.MesListSpam.empty()     ? Where::Spam
                                                           : Where::Friends;
        EXPECT_EQ(Place, C.Place) << C.Name;
        EXPECT_EQ(Got->Evidence.KeptOut, C.KeptOut) << C.Name;
        EXPECT_TRUE(Got->AuthResults.empty()) << C.Name << ": what only the arrival looks at is not kept";
        EXPECT_EQ(Got->Cites.size(), C.Reply ? 1u : 0u) << C.Name << ": the conversation is, for later corrections";
        if (C.KeptOut) {
            EXPECT_FALSE(Got->DelIt) << C.Name;
            // The reason names the cited id and then continues with the reason the message would
            // have had in spam, so the user can see both sides.
            EXPECT_TRUE(Got->Reason.starts_with("Looks wanted: a reply to a message you have (<sent-1@home.example>). "
                                                "Without that, it would have gone to spam: "))
                << Got->Reason;
        }
    }
}

TEST(Evidence, TheEndOfRunPassLeavesItWhileTheEvidenceHolds)
{
    TWantedFixture F;
    TSharedState& S = F.S;
    // "Xzqvb" has no vowels, so a built-in test finds every one of these spam.
    for (const char* From : {"new@acme.example", "other@acme.example", "stranger@nowhere.example"}) {
        // The word table knows none of these words, so on arrival all three messages stay in the
        // unsorted list and the built-in tests get to see them.
        auto M = Arriving(From, {}, {}, "Xzqvb report");
        ClassifyMessage(S, M);
    }
    ASSERT_EQ(S.MesListUnsorted.size(), 3u);
    // The two acme.example senders share the organisation of the white address and stay. The
    // stranger has no evidence and is moved, which also enters its address in the black list and
    // in ProgramBlack.
    InternalSpamFilter(S);
    ASSERT_EQ(S.MesListUnsorted.size(), 2u);
    EXPECT_EQ(S.MesListSpam.back()->From.Address, "stranger@nowhere.example");
    EXPECT_TRUE(S.Wanted.ProgramBlack.Contains("stranger@nowhere.example")) << "entered by a test, and known as such";
    for (const auto& M : S.MesListUnsorted) {
        EXPECT_TRUE(M->Evidence.KeptOut);
        // The message stays where it is, yet its reason still names the finding of the test that
        // was held back.
        EXPECT_NE(M->Reason.find("Built-in test: the subject word"), std::string::npos) << M->Reason;
    }
    const std::string FirstReason = S.MesListUnsorted[0]->Reason;
    // A repeated pass must give the same result, with no message moved and no reason replaced or
    // lengthened.
    InternalSpamFilter(S);
    EXPECT_EQ(S.MesListUnsorted.size(), 2u);
    EXPECT_EQ(S.MesListUnsorted[0]->Reason, FirstReason) << "the first test that would have moved it stays named";

    // The white address that made acme.example an organisation is gone: the evidence no longer holds.
    S.WhiteAddrList.erase(S.WhiteAddrList.begin());
    // KeptOut is still set from the earlier passes but protects nothing by itself, since the
    // evidence is looked up again. Both messages join the stranger, which makes three.
    InternalSpamFilter(S);
    EXPECT_TRUE(S.MesListUnsorted.empty());
    EXPECT_EQ(S.MesListSpam.size(), 3u);

    // With the evidence switched off the classic pass runs as it always did.
    TWantedFixture G;
    auto M = Arriving("stranger@nowhere.example", {"sent-1@home.example"}, {}, "Xzqvb report");
    ClassifyMessage(G.S, M);
    // Switched off after the arrival: the reply was left in unsorted, and the next pass moves it
    // although it still cites a known id.
    G.S.Wanted.Enabled = false;
    InternalSpamFilter(G.S);
    EXPECT_TRUE(G.S.MesListUnsorted.empty());
}

TEST(Evidence, TheUsersDropsAndMarksAreTheUsersAndTeachTheKnownMail)
{
    TWantedFixture F;
    TSharedState& S = F.S;
    S.Wanted.ProgramBlack.Add("promo@shop.example");
    // Together with the line above this is a black address that the program entered, not the user.
    S.BlackAddrList.push_back(AddressRule("promo@shop.example"));
    auto Spam = Arriving("promo@shop.example");
    Spam->MessageId = "spam-1@shop.example";
    // A mark without UserMarked stands for one that the program set.
    Spam->DelIt = true;
    S.MesListSpam.push_back(std::move(Spam));
    auto Kept = Arriving("news@paper.example");
    Kept->MessageId = "kept-1@paper.example";
    Kept->DelIt = true;
    S.MesListSpam.push_back(std::move(Kept));

    // Out of spam: a reply to it is a reply to mail the user has.
    ASSERT_EQ(DropMessages(S, TListKind::Spam, TListKind::Unsorted, {1}), 1u);
    EXPECT_TRUE(S.Wanted.KnownIds.Contains("kept-1@paper.example"));
    EXPECT_FALSE(S.MesListUnsorted[0]->UserMarked);
    // Onto spam: the mark is the user's, and so is the black address from now on.
    ASSERT_EQ(DropMessages(S, TListKind::Unsorted, TListKind::Spam, {0}), 1u);
    EXPECT_TRUE(S.MesListSpam.back()->UserMarked);
    EXPECT_TRUE(S.MesListSpam.back()->DelIt);
    S.MesListSpam[0]->From.Address = "promo@shop.example";
    // One trip to friends and back takes the address out of ProgramBlack. From then on evidence no
    // longer overrules the black rule for this sender.
    ASSERT_EQ(DropMessages(S, TListKind::Spam, TListKind::Friends, {0}), 1u);
    ASSERT_EQ(DropMessages(S, TListKind::Friends, TListKind::Spam, {0}), 1u);
    EXPECT_FALSE(S.Wanted.ProgramBlack.Contains("promo@shop.example"));

    TMessageList& L = S.MesListSpam;
    L[0]->DelIt = true;
    // Starts from a mark of the program's. The first toggle clears both flags, and the second sets
    // both, so a mark that returns by hand is the user's even though the program had set the first
    // one.
    L[0]->UserMarked = false;
    ASSERT_TRUE(ToggleMark(L, {0}));
    EXPECT_FALSE(L[0]->DelIt || L[0]->UserMarked);
    ASSERT_TRUE(ToggleMark(L, {0}));
    EXPECT_TRUE(L[0]->DelIt && L[0]->UserMarked);
}

TEST(Evidence, FriendsTeachTheirIdAndTheProvidersService)
{
    TWantedFixture F;
    // The sender is white, so the message goes to friends. The order of the two fields matters:
    // the receiving server adds its own on top, while anything below may have come with the
    // message.
    auto M = Arriving("boss@acme.example", {}, {"mx.home.example; dkim=pass header.d=acme.example", "forged.example; none"});
    M->MessageId = "boss-1@acme.example";
    ASSERT_TRUE(ClassifyMessage(F.S, M));
    EXPECT_TRUE(F.S.Wanted.KnownIds.Contains("boss-1@acme.example"));
    // Learned under the account's name, so other accounts with other providers are not affected.
    EXPECT_EQ(F.S.Wanted.AuthServFor("Home"), "mx.home.example") << "from the topmost field only";
    EXPECT_TRUE(F.S.Wanted.Dirty);
}
