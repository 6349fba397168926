// Header blocks: what real servers send, what the message store keeps, and what hostile input must
// not break.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Unit_Headers.h"

using namespace std::string_literals;

namespace ostrel {

// Bytes shown so that a failing row names its control and 8-bit bytes.
static std::string Shown(std::string_view s)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string r;
    for (const char c : s) {
        // The cast keeps 8-bit bytes from turning negative, which would break both the range test
        // and the table index.
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so a text that spells out \x01 cannot look like the
        // byte 0x01. Different texts thus always show differently, and comparing two shown texts
        // is as strict as comparing the bytes.
        if (b < 0x20 || b >= 0x7F || c == '\\') {
            r += "\\x";
            // High half first: 0x1B gives 1 and then 11, shown as \x1B.
            r += Hex[b >> 4];
            r += Hex[b & 15];
        } else {
            r += c;
        }
    }
    return r;
}

// gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
// EmailAddressItem. Elsewhere a failing comparison would fall back to a less readable print.
static void PrintTo(const EmailAddressItem& I, std::ostream* os)
{
    *os << "{\"" << Shown(I.Name) << "\", <" << Shown(I.Address) << ">}";
}

}  // namespace ostrel

using namespace ostrel;

namespace {

using List = TEmailAddressList;

// The seven header fields of a record in one readable line.
struct Rec {
    // The setters below fill this record and return the object itself, so a table row can name
    // just the fields it needs. The others keep their defaults.
    TMyMessage M;
    // The comma operator does the assignment first and then yields *this as the returned
    // reference.
    Rec& From(std::string N, std::string A) { return M.From = {std::move(N), std::move(A)}, *this; }
    Rec& Sender(std::string N, std::string A) { return M.Sender = {std::move(N), std::move(A)}, *this; }
    Rec& ReplyTo(List L) { return M.ReplyTo = std::move(L), *this; }
    Rec& To(List L) { return M.Recipients = std::move(L), *this; }
    Rec& Cc(List L) { return M.CCList = std::move(L), *this; }
    // Bcc is there to show that the writer leaves it out. ExpectSameFields does not compare it.
    Rec& Bcc(List L) { return M.BccList = std::move(L), *this; }
    Rec& Subject(std::string S) { return M.Subject = std::move(S), *this; }
    Rec& Organization(std::string S) { return M.Organization = std::move(S), *this; }
    // The implicit conversion lets a chain of setters stand directly where a table row wants a
    // TMyMessage.
    operator TMyMessage() const { return M; }
};

// EXPECT is used throughout, so one row reports all its differing fields at once. Fields that do
// not come from a header, such as UID and Size, are not looked at.
void ExpectSameFields(const TMyMessage& Got, const TMyMessage& Want, const std::string& Row)
{
    EXPECT_EQ(Got.From, Want.From) << Row;
    EXPECT_EQ(Got.Sender, Want.Sender) << Row;
    EXPECT_EQ(Got.ReplyTo, Want.ReplyTo) << Row;
    EXPECT_EQ(Got.Recipients, Want.Recipients) << Row;
    EXPECT_EQ(Got.CCList, Want.CCList) << Row;
    // Subject and Organization are compared in shown form, so a difference in a control byte can
    // be read in the failure message.
    EXPECT_EQ(Shown(Got.Subject), Shown(Want.Subject)) << Row;
    EXPECT_EQ(Shown(Got.Organization), Shown(Want.Organization)) << Row;
}

TMyMessage Parsed(std::string_view Block, unsigned* Hits = nullptr, const THeaderLimits& Limits = {})
{
    // A new record for each call, so nothing from an earlier block can hide a field that was not
    // read.
    TMyMessage M;
    const unsigned h = ParseHeaderBlock(Block, M, Limits);
    // The caller's value is overwritten, not added to, so one variable can serve several calls in
    // a row.
    if (Hits)
        *Hits = h;
    return M;
}

// What the store may rely on whatever the record held: CR LF line ends only, no other control byte,
// no line over 998 bytes, and the fixed ending.
void ExpectStoreFormat(const std::string& Block, const std::string& Row)
{
    // The check below subtracts 5 from the size, which would wrap round on a shorter block. ASSERT
    // leaves this function only, and the caller carries on.
    ASSERT_GE(Block.size(), 5u) << Row;
    EXPECT_EQ(Block.substr(Block.size() - 5), "\r\n.\r\n") << Row;
    // The first empty line has to be the one that ends the header. The closing bytes CR LF CR LF,
    // a dot and CR LF are 7 in all, hence size - 7.
    EXPECT_EQ(Block.find("\r\n\r\n"), Block.size() - 7) << Row << ": an empty line before the end";
    std::size_t LineStart = 0;
    for (std::size_t i = 0; i < Block.size(); ++i) {
        const auto b = static_cast<unsigned char>(Block[i]);
        if (b == '\r') {
            ASSERT_TRUE(i + 1 < Block.size() && Block[i + 1] == '\n') << Row << ": bare CR at " << i;
            // The length is taken without the CR LF.
            EXPECT_LE(i - LineStart, 998u) << Row << ": line at " << LineStart;
            // The next line starts after both bytes. The extra step of i passes over the LF, so an
            // LF that does reach the branch below stands alone and is refused as a control byte.
            LineStart = i + 2;
            ++i;
        } else {
            // Tabs are refused here too, while bytes from 0x80 up are allowed.
            ASSERT_FALSE(b < 0x20 || b == 0x7F) << Row << ": control byte at " << i;
        }
    }
}

void ExpectRoundTrip(const TMyMessage& M, const std::string& Row)
{
    // Writes the record, checks the form of the block, then reads it back and compares. The block
    // is shown in each failure message, so a bad row can be understood without running it again.
    const std::string Block = WriteHeaderBlock(M);
    ExpectStoreFormat(Block, Row);
    unsigned Hits = 0;
    ExpectSameFields(Parsed(Block, &Hits), M, Row + "\n" + Shown(Block));
    // Whatever the writer produces must fit the reader's default limits, or stored messages would
    // come back cut.
    EXPECT_EQ(Hits, HeaderWithinLimits) << Row;
}

// Every kind of byte run that has broken a header writer somewhere.
const std::vector<std::string>& AwkwardTexts()
{
    // Built once and handed out by reference. Entries with a NUL inside need the s suffix, because
    // a plain literal would end at the NUL when made into a string.
    static const std::vector<std::string> Texts = {
        "",
        "plain",
        "two words",
        "quote \" inside",
        "\"fully quoted\"",
        "back\\slash\\",
        "punctuation , ; : < > ( ) [ ] @ . \\ \"",
        "a,b",
        "undisclosed-recipients:;",
        "<a@x>",
        "(comment)",
        "@relay:box@host",
        "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0",  // Cyrillic in the program's code page
        "\xFF\x80\xA0",
        "line\r\nbreak",
        "bare\rCR",
        "bare\nLF",
        "nul\0byte"s,
        "\0"s,
        "\x01\x02\x1B\x7F",
        "tab\there",
        " leading",
        "trailing ",
        "double  space",
        " ",
        "   ",
        "\"",
        "\\",
        "=?iso-8859-1?Q?x?=",
        "=?utf-8?B?0J/RgNC40LLQtdGC?=",
        "=?windows-1251?B?z/Do4uXy?= =?windows-1251?B?z/Do4uXy?=",
        "text =?koi8-r?B?8NLJ18XU?= text",
        "=?",
        "?=",
        "a=?b",
        "_=20_",
        "x\r\n.\r\n",
        "\r\n\r\n",
        ".",
        std::string(100, 'w'),
        std::string(2000, 'x'),
        [] {
            // Gives 300 words with single spaces, 2293 bytes in all. This is too long for one line
            // but has places to fold, unlike the run of 2000 x before it.
            std::string s;
            for (int i = 0; i < 300; ++i)
                s += "word" + std::to_string(i) + " ";
            return s + "end";
        }(),
        std::string(1200, '"'),
    };
    return Texts;
}

}  // namespace

