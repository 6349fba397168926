// POP3 replies parsed from raw bytes.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "Unit_Pop3Reply.h"

using namespace ostrel;

TEST(Pop3Reply, StatusLines)
{
    struct Row { const char* Line; TReplyKind Kind; const char* Text; };
    // Case does not matter, but the status word must end at a blank or at the end of the line.
    // That is why "+OKAY" and "-ERRx" are Other.
    const Row Rows[] = {
        {"+OK", TReplyKind::Ok, ""},
        {"+OK 2 320", TReplyKind::Ok, "2 320"},
        {"+ok maildrop ready", TReplyKind::Ok, "maildrop ready"},
        {"-ERR no such message", TReplyKind::Err, "no such message"},
        {"-err", TReplyKind::Err, ""},
        {"+OKAY", TReplyKind::Other, ""},
        {"OK", TReplyKind::Other, ""},
        {"", TReplyKind::Other, ""},
        {"* OK IMAP4 ready", TReplyKind::Other, "OK IMAP4 ready"},
        {"-ERRx", TReplyKind::Other, ""},
    };
    for (const Row& r : Rows) {
        EXPECT_EQ(ReplyKind(r.Line), r.Kind) << r.Line;
        // For Other lines the text is compared only where the row names one, so "+OKAY" is checked
        // for its kind alone. "* OK IMAP4 ready" shows that the text starts after the first blank,
        // whatever the first word is.
        if (r.Kind != TReplyKind::Other || *r.Text) {
            EXPECT_EQ(ReplyText(r.Line), r.Text) << r.Line;
        }
    }
}

TEST(Pop3Reply, MultiLineUnstuffing)
{
    struct Row { std::string In; bool End; std::string Out; };
    // Only a line that is exactly "." ends the reply; ". " does not, and becomes " ". Any other
    // line loses one leading dot, so "..x" gives ".x".
    const Row Rows[] = {
        {".", true, "."},
        {"..", false, "."},
        {"..x", false, ".x"},
        {".x", false, "x"},
        {"x.", false, "x."},
        {"", false, ""},
        {". ", false, " "},
    };
    for (const Row& r : Rows) {
        // UnstuffLine changes its argument in place, so it works on a copy and the row stays
        // intact for the messages.
        std::string L = r.In;
        EXPECT_EQ(UnstuffLine(L), r.End) << r.In;
        if (!r.End) {
            EXPECT_EQ(L, r.Out) << r.In;
        }
    }
}

TEST(Pop3Reply, UidlLinesAndListSizes)
{
    EXPECT_EQ(UidFromUidlLine("1 whqtswO00WBw418f9t5JxYwZ"), "whqtswO00WBw418f9t5JxYwZ");
    EXPECT_EQ(UidFromUidlLine("abc"), "abc");                 // no blank: the line is the identifier
    EXPECT_EQ(UidFromUidlLine("2 a b"), "a b");               // only the first blank separates
    // Here the blank is present with nothing after it, so the identifier is empty; the number does
    // not take its place as it would in "abc".
    EXPECT_EQ(UidFromUidlLine("3 "), "");
    EXPECT_EQ(UidFromUidlLine(""), "");

    struct Row { const char* Text; std::int32_t Size; };
    // A size is digits up to the end of the text, trailing blanks aside, from 0 to 2147483647.
    // Everything else gives -1, which stays distinct from a true size of 0.
    const Row Rows[] = {
        {"1 2048", 2048},
        {"1 0", 0},
        {"1 2147483647", 2147483647},
        {"1 2147483648", -1},       // past the 32-bit range
        {"1 99999999999999999999", -1},
        {"1 -5", -1},
        {"1 12ab", -1},
        {"1 2048 octets", -1},
        {"1 2048  ", 2048},
        {"1", -1},                  // no size
        {"", -1},
        {"1 ", -1},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(SizeFromListText(r.Text), r.Size) << r.Text;
}

TEST(Pop3Reply, CommandsCannotBeSmuggledIntoALine)
{
    std::string Out;
    EXPECT_TRUE(MakeCommand("USER", "alice", Out));
    EXPECT_EQ(Out, "USER alice\r\n");
    // With no argument the blank after the command is left out as well.
    EXPECT_TRUE(MakeCommand("STAT", "", Out));
    EXPECT_EQ(Out, "STAT\r\n");
    // The length 3 is needed for the last string: built from the pointer alone it would stop at
    // the zero byte and become a harmless "a".
    for (const std::string& Bad : {std::string("a\r\nDELE 1"), std::string("a\nb"), std::string("a\0b", 3)})
        EXPECT_FALSE(MakeCommand("PASS", Bad, Out));
}

TEST(Pop3Reply, ResponseCodesAndCapabilities)
{
    struct CodeRow { const char* Line; const char* Code; };
    // A code counts only directly after the status word, closed by a bracket, not empty and
    // without blanks inside. It is returned in upper case.
    const CodeRow Codes[] = {
        {"-ERR [AUTH] Authentication failed.", "AUTH"},
        {"-ERR [in-use] Mailbox locked", "IN-USE"},
        {"-ERR [SYS/TEMP] try later", "SYS/TEMP"},
        {"-ERR wrong password [AUTH]", ""},
        {"-ERR [] empty", ""},
        {"-ERR [AUTH unterminated", ""},
        {"-ERR [TWO WORDS] text", ""},
        {"-ERR", ""},
    };
    for (const CodeRow& r : Codes)
        EXPECT_EQ(ResponseCode(r.Line), r.Code) << r.Line;

    TCapabilities Caps;
    // Covers lower case, leading blanks and an empty line. The mechanisms after SASL are collected
    // in upper case, in the order listed.
    for (const char* Line : {"TOP", "uidl", "  stls", "PIPELINING", "SASL PLAIN xoauth2", "RESP-CODES", "STLSX", ""})
        AddCapability(Caps, Line);
    EXPECT_TRUE(Caps.Stls);
    EXPECT_TRUE(Caps.Pipelining);
    EXPECT_EQ(Caps.Sasl, (std::vector<std::string>{"PLAIN", "XOAUTH2"}));
    // Tried on a fresh object, because "  stls" has already set the flag above and would hide a
    // match on the mere beginning of "STLSX".
    TCapabilities None;
    AddCapability(None, "STLSX");
    AddCapability(None, "X-PIPELINING");
    EXPECT_EQ(None, TCapabilities{});
}
