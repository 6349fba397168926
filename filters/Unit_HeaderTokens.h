// The tokens the second opinion weighs: what a header block says about who sent a message and how,
// beyond the user's rules (which see only the addresses and the subject).
#pragma once

#include <string_view>
#include <vector>

#include "Unit_MyMessage.h"
#include "Unit_Opinion.h"

namespace ostrel {

// At most this many tokens per message; a header that would give more keeps the first ones in hash
// order (a fair sample), so a header stuffed with words cannot outweigh the rest.
inline constexpr std::size_t MaxTokensPerMessage = MaxKeptTokens;

// The tokens of a message: from Msg (parsed and decoded: From, Reply-To, To, Cc, SubjectText, ListId,
// MessageId) the sender's address, domain and parent domains, its display name's words, Reply-To's
// domain and whether it differs, the To and Cc counts, the subject's words, the List-Id and the
// Message-ID's domain; from the raw Block X-Mailer / User-Agent, the hosts of the topmost Received
// fields and Content-Type. Hashed, sorted, without repeats.
std::vector<TToken> HeaderTokens(const TMyMessage& Msg, std::string_view Block);

}  // namespace ostrel
