// IMAP responses parsed from raw bytes, and the small encodings the IMAP client sends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Unit_ImapReply.h"

using namespace ostrel;
using namespace std::string_literals;

namespace {

using TKind = TImapValue::TKind;
using TRespKind = TImapResponse::TKind;
using TNumbers = std::vector<std::uint32_t>;

// Numbers in a response stay text: "* SEARCH 2 84 882" is expected as A("2"), A("84") and
// A("882"), and turning them into integers is left to ImapNumber.
TImapValue A(std::string Text) { return {TKind::Atom, std::move(Text), {}}; }
// Stands for quoted strings and literals alike, with quoting already undone: "INBOX.Spam" in
// quotes and A)B sent as {3+} are both expected as S.
TImapValue S(std::string Text) { return {TKind::String, std::move(Text), {}}; }
TImapValue Nil() { return {TKind::Nil, {}, {}}; }
// Lists nest by nesting the calls. L({}) is the empty list "()", built with another kind than
// Nil(), and "* LIST () NIL Public" needs both.
TImapValue L(std::vector<TImapValue> Items) { return {TKind::List, {}, std::move(Items)}; }

// A refused response is recorded with EXPECT, not ASSERT, because an ASSERT cannot return from a
// function that has a result. The caller's own comparisons therefore still run, on whatever the
// parser left in R.
TImapResponse Parsed(const std::string& Raw, const TImapLimits& Limits = {})
{
    TImapResponse R;
    EXPECT_TRUE(ParseImapResponse(Raw, R, Limits)) << Raw;
    return R;
}

// Gives the verdict without recording a failure, so it serves input that has to be refused; what
// was parsed is dropped. Without Limits, the defaults of TImapLimits apply.
bool Parses(const std::string& Raw, const TImapLimits& Limits = {})
{
    TImapResponse R;
    return ParseImapResponse(Raw, R, Limits);
}

}  // namespace

// Checks how a status line is split: the tag keeps its spelling, while the status and the code
// come back in capitals, so "a2 no [unavailable]" gives "a2", "NO" and "UNAVAILABLE". Within the
// brackets the first blank parts Code from CodeText.
TEST(ImapReply, StatusAndContinuationResponses)
{
    // A part the response lacks is expected as an empty string. That is why "+" and "+ " have
    // equal expectations, and "* OK [READ-WRITE]" has neither CodeText nor Text.
    struct Row { std::string Raw; TRespKind Kind; const char* Tag; const char* Name; const char* Code; const char* CodeText; const char* Text; };
    const Row Rows[] = {
        {"* OK [UIDVALIDITY 3857529045] UIDs valid", TRespKind::Untagged, "", "OK", "UIDVALIDITY", "3857529045", "UIDs valid"},
        {"A003 OK [COPYUID 38505 304,319:320 3956:3958] Done", TRespKind::Tagged, "A003", "OK", "COPYUID",
         "38505 304,319:320 3956:3958", "Done"},
        {"* OK [CAPABILITY IMAP4rev1 SASL-IR LITERAL+ AUTH=PLAIN] Dovecot ready.", TRespKind::Untagged, "", "OK",
         "CAPABILITY", "IMAP4rev1 SASL-IR LITERAL+ AUTH=PLAIN", "Dovecot ready."},
        {"* OK [ALERT] System shutdown in 10 minutes", TRespKind::Untagged, "", "OK", "ALERT", "", "System shutdown in 10 minutes"},
        {"a1 NO [AUTHENTICATIONFAILED] Authentication failed.", TRespKind::Tagged, "a1", "NO", "AUTHENTICATIONFAILED", "",
         "Authentication failed."},
        {"a2 no [unavailable] Try again later", TRespKind::Tagged, "a2", "NO", "UNAVAILABLE", "", "Try again later"},
        {"* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Limited", TRespKind::Untagged, "", "OK", "PERMANENTFLAGS",
         "(\\Deleted \\Seen \\*)", "Limited"},
        // Brackets inside a code nest: an IPv6 address in a referral does not end it.
        {"* NO [REFERRAL imap://[::1]/INBOX] elsewhere", TRespKind::Untagged, "", "NO", "REFERRAL", "imap://[::1]/INBOX", "elsewhere"},
        {"* OK [READ-WRITE]", TRespKind::Untagged, "", "OK", "READ-WRITE", "", ""},
        {"A1 ok", TRespKind::Tagged, "A1", "OK", "", "", ""},
        {"tag] BAD Command unknown (sorry", TRespKind::Tagged, "tag]", "BAD", "", "", "Command unknown (sorry"},
        {"* BYE Logging out", TRespKind::Untagged, "", "BYE", "", "", "Logging out"},
        {"* PREAUTH IMAP4rev1 server logged in as Smith", TRespKind::Untagged, "", "PREAUTH", "", "",
         "IMAP4rev1 server logged in as Smith"},
        // Refusals worded in the user's language (UTF-8, RFC 9051) are still refusals.
        {"a3 NO [AUTHENTICATIONFAILED] Неверный пароль", TRespKind::Tagged, "a3", "NO", "AUTHENTICATIONFAILED", "", "Неверный пароль"},
        {"+", TRespKind::Continuation, "", "", "", "", ""},
        {"+ ", TRespKind::Continuation, "", "", "", "", ""},
        {"+ Ready for literal data", TRespKind::Continuation, "", "", "", "", "Ready for literal data"},
        {"+ YGgGCSqGSIb3EgECAgIBAAD/////6jcyG4GE3KkTzmeTxwIEAAAAAQ==", TRespKind::Continuation, "", "", "", "",
         "YGgGCSqGSIb3EgECAgIBAAD/////6jcyG4GE3KkTzmeTxwIEAAAAAQ=="},
        {"+ [ALERT] go on", TRespKind::Continuation, "", "", "ALERT", "", "go on"},
    };
    for (const Row& r : Rows) {
        const TImapResponse R = Parsed(r.Raw);
        EXPECT_EQ(R.Kind, r.Kind) << r.Raw;
        EXPECT_EQ(R.Tag, r.Tag) << r.Raw;
        EXPECT_EQ(R.Name, r.Name) << r.Raw;
        // Absent is not the same as zero here: "* 0 EXISTS" carries a real 0, so a status response
        // must leave the number unset.
        EXPECT_EQ(R.Number, std::nullopt) << r.Raw;
        EXPECT_EQ(R.Code, r.Code) << r.Raw;
        EXPECT_EQ(R.CodeText, r.CodeText) << r.Raw;
        EXPECT_EQ(R.Text, r.Text) << r.Raw;
        // The words after a status are prose and are not read as values. If they were, the lone
        // bracket in "Command unknown (sorry" would make the whole response malformed.
        EXPECT_TRUE(R.Data.empty()) << r.Raw;
    }
}

