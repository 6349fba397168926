// What an IMAP server says, read without trusting any of it (RFC 3501, RFC 9051): pure functions over
// the bytes of one response, for the IMAP client and its fuzz harness.
//
// One response is its first line and, where a line ends with a literal's announcement ("{n}" or
// "{n+}"), the CR LF, the n bytes and the line that goes on after them, exactly as received, without
// the final CR LF. The client reads those pieces (TrailingLiteral tells it how many bytes follow) and
// hands the whole to ParseImapResponse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A value inside a response.
struct TImapValue {
    enum class TKind {
        Atom,    // also numbers, flags ("\Seen"), and fetch item names with their section and partial
                 // ("BODY[HEADER]", "BODY[HEADER.FIELDS (FROM TO)]", "BODY[]<0>"), kept as sent
        String,  // a quoted string (unescaped) or a literal (its bytes as they came)
        Nil,     // NIL
        List,    // a parenthesised list
    };
    TKind Kind = TKind::Atom;
    std::string Text;               // Atom and String
    std::vector<TImapValue> Items;  // List
    bool operator==(const TImapValue&) const = default;
};

struct TImapResponse {
    enum class TKind {
        Tagged,        // "<tag> OK|NO|BAD ..."
        Untagged,      // "* ..."
        Continuation,  // "+ ..."
    };
    TKind Kind = TKind::Untagged;
    std::string Tag;  // Tagged only
    // Upper-cased. Status responses: "OK", "NO", "BAD", "BYE", "PREAUTH". Data: "CAPABILITY", "LIST",
    // "SEARCH", "FLAGS", "ENABLED", "ID", "STATUS", ...; for "* <n> EXISTS|EXPUNGE|RECENT|FETCH" the word,
    // with Number set. Empty for a continuation.
    std::string Name;
    std::optional<std::uint32_t> Number;
    // A status response's (or continuation's) response code without its brackets: the atom upper-cased
    // ("UIDVALIDITY", "CAPABILITY", "ALERT", "COPYUID", "AUTHENTICATIONFAILED", "UNAVAILABLE", ...) and
    // what follows it inside the brackets as sent ("3857529045", "38505 304,319:320 3956:3958").
    std::string Code;
    std::string CodeText;
    // A status response's (or continuation's) human-readable text after the code: never shown, never
    // logged, since a server may put anything there; a continuation's base64 challenge is here.
    std::string Text;
    // A data response's values after Name: the atoms of CAPABILITY, the numbers of SEARCH, LIST's
    // (attributes) delimiter name, FETCH's one list of item names and values.
    std::vector<TImapValue> Data;
    bool operator==(const TImapResponse&) const = default;
};

struct TImapLimits {
    // Lists within lists (BODYSTRUCTURE goes deep, nothing Ostrel asks for does).
    std::size_t MaxDepth = 32;
    // Values in one response, at every depth together.
    std::size_t MaxValues = 1000000;
};

// The size a line (without its CR LF) announces at its end: "{n}" or "{n+}". None when the line ends
// otherwise, or the number is not digits or does not fit 63 bits.
std::optional<std::uint64_t> TrailingLiteral(std::string_view Line);

// One whole response (see above). False, with Out unspecified, for anything that is not one: a line
// without a tag, a tagged response that is not OK, NO or BAD, unbalanced parentheses or brackets, an
// unterminated quoted string, a literal whose bytes are not all there or with text where its CR LF
// belongs, 8-bit or control bytes outside strings, depth or values past Limits.
bool ParseImapResponse(std::string_view Raw, TImapResponse& Out, const TImapLimits& Limits = {});

// In a FETCH response, the value that follows the item Name (compared without regard to ASCII case:
// "UID", "RFC822.SIZE", "BODY[HEADER]", "BODY[]"), or null.
const TImapValue* FetchItem(const TImapResponse& R, std::string_view Name);

// A decimal UID, sequence number or UIDVALIDITY: 1 .. 4294967295. None otherwise (also for 0, signs,
// leading '+', blanks, anything past 2^32 - 1).
std::optional<std::uint32_t> ImapNumber(std::string_view Text);

// A sequence set as IMAP writes it ("1:4,7,9:12"), from numbers in any order (duplicates dropped).
std::string ImapSequenceSet(std::vector<std::uint32_t> Numbers);
// The numbers of a sequence set without "*" ("304,319:320" -> 304, 319, 320; "5:3" -> 3, 4, 5), in the
// order written. None when it is malformed or names more than MaxNumbers numbers.
std::optional<std::vector<std::uint32_t>> ParseImapSequenceSet(std::string_view Text, std::size_t MaxNumbers = 100000);

// An argument as a quoted string ("..." with \ before " and \), or None when it cannot be one (CR, LF,
// NUL or 8-bit bytes: it must then go as a literal).
std::optional<std::string> ImapQuoted(std::string_view Text);

// A mailbox name from the server (modified UTF-7, RFC 3501 5.1.3) as UTF-8; None when it is broken
// (a shift sequence not closed by '-', bad base64, an odd number of bytes, an unpaired surrogate, a
// shifted ASCII character, 8-bit bytes).
std::optional<std::string> DecodeMailboxName(std::string_view Wire);
// UTF-8 (assumed valid) as modified UTF-7, for a name sent back to the server.
std::string EncodeMailboxName(std::string_view Utf8);

}  // namespace ostrel
