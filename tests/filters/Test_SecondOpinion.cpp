// The second opinion inside the screening: the tokens a header gives, the two kinds of evidence it
// adds (a list the user reads, a confident "wanted"), what the user's corrections teach it, and the
// spam list looked at again after each correction.
#include <gtest/gtest.h>

#include "MessageBuilder.h"
#include "Unit_DropLogic.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"
#include "Unit_HeaderTokens.h"
#include "Unit_Headers.h"
#include "Unit_Rescore.h"

using namespace ostrel;
using ostrel::test::AddressRule;
using ostrel::test::MessageBuilder;
using ostrel::test::WordRule;

namespace {

// The block goes in twice, parsed into M and again as raw text, so the tokens can draw on either.
// SubjectText gets the parsed subject unchanged, so the two subject fields agree in these tests.
std::vector<TToken> TokensOf(const std::string& Block)
{
    TMyMessage M;
    ParseHeaderBlock(Block, M);
    M.SubjectText = M.Subject;
    return HeaderTokens(M, Block);
}

// The blank line that ends a header is left off on purpose: a test puts further fields before or
// after these and then adds the closing "\r\n" itself.
const std::string Base = "From: Anna Berg <anna@lists.example>\r\n"
                         "To: me@home.example\r\n"
                         "Subject: Meeting notes\r\n"
                         "Message-ID: <1@mail.lists.example>\r\n"
                         "Received: from out.lists.example (out.lists.example [192.0.2.1]) by mx.home.example\r\n"
                         "X-Mailer: Thunderbird 115.3\r\n"
                         "Content-Type: text/plain; charset=\"utf-8\"\r\n";

// Wanted mail has tokens 1000-1039, spam 2000-2039: enough of each that the opinion answers.
void Train(TOpinion& O)
{
    // Each side learns 60 messages of three different tokens. The index wraps at 40, so i = 35
    // teaches 1035, 1002 and 1014, and every token ends up in 3 to 6 messages. The two ranges
    // never meet, so a token speaks for one side alone.
    for (TToken i = 0; i < 60; ++i) {
        const std::vector<TToken> W = {1000 + i % 40, 1000 + (i + 7) % 40, 1000 + (i + 19) % 40};
        const std::vector<TToken> S = {2000 + i % 40, 2000 + (i + 7) % 40, 2000 + (i + 19) % 40};
        O.Learn(W, false, 1);
        O.Learn(S, true, 1);
    }
}

// Evidence on, a word table that finds "offer" spam, a trained opinion, one list the user reads.
struct TOpinionFixture {
    TSharedState S;
    TOpinionFixture()
    {
        S.Wanted.Enabled = true;
        Train(S.Wanted.Opinion);
        S.Wanted.ListIds.Add("users.lists.example");
        // One strong spam step gives each of the three words -2. Message() uses this very subject,
        // so the word table calls each fixture message spam, and a message that stays out of spam
        // owes it to the evidence.
        LearnSubject(S.AIWords, "special offer today", true, true);
    }
    // Tokens and list id are set directly instead of being derived from a header, so a case picks
    // exactly what the opinion sees. The sender doubles as the Uid, so messages from different
    // senders also have different Uids.
    std::unique_ptr<TMyMessage> Message(const std::string& From, std::vector<TToken> Tokens, std::string ListId = "")
    {
        std::unique_ptr<TMyMessage> M =
            MessageBuilder().From(From).To("me@home.example").Subject("special offer today").Size(100).Account("Home").Uid(From);
        M->Tokens = std::move(Tokens);
        M->ListId = std::move(ListId);
        return M;
    }
};

}  // namespace

