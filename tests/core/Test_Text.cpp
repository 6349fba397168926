// Text comparison and rounding rules that every list, filter and view relies on.
#include <gtest/gtest.h>

#include "Unit_Rounding.h"
#include "Unit_Text.h"

using namespace ostrel;

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters)
{
    // 0xC0 is Cyrillic "A", 0xE0 its small letter: never folded onto each other.
    EXPECT_EQ(LowerCase("ABC xyz \xC0\xE0 @_[`{"), "abc xyz \xC0\xE0 @_[`{");
    EXPECT_EQ(UpperCase("abc XYZ \xC0\xE0 @_[`{"), "ABC XYZ \xC0\xE0 @_[`{");

    struct Row { const char* a; const char* b; bool same; };
    const Row Rows[] = {
        {"John@Host", "john@host", true},
        {"", "", true},
        {"a", "", false},
        {"\xC0", "\xE0", false},   // Cyrillic case differs: not the same
        {"[", "{", false},         // 0x5B and 0x7B differ by 0x20 but are not letters
        {"@", "`", false},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(SameText(r.a, r.b), r.same) << r.a << " / " << r.b;
}

TEST(Text, ContainsRules)
{
    EXPECT_TRUE(ContainsText("wholesale", "sale"));
    EXPECT_FALSE(ContainsText("wholesale", "Sale"));  // exact unless asked otherwise
    EXPECT_FALSE(ContainsText("anything", ""));       // an empty text is contained in nothing
    EXPECT_FALSE(ContainsText("", ""));
    EXPECT_TRUE(ContainsNoCase("Wholesale OFFER", "sALe"));
    EXPECT_TRUE(ContainsNoCase("x", "X"));
    EXPECT_FALSE(ContainsNoCase("abc", ""));
    EXPECT_FALSE(ContainsNoCase("ab", "abc"));
    EXPECT_TRUE(StartsWithText("RE: hi", "Re: "));
    EXPECT_FALSE(StartsWithText("Re", "Re: "));
}

TEST(Text, SortOrderFoldsSmallLettersOntoCapitals)
{
    struct Row { const char* a; const char* b; int sign; };
    const Row Rows[] = {
        {"zeta", "_top", -1},     // letters compare as capitals, below "_"
        {"abc", "abcd", -1},      // a prefix first
        {"ABC", "abc", 0},
        {"Zulu", "alpha", 1},
        {"a", "\xC0", -1},        // 8-bit bytes compare unsigned, after ASCII
        {"", "", 0},
        {"", "a", -1},
        {"[x", "ax", 1},          // "[" (0x5B) is above "A" (0x41)
        {"{x", "Zx", 1},          // "{" (0x7B) is above "Z" (0x5A) and stays so
    };
    for (const Row& r : Rows) {
        const int c = CompareText(r.a, r.b);
        EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " vs " << r.b;
        const int d = CompareText(r.b, r.a);
        EXPECT_EQ((d > 0) - (d < 0), -r.sign) << r.b << " vs " << r.a;
    }
}

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
    struct Row { double x; std::int64_t r; };
    const Row Rows[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.4999999, 2}, {2.5000001, 3}, {0.0, 0}, {-0.4, 0}, {1e12 + 0.5, 1000000000000},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(RoundHalfEven(r.x), r.r) << r.x;
}

TEST(Rounding, KiloBytes)
{
    struct Row { std::int64_t bytes; std::int64_t kb; };
    const Row Rows[] = {
        {0, 0}, {511, 0}, {512, 0}, {513, 1}, {1024, 1}, {1535, 1}, {1536, 2}, {2560, 2},
        {3584, 4}, {-1, 0}, {-512, 0}, {-1536, -2}, {2147483647, 2097152},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(KiloBytes(r.bytes), r.kb) << r.bytes;
}