// Checks that a number before the name goes to Number and what follows the name goes to Data: "*
// 172 EXISTS" gives 172 and no data, while the numbers after SEARCH are data and leave Number
// unset.
TEST(ImapReply, DataResponses)
{
    struct Row { std::string Raw; const char* Name; std::optional<std::uint32_t> Number; std::vector<TImapValue> Data; };
    // In the THREAD row, "(2)(3 6 (4 23)(44 7 96))" makes two values in Data. The second has four
    // items: the atoms 3 and 6, then two lists with no blank between them.
    const Row Rows[] = {
        {"* 172 EXISTS", "EXISTS", 172, {}},
        {"* 0 EXISTS", "EXISTS", 0, {}},  // an empty mailbox
        {"* 4294967295 exists", "EXISTS", 4294967295u, {}},
        {"* 1 RECENT", "RECENT", 1, {}},
        {"* 44 EXPUNGE", "EXPUNGE", 44, {}},
        {"* 12 FETCH (FLAGS (\\Seen \\Answered) UID 4827313)", "FETCH", 12,
         {L({A("FLAGS"), L({A("\\Seen"), A("\\Answered")}), A("UID"), A("4827313")})}},
        {"* CAPABILITY IMAP4rev1 STARTTLS AUTH=PLAIN LOGINDISABLED", "CAPABILITY", std::nullopt,
         {A("IMAP4rev1"), A("STARTTLS"), A("AUTH=PLAIN"), A("LOGINDISABLED")}},
        {"* SEARCH 2 84 882", "SEARCH", std::nullopt, {A("2"), A("84"), A("882")}},
        {"* SEARCH", "SEARCH", std::nullopt, {}},
        {"* SEARCH ", "SEARCH", std::nullopt, {}},  // some servers leave the blank before nothing
        {"* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft $Junk)", "FLAGS", std::nullopt,
         {L({A("\\Answered"), A("\\Flagged"), A("\\Deleted"), A("\\Seen"), A("\\Draft"), A("$Junk")})}},
        {"* STATUS INBOX (MESSAGES 231 UIDNEXT 44292)", "STATUS", std::nullopt,
         {A("INBOX"), L({A("MESSAGES"), A("231"), A("UIDNEXT"), A("44292")})}},
        {"* ID (\"name\" \"Dovecot\" \"version\" NIL)", "ID", std::nullopt, {L({S("name"), S("Dovecot"), S("version"), Nil()})}},
        {"* ID NIL", "ID", std::nullopt, {Nil()}},
        {"* enabled UTF8=ACCEPT", "ENABLED", std::nullopt, {A("UTF8=ACCEPT")}},
        {"* NAMESPACE ((\"\" \"/\")) NIL NIL", "NAMESPACE", std::nullopt, {L({L({S(""), S("/")})}), Nil(), Nil()}},
        // Lists may touch each other, as in THREAD and BODYSTRUCTURE.
        {"* THREAD (2)(3 6 (4 23)(44 7 96))", "THREAD", std::nullopt,
         {L({A("2")}), L({A("3"), A("6"), L({A("4"), A("23")}), L({A("44"), A("7"), A("96")})})}},
    };
    for (const Row& r : Rows) {
        const TImapResponse R = Parsed(r.Raw);
        EXPECT_EQ(R.Kind, TRespKind::Untagged) << r.Raw;
        EXPECT_EQ(R.Name, r.Name) << r.Raw;
        EXPECT_EQ(R.Number, r.Number) << r.Raw;
        EXPECT_EQ(R.Data, r.Data) << r.Raw;
        // The status fields have to stay empty for data, so that a caller can look at Code or Text
        // without first asking which sort of response it holds.
        EXPECT_TRUE(R.Code.empty() && R.CodeText.empty() && R.Text.empty()) << r.Raw;
    }
}

