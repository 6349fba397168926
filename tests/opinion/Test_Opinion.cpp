// The second opinion on a fixed training set: when it answers, what it answers, what it forgets, and
// how its file survives damage.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Unit_Opinion.h"

using namespace ostrel;

namespace {

// Messages drawn from a vocabulary: wanted mail shares tokens 1000-1039, spam 2000-2039, and both use
// the neutral 3000-3009 alike. Each message takes 12 tokens of its side and 3 neutral ones.
std::vector<TToken> Draw(std::mt19937& Rng, TToken Base)
{
    // A repeated side token is drawn again until there are 12 distinct ones, which 40 values
    // always allow. A repeated neutral token is not redrawn, so a message ends up with 13 to 15
    // tokens.
    std::vector<TToken> T;
    std::uniform_int_distribution<TToken> Side(0, 39), Neutral(0, 9);
    while (T.size() < 12)
        if (const TToken t = Base + Side(Rng); std::find(T.begin(), T.end(), t) == T.end())
            T.push_back(t);
    for (int i = 0; i < 3; ++i)
        if (const TToken t = 3000 + Neutral(Rng); std::find(T.begin(), T.end(), t) == T.end())
            T.push_back(t);
    std::sort(T.begin(), T.end());
    return T;
}

// The seed is fixed, so equal arguments give equal training; the merge test relies on that. Wanted
// and spam messages share one generator, so changing the number of wanted messages changes the
// spam drawn after them as well.
TOpinion Trained(int Wanted, int Spam)
{
    std::mt19937 Rng(7);
    TOpinion O;
    for (int i = 0; i < Wanted; ++i)
        O.Learn(Draw(Rng, 1000), false, 10);
    for (int i = 0; i < Spam; ++i)
        O.Learn(Draw(Rng, 2000), true, 10);
    return O;
}

}  // namespace

TEST(Opinion, AnswersOnlyOnceTrainedOnEnoughOfEach)
{
    const std::vector<TToken> Wanted = {1001, 1002, 1003, 1004, 1005, 1006};
    // The rows sit on both sides of the limit: 49 of one kind is too few even beside 500 of the
    // other, while 50 of each is enough. The limit therefore holds for each kind separately, not
    // for the sum of 549 against 100.
    for (const auto& [W, S, Ready] : std::initializer_list<std::tuple<int, int, bool>>{
             {0, 0, false}, {49, 500, false}, {500, 49, false}, {50, 50, true}}) {
        const TVerdict V = Trained(W, S).Judge(Wanted);
        EXPECT_EQ(V.Ready, Ready) << W << "/" << S;
        EXPECT_EQ(V.LooksWanted(), Ready) << W << "/" << S << ": no answer before it is trained, a clear one after";
    }
}

TEST(Opinion, VerdictsOnAFixedTrainingSet)
{
    const TOpinion O = Trained(200, 200);
    // Both flags false means that no clear answer is expected, either because nothing is known
    // about the tokens or because the clues balance.
    struct TCase {
        const char* Name;
        std::vector<TToken> Tokens;
        bool Wanted, Spam;
    };
    const TCase Cases[] = {
        {"wanted vocabulary", {1001, 1005, 1010, 1020, 1030, 3001}, true, false},
        {"spam vocabulary", {2001, 2005, 2010, 2020, 2030, 3001}, false, true},
        {"nothing known", {9001, 9002, 9003}, false, false},
        {"neutral only", {3001, 3002, 3003}, false, false},
        {"half and half", {1001, 1002, 1003, 2001, 2002, 2003}, false, false},
        {"one wanted clue among spam", {1001, 2001, 2002, 2003, 2004, 2005}, false, true},
        {"no tokens", {}, false, false},
    };
    for (const TCase& C : Cases) {
        const TVerdict V = O.Judge(C.Tokens);
        EXPECT_EQ(V.LooksWanted(), C.Wanted) << C.Name << " scored " << V.Spamminess;
        EXPECT_EQ(V.LooksSpam(), C.Spam) << C.Name << " scored " << V.Spamminess;
    }
    const TVerdict V = O.Judge(Cases[0].Tokens);
    // Each wanted message takes 12 of the 40 side tokens, so a given one occurs in about 30% of
    // them, roughly 60 of 200. The lower bound of 20 leaves room for chance; the upper one is the
    // number of wanted messages trained.
    EXPECT_GT(V.Similar, 20u) << "it says how many kept messages share its strongest clue";
    EXPECT_LE(V.Similar, 200u);
}