TEST(HeaderTokens, EachFieldItWeighsChangesTheTokensAndNothingElseDoes)
{
    const std::vector<TToken> Same = TokensOf(Base + "\r\n");
    EXPECT_TRUE(std::is_sorted(Same.begin(), Same.end()));
    // Comparing neighbours finds every repeat only because the tokens are sorted, which the line
    // before checks.
    EXPECT_EQ(std::adjacent_find(Same.begin(), Same.end()), Same.end()) << "no repeats";
    EXPECT_EQ(TokensOf(Base + "X-Unrelated: whatever\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n"), Same)
        << "fields it does not weigh change nothing";
    EXPECT_EQ(TokensOf(Base + "\r\nbody: List-Id: <x.example>\r\n"), Same) << "the body is not the header";

    const std::pair<const char*, std::string> Changes[] = {
        {"sender", "From: Anna Berg <anna@other.example>\r\n"},
        {"display name", "From: Bob <anna@lists.example>\r\n"},
        {"reply-to", "Reply-To: x@elsewhere.example\r\n"},
        {"list", "List-Id: Users <users.lists.example>\r\n"},
        {"mailer", "User-Agent: Mutt/2.2\r\n"},
        {"second hop", "Received: from relay.isp.example by out.lists.example\r\n"},
        {"content type", "Content-Type: text/html\r\n"},
        {"cc count", "Cc: a@x.example, b@x.example, c@x.example\r\n"},
    };
    for (const auto& [Name, Field] : Changes) {
        // A field added before the base's own wins where only the first counts (From, X-Mailer).
        EXPECT_NE(TokensOf(Field + Base + "\r\n"), Same) << Name;
    }

    // The 2000 words are all different, so dropping repeats cannot be what brings the count down
    // to the bound.
    std::string Long = "Subject:";
    for (int i = 0; i < 2000; ++i)
        Long += " word" + std::to_string(i);
    EXPECT_EQ(TokensOf(Long + "\r\n\r\n").size(), MaxTokensPerMessage) << "a stuffed header is cut to the bound";
    EXPECT_FALSE(TokensOf("").empty()) << "even nothing says something (no sender, no subject)";
}

TEST(SecondOpinion, ListAndOpinionEvidenceAndWhenTheyDoNotCount)
{
    TOpinionFixture F;
    // Token 9001 was never taught, so it leaves the opinion unsure. The cases show the order of
    // strength: a confident "wanted" is enough alone, a list the user reads tips an unsure
    // message, but it cannot lift one that looks like spam, nor one without tokens.
    const struct {
        const char* Name;
        std::vector<TToken> Tokens;
        std::string ListId;
        TEvidenceKind Kind;
    } Cases[] = {
        {"wanted-looking", {1001, 1002, 1003, 1004}, "", TEvidenceKind::Opinion},
        {"unsure on a list the user reads", {9001}, "users.lists.example", TEvidenceKind::List},
        {"spam-like on a list the user reads", {2001, 2002, 2003, 2004}, "users.lists.example", TEvidenceKind::None},
        {"unsure on another list", {9001}, "other.example", TEvidenceKind::None},
        {"spam-looking", {2001, 2002, 2003, 2004}, "", TEvidenceKind::None},
        {"no tokens", {}, "users.lists.example", TEvidenceKind::None},
    };
    for (const auto& C : Cases) {
        auto M = F.Message("x@shop.example", C.Tokens, C.ListId);
        EXPECT_EQ(FindEvidence(F.S, *M).Kind, C.Kind) << C.Name;
    }

    // Untrained, it has no opinion, and a list alone does not vouch: spam relayed by a list must not
    // ride on it.
    TOpinionFixture Raw;
    Raw.S.Wanted.Opinion.Clear();
    EXPECT_EQ(FindEvidence(Raw.S, *Raw.Message("x@y.example", {1001, 1002}, "users.lists.example")).Kind,
              TEvidenceKind::None);
    // The same kind of tokens gave Opinion above, so here the switch alone makes the difference.
    F.S.Wanted.Enabled = false;
    EXPECT_EQ(FindEvidence(F.S, *F.Message("x@y.example", {1001, 1002, 1003})).Kind, TEvidenceKind::None);
}