// Checks the order a caller relies on: attributes, hierarchy delimiter, name. The name is an atom
// or a string, depending on how the server wrote it, so code that reads it has to take both.
TEST(ImapReply, ListResponses)
{
    struct Row { std::string Raw; std::vector<TImapValue> Data; };
    const Row Rows[] = {
        {"* LIST (\\HasNoChildren) \"/\" INBOX", {L({A("\\HasNoChildren")}), S("/"), A("INBOX")}},
        {"* LIST (\\HasNoChildren \\Junk) \".\" \"INBOX.Spam\"", {L({A("\\HasNoChildren"), A("\\Junk")}), S("."), S("INBOX.Spam")}},
        {"* LIST () NIL Public", {L({}), Nil(), A("Public")}},
        {"* LIST (\\Noselect) \"/\" ~/Mail/%", {L({A("\\Noselect")}), S("/"), A("~/Mail/%")}},
        {"* LIST (\\Trash) \"/\" \"[Gmail]/Deleted \\\"Items\\\"\"", {L({A("\\Trash")}), S("/"), S("[Gmail]/Deleted \"Items\"")}},
        {"* LIST (\\Sent) \"/\" &BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-", {L({A("\\Sent")}), S("/"), A("&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-")}},
        {"* LIST (\\HasNoChildren) \"/\" {11}\r\nDrafts \"1\"\\", {L({A("\\HasNoChildren")}), S("/"), S("Drafts \"1\"\\")}},
        {"* LIST () \"/\" {3+}\r\nA)B", {L({}), S("/"), S("A)B")}},
        // RFC 9051's extended data after the name.
        {"* LIST (\\Subscribed) \"/\" Foo (\"CHILDINFO\" (\"SUBSCRIBED\"))",
         {L({A("\\Subscribed")}), S("/"), A("Foo"), L({S("CHILDINFO"), L({S("SUBSCRIBED")})})}},
    };
    for (const Row& r : Rows) {
        const TImapResponse R = Parsed(r.Raw);
        EXPECT_EQ(R.Name, "LIST") << r.Raw;
        EXPECT_EQ(R.Data, r.Data) << r.Raw;
    }
}