// ---- writing and reading back -----------------------------------------------------------------------

TEST(HeaderRoundTrip, AwkwardRecords)
{
    struct Row {
        const char* Name;
        TMyMessage M;
    };
    // The rows go from empty fields to names and addresses with bytes that mean something in an
    // address list, then to text that looks encoded, control bytes, and values too long for one
    // line. Empty list entries have to come back as entries and must not vanish.
    const Row Rows[] = {
        {"everything empty", {}},
        {"the worker's entry for mail without To", Rec().To({{"", ""}})},
        {"empty entries in every list",
         Rec().From("", "").Sender("", "").ReplyTo({{"", ""}}).To({{"", ""}}).Cc({{"", ""}, {"", ""}})},
        {"names without addresses",
         Rec().From("John", "").Sender("\"", "").To({{"a", ""}, {"", "b@x"}})},
        {"plain message",
         Rec()
             .From("John Smith", "john@example.com")
             .To({{"", "me@example.org"}})
             .Subject("Quarterly report")
             .Organization("Acme")},
        {"punctuation in names",
         Rec()
             .From("Doe, John \"JD\" <boss>", "john@x")
             .Sender("back\\slash (and) [more]; colon:", "s@x")
             .ReplyTo({{"a@b", "r@x"}, {"team: x;", "t@x"}})
             .To({{"\"", "q@x"}, {"\\", "b@x"}, {"(", "p@x"}})
             .Cc({{"<", ""}, {">", ">"}})},
        {"addresses that cannot stand in angle brackets",
         Rec()
             .From("", "a>b")
             .Sender("", "<inner>")
             .ReplyTo({{"", " lead"}, {"", "trail "}})
             .To({{"", "@relay,@r2:box@host"}, {"", "=?iso-8859-1?Q?x?=@host"}})
             .Cc({{"", "nul\0@x"s}, {"", "cr\r\nlf@x"}})},
        {"addresses that can",
         Rec()
             .From("", "\"quoted local\"@x")
             .To({{"", "a,b@x"}, {"", "semi;colon@x"}, {"", "(c)@x"}, {"", "spa ce@x"}})
             .Cc({{"", "\xCF\xF0@x"}, {"", "@nocolon"}, {"", "box@host:25"}})},
        {"subjects that look encoded",
         Rec().Subject("=?iso-8859-1?Q?x?=").Organization("=?utf-8?B?0J/RgNC40LLQtdGC?=")},
        {"subject of white space", Rec().Subject("  ").Organization("\t")},
        {"8-bit text everywhere",
         Rec()
             .From("\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2", "ivan@x")
             .To({{"\xD0\xE5\xE4\xE0\xEA\xF6\xE8\xFF, \xEE\xF2\xE4\xE5\xEB", "r@x"}})
             .Subject("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!")
             .Organization("\xCE\xCE\xCE \"\xD0\xEE\xE3\xE0\"")},
        {"control bytes in every field",
         Rec()
             .From("a\r\nb", "c\0d"s)
             .Sender("\t", "\x7F")
             .ReplyTo({{"\x01", "\x02"}})
             .To({{"x\ny", "x\ry"}})
             .Cc({{"\0"s, "\0"s}})
             .Subject("line one\r\nline two")
             .Organization("a\0b"s)},
        {"long lists",
         Rec().To(List(40, {"Some Body", "somebody@example.com"})).Cc(List(25, {"\x01", "=?x"}))},
        {"long values",
         Rec().From(std::string(3000, 'n'), std::string(3000, 'a')).Subject(std::string(5000, 's'))},
    };
    for (const Row& r : Rows)
        ExpectRoundTrip(r.M, r.Name);
}

TEST(HeaderRoundTrip, EveryAwkwardTextInEveryPlace)
{
    const auto& Texts = AwkwardTexts();
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        const std::string& s = Texts[i];
        // Picks a partner text so that two different awkward texts meet in one record. The 43
        // texts have no common factor with 7, so each is a partner exactly once. Index 0 meets 3
        // and index 6 meets 45 - 43 = 2. Only index 21 meets itself, as 150 leaves 21.
        const std::string& t = Texts[(i * 7 + 3) % Texts.size()];
        TMyMessage M;
        M.From = {s, t};
        M.Sender = {t, s};
        M.ReplyTo = {{s, s}, {t, t}};
        // Each text stands once as a name without an address and once as an address without a
        // name, besides the mixed pairs. A mistake that shows only when one half is empty is
        // caught here.
        M.Recipients = {{"", s}, {s, ""}, {t, s}};
        M.CCList = {{s, t}, {"", ""}, {t, s}};
        M.Subject = s;
        M.Organization = t;
        // Just the first 60 bytes go into the label, since some texts are thousands of bytes long.
        ExpectRoundTrip(M, "text " + std::to_string(i) + ": " + Shown(s.substr(0, 60)));
    }
}