TEST(SecondOpinion, ArrivalKeepsAWantedLookingMessageOutOfSpamButNeverOverridesTheUser)
{
    TOpinionFixture F;
    TSharedState& S = F.S;
    auto Liked = F.Message("new@friend.example", {1001, 1002, 1003, 1004});
    // After the call the message is looked up in the list it was filed in, not through Liked. The
    // size is asserted first because the next line indexes the list.
    ASSERT_TRUE(ClassifyMessage(S, Liked));
    ASSERT_EQ(S.MesListUnsorted.size(), 1u);
    const TMyMessage& M = *S.MesListUnsorted[0];
    EXPECT_FALSE(M.DelIt);
    EXPECT_EQ(M.Evidence.Kind, TEvidenceKind::Opinion);
    EXPECT_TRUE(M.Reason.starts_with("Looks wanted: similar to ")) << M.Reason;
    EXPECT_NE(M.Reason.find(" messages you kept. Without that, it would have gone to spam: "), std::string::npos) << M.Reason;

    // The second message has the same tokens and subject as the first, so the opinion would again
    // speak for it. Only the new rule for "offer", a word in that subject, can send it to spam.
    S.BlackWordList.push_back(WordRule("offer"));
    auto Blocked = F.Message("other@friend.example", {1001, 1002, 1003, 1004});
    ASSERT_TRUE(ClassifyMessage(S, Blocked));
    EXPECT_EQ(S.MesListSpam.size(), 1u) << "the user's black word decides";
}

TEST(SecondOpinion, DropsTeachItAndTakeBackWhatTheyTaughtBefore)
{
    TOpinionFixture F;
    TSharedState& S = F.S;
    // Training has already filled both counters, so the checks below compare against these
    // starting values.
    const std::uint32_t Wanted = S.Wanted.Opinion.WantedMessages(), Spam = S.Wanted.Opinion.SpamMessages();
    // Tokens 5000 and 5001 lie outside both trained ranges, so their counts in the table come from
    // this message alone.
    S.MesListUnsorted.push_back(F.Message("a@shop.example", {5000, 5001}));
    ASSERT_EQ(DropMessages(S, TListKind::Unsorted, TListKind::Spam, {0}), 1u);
    // The message carries the lesson it gave. The next drop needs this to know which lesson to
    // take back before it teaches another, or one message would count on both sides.
    EXPECT_EQ(S.MesListSpam[0]->Trained, TTrained::Spam);
    EXPECT_EQ(S.Wanted.Opinion.SpamMessages(), Spam + 1);
    EXPECT_EQ(S.Wanted.Opinion.Table().at(5000).Spam, 1u);
    EXPECT_TRUE(S.Wanted.OpinionDirty);

    ASSERT_EQ(DropMessages(S, TListKind::Spam, TListKind::Friends, {0}), 1u);
    EXPECT_EQ(S.Wanted.Opinion.SpamMessages(), Spam) << "the spam lesson is taken back";
    EXPECT_EQ(S.Wanted.Opinion.WantedMessages(), Wanted + 1);
    EXPECT_EQ(S.Wanted.Opinion.Table().at(5000).Spam, 0u);
    EXPECT_EQ(S.Wanted.Opinion.Table().at(5000).Wanted, 1u);

    ASSERT_EQ(DropMessages(S, TListKind::Friends, TListKind::Unsorted, {0}), 1u);
    EXPECT_EQ(S.Wanted.Opinion.WantedMessages(), Wanted) << "unsorted is no verdict: the lesson goes";
    // With both counts back at zero the token's entry is removed, so an undone lesson leaves
    // nothing behind in the table.
    EXPECT_FALSE(S.Wanted.Opinion.Table().count(5000));
    EXPECT_EQ(S.MesListUnsorted[0]->Trained, TTrained::No);
}