TEST(ImapReply, FetchResponsesAndTheirItems)
{
    // The header literal holds what would end a list, start a literal or end a line anywhere else.
    const std::string Header = "Subject: (test) {5}\r\nFrom: a@b)\r\n\r\n";
    // The count is taken from Header itself, 35 bytes as it stands, so the announcement stays
    // right when the header text is edited. Line ends count as two bytes each.
    const std::string Raw = "* 3 FETCH (UID 4827313 RFC822.SIZE 2545 FLAGS () BODY[HEADER] {" + std::to_string(Header.size()) +
                            "}\r\n" + Header + " BODY[HEADER.FIELDS (FROM TO)] NIL body[]<0> {5+}\r\nhello X-GM-LABELS (\\Inbox \"a b\"))";
    const TImapResponse R = Parsed(Raw);
    EXPECT_EQ(R.Name, "FETCH");
    EXPECT_EQ(R.Number, 3u);
    // Must stop the test on failure, since Data[0] is read right after it.
    ASSERT_EQ(R.Data.size(), 1u);
    // Seven names with seven values. "BODY[HEADER.FIELDS (FROM TO)]" counts as one of them: inside
    // square brackets, blanks and parentheses belong to the atom. Were it split there, the names
    // and values after it would fall out of step.
    EXPECT_EQ(R.Data[0].Items.size(), 14u);

    // No Value means FetchItem has to return null. Case is ignored on both sides: "uid" finds
    // "UID", and "BODY[]<0>" finds the "body[]<0>" the server sent.
    struct Row { const char* Item; std::optional<TImapValue> Value; };
    const Row Rows[] = {
        {"UID", A("4827313")},
        {"uid", A("4827313")},
        {"RFC822.SIZE", A("2545")},
        {"FLAGS", L({})},
        {"BODY[HEADER]", S(Header)},
        {"Body[Header]", S(Header)},
        {"BODY[HEADER.FIELDS (FROM TO)]", Nil()},
        {"BODY[]<0>", S("hello")},
        {"X-GM-LABELS", L({A("\\Inbox"), S("a b")})},
        {"BODY[]", std::nullopt},  // "<0>" belongs to the name
        {"BODY[TEXT]", std::nullopt},
        {"4827313", std::nullopt},  // a value is never taken for a name
        {"", std::nullopt},
    };
    for (const Row& r : Rows) {
        const TImapValue* V = FetchItem(R, r.Item);
        // Presence has to agree before the two are compared. The ASSERT leaves the test on a
        // mismatch, so a non-null V below always comes with a Value that may be dereferenced.
        ASSERT_EQ(V != nullptr, r.Value.has_value()) << r.Item;
        if (V) {
            EXPECT_EQ(*V, *r.Value) << r.Item;
        }
    }

    // Only a FETCH's one list holds items.
    EXPECT_EQ(FetchItem(Parsed("* STATUS INBOX (UID 5)"), "UID"), nullptr);
    // The code of a status response lives in Code and CodeText, not in Data, so a lookup by its
    // name finds nothing.
    EXPECT_EQ(FetchItem(Parsed("* OK [UIDVALIDITY 5] x"), "UIDVALIDITY"), nullptr);
    // An empty item list is a valid FETCH; the lookup just comes back null.
    EXPECT_EQ(FetchItem(Parsed("* 1 FETCH ()"), "UID"), nullptr);
}

