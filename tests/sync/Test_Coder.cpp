// koi8-r encoded header words decoded into Windows-1251.
#include <gtest/gtest.h>

#include <string>

#include "Unit_Coder.h"

using namespace ostrel;

namespace {

// The Windows-1251 byte of a Cyrillic capital or small letter given as a UTF-8 character. Written
// from the Unicode layout (U+0410..U+044F sit at 0xC0..0xFF in that order), independently of the table
// under test.
unsigned char Win1251Of(const std::string& Utf8Letter)
{
    const auto b0 = static_cast<unsigned char>(Utf8Letter[0]);
    const auto b1 = static_cast<unsigned char>(Utf8Letter[1]);
    const unsigned Cp = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
    return static_cast<unsigned char>(0xC0 + (Cp - 0x410));
}

}  // namespace

TEST(Koi8Table, AllSixtyFourLetters)
{
    // koi8-r 0xC0..0xFF in order, as the published character set lists them.
    const std::string Koi8Letters =
        "юабцдефгхийклмнопярстужвьызшэщчъ"
        "ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";
    ASSERT_EQ(Koi8Letters.size(), 128u);
    for (int i = 0; i < 64; ++i) {
        const unsigned char Expected = Win1251Of(Koi8Letters.substr(std::size_t(i) * 2, 2));
        EXPECT_EQ(Koi8ToWin1251Table[std::size_t(0xC0 + i)], Expected) << std::hex << 0xC0 + i;
    }
}

TEST(Koi8Table, OtherBytes)
{
    const std::pair<unsigned, unsigned> Mapped[] = {
        {0x9A, 0xDA}, {0x9C, 0xB0}, {0x9E, 0xB7}, {0xA3, 0xB8}, {0xA4, 0xBA}, {0xA7, 0xBF},
        {0xB0, 0x9C}, {0xB3, 0xA8}, {0xB4, 0xAA}, {0xB7, 0xAF}, {0xBF, 0xB9},
    };
    for (unsigned b = 0; b < 0xC0; ++b) {
        unsigned Expected = b;
        for (const auto& [From, To] : Mapped)
            if (From == b)
                Expected = To;
        EXPECT_EQ(Koi8ToWin1251Table[b], Expected) << std::hex << b;
    }
}

TEST(DecodeHeaderText, Cases)
{
    // "привет" in koi8-r is D0 D2 C9 D7 C5 D4; in Windows-1251 EF F0 E8 E2 E5 F2.
    const std::string Privet = "\xEF\xF0\xE8\xE2\xE5\xF2";
    struct Row { const char* Name; std::string In; std::string Out; };
    const Row Rows[] = {
        {"base64", "=?koi8-r?B?0NLJ18XU?=", Privet},
        {"base64 without its padding", "=?koi8-r?B?0NLJ18U?=", Privet.substr(0, 5)},
        {"capital charset, small b", "=?KOI8-R?b?0NLJ18XU?=", Privet},
        {"Q with hex", "=?koi8-r?Q?=D0=D2=C9=D7=C5=D4?=", Privet},
        {"Q small hex and small q", "=?Koi8-R?q?=d0=d2=c9=d7=c5=d4?=", Privet},
        {"Q underscore is a blank", "=?koi8-r?Q?=D0_=D2?=", "\xEF \xF0"},
        {"Q lone equals stands for itself", "=?koi8-r?Q?a=Zb=4?=", "a=Zb=4"},
        {"ascii stays", "=?koi8-r?Q?hello?=", "hello"},
        {"reply prefix before the word", "Re: =?koi8-r?B?0NLJ18XU?=", "Re: =?koi8-r?B?0NLJ18XU?="},
        {"two words: first only", "=?koi8-r?B?0NLJ18XU?= =?koi8-r?B?0NLJ18XU?=", Privet},
        {"utf-8 stays", "=?utf-8?B?0L/RgNC40LLQtdGC?=", "=?utf-8?B?0L/RgNC40LLQtdGC?="},
        {"other encoding letter stays", "=?koi8-r?X?abc?=", "=?koi8-r?X?abc?="},
        {"invalid base64 stays", "=?koi8-r?B?0N!J18XU?=", "=?koi8-r?B?0N!J18XU?="},
        {"no closing ?= gives nothing", "=?koi8-r?B?0NLJ=", ""},
        {"too short", "=?koi8-r=", "=?koi8-r="},
        {"not ending with =", "=?koi8-r?B?0NLJ18XU?", "=?koi8-r?B?0NLJ18XU?"},
        {"empty", "", ""},
        {"plain", "Hello", "Hello"},
        {"empty payload", "=?koi8-r?B?" "?=", ""},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(DecodeHeaderText(r.In), r.Out) << r.Name;
}
