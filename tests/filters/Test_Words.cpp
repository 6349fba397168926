// The learned word table: splitting, ordered insertion, the verdict and learning.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MessageBuilder.h"
#include "Unit_Filters.h"
#include "Unit_Text.h"

using namespace ostrel;
using Words = std::vector<std::string>;

namespace {

// FindOrAddWord gives the word's place whether it was found or just inserted, so the weight is set
// on the right entry either way.
void Put(TAIWordList& T, const char* W, std::int32_t Weight)
{
    const TWordLookup L = FindOrAddWord(T, W);
    T[L.Position]->Weight = Weight;
}

// Compares bytes exactly, so W must be given in the case the table holds. A missing word fails the
// test but lets it run on with 0.
std::int32_t WeightOf(const TAIWordList& T, const std::string& W)
{
    for (const auto& I : T)
        if (I->Word == W)
            return I->Weight;
    ADD_FAILURE() << W << " is not in the table";
    return 0;
}

Words TableWords(const TAIWordList& T)
{
    Words R;
    for (const auto& I : T)
        R.push_back(I->Word);
    return R;
}

}  // namespace

TEST(SplitSubjectWords, Cases)
{
    struct Row { const char* Text; Words Expected; };
    // Length is judged after digits and punctuation are taken out, and words of fewer than four
    // bytes are dropped: "don't" becomes "dont" and stays, "abc.d" becomes "abcd", while "you" and
    // "now" go. Repeated words stay repeated.
    const Row Rows[] = {
        {"FREE!!! Money 4 you", {"free", "money"}},
        {"don't (stop) me now", {"dont", "stop"}},
        {"e-mail V1agra", {"e-mail", "vagra"}},
        {"Hello hello  world", {"hello", "hello", "world"}},
        {"a\tbcd", {"a\tbcd"}},                     // only the space separates
        {"\xC0\xC1\xC2\xC3 \xC0\xC1\xC2", {"\xC0\xC1\xC2\xC3"}},  // 8-bit bytes are kept and not folded
        {".,?!:;%'()[]{}/\"0123456789", {}},
        {"abc.d", {"abcd"}},
        {"", {}},
        {"    ", {}},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(SplitSubjectWords(r.Text), r.Expected) << r.Text;
}

TEST(FindOrAddWord, KeepsTheTableOrderedAndUnique)
{
    TAIWordList T;
    struct Step { const char* Word; std::size_t Position; bool Found; };
    // Positions are those at the moment of the call. After the first four steps the table is abc,
    // abcd, zeta, _top, so "Zeta" is found at 2; "m" then goes in at 2 and moves "_top" from 3 to
    // 4. The underscore sorts after the letters.
    const Step Steps[] = {
        {"zeta", 0, false}, {"_top", 1, false}, {"abcd", 0, false}, {"abc", 0, false},
        {"ABC", 0, true},   {"Zeta", 2, true},  {"m", 2, false},    {"_top", 4, true},
    };
    for (const Step& s : Steps) {
        const TWordLookup L = FindOrAddWord(T, s.Word);
        EXPECT_EQ(L.Position, s.Position) << s.Word;
        EXPECT_EQ(L.Found, s.Found) << s.Word;
        // Only the length is compared, since the entry found may differ in case. That still tells
        // "abc" from its neighbour "abcd".
        EXPECT_EQ(T[L.Position]->Word.size(), std::string(s.Word).size());
    }
    EXPECT_EQ(TableWords(T), (Words{"abc", "abcd", "m", "zeta", "_top"}));
    EXPECT_EQ(T[0]->Weight, 0);
}

TEST(FindOrAddWord, RandomInsertionsStayOrdered)
{
    std::mt19937 Rng(7);
    // Few characters and both cases of some letters make repeats, also ones that differ only in
    // case, frequent.
    const std::string Alphabet = "abcXYZ_-\xE0\xC0";
    TAIWordList T;
    std::vector<std::string> All;
    for (int i = 0; i < 3000; ++i) {
        std::string W;
        for (int n = 1 + int(Rng() % 5); n > 0; --n)
            W += Alphabet[Rng() % Alphabet.size()];
        // Must be worked out before the call below, which adds the word. The plain list All is the
        // independent record the table is checked against.
        const bool Seen = std::any_of(All.begin(), All.end(), [&](const std::string& x) { return SameText(x, W); });
        const TWordLookup L = FindOrAddWord(T, W);
        ASSERT_EQ(L.Found, Seen) << W;
        ASSERT_TRUE(SameText(T[L.Position]->Word, W));
        if (!Seen)
            All.push_back(W);
    }
    ASSERT_EQ(T.size(), All.size());
    // Strictly less, so this proves both the order and that no two entries are equal but for case.
    for (std::size_t i = 1; i < T.size(); ++i)
        ASSERT_LT(CompareText(T[i - 1]->Word, T[i]->Word), 0) << i;
}

// The indexed lookup against the search on the same tables: in order (as every table Ostrel builds),
// and out of order (as an older file may hold one), where the index must step aside.
TEST(FindOrAddWordItem, FindsAndAddsWhatTheSearchDoes)
{
    std::mt19937 Rng(11);
    const std::string Alphabet = "abXY_\xE0\xC0";
    const auto RandomWord = [&] {
        std::string W;
        for (int n = 1 + int(Rng() % 4); n > 0; --n)
            W += Alphabet[Rng() % Alphabet.size()];
        return W;
    };
    for (int Round = 0; Round < 40; ++Round) {
        SCOPED_TRACE(Round);
        TAIWordList Searched, Indexed;
        // Even rounds build both tables through the ordered insertion, where repeats merge; odd
        // rounds append words as they come, unsorted and with repeats.
        const bool Ordered = Round % 2 == 0;
        for (int i = 0; i < 50; ++i) {
            const std::string W = RandomWord();
            if (Ordered) {
                FindOrAddWord(Searched, W);
                FindOrAddWord(Indexed, W);
            } else {
                // The weight i differs for each appended item, so where a word stands twice the
                // comparison of items below also shows which of the two was picked.
                Searched.push_back(std::make_unique<TAIItem>(TAIItem{W, i}));
                Indexed.push_back(std::make_unique<TAIItem>(TAIItem{W, i}));
            }
        }
        for (int i = 0; i < 400; ++i) {
            const std::string W = RandomWord();
            const TWordLookup L = FindOrAddWord(Searched, W);
            bool Found = false;
            const TAIItem& Item = FindOrAddWordItem(Indexed, W, Found);
            ASSERT_EQ(Found, L.Found) << W;
            ASSERT_EQ(Item, *std::as_const(Searched)[L.Position]) << W;
        }
        // Both tables have also taken in the unknown words by now; equal items at every position
        // mean they were inserted at the same places.
        ASSERT_EQ(Searched.size(), Indexed.size());
        for (std::size_t i = 0; i < Searched.size(); ++i)
            ASSERT_EQ(*std::as_const(Searched)[i], *std::as_const(Indexed)[i]) << i;
    }
}

// A first run's classifications and the lessons of the passes after it build the index once: each
// new word joins it where it is inserted.
TEST(FindOrAddWordItem, LearningKeepsTheIndex)
{
    TAIWordList T;
    for (int i = 0; i < 300; ++i) {
        // The splitter drops digits, so the words are "offer", "number", "qqqq" and one that
        // changes with i % 26, such as "wordazzzz". New words thus come only in the first 26
        // passes, and the later ones find theirs.
        auto M = test::MessageBuilder()
                     .Subject("offer number" + std::to_string(i) + " word" + std::string(1, char('a' + i % 26)) +
                              "zzzz " + std::to_string(i * 7919) + "qqqq")
                     .Build();
        // Classifying first enters the unknown words, so the lesson after it finds them in the
        // table.
        IsSpamByWords(T, *M);
        LearnSubject(T, M->SubjectText, i % 3 == 0, false);
    }
    EXPECT_EQ(T.IndexBuilds(), 1u);
    for (std::size_t i = 1; i < T.size(); ++i)
        ASSERT_LT(CompareText(std::as_const(T)[i - 1]->Word, std::as_const(T)[i]->Word), 0) << i;
}

TEST(IsSpamByWords, OnlyTheSignsOfWeightsCount)
{
    struct Row { const char* SubjectText; bool Spam; };
    // A known word counts -1 if its weight is negative and +1 otherwise, so "money" at 0 counts
    // +1. The message is spam when the sum is below 0.
    const Row Rows[] = {
        {"free money offer", false},   // -1 +1 +1
        {"free free money", true},     // -1 -1 +1
        {"hugeloss", true},            // -100 counts as -1
        {"hugeloss money money", false},  // -1 +1 +1: two words of weight 0 outweigh -100
        {"", false},
        {"brand new words", false},    // unknown words count nothing: a score of 0 is not spam
    };
    for (const Row& r : Rows) {
        // A new table for each row, because classifying adds unknown words, which would count as
        // known in the next row.
        TAIWordList T;
        Put(T, "free", -3);
        Put(T, "money", 0);
        Put(T, "offer", 5);
        Put(T, "hugeloss", -100);
        // The second argument is the text that is scored; "anything" in the full subject plays no
        // part.
        auto M = test::MessageBuilder().Subject("Re: anything", r.SubjectText).Build();
        EXPECT_EQ(IsSpamByWords(T, *M), r.Spam) << r.SubjectText;
        EXPECT_EQ(M->DelIt, r.Spam) << r.SubjectText;
    }
}

TEST(IsSpamByWords, UnknownWordsJoinWithWeightZero)
{
    TAIWordList T;
    auto M = test::MessageBuilder().Subject("Brand new words here").Build();
    EXPECT_FALSE(IsSpamByWords(T, *M));
    // "new" has only three bytes and is not entered.
    EXPECT_EQ(TableWords(T), (Words{"brand", "here", "words"}));
    for (const auto& I : T)
        EXPECT_EQ(I->Weight, 0);
}

TEST(LearnSubject, Steps)
{
    struct Row {
        const char* Text;
        bool Spam, Strong;
        std::vector<std::pair<std::string, std::int32_t>> After;
    };
    // A weak lesson moves a word by 1 and a strong one by 2, down for spam and up otherwise. Each
    // occurrence counts: "hello" twice in a weak spam lesson ends at -2.
    const Row Rows[] = {
        {"Hello hello world", true, false, {{"hello", -2}, {"world", -1}}},
        {"Hello world", false, false, {{"hello", 1}, {"world", 1}}},
        {"Hello world", true, true, {{"hello", -2}, {"world", -2}}},
        {"Hello world", false, true, {{"hello", 2}, {"world", 2}}},
        {"Hi!", true, true, {}},     // 3 bytes: nothing
        {"Hi you", true, true, {}},  // no word of 4 bytes: nothing, not even an entry
        {"abc", false, false, {}},
    };
    for (const Row& r : Rows) {
        TAIWordList T;
        LearnSubject(T, r.Text, r.Spam, r.Strong);
        // The size is compared too, so an entry that should not have been made fails the row.
        ASSERT_EQ(T.size(), r.After.size()) << r.Text;
        for (const auto& [W, Weight] : r.After)
            EXPECT_EQ(WeightOf(T, W), Weight) << r.Text << ": " << W;
    }
}

TEST(LearnSubject, DraggingToSpamAndBack)
{
    // Friends -> spam is a strong spam step; spam -> unsorted is one weak step back.
    TAIWordList T;
    // Each word goes from 0 to 1 here, then by the strong step to -1, and by the last weak step
    // back to 0.
    LearnSubject(T, "Quarterly numbers", false, false);
    LearnSubject(T, "Quarterly numbers", true, true);
    EXPECT_EQ(WeightOf(T, "quarterly"), -1);
    LearnSubject(T, "Quarterly numbers", false, false);
    EXPECT_EQ(WeightOf(T, "numbers"), 0);
}

TEST(LearnSubject, WeightsStayInRange)
{
    TAIWordList T;
    // One above the smallest 32-bit value, so a strong step of -2 would overflow; the weight must
    // stop at the lowest value instead.
    Put(T, "word", -2147483647);
    LearnSubject(T, "word", true, true);
    EXPECT_EQ(WeightOf(T, "word"), -2147483647 - 1);
}