TEST(ImapReply, LiteralsAreTakenByTheirCountAlone)
{
    // Raw is a std::string, and the row with a NUL uses the s suffix, because a plain C string
    // would be cut at that byte and the literal would come up short.
    struct Row { std::string Raw; std::vector<TImapValue> Data; };
    // A count may have leading zeros, so {04} takes four bytes, although ImapNumber refuses "007".
    // In the last row the blank is part of the literal: "1 2" is one string, not two search
    // results.
    const Row Rows[] = {
        {"* 1 FETCH (BODY[] {0}\r\n)", {L({A("BODY[]"), S("")})}},
        {"* 1 FETCH (BODY[] {3}\r\n\0\r\n)"s, {L({A("BODY[]"), S("\0\r\n"s)})}},
        {"* 1 FETCH (BODY[] {2}\r\n\"\\ UID 1)", {L({A("BODY[]"), S("\"\\"), A("UID"), A("1")})}},
        {"* 1 FETCH (BODY[] {04}\r\nabcd)", {L({A("BODY[]"), S("abcd")})}},
        // The line goes on after the literal, and may announce one of its own.
        {"* 1 FETCH (A {1}\r\nx B {1+}\r\ny)", {L({A("A"), S("x"), A("B"), S("y")})}},
        // A literal may end the response: the line after it is empty.
        {"* SEARCH {3}\r\n1 2", {S("1 2")}},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(Parsed(r.Raw).Data, r.Data) << r.Raw;
}

// Checks both bounds on what a server can make the parser build: how deep lists nest and how many
// values there are. Each is tried at the limit and one past it.
TEST(ImapReply, DepthAndValueLimits)
{
    const std::string Structure =
        "* 1 FETCH (BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL \"7BIT\" 1152 23)"
        "(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\" \"NAME\" \"cc.diff\") \"<960723163407.20117h@cac.washington.edu>\" "
        "\"Compiler diff\" \"BASE64\" 4554 73) \"MIXED\"))";
    const TImapResponse R = Parsed(Structure);
    const TImapValue* Body = FetchItem(R, "BODYSTRUCTURE");
    ASSERT_NE(Body, nullptr);
    // Two body parts and the subtype "MIXED". Asserted, because the lines below index into these
    // items.
    ASSERT_EQ(Body->Items.size(), 3u);
    // Reads the second part, then its third item, the parameter list ("CHARSET" "US-ASCII" "NAME"
    // "cc.diff"), whose fourth item is the file name.
    EXPECT_EQ(Body->Items[1].Items[2].Items[3], S("cc.diff"));
    EXPECT_EQ(Body->Items[2], S("MIXED"));
    // Four lists deep: the FETCH list, BODYSTRUCTURE, one body of the message, its parameters.
    EXPECT_TRUE(Parses(Structure, {.MaxDepth = 4}));
    // With three levels allowed, the parameter list is the one too many, and the whole response is
    // refused, not just cut short at that level.
    EXPECT_FALSE(Parses(Structure, {.MaxDepth = 3}));

    // Nested(2) gives "* X ((a))", so Depth is exactly the number of lists around the atom.
    const auto Nested = [](std::size_t Depth) {
        return "* X " + std::string(Depth, '(') + "a" + std::string(Depth, ')');
    };
    EXPECT_TRUE(Parses(Nested(32)));
    // Together with the line above, this fixes the default MaxDepth at 32.
    EXPECT_FALSE(Parses(Nested(33)));
    // Far past the limit it is refused as soon as the limit is passed, not by running out of stack.
    EXPECT_FALSE(Parses(Nested(1000000)));
    // The same depth with nothing closed: the parser must give up here too without a stack frame
    // for every bracket.
    EXPECT_FALSE(Parses("* X " + std::string(1000000, '(')));
    // Brackets nest within the same bound.
    EXPECT_TRUE(Parses("* 1 FETCH (BODY[" + std::string(32, '(') + std::string(32, ')') + "] NIL)"));
    // The 32 parentheses accepted above stand inside a FETCH list and an open "[", so neither of
    // those uses up the bound for what is nested in the atom.
    EXPECT_FALSE(Parses("* 1 FETCH (BODY[" + std::string(33, '(') + std::string(33, ')') + "] NIL)"));

    // Every value counts, lists and their items alike.
    EXPECT_TRUE(Parses("* SEARCH 1 2 3 4", {.MaxValues = 4}));
    EXPECT_FALSE(Parses("* SEARCH 1 2 3 4 5", {.MaxValues = 4}));
    // Four values: the outer list, 1, the inner list and 2.
    EXPECT_TRUE(Parses("* X (1 (2))", {.MaxValues = 4}));
    // The 3 is the fifth value. Counting only atoms would make three of it and let it pass.
    EXPECT_FALSE(Parses("* X (1 (2) 3)", {.MaxValues = 4}));

    // Long responses are fine within the limits.
    std::string Many = "* SEARCH";
    for (int i = 1; i <= 100000; ++i)
        Many += " " + std::to_string(i);
    // Also shows that the default MaxValues is at least 100000; lowering it below that would
    // refuse the search results of a large mailbox.
    EXPECT_EQ(Parsed(Many).Data.size(), 100000u);
}

// Checks that a malformed response is refused as a whole, by a false result. The rows go through
// tags and status lines, numbers, FETCH shape, lists, quoted strings, literals, stray bytes and
// brackets.
TEST(ImapReply, MalformedResponsesAreRefused)
{
    // Several rows are near misses of accepted input. "* 0 EXISTS" is a valid count, but "* 0
    // EXPUNGE" would name message 0. "* 1 FETCH (UID)" has a name without a value. "* X
    // {5}\r\nabcd" is one byte short, and "* X {1}\r\nab" has a byte left over with no blank
    // before it.
    const std::string Refused[] = {
        "",
        " OK",
        "*",
        "* ",
        "*OK",
        "+x",
        "A1",
        "A1 ",
        "A1 BYE going",           // only OK, NO and BAD end a command
        "A1 PREAUTH hi",
        "A1 OKAY",
        "A+1 OK",                 // '+' cannot be in a tag
        "A\"1 OK",
        "A1 OK [UIDVALIDITY 3",   // unbalanced brackets
        "A1 OK [",
        "A1 OK [] nothing",
        "A1 OK [PERMANENTFLAGS (\\Seen] x",
        "A1 OK [PERMANENTFLAGS \\Seen)] x",
        "A1 OK [X\xC3\xA9] x",
        "* OK [ALERT] two\r\nlines",
        "A1 NO text\0more"s,
        "* 5",
        "* 5 ",
        "* 0 FETCH (UID 1)",      // "0" names no message
        "* 0 EXPUNGE",
        "* 4294967296 EXISTS",    // past 2^32 - 1
        "* 99999999999999999999 EXISTS",
        "* 5 OK hi",
        "* EXISTS",
        "* FETCH (UID 1)",
        "* 1 FETCH",
        "* 1 FETCH UID 1",
        "* 1 FETCH (UID)",
        "* 1 FETCH (UID 1) (FLAGS ())",
        "* 1 FETCH (\"UID\" 1)",
        "* X (a",                 // unbalanced parentheses
        "* X a)",
        "* X ((a)",
        "* X (a))",
        "* X \"open",             // unterminated quoted string
        "* X \"a\\\"",
        "* X \"a\\n\"",           // an escape RFC 3501 does not know
        "* X \"a\rb\"",
        "* X {5}\r\nabc",         // literal shorter than announced
        "* X {5}\r\nabcd",
        "* X {5}abcde",           // text where the literal's CR LF belongs
        "* X {5}\nabcde",
        "* X {5} \r\nabcde",
        "* X {}\r\n",
        "* X {-1}\r\n",
        "* X {5",
        "* X {99999999999999999999999}\r\nabc",
        "* X {1}\r\nab",          // text right after a literal
        "* X a\tb",               // control and 8-bit bytes outside strings
        "* X a\x7F",
        "* X a\0"s,
        "* X caf\xC3\xA9",
        "* X \xFF",
        "* SEARCH 1\r\n",
        "* X a\"b\"",             // values must be separated
        "* X \"a\"b",
        "* X a(b)",
        "* X (a)b",
        "* X BODY[HEADER",        // unbalanced brackets in an atom
        "* X BODY[HEADER.FIELDS (FROM)",
        "* X BODY[HEADER.FIELDS (FROM]",
        "* X BODY[x)]",
        "* X[ a",
        "* FL\xC3\x84GS",
    };
    for (const std::string& Raw : Refused)
        EXPECT_FALSE(Parses(Raw)) << Raw;
}

// Checks how a reader learns, from a line without its CR LF, that a literal follows and how many
// bytes it has. The announcement counts only at the very end: "{5})" and "{5} " announce nothing.
TEST(ImapReply, TrailingLiteral)
{
    // No Size means the response ends with this line. {0} is different: an empty literal is
    // announced, and the rest of the response still follows on the next line.
    struct Row { std::string Line; std::optional<std::uint64_t> Size; };
    // 9223372036854775807 is 2^63 - 1, the largest size taken; one more gives no size instead of a
    // wrapped or clamped one.
    const Row Rows[] = {
        {"* 1 FETCH (BODY[HEADER] {342}", 342},
        {"A1 LOGIN {5+}", 5},
        {"{0}", 0},
        {"x {007}", 7},
        {"x {9223372036854775807}", 9223372036854775807ull},
        {"x {9223372036854775808}", std::nullopt},  // past 63 bits
        {"x {99999999999999999999999}", std::nullopt},
        {"x {}", std::nullopt},
        {"x {+}", std::nullopt},
        {"x {5++}", std::nullopt},
        {"x {5} ", std::nullopt},
        {"x {a5}", std::nullopt},
        {"x 5}", std::nullopt},
        {"x {5}}", std::nullopt},
        {"}", std::nullopt},
        {"", std::nullopt},
        {"* 1 FETCH (BODY[] {5})", std::nullopt},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(TrailingLiteral(r.Line), r.Size) << r.Line;
}

// Checks the strict form for message numbers and UIDs: 1 to 4294967295, digits only, no leading
// zero, sign or blank.
TEST(ImapReply, Numbers)
{
    struct Row { const char* Text; std::optional<std::uint32_t> Value; };
    // 18446744073709551617 is 2^64 + 1. A 64-bit sum would wrap round to 1 and look valid, so the
    // range has to be checked while the digits are read.
    const Row Rows[] = {
        {"1", 1u}, {"3857529045", 3857529045u}, {"4294967295", 4294967295u},
        {"0", std::nullopt}, {"4294967296", std::nullopt}, {"18446744073709551617", std::nullopt},
        {"007", std::nullopt}, {"+5", std::nullopt}, {"-5", std::nullopt}, {" 5", std::nullopt},
        {"5 ", std::nullopt}, {"5a", std::nullopt}, {"", std::nullopt}, {"*", std::nullopt},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(ImapNumber(r.Text), r.Value) << r.Text;
}

// Checks that the numbers are sorted, freed of duplicates and joined into runs: 12, 1, 3, 2, 4, 9,
// 11, 10, 7 becomes 1 to 4, 7, and 9 to 12, written "1:4,7,9:12". The caller's order is lost.
TEST(ImapReply, SequenceSetsWritten)
{
    struct Row { TNumbers Numbers; const char* Set; };
    // No numbers give an empty text, which is not a valid set, so a caller has to check for it
    // before building a command. The rows with 4294967295 end a run at the top of the range, where
    // adding one to look for a neighbour would wrap to 0.
    const Row Rows[] = {
        {{}, ""},
        {{7}, "7"},
        {{12, 1, 3, 2, 4, 9, 11, 10, 7}, "1:4,7,9:12"},
        {{5, 5, 5, 6, 6}, "5:6"},
        {{319, 304, 320}, "304,319:320"},
        {{4294967295u, 4294967294u, 1}, "1,4294967294:4294967295"},
        {{4294967295u}, "4294967295"},
        {{0, 1, 2}, "1:2"},  // 0 names no message
    };
    for (const Row& r : Rows)
        EXPECT_EQ(ImapSequenceSet(r.Numbers), r.Set) << r.Set;
}

// Checks that ranges are written out as single numbers. A reversed range such as "5:3" still
// counts upwards, duplicates stay, and one bad part refuses the whole set.
TEST(ImapReply, SequenceSetsRead)
{
    struct Row { const char* Text; std::optional<TNumbers> Numbers; };
    // "*" is refused because its value depends on the mailbox, which the text alone does not tell.
    // In "4294967294:4294967295" the last number is also the largest possible, so a loop that runs
    // until it is past the end would never stop.
    const Row Rows[] = {
        {"304,319:320", TNumbers{304, 319, 320}},
        {"3956:3958", TNumbers{3956, 3957, 3958}},
        {"5:3", TNumbers{3, 4, 5}},
        {"9,1:2,9", TNumbers{9, 1, 2, 9}},  // in the order written: COPYUID pairs by place
        {"4294967295", TNumbers{4294967295u}},
        {"4294967294:4294967295", TNumbers{4294967294u, 4294967295u}},
        {"1:*", std::nullopt},
        {"*", std::nullopt},
        {"", std::nullopt},
        {",1", std::nullopt},
        {"1,", std::nullopt},
        {"1,,2", std::nullopt},
        {"1:", std::nullopt},
        {":2", std::nullopt},
        {"1:2:3", std::nullopt},
        {"0:3", std::nullopt},
        {"1 2", std::nullopt},
        {"4294967296", std::nullopt},
        {"1:4294967295", std::nullopt},  // past the limit, refused without writing them all out
    };
    for (const Row& r : Rows)
        EXPECT_EQ(ParseImapSequenceSet(r.Text), r.Numbers) << r.Text;

    EXPECT_EQ(ParseImapSequenceSet("1:3,7", 4), (TNumbers{1, 2, 3, 7}));
    // The second argument bounds the numbers written out, not the parts: "1:3,7" makes four and
    // fits, "1:3,7:8" makes five.
    EXPECT_EQ(ParseImapSequenceSet("1:3,7:8", 4), std::nullopt);
    TNumbers All(100000);
    for (std::uint32_t i = 0; i < All.size(); ++i)
        All[i] = i + 1;
    EXPECT_EQ(ParseImapSequenceSet("1:100000"), All);
    // Together with the line above, this fixes the default limit at 100000 numbers, with the limit
    // itself still allowed.
    EXPECT_EQ(ParseImapSequenceSet("1:100001"), std::nullopt);
    // Writing and reading back gives the same numbers only for lists that are ascending and free
    // of duplicates, as these are; {9, 1, 2, 9} would come back as {1, 2, 9}.
    for (const TNumbers& N : {TNumbers{1, 2, 3, 10, 12, 13}, TNumbers{1, 4294967295u}, TNumbers{42}, All})
        EXPECT_EQ(ParseImapSequenceSet(ImapSequenceSet(N)), N);
}

// Checks which texts can be sent as a quoted string. Quotes and backslashes get a backslash before
// them; tabs, parentheses and "{5}" need nothing, since they have no meaning inside quotes.
TEST(ImapReply, QuotedArguments)
{
    // No Quoted means the text cannot be written this way: CR, LF, NUL and 8-bit bytes are
    // refused, not dropped or replaced, so a password is not silently changed.
    struct Row { std::string Text; std::optional<std::string> Quoted; };
    const Row Rows[] = {
        {"alice", "\"alice\""},
        {"", "\"\""},
        {"pa\"ss\\word", "\"pa\\\"ss\\\\word\""},
        {"two words\t(and {5})", "\"two words\t(and {5})\""},
        {"a\rb", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\0b"s, std::nullopt},
        {"пароль", std::nullopt},
        {"caf\xE9", std::nullopt},
    };
    for (const Row& r : Rows) {
        EXPECT_EQ(ImapQuoted(r.Text), r.Quoted) << r.Text;
        // What is quoted reads back as the very text.
        if (r.Quoted) {
            // The quoted form is put into a made-up response, so the parser has to undo exactly
            // the escapes ImapQuoted added. The check on Quoted above keeps refused texts from
            // being dereferenced.
            EXPECT_EQ(Parsed("* X " + *r.Quoted).Data, std::vector<TImapValue>{S(r.Text)}) << r.Text;
        }
    }
}

// Checks the modified UTF-7 of IMAP mailbox names: printable ASCII stands for itself, "&" is
// written "&-", and the rest is UTF-16 in base64 between "&" and "-", with "," in place of "/".
TEST(ImapReply, MailboxNames)
{
    struct Row { const char* Wire; const char* Utf8; };
    // Rows are tested in both directions, so Wire has to be the exact spelling the encoder
    // produces. "&2D3eAA-" holds the bytes D8 3D DE 00, a surrogate pair that makes the one
    // character U+1F600.
    const Row Rows[] = {
        {"~peter/mail/&U,BTFw-/&ZeVnLIqe-", "~peter/mail/台北/日本語"},
        {"&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-", "Отправленные"},
        {"Entw&APw-rfe", "Entwürfe"},
        {"Tom &- Jerry", "Tom & Jerry"},
        {"&-&-", "&&"},
        {"&2D3eAA-", "😀"},
        {"INBOX", "INBOX"},
        {"", ""},
    };
    for (const Row& r : Rows) {
        EXPECT_EQ(DecodeMailboxName(r.Wire), r.Utf8) << r.Wire;
        EXPECT_EQ(EncodeMailboxName(r.Utf8), r.Wire) << r.Utf8;
    }

    // The decoder takes one spelling per name, so two different wire names cannot decode to the
    // same text. "&AOk-" would be é (00 E9 and two zero bits); "&AOl-" holds the same character
    // with a leftover bit set and is refused, as is a shifted "A" that should stand plain.
    const std::string Broken[] = {
        "&U,BTFw",      // the shift is never closed
        "&",
        "a&",
        "&U,B*TFw-",    // not base64
        "&U,B/TFw-",    // '/' is ',' here
        "&AOl-",        // bits set past the last whole character
        "&AOkA-",       // an odd number of bytes
        "&AA-",
        "&A-",
        "&2D0-",        // a high surrogate alone
        "&3gA-",        // a low surrogate alone
        "&2D0A6Q-",     // a high surrogate followed by no low one
        "&2D0-&3gA-",   // the halves of one character in two shifts
        "&AEE-",        // shifted "A"
        "&ACY-",        // shifted "&"
        "&AAA-",        // NUL
        "Entw\xC3\xBCrfe",  // 8-bit bytes
        "a\tb",
    };
    for (const std::string& Wire : Broken)
        EXPECT_EQ(DecodeMailboxName(Wire), std::nullopt) << Wire;

    // Names mixing plain and shifted runs. Control characters have to be shifted as well, since
    // the decoder refuses a raw tab. The name "&-" goes out as "&--", so that its "&" is not taken
    // for an escape already made.
    for (const std::string Name : {"Входящие/Спам", "a&b&&c", "日本語 mixed 台北 😀 text", "\x01tab\there", "&-", "~"}) {
        EXPECT_EQ(DecodeMailboxName(EncodeMailboxName(Name)), Name) << Name;
    }
    // Bytes that are not UTF-8 still give a name the server can read back.
    EXPECT_EQ(DecodeMailboxName(EncodeMailboxName("caf\xE9")), "caf\xEF\xBF\xBD");
}