TEST(HeaderRoundTrip, RandomRecords)
{
    // Bytes weighted towards the ones with a meaning somewhere in a header.
    const std::string Alphabet = " \t\r\n\0\"\\,;:<>()@=?_.-\xC0\xFF\x7F\x01" "ab"s;
    // A fixed seed makes every run produce the same records, so a failing record number can be
    // found again.
    std::mt19937 Rng(20240521);
    auto Text = [&] {
        std::string s;
        // About one text in eight may be up to 399 bytes long, enough to need folding. The rest
        // stay below 20, where empty texts and odd endings are frequent.
        const std::size_t Len = Rng() % 8 == 0 ? Rng() % 400 : Rng() % 20;
        // Plain remainders are used instead of a standard distribution, whose results may differ
        // between libraries even with the same seed.
        for (std::size_t i = 0; i < Len; ++i)
            s += Alphabet[Rng() % Alphabet.size()];
        return s;
    };
    auto Entries = [&] {
        // From 0 to 3 entries. The parentheses matter: they give the number of elements.
        List L(Rng() % 4);
        for (auto& e : L)
            e = {Text(), Text()};
        return L;
    };
    for (int n = 0; n < 300; ++n) {
        TMyMessage M;
        M.From = {Text(), Text()};
        M.Sender = {Text(), Text()};
        M.ReplyTo = Entries();
        M.Recipients = Entries();
        M.CCList = Entries();
        M.Subject = Text();
        M.Organization = Text();
        ExpectRoundTrip(M, "record " + std::to_string(n));
        // Stops at the first bad record, which would otherwise be buried under the output of the
        // later ones.
        if (HasFailure())
            break;
    }
}

// ---- the writer's own output ------------------------------------------------------------------------

TEST(HeaderWriter, PlainMessageExactBytes)
{
    TMyMessage M;
    // UID and Size are set only to show that they leave no trace in the block.
    M.UID = "uid-1";
    M.Size = 1234;
    M.From = {"John Smith", "john@example.com"};
    M.Recipients = {{"", "me@example.org"}, {"Ann, the boss", "ann@example.org"}};
    M.Subject = "Quarterly report";
    M.Organization = "Acme";
    // Three forms of an entry are fixed here: a plain name goes without quotes, a name with a
    // comma gets them, and an empty name leaves just the angle address. Sender, Reply-To and Cc
    // are empty and get no line at all.
    EXPECT_EQ(WriteHeaderBlock(M),
              "From: John Smith <john@example.com>\r\n"
              "To: <me@example.org>, \"Ann, the boss\" <ann@example.org>\r\n"
              "Subject: Quarterly report\r\n"
              "Organization: Acme\r\n"
              "\r\n"
              ".\r\n");
}

