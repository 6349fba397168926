// POP3 replies as pure functions over bytes: no I/O here, so every rule is tested with raw replies.
// Everything a server sends is untrusted text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class TReplyKind { Ok, Err, Other };

// "+OK" and "-ERR" (any case, alone or followed by a blank) are the two answers; anything else is
// neither and counts as an error of its own kind.
TReplyKind ReplyKind(std::string_view StatusLine) noexcept;

// The text after the status word and its blank ("+OK 2 320" gives "2 320").
std::string_view ReplyText(std::string_view StatusLine) noexcept;

// One line of a multi-line reply: true when it is the terminating "."; otherwise Line loses the
// stuffed leading dot, if any.
bool UnstuffLine(std::string& Line);

// A UIDL line reduced to the identifier: everything up to and including the first blank goes; a line
// without a blank is the identifier as it stands.
std::string UidFromUidlLine(std::string_view Line);

// The size in a LIST reply's text ("n size"): the text after its first blank read as a whole decimal
// number in 0 .. 2^31-1. -1 when there is none, it is no such number, or the text is empty.
std::int32_t SizeFromListText(std::string_view Text) noexcept;

// The response code in brackets at the start of a reply's text (RFC 2449, 3206): "-ERR [IN-USE] busy"
// gives "IN-USE", upper-cased; empty when the text carries none.
std::string ResponseCode(std::string_view StatusLine);

// What a server says it can do, from its CAPA listing (RFC 2449). A server that does not answer CAPA
// can do none of it.
struct TCapabilities {
    bool Stls = false;        // STLS: the connection can be upgraded to TLS (RFC 2595)
    bool Pipelining = false;  // commands may be sent before the replies of earlier ones arrive
    std::vector<std::string> Sasl;  // the SASL mechanisms, upper-cased
    bool operator==(const TCapabilities&) const = default;
};

// Adds one line of a CAPA listing; unknown capabilities are ignored.
void AddCapability(TCapabilities& Caps, std::string_view Line);

// A line for the wire with CR LF; false when Argument would smuggle a line break or NUL into it.
bool MakeCommand(std::string_view Verb, std::string_view Argument, std::string& Out);

}  // namespace ostrel