TEST(Rescore, ACorrectionMovesTheRestOfTheConversationOutOfSpamAndOnlyThat)
{
    TOpinionFixture F;
    TSharedState& S = F.S;
    S.Wanted.Opinion.Clear();  // only the conversation decides here
    S.BlackAddrList.push_back(AddressRule("boss@black.example"));
    // Puts a message straight into the spam list in the state a verdict would leave: DelIt set and
    // a reason that the rescue text later quotes. It has no tokens, so list and opinion evidence
    // cannot interfere.
    const auto InSpam = [&](const std::string& From, const std::string& Id, std::vector<std::string> Cites) {
        auto M = F.Message(From, {});
        M->MessageId = Id;
        M->Cites = std::move(Cites);
        M->DelIt = true;
        M->Reason = "Built-in test: the subject looks odd.";
        S.MesListSpam.push_back(std::move(M));
    };
    InSpam("anna@new.example", "first@new.example", {});
    InSpam("bob@new.example", "reply@new.example", {"first@new.example"});
    // The known message is only the second one cited, so every entry of Cites has to be looked at.
    InSpam("carl@new.example", "deep@new.example", {"other@x", "first@new.example"});
    InSpam("boss@black.example", "black@new.example", {"first@new.example"});
    InSpam("dora@new.example", "unrelated@new.example", {"nothing@x"});
    InSpam("eve@new.example", "marked@new.example", {"first@new.example"});
    S.MesListSpam.back()->UserMarked = true;

    EXPECT_EQ(RescoreSpam(S).Moved, 0u) << "nothing taught yet";
    // Index 0 is Anna's message. Moving it to unsorted is enough to make it one the user has, so
    // the replies of Bob and Carl can now follow.
    ASSERT_EQ(DropMessages(S, TListKind::Spam, TListKind::Unsorted, {0}), 1u);
    const TRescored R = RescoreSpam(S);
    EXPECT_EQ(R.Moved, 2u);
    EXPECT_EQ(RescoredText(R), "2 more messages from this conversation moved out of spam");
    ASSERT_EQ(S.MesListUnsorted.size(), 3u);
    // Entry 0 is the message the user moved by hand, so the loop starts at the first one the
    // rescore moved.
    for (std::size_t i = 1; i < 3; ++i) {
        const TMyMessage& M = *S.MesListUnsorted[i];
        EXPECT_FALSE(M.DelIt);
        EXPECT_EQ(M.Evidence.Kind, TEvidenceKind::Reply);
        EXPECT_TRUE(M.Evidence.KeptOut);
        EXPECT_EQ(M.Reason, "Looks wanted: a reply to a message you have (<first@new.example>). Without that, it "
                            "would have gone to spam: Built-in test: the subject looks odd.");
    }
    std::vector<std::string> Left;
    for (const auto& M : S.MesListSpam)
        Left.push_back(M->From.Address);
    EXPECT_EQ(Left, (std::vector<std::string>{"boss@black.example", "dora@new.example", "eve@new.example"}))
        << "the user's black rule and the user's own mark stand";

    S.Wanted.Enabled = false;
    // Entry 1 is now Dora's message, which stayed only because it cited nothing known. With this
    // citation it would qualify, so only the switch holds it back.
    S.MesListSpam[1]->Cites = {"first@new.example"};
    EXPECT_EQ(RescoreSpam(S).Moved, 0u) << "switched off, nothing moves";
    // A count of 1 takes the singular, and with the second member false the conversation is not
    // mentioned. An empty result gives no text at all.
    EXPECT_EQ(RescoredText({1, false}), "1 more message moved out of spam");
    EXPECT_EQ(RescoredText({}), "");
}

TEST(Rescore, ANewLessonOfTheOpinionMovesLookalikesOut)
{
    TOpinionFixture F;
    TSharedState& S = F.S;
    // Mail of a new shop the opinion has never seen: unsure, so the word table's verdict stood.
    for (int i = 0; i < 4; ++i) {
        auto M = F.Message("news" + std::to_string(i) + "@shop.example", {7000, 7001, 7002, 7003});
        M->DelIt = true;
        S.MesListSpam.push_back(std::move(M));
    }
    ASSERT_EQ(RescoreSpam(S).Moved, 0u);
    // The user takes one out, and again after another arrival: each lesson counts.
    for (int Round = 0; Round < 3 && S.MesListSpam.size() == 4 - static_cast<std::size_t>(Round); ++Round) {
        ASSERT_EQ(DropMessages(S, TListKind::Spam, TListKind::Friends, {0}), 1u);
        RescoreSpam(S);
    }
    EXPECT_TRUE(S.MesListSpam.empty()) << "after a few lessons the rest look wanted";
    // The messages dropped by hand went to friends, so the unsorted list holds just those the
    // rescore moved.
    for (const auto& M : S.MesListUnsorted)
        EXPECT_EQ(M->Evidence.Kind, TEvidenceKind::Opinion) << M->Reason;
}