TEST(HeaderWriter, FieldsAndEncodingChoices)
{
    struct Row {
        const char* Name;
        TMyMessage M;
        std::string Want;
    };
    // The expected bytes fix the choice between raw and encoded text. A single byte 0x01 has to be
    // encoded, and its bits 000000 010000 give A and Q, padded to AQ==. A leading space also
    // forces encoding, since the reader would trim it. Harmless 8-bit text is written as it is.
    const Row Rows[] = {
        {"an empty record still has From and Subject", {}, "From: <>\r\nSubject:\r\n\r\n.\r\n"},
        {"every field, in the store's order",
         Rec()
             .From("", "f@x")
             .Sender("", "s@x")
             .ReplyTo({{"", "r@x"}})
             .To({{"", "t@x"}})
             .Cc({{"", "c@x"}})
             .Bcc({{"", "never@x"}})
             .Subject("s")
             .Organization("o"),
         "From: <f@x>\r\nSender: <s@x>\r\nReply-To: <r@x>\r\nTo: <t@x>\r\nCc: <c@x>\r\nSubject: s\r\n"
         "Organization: o\r\n\r\n.\r\n"},
        {"8-bit bytes in safe text stay raw",
         Rec().From("\xC8\xE2\xE0\xED", "i@x").Subject("\xCF\xF0\xE8\xE2\xE5\xF2"),
         "From: \xC8\xE2\xE0\xED <i@x>\r\nSubject: \xCF\xF0\xE8\xE2\xE5\xF2\r\n\r\n.\r\n"},
        {"unsafe text becomes windows-1251 base64",
         Rec().From("\x01", " a").Subject(" \xCF\xF0\xE8\xE2\xE5\xF2"),
         "From: =?windows-1251?B?AQ==?= <=?windows-1251?B?IGE=?=>\r\n"
         "Subject: =?windows-1251?B?IM/w6OLl8g==?=\r\n\r\n.\r\n"},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(Shown(WriteHeaderBlock(r.M)), Shown(r.Want)) << r.Name;
}

TEST(HeaderWriter, LongValuesFoldIntoShortLines)
{
    TMyMessage M;
    // Every fifth word is followed by two spaces, so a fold can fall on a double space, which must
    // still come back as two.
    for (int i = 0; i < 60; ++i)
        M.Subject += "word" + std::to_string(i) + (i % 5 == 0 ? "  " : " ");
    M.Subject += "end";
    M.Recipients = List(12, {"Some Body", "somebody@example.com"});
    // None of these bytes can be written raw, and encoded they need far more than one line.
    M.Organization = std::string(500, '\x01');  // many encoded words
    const std::string Block = WriteHeaderBlock(M);
    std::istringstream In(Block);
    std::string Line;
    int Lines = 0;
    // getline splits at the LF and leaves the CR, so the empty line that ends the header reads as
    // a lone CR. The dot line after it is not counted.
    while (std::getline(In, Line) && Line != "\r") {
        ++Lines;
        EXPECT_LE(Line.size(), 79u) << Line;  // 78 columns and the CR
        // A folded line with nothing visible on it could be taken for the end of the header by
        // other readers.
        EXPECT_NE(Line.find_first_not_of(" \r"), std::string::npos) << "a line of white space only";
    }
    // Makes sure that folding really took place: without it there would be just the four lines
    // From, To, Subject and Organization.
    EXPECT_GT(Lines, 25);
    ExpectRoundTrip(M, "folded");
}

// ---- reading real-world blocks ----------------------------------------------------------------------

TEST(HeaderBlock, RealWorldBlocks)
{
    struct Row {
        const char* Name;
        std::string Block;
        TMyMessage Want;
    };
    // Want names only the fields expected to be filled, so each row also checks that the others
    // stay empty. Single fields keep their first occurrence, even an empty one, while To, Cc and
    // Reply-To collect all of theirs. A line that is skipped takes its continuation lines with it,
    // so they cannot end up in the field before.
    const Row Rows[] = {
        {"CR LF", "From: a@x\r\nSubject: hi\r\n\r\nbody", Rec().From("", "a@x").Subject("hi")},
        {"LF only", "From: a@x\nSubject: hi\n\nFrom: body@x\n", Rec().From("", "a@x").Subject("hi")},
        {"old Mac CR", "Subject: hi\rOrganization: o\r\rTo: body@x", Rec().Subject("hi").Organization("o")},
        {"CR CR LF is one line end", "Subject: hi\r\r\nOrganization: o\r\r\n",
         Rec().Subject("hi").Organization("o")},
        {"no empty line at the end", "Subject: hi", Rec().Subject("hi")},
        {"empty input", "", {}},
        {"starts with the empty line", "\r\nSubject: hi\r\n", {}},
        {"the store's last line", "Subject: hi\r\n.\r\nOrganization: o\r\n", Rec().Subject("hi")},
        {"folded subject keeps the folding white space",
         "Subject: Hello\r\n  there,\r\n\tfriend\r\n", Rec().Subject("Hello  there,\tfriend")},
        {"value only on the continuation", "Subject:\r\n   late\r\n", Rec().Subject("late")},
        {"white space around the value", "Subject: \t hi there \t \r\n", Rec().Subject("hi there")},
        {"no space after the colon", "Subject:Re: x:y\r\n", Rec().Subject("Re: x:y")},
        {"field names in any case",
         "SUBJECT: s\r\nfrom: f@x\r\nrEpLy-To: r@x\r\ncc: c@x\r\nTO: t@x\r\nSENDER: s@x\r\n"
         "ORGANIZATION: o\r\n",
         Rec()
             .From("", "f@x")
             .Sender("", "s@x")
             .ReplyTo({{"", "r@x"}})
             .To({{"", "t@x"}})
             .Cc({{"", "c@x"}})
             .Subject("s")
             .Organization("o")},
        {"first single field wins",
         "From: first@x\r\nFrom: second@x\r\nSubject: one\r\nSubject: two\r\nSender: s1@x\r\n"
         "Sender: s2@x\r\nOrganization: o1\r\nOrganization: o2\r\n",
         Rec().From("", "first@x").Sender("", "s1@x").Subject("one").Organization("o1")},
        {"an empty first subject still wins", "Subject:\r\nSubject: second\r\n", {}},
        {"first of several From addresses", "From: a@x, b@x\r\nSender: <s@x>, t@x\r\n",
         Rec().From("", "a@x").Sender("", "s@x")},
        {"repeated lists are joined in order",
         "To: a@x\r\nCc: c1@x\r\nTo: b@x, c@x\r\nReply-To: r1@x\r\nCc: c2@x\r\nReply-To: r2@x\r\n",
         Rec()
             .ReplyTo({{"", "r1@x"}, {"", "r2@x"}})
             .To({{"", "a@x"}, {"", "b@x"}, {"", "c@x"}})
             .Cc({{"", "c1@x"}, {"", "c2@x"}})},
        {"folded address list",
         "To: \"Zofia\"\r\n    <z@x>, <y@x>,\r\n\t\"Werner G.\"\r\n <w@x>\r\n",
         Rec().To({{"Zofia", "z@x"}, {"", "y@x"}, {"Werner G.", "w@x"}})},
        {"garbage lines are skipped, with their continuations",
         "no colon here\r\nSub ject: a\r\nSubject : b\r\n: no name\r\n\x01X: c\r\nX\xC0: d\r\n continued\r\n"
         "Subject: real\r\ngarbage\r\n  not part of the subject\r\n",
         Rec().Subject("real")},
        {"a continuation with nothing before it", "  stray\r\nSubject: s\r\n", Rec().Subject("s")},
        {"other fields are ignored with their continuations",
         "Received: from a\r\n  by b; Subject: no\r\nSubject: yes\r\n", Rec().Subject("yes")},
        {"NUL and 8-bit bytes in a value", "Subject: a\0b\xC0\r\n"s, Rec().Subject("a\0b\xC0"s)},
        {"mbox envelope line is not a From field", "From a@x Mon Jan  1 00:00:00 2002\r\nSubject: s\r\n",
         Rec().Subject("s")},
        {"empty To", "To:\r\nCc:   \r\n", {}},
        {"the empty address", "To: <>\r\n", Rec().To({{"", ""}})},
        {"undisclosed recipients", "To: undisclosed-recipients:;\r\n", {}},
        {"encoded words in subject, organization and names",
         "From: =?iso-8859-1?Q?J=F6rg?= <j@x>\r\n"
         "To: \"=?windows-1251?B?z/Do4uXy?=\" <p@x>, =?utf-8?B?0J/RgNC40LLQtdGC?= <u@x>\r\n"
         "Subject: =?ISO-8859-1?B?R3L832U=?= und =?koi8-r?B?8NLJ18XU?=\r\n"
         "Organization: =?iso-8859-1?q?a_b?=\r\n",
         Rec()
             .From("J\xF6rg", "j@x")
             .To({{"\xCF\xF0\xE8\xE2\xE5\xF2", "p@x"}, {"=?utf-8?B?0J/RgNC40LLQtdGC?=", "u@x"}})
             .Subject("Gr\xFC\xDF" "e und =?koi8-r?B?8NLJ18XU?=")
             .Organization("a b")},
        {"folded encoded subject joins its words",
         "Subject: =?iso-8859-1?Q?Matrox_Parhelia=99?=\r\n =?iso-8859-1?Q?_now?=\r\n",
         Rec().Subject("Matrox Parhelia\x99 now")},
        {"addresses are never decoded",
         "From: <=?iso-8859-1?Q?x?=@host>\r\nTo: =?iso-8859-1?Q?y?=@host\r\n",
         Rec().From("", "=?iso-8859-1?Q?x?=@host").To({{"", "=?iso-8859-1?Q?y?=@host"}})},
    };
    // The limit flags are not asked for here. The limit tests further down look at them.
    for (const Row& r : Rows)
        ExpectSameFields(Parsed(r.Block), r.Want, r.Name);
}

TEST(HeaderBlock, TouchesOnlyTheHeaderFields)
{
    TMyMessage M;
    // These six values do not belong to what parsing fills in, so they have to be the same
    // afterwards.
    M.UID = "uid";
    M.Size = 77;
    M.DelIt = true;
    M.Account = "acct";
    M.SubjectText = "kept";
    M.BccList = {{"b", "b@x"}};
    // Old values in every parsed field. The block below has none of these fields, so they must end
    // up empty and not carry over from the message read before.
    M.From = {"old", "old@x"};
    M.Sender = {"old", "old@x"};
    M.ReplyTo = M.Recipients = M.CCList = {{"old", "old@x"}};
    M.Subject = M.Organization = "old";
    // Even a Bcc line in the block does not reach BccList: the line is ignored and the value set
    // above stays.
    EXPECT_EQ(ParseHeaderBlock("Bcc: new@x\r\nX-Other: y\r\n", M), HeaderWithinLimits);
    ExpectSameFields(M, TMyMessage{}, "cleared");
    EXPECT_EQ(M.UID, "uid");
    EXPECT_EQ(M.Size, 77);
    EXPECT_TRUE(M.DelIt);
    EXPECT_EQ(M.Account, "acct");
    EXPECT_EQ(M.SubjectText, "kept");
    EXPECT_EQ(M.BccList, (List{{"b", "b@x"}}));
}

// ---- encoded words ----------------------------------------------------------------------------------

TEST(HeaderEncodedWords, DecodedKeptAndJoined)
{
    // In is a field value and not a whole block, because DecodeEncodedWords is called directly.
    struct Row {
        const char* Name;
        std::string In;
        std::string Want;
    };
    // ISO and windows-1251 words become raw bytes with no conversion between sets, so R3L832U=
    // gives the same bytes under iso-8859-1 and iso-8859-5. R3L8 is 47 72 FC, and 32U= is DF 65.
    // Words in other sets stay as written. White space between two words vanishes only if both
    // were decoded. Five base64 characters can never be right, as the fifth holds just 6 bits.
    const Row Rows[] = {
        {"ISO Q", "=?iso-8859-1?Q?caf=E9_au_lait?=", "caf\xE9 au lait"},
        {"Q letters in any case", "=?ISO-8859-1?q?=e9=E9?=", "\xE9\xE9"},
        {"ISO B", "=?ISO-8859-1?B?R3L832U=?=", "Gr\xFC\xDF" "e"},
        {"B letter in small", "=?iso-8859-5?b?R3L832U=?=", "Gr\xFC\xDF" "e"},
        {"B without padding", "=?iso-8859-1?B?R3L832U?=", "Gr\xFC\xDF" "e"},
        {"windows-1251", "=?Windows-1251?B?z/Do4uXy?=", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"language suffix", "=?iso-8859-1*en?Q?x?=", "x"},
        {"ISO-2022-JP is an ISO set too", "=?ISO-2022-JP?B?GyRC?=", "\x1B$B"},
        {"utf-8 kept", "=?utf-8?B?0J/RgNC40LLQtdGC?=", "=?utf-8?B?0J/RgNC40LLQtdGC?="},
        {"koi8-r kept", "=?koi8-r?B?8NLJ18XU?=", "=?koi8-r?B?8NLJ18XU?="},
        {"utf-8 with language kept", "=?utf-8*ru?Q?x?=", "=?utf-8*ru?Q?x?="},
        {"a decoded byte may be NUL", "=?iso-8859-1?Q?a=00b?=", "a\0b"s},
        {"adjacent decoded words join", "=?iso-8859-1?Q?a?= =?iso-8859-1?Q?b?=", "ab"},
        {"any white space between them", "=?iso-8859-1?Q?a?= \t\r\n =?windows-1251?B?Yg==?=", "ab"},
        {"glued words join", "=?iso-8859-1?Q?a?==?iso-8859-1?Q?b?=", "ab"},
        {"text around words keeps its spaces", "Re:  =?iso-8859-1?Q?a?=  x  =?iso-8859-1?Q?b?=  ",
         "Re:  a  x  b  "},
        {"decoded then kept", "=?iso-8859-1?Q?a?= =?utf-8?Q?b?=", "a =?utf-8?Q?b?="},
        {"kept then decoded", "=?utf-8?Q?b?= =?iso-8859-1?Q?a?=", "=?utf-8?Q?b?= a"},
        {"two kept words", "=?utf-8?Q?a?= =?koi8-r?Q?b?=", "=?utf-8?Q?a?= =?koi8-r?Q?b?="},
        {"bad base64 kept", "=?iso-8859-1?B?R3L*?=", "=?iso-8859-1?B?R3L*?="},
        {"impossible base64 length kept", "=?iso-8859-1?B?R3L83?=", "=?iso-8859-1?B?R3L83?="},
        {"padding in the middle kept", "=?iso-8859-1?B?R3=8?=", "=?iso-8859-1?B?R3=8?="},
        {"bad Q escape kept", "=?iso-8859-1?Q?a=ZZ?=", "=?iso-8859-1?Q?a=ZZ?="},
        {"Q escape cut short kept", "=?iso-8859-1?Q?a=?=", "=?iso-8859-1?Q?a=?="},
        {"bad word keeps the space to a good one", "=?iso-8859-1?B?***?= =?iso-8859-1?Q?a?=",
         "=?iso-8859-1?B?***?= a"},
        {"good word keeps the space to a bad one", "=?iso-8859-1?Q?a?= =?iso-8859-1?B?***?=",
         "a =?iso-8859-1?B?***?="},
        {"unknown encoding letter", "=?iso-8859-1?X?a?=", "=?iso-8859-1?X?a?="},
        {"never closed", "=?iso-8859-1?Q?abc", "=?iso-8859-1?Q?abc"},
        {"space inside the payload", "=?iso-8859-1?Q?a b?=", "=?iso-8859-1?Q?a b?="},
        {"no charset", "=??Q?a?=", "=??Q?a?="},
        {"word inside a longer run", "x=?iso-8859-1?Q?a?=y", "xay"},
        {"plain text", "no words here", "no words here"},
        {"empty", "", ""},
        {"fragments", "=? ?= =?= ?=?", "=? ?= =?= ?=?"},
    };
    // Both sides go through Shown because several results contain NUL, escape or 8-bit bytes.
    for (const Row& r : Rows)
        EXPECT_EQ(Shown(DecodeEncodedWords(r.In)), Shown(r.Want)) << r.Name;
}

// ---- address lists ----------------------------------------------------------------------------------

TEST(HeaderAddressList, Forms)
{
    // Want lists the entries in their order in the text, each as a name and an address.
    struct Row {
        const char* Name;
        std::string In;
        List Want;
    };
    // A comment serves as the name only where no other name is given. A comma or semicolon
    // separates entries unless it stands in quotes, a comment or a source route, and of a source
    // route only the part after the colon is kept. Names are decoded, but an address is decoded
    // only if it consists entirely of encoded words, since the writer stores difficult addresses
    // that way.
    const Row Rows[] = {
        {"name and angle address", "John Doe <john@x>", {{"John Doe", "john@x"}}},
        {"quoted name with a comma", "\"Doe, John\" <john@x>", {{"Doe, John", "john@x"}}},
        {"backslash escapes", R"("a \"b\" \\c\(" <x@y>)", {{"a \"b\" \\c(", "x@y"}}},
        {"quoted spaces kept", "\"  two  spaces \" <a@x>", {{"  two  spaces ", "a@x"}}},
        {"unquoted runs of white space folded", "John \t  Q.  Public <j@x>", {{"John Q. Public", "j@x"}}},
        {"quoted and unquoted words", "John \"Q\" Public<j@x>", {{"John Q Public", "j@x"}}},
        {"comment after a bare address", "john@x (John Doe)", {{"John Doe", "john@x"}}},
        {"nested comment", "john@x (John (Johnny) Doe)", {{"John (Johnny) Doe", "john@x"}}},
        {"comment before a bare address", "(John) john@x", {{"John", "john@x"}}},
        {"comment after an unnamed angle address", "<john@x> (John)", {{"John", "john@x"}}},
        {"a name beats a comment", "John (work) <john@x> (home)", {{"John", "john@x"}}},
        {"bare address", "john@x", {{"", "john@x"}}},
        {"angle address trimmed", "< \tjohn@x  >", {{"", "john@x"}}},
        {"empty angle address", "<>", {{"", ""}}},
        {"named empty address", "\"Nobody\" <>", {{"Nobody", ""}}},
        {"several", "a@x, B <b@y>,c@z", {{"", "a@x"}, {"B", "b@y"}, {"", "c@z"}}},
        {"semicolons separate too", "a@x; b@y", {{"", "a@x"}, {"", "b@y"}}},
        {"source route", "<@a,@b:c@d>", {{"", "c@d"}}},
        {"named source route", "Box <@relay: box@host>", {{"Box", "box@host"}}},
        {"empty group", "undisclosed-recipients:;", {}},
        {"group members", "team: a@x, Bee <b@y>;", {{"", "a@x"}, {"Bee", "b@y"}}},
        {"group among addresses", "z@x, team: a@x;, c@z", {{"", "z@x"}, {"", "a@x"}, {"", "c@z"}}},
        {"empty group before an address", "team:;, c@z", {{"", "c@z"}}},
        {"quoted local part", "\"john doe\"@x", {{"", "\"john doe\"@x"}}},
        {"encoded name", "=?iso-8859-1?Q?J=F6rg?= <j@x>", {{"J\xF6rg", "j@x"}}},
        {"encoded name in quotes", "\"=?iso-8859-1?Q?J=F6rg?= M.\" <j@x>", {{"J\xF6rg M.", "j@x"}}},
        {"encoded name in a comment", "j@x (=?iso-8859-1?Q?J=F6rg?=)", {{"J\xF6rg", "j@x"}}},
        {"utf-8 name kept", "=?utf-8?Q?J=C3=B6rg?= <j@x>", {{"=?utf-8?Q?J=C3=B6rg?=", "j@x"}}},
        {"koi8-r name kept", "\"=?koi8-r?B?8NLJ18XU?=\" <k@x>", {{"=?koi8-r?B?8NLJ18XU?=", "k@x"}}},
        {"address with an encoded word in it", "<=?iso-8859-1?Q?x?=@host>",
         {{"", "=?iso-8859-1?Q?x?=@host"}}},
        {"address of encoded words only", "<=?windows-1251?B?YUB4?=>", {{"", "a@x"}}},
        {"address of undecodable words", "<=?utf-8?B?YUB4?=>", {{"", "=?utf-8?B?YUB4?="}}},
        {"empty list", "", {}},
        {"white space only", " \t ", {}},
        {"stray commas", ", ,,", {}},
        {"double comma", "a@x,,b@y", {{"", "a@x"}, {"", "b@y"}}},
    };
    // The call gives no limit and no cut flag, so the defaults apply. ParseAddressList is tested
    // here without the block reader around it.
    for (const Row& r : Rows)
        EXPECT_EQ(ParseAddressList(r.In), r.Want) << r.Name;
}