TEST(Opinion, UnlearnTakesBackExactlyWhatLearnAdded)
{
    TOpinion O = Trained(60, 60);
    const std::string Before = EncodeOpinion(O);
    // One token of the wanted vocabulary, one of the spam vocabulary and one never seen. Learned
    // as spam, 1001 gains a spam count it must lose again without touching its wanted count, and
    // 7777 must leave the table altogether.
    const std::vector<TToken> M = {1001, 2002, 7777};
    O.Learn(M, true, 11);
    O.Unlearn(M, true);
    // The day of a token stays as the last training left it; the counts return.
    TOpinion Back;
    ASSERT_TRUE(DecodeOpinion(Before, Back));
    EXPECT_EQ(O.WantedMessages(), Back.WantedMessages());
    EXPECT_EQ(O.SpamMessages(), Back.SpamMessages());
    EXPECT_EQ(O.Size(), Back.Size()) << "a token learned once and taken back is gone";
    // The sizes are equal, and at() throws for a token that O lacks, so the loop also proves that
    // both tables hold the same tokens.
    for (const auto& [T, C] : Back.Table()) {
        EXPECT_EQ(O.Table().at(T).Wanted, C.Wanted);
        EXPECT_EQ(O.Table().at(T).Spam, C.Spam);
    }
    TOpinion Empty;
    Empty.Unlearn(M, false);
    EXPECT_EQ(Empty.WantedMessages(), 0u) << "never below zero";
}

TEST(Opinion, PruningDropsTheRarestOldestAndStaysBounded)
{
    TOpinion O;
    const std::vector<TToken> Common = {1, 2, 3};
    // These three tokens get a count of 5 but the same old day as 100-104 below. That they survive
    // shows that rarity is weighed before age.
    for (int i = 0; i < 5; ++i)
        O.Learn(Common, false, 1);
    std::vector<TToken> One(1);
    for (TToken t = 100; t < 110; ++t) {
        One[0] = t;
        O.Learn(One, true, t < 105 ? 1 : 2);  // 100-104 old, 105-109 newer
    }
    // Thirteen tokens are in the table, so five must go. All ten of 100-109 have a count of 1, and
    // the day decides between them: 100-104 are dropped.
    O.Prune(8);
    EXPECT_EQ(O.Size(), 8u);
    for (TToken t : {1u, 2u, 3u, 105u, 106u, 107u, 108u, 109u})
        EXPECT_TRUE(O.Table().count(t)) << t;

    // Learning never lets the table grow past its bound.
    TOpinion Big;
    std::vector<TToken> Batch(1000);
    // Every batch brings 1000 tokens not used before, and the 20 extra batches carry the total
    // past MaxOpinionTokens, so the table has to prune itself while learning.
    for (TToken b = 0; b < MaxOpinionTokens / 1000 + 20; ++b) {
        for (TToken i = 0; i < 1000; ++i)
            Batch[i] = b * 1000 + i;
        Big.Learn(Batch, b % 2 == 0, b);
        ASSERT_LE(Big.Size(), MaxOpinionTokens);
    }
    // Guards the other direction: pruning on overflow must not throw away most of what was
    // learned.
    EXPECT_GT(Big.Size(), MaxOpinionTokens / 2);
}

TEST(Opinion, FileRoundTripDamageAndForeignFiles)
{
    // The two counts differ so that a mix-up of wanted and spam in the file would show.
    const TOpinion O = Trained(60, 70);
    const std::string Bytes = EncodeOpinion(O);
    TOpinion Back;
    ASSERT_TRUE(DecodeOpinion(Bytes, Back));
    EXPECT_EQ(EncodeOpinion(Back), Bytes);
    EXPECT_EQ(Back.WantedMessages(), 60u);
    EXPECT_EQ(Back.SpamMessages(), 70u);

    // Each bad line costs only itself; a line cut short at the end is left out.
    ASSERT_TRUE(DecodeOpinion("Ostrel opinion 1\nM\t5\t6\n0000000a\t1\t2\t3\n0000000b\t1\t2\n0000000c\tx\t2\t3\n"
                              "d\t1\t2\t3\n0000000e\t0\t0\t3\n0000000f\t-1\t2\t3\n0000001f\t99999999999\t1\t1\n"
                              "00000010\t1\t1\t1",
                              Back));
    // Only 0000000a survives, with 1 wanted and 2 spam. The others fail in turn: a missing field,
    // a count that is no number, a token not written with eight digits, both counts zero, a
    // negative count, a count too large for 32 bits, and a last line without its newline.
    EXPECT_EQ(Back.WantedMessages(), 5u);
    EXPECT_EQ(Back.Size(), 1u);
    EXPECT_EQ(Back.Table().at(0xa).Spam, 2u);
    for (const char* Foreign : {"", "Ostrel opinion 2\nM\t1\t1\n", "Ostrel wanted 1\n", "\x89PNG\r\n"}) {
        // Back enters the loop still holding the token decoded above, so a size of 0 shows that a
        // refused file empties the target instead of leaving old contents in it.
        EXPECT_FALSE(DecodeOpinion(Foreign, Back)) << Foreign;
        EXPECT_EQ(Back.Size(), 0u);
        EXPECT_FALSE(Back.Ready());
    }
}

TEST(Opinion, MergeAddsAnImportToWhatWasLearned)
{
    // Both sides are trained alike and below the 50 of each kind that an answer needs; together
    // they have 60. As A and B are identical before the merge, the count of token 1001 must
    // exactly double.
    TOpinion A = Trained(30, 30);
    const TOpinion B = Trained(30, 30);
    EXPECT_FALSE(A.Ready());
    A.Merge(B);
    EXPECT_TRUE(A.Ready());
    EXPECT_EQ(A.WantedMessages(), 60u);
    EXPECT_EQ(A.Table().at(1001).Wanted, 2 * B.Table().at(1001).Wanted);
}