TEST(HeaderAddressList, Garbage)
{
    struct Row {
        const char* Name;
        std::string In;
        List Want;
    };
    // Nothing is rejected: each row fixes what is kept from a broken list. A quote that never
    // closes counts as an ordinary character, so its text becomes a bare address. An angle address
    // that never closes still yields its address, and the entry after it is not lost. NUL bytes
    // pass through like other bytes.
    const Row Rows[] = {
        {"unclosed quote runs to the end", "\"unclosed <a@x>, b@y", {{"", "\"unclosed <a@x>, b@y"}}},
        {"unclosed angle address", "John <john@x", {{"John", "john@x"}}},
        {"unclosed angle before another entry", "John <john@x, Mary <mary@y>",
         {{"John", "john@x"}, {"Mary", "mary@y"}}},
        {"doubled opening bracket", "<<a@x>", {{"", "a@x"}}},
        {"stray closing bracket", "a@x>", {{"", "a@x>"}}},
        {"second angle address ignored", "<a@x> <b@y>", {{"", "a@x"}}},
        {"unclosed comment", "a@x (unclosed, b@y", {{"unclosed, b@y", "a@x"}}},
        {"only a comment", "(nobody here)", {}},
        {"stray closing parenthesis", ")", {{"", ")"}}},
        {"NUL bytes", "N\0me <a\0@x>"s, {{"N\0me"s, "a\0@x"s}}},
        {"name without address", "John Doe", {{"", "John Doe"}}},
        {"lone backslash at the end", "\"a\\", {{"", "\"a\\"}}},
        {"closing a group that was never opened", "a@x;; b@y", {{"", "a@x"}, {"", "b@y"}}},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(ParseAddressList(r.In), r.Want) << r.Name;
}

// ---- limits -----------------------------------------------------------------------------------------

TEST(HeaderLimits, AddressCount)
{
    struct Row {
        const char* Name;
        std::string In;
        // The largest number of entries allowed. Zero is a valid limit and means that none are
        // kept.
        std::size_t Max;
        std::size_t Kept;
        // True only if a real entry had to be dropped. Reaching the limit exactly does not count,
        // and neither do empty entries beyond it.
        bool Cut;
    };
    const Row Rows[] = {
        {"under", "a@x, b@x", 3, 2, false},
        {"exactly", "a@x, b@x, c@x", 3, 3, false},
        {"over", "a@x, b@x, c@x, d@x", 3, 3, true},
        {"empty entries do not count", "a@x,,, ,b@x,team:;", 2, 2, false},
        {"group members count", "team: a@x, b@x, c@x;", 2, 2, true},
        {"no room at all", "a@x", 0, 0, true},
        {"no room, nothing there", " , ", 0, 0, false},
    };
    for (const Row& r : Rows) {
        // Starts as the opposite of what is expected, so the row fails if the function leaves the
        // flag untouched.
        bool Cut = !r.Cut;
        const List L = ParseAddressList(r.In, r.Max, &Cut);
        EXPECT_EQ(L.size(), r.Kept) << r.Name;
        EXPECT_EQ(Cut, r.Cut) << r.Name;
        // Two rows keep nothing, and front() on an empty list is undefined.
        if (!L.empty()) {
            EXPECT_EQ(L.front().Address, "a@x") << r.Name << ": the first ones are kept";
        }
    }

    // The limit holds for a whole list, across repeated fields.
    THeaderLimits Small;
    // With three allowed, the first To line takes two places and the second has room for c@x only,
    // so d@x is dropped. Cc has a count of its own and is not affected.
    Small.MaxAddresses = 3;
    unsigned Hits = 0;
    TMyMessage M =
        Parsed("To: a@x, b@x\r\nCc: c@x\r\nTo: c@x, d@x\r\nFrom: f@x, g@x, h@x, i@x\r\n", &Hits, Small);
    EXPECT_EQ(M.Recipients, (List{{"", "a@x"}, {"", "b@x"}, {"", "c@x"}}));
    EXPECT_EQ(M.CCList, (List{{"", "c@x"}}));
    // From takes just the first of its four addresses.
    EXPECT_EQ(M.From.Address, "f@x");
    EXPECT_EQ(Hits, HeaderAddressesCut);
    // Both lists now hold exactly three, one of them across two To lines, and no flag may be
    // raised.
    M = Parsed("To: a@x, b@x\r\nTo: c@x\r\nReply-To: a@x, b@x, c@x\r\n", &Hits, Small);
    EXPECT_EQ(M.Recipients.size(), 3u);
    EXPECT_EQ(Hits, HeaderWithinLimits);
}

TEST(HeaderLimits, FieldBytes)
{
    THeaderLimits Small;
    // Ten bytes are small enough to count by hand in the rows below.
    Small.MaxFieldBytes = 10;
    struct Row {
        const char* Name;
        std::string Block;
        std::string Subject;
        unsigned Hits;
    };
    // The limit applies to the unfolded and trimmed value. 01234 and 56789 joined by their folding
    // space make 11 bytes, so the last digit goes. Cutting comes before decoding, so a cut encoded
    // word stays as the raw text =?iso-8859. Only a field whose value is really used can raise the
    // flag.
    const Row Rows[] = {
        {"over", "Subject: 0123456789abc\r\n", "0123456789", HeaderFieldCut},
        {"exactly", "Subject: 0123456789\r\n", "0123456789", HeaderWithinLimits},
        {"folding counts unfolded", "Subject: 01234\r\n 56789\r\n", "01234 5678", HeaderFieldCut},
        {"trimmed white space does not count", "Subject:    0123456789  \t \r\n", "0123456789",
         HeaderWithinLimits},
        {"cut before decoding", "Subject: =?iso-8859-1?Q?a?=\r\n", "=?iso-8859", HeaderFieldCut},
        {"a field nobody reads is not cut", "X-Long: 0123456789abcdef\r\nSubject: s\r\n", "s",
         HeaderWithinLimits},
        {"an ignored repeat is not cut", "Subject: s\r\nSubject: 0123456789abcdef\r\n", "s",
         HeaderWithinLimits},
    };
    for (const Row& r : Rows) {
        unsigned Hits = 0;
        EXPECT_EQ(Parsed(r.Block, &Hits, Small).Subject, r.Subject) << r.Name;
        EXPECT_EQ(Hits, r.Hits) << r.Name;
    }

    unsigned Hits = 0;
    // The value has 12 bytes, of which the first 10 are a@x,b@x,cc. The last entry is therefore
    // kept in its shortened form and not dropped.
    const TMyMessage M = Parsed("To: a@x,b@x,cc@x\r\n", &Hits, Small);
    EXPECT_EQ(M.Recipients, (List{{"", "a@x"}, {"", "b@x"}, {"", "cc"}}));
    // Three entries are well under the default address limit, so the field flag stands alone.
    EXPECT_EQ(Hits, HeaderFieldCut);
}

TEST(HeaderLimits, BlockBytes)
{
    // The Subject line takes 16 bytes with its CR LF, and the rows count from there.
    const std::string Head = "Subject: first\r\nOrganization: Org\r\n";
    struct Row {
        const char* Name;
        std::string Block;
        std::size_t Max;
        std::string Subject;
        std::string Organization;
        unsigned Hits;
    };
    // A limit of 20 leaves 4 bytes of the Organization line, too few to reach its colon, so that
    // field stays empty. A limit of 11 ends after the first two letters of the subject. Bytes
    // after the empty line are body and raise no flag, even when the limit falls right behind that
    // line.
    const Row Rows[] = {
        {"cut inside the header", Head, 20, "first", "", HeaderBlockCut},
        {"the line at the cut is read as far as it goes", Head, 11, "fi", "", HeaderBlockCut},
        {"header ends inside the limit, body beyond", Head + "\r\n" + std::string(100, 'b'), Head.size() + 2,
         "first", "Org", HeaderWithinLimits},
        {"block exactly at the limit", Head, Head.size(), "first", "Org", HeaderWithinLimits},
        {"nothing looked at", Head, 0, "", "", HeaderBlockCut},
    };
    for (const Row& r : Rows) {
        // New limits for each row, so that only the block size differs from the defaults.
        THeaderLimits Small;
        Small.MaxBlockBytes = r.Max;
        unsigned Hits = 0;
        const TMyMessage M = Parsed(r.Block, &Hits, Small);
        EXPECT_EQ(M.Subject, r.Subject) << r.Name;
        EXPECT_EQ(M.Organization, r.Organization) << r.Name;
        EXPECT_EQ(Hits, r.Hits) << r.Name;
    }

    THeaderLimits Small;
    // All three limits are hit in one block. The To and Subject lines take 14 + 25 = 39 bytes, so
    // 6 bytes of the third line remain. The subject has 14 bytes against 12 allowed, and To has
    // two addresses against one.
    Small.MaxBlockBytes = 45;
    Small.MaxFieldBytes = 12;
    Small.MaxAddresses = 1;
    unsigned Hits = 0;
    Parsed("To: a@x, b@x\r\nSubject: longer subject\r\nOrganization: o\r\n", &Hits, Small);
    // Each limit has its own bit, so the flags add up and one does not replace another.
    EXPECT_EQ(Hits, unsigned(HeaderBlockCut | HeaderFieldCut | HeaderAddressesCut));
}

// ---- hostile input ----------------------------------------------------------------------------------

// These only have to finish with a sensible answer: no hang, no deep recursion, no crash.
TEST(HeaderHostile, HugeAndDeepInputFinishes)
{
    THeaderLimits Small;
    // Large enough for the folded subject below, about 200000 bytes, but not for the 1 MiB one.
    Small.MaxBlockBytes = 256 * 1024;
    Small.MaxFieldBytes = 4096;
    Small.MaxAddresses = 10;

    unsigned Hits = 0;
    // One MiB on a single line goes over both the block limit and the field limit.
    TMyMessage M = Parsed("Subject: " + std::string(1 << 20, 'a'), &Hits, Small);
    EXPECT_EQ(M.Subject, std::string(4096, 'a'));
    EXPECT_EQ(Hits, unsigned(HeaderBlockCut | HeaderFieldCut));

    std::string Folded = "Subject: s";
    // Each round adds a continuation line of 4 bytes that unfolds to 2. A reader that copied the
    // whole value again for each line would become very slow here.
    for (int i = 0; i < 50000; ++i)
        Folded += "\r\n x";
    M = Parsed(Folded, &Hits, Small);
    // The value is s followed by pairs of a space and an x, so byte 4096 is a space. The full size
    // shows that the value is not trimmed again after the cut.
    EXPECT_EQ(M.Subject.size(), 4096u);

    std::string Many = "To: ";
    for (int i = 0; i < 50000; ++i)
        Many += "a@x,";
    // Default limits this time: the 200000 bytes of addresses go over the field limit, and what is
    // left still holds more than the 1000 addresses allowed. The block itself is within its limit,
    // so that flag stays clear.
    M = Parsed(Many, &Hits, THeaderLimits{});
    EXPECT_EQ(M.Recipients.size(), 1000u);
    EXPECT_EQ(Hits, unsigned(HeaderFieldCut | HeaderAddressesCut));

    // Deep enough to exhaust the stack if every parenthesis cost a nested call.
    const std::size_t Deep = 200000;
    EXPECT_TRUE(ParseAddressList(std::string(Deep, '(')).empty());
    const List Nested = ParseAddressList("a@x " + std::string(Deep, '(') + "n" + std::string(Deep, ')'));
    ASSERT_EQ(Nested.size(), 1u);
    EXPECT_EQ(Nested[0].Address, "a@x");
    // The outermost pair is removed and the inner ones stay: 199999 opening, the n, and 199999
    // closing, which is 399999.
    EXPECT_EQ(Nested[0].Name.size(), 2 * Deep - 1);

    // Openings that are never closed, separators and empty entries. Searching to the end of the
    // text again from each opening would take quadratic time, which shows at this length.
    const std::string Patterns[] = {"<", "<a,", "\"", "=?", "=?a?Q?", ":", ",", "\\", "(a", "<>"};
    for (const std::string& p : Patterns) {
        std::string s;
        while (s.size() < Deep)
            s += p;
        // The results are not looked at. What counts is that all three calls come back in
        // reasonable time for each pattern.
        ParseAddressList(s, 10);
        DecodeEncodedWords(s);
        Parsed("To: " + s + "\r\nSubject: " + s, nullptr, Small);
    }
}

TEST(HeaderHostile, GarbageBlocks)
{
    // Long runs of one byte, fields broken off inside a quote, a comment or an encoded word, and
    // blocks that end at once. The s suffix keeps the NUL bytes in the From row.
    const std::string Blocks[] = {
        std::string(4096, '\0'),
        std::string(4096, '\r'),
        std::string(4096, ':'),
        std::string(4096, ' '),
        "From: \0\0\0\r\nTo: \"\\\r\n\t<(\r\nSubject: =?iso-8859-1?B?\r\n ?=\r\n"s,
        "\xFF\xFE\xFD: x\r\n\x80 y\r\n",
        ".\r\n",
        "From:\r\n\r\n\r\n",
    };
    for (const std::string& b : Blocks) {
        TMyMessage M;
        // Broken input is no reason to report a limit: the flags speak about size alone, and these
        // blocks are all small.
        EXPECT_EQ(ParseHeaderBlock(b, M), HeaderWithinLimits) << Shown(b.substr(0, 40));
    }
}

// ---- a corpus of real mail --------------------------------------------------------------------------

namespace {

std::filesystem::path MailCorpus()
{
    // The environment variable takes precedence, so the corpus may lie anywhere.
    if (const char* Env = std::getenv("OSTREL_MAILCORPUS"))
        return Env;
    // The shared test data lives beside the repository: <repo>/../shared/data/mailcorpus.
    const std::filesystem::path Repo = std::filesystem::path(__FILE__).parent_path() / ".." / "..";
    // The path starts from the name of this source file as the compiler saw it. If that name was
    // relative, the result depends on the folder the test is started in.
    return Repo / ".." / "shared" / "data" / "mailcorpus";
}

std::string ReadFile(const std::filesystem::path& p)
{
    // Binary mode keeps the line ends as they are in the file, since they are part of what is
    // tested.
    std::ifstream In(p, std::ios::binary);
    // A file that cannot be opened gives an empty string, which then shows up as empty fields in
    // the checks.
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(HeaderCorpus, EveryBlockParses)
{
    const std::filesystem::path Dir = MailCorpus();
    // Both folders are needed. Without them the test is skipped and not failed, so the rest of the
    // suite runs on a machine that lacks the corpus.
    if (!std::filesystem::is_directory(Dir / "ham") || !std::filesystem::is_directory(Dir / "spam"))
        GTEST_SKIP() << "mail corpus not found at " << Dir << " (set OSTREL_MAILCORPUS to its folder)";

    std::size_t Files = 0, WithFrom = 0, WithSubject = 0;
    for (const char* Class : {"ham", "spam"}) {
        for (const auto& Entry : std::filesystem::directory_iterator(Dir / Class)) {
            TMyMessage M;
            // Real mail has to fit the default limits, so this also guards against setting those
            // too low.
            EXPECT_EQ(ParseHeaderBlock(ReadFile(Entry.path()), M), HeaderWithinLimits) << Entry.path();
            ++Files;
            // The comparison counts as 0 or 1, so the sum is the number of messages with an
            // address in From.
            WithFrom += !M.From.Address.empty();
            WithSubject += !M.Subject.empty();
        }
    }
    // The exact number reveals an incomplete corpus, with which the two checks below would mean
    // little.
    EXPECT_EQ(Files, 5896u);
    // Every message there has a From field and nearly every one a Subject; a few spams leave them
    // empty ("From: \"\" <>", "Subject: ").
    EXPECT_GE(WithFrom, Files - 5);
    // Some messages may lack a subject, but a reader that lost more than 20 in the whole corpus
    // would fail here.
    EXPECT_GE(WithSubject, Files - 20);

    TMyMessage M;
    // One record serves both messages. This works because ParseHeaderBlock clears the header
    // fields before it fills them.
    ParseHeaderBlock(ReadFile(Dir / "ham" / "00149.eml"), M);
    EXPECT_EQ(M.From, (EmailAddressItem{"Matrox In-the-Loop newsletter", "newsletter@matrox.com"}));
    EXPECT_EQ(M.Sender, (EmailAddressItem{"", "owner-mgi_englishlist@matrox.com"}));
    EXPECT_EQ(M.Recipients, (List{{"", "mgi_englishlist@matrox.com"}}));
    // The subject is folded encoded words in the file. The two join without a space between them,
    // and 0x99 stays a raw byte.
    EXPECT_EQ(M.Subject, "Matrox Parhelia\x99 now available");

    ParseHeaderBlock(ReadFile(Dir / "spam" / "00910.eml"), M);
    EXPECT_EQ(M.From, (EmailAddressItem{"rathcairn", "rathcairn@eircom.net"}));
    EXPECT_EQ(M.Subject, "Fw: CD Nua do dhamhsa\xED Ch\xE9il\xED");
    // ASSERT, because the lines below use the eighth and the last entry and must not run on a
    // shorter list.
    ASSERT_EQ(M.Recipients.size(), 311u);  // a folded To of many lines
    EXPECT_EQ(M.Recipients.front(), (EmailAddressItem{"Zofia", "m22527@24h.co.jp"}));
    EXPECT_EQ(M.Recipients[7], (EmailAddressItem{"Wendy O'Sullivan", "dwrlc@indigo.ie"}));
    EXPECT_EQ(M.Recipients.back(), (EmailAddressItem{"\xB0\x0C", "dis200@indigo.ie"}));
}
