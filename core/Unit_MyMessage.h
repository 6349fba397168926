// One message header as seen on a server, and the lists that hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One entry of a header's address list: display name (may be empty) and mailbox address text.
struct EmailAddressItem {
    std::string Name;
    std::string Address;
    bool operator==(const EmailAddressItem&) const = default;
};

using TEmailAddressList = std::vector<EmailAddressItem>;

// What shows that a message is wanted although no rule of the user's says so.
enum class TEvidenceKind : std::uint8_t {
    None,
    // In-Reply-To or References cite a Message-ID of a message the user has (Detail: that ID).
    Reply,
    // The sender's domain is that of a full address on the white list (Detail: the domain).
    Organisation,
    // It came through a mailing list the user reads (Detail: the List-Id), and the second opinion does
    // not find it spam-like.
    List,
    // The second opinion is confident it is wanted (Detail: how many kept messages it resembles).
    Opinion,
};

// What the second opinion learned from a message, so that a move the other way can take it back.
enum class TTrained : std::uint8_t { No, Wanted, Spam };

struct TEvidence {
    TEvidenceKind Kind = TEvidenceKind::None;
    std::string Detail;
    // The message would have gone to spam without it: it was kept out.
    bool KeptOut = false;
    bool operator==(const TEvidence&) const = default;
};

// The first of the built-in tests that flags a message (the index of its walk in the pass; the count
// of walks when none does), worked out for the header fields it was worked out from (Of, a hash of
// them): the tests read nothing else, and the pass after every run would otherwise run them all again
// over the whole unsorted list. Never stored, and no part of what a message is: equal messages are
// equal whether they have it or not.
struct TTestMarks {
    static constexpr std::uint32_t Unknown = 0xFFFFFFFFu;
    std::uint32_t First = Unknown;
    std::uint32_t Of = 0;
    bool operator==(const TTestMarks&) const noexcept { return true; }
};

struct TMyMessage {
    // The identity of a message everywhere in the program, as the server's UIDL lists it.
    std::string UID;
    EmailAddressItem From;
    EmailAddressItem Sender;
    TEmailAddressList ReplyTo;
    // To. A message fetched by a run always has at least one entry (an empty one when there was no To).
    TEmailAddressList Recipients;
    TEmailAddressList CCList;
    // Never filled by the header parser; kept so that the record has every field a header can carry.
    TEmailAddressList BccList;
    std::string Subject;
    std::string Organization;

    // Bytes, as POP3 LIST reported them; -1 when the server gave no number.
    std::int32_t Size = 0;
    // To be deleted from its server at the next synchronisation.
    bool DelIt = false;
    // Name of the account the message was fetched from.
    std::string Account;
    // Subject without reply and forward prefixes; derived again whenever Subject is set.
    std::string SubjectText;
    // Why the message is in its list, in a sentence for the user; empty for a message sorted before
    // reasons were kept. Kept out of Messages.dat, whose layout older versions read: Data/Reasons.dat
    // holds it (Unit_ReasonsFile).
    std::string Reason = {};
    // The mark is the user's own (a drop on spam, a double-click, "Move to Spam"). A mark the program
    // set (rules, word table, built-in tests, duplicates) waits for a run the user starts in view.
    // Like Reason, this and the two below are kept beside the store (Unit_FactsFile).
    bool UserMarked = false;
    // The message's own Message-ID without its angle brackets; empty when it had none that reads.
    std::string MessageId = {};
    TEvidence Evidence = {};
    // The Message-IDs that In-Reply-To and References cite, the parent first. The arrival sees up to
    // THeaderLimits::MaxCites; the lists keep MaxKeptCites, so that a correction can find the rest of
    // a conversation again.
    std::vector<std::string> Cites = {};
    // Only from the fetch to the classification, never stored: the Authentication-Results values,
    // topmost first (bounded).
    std::vector<std::string> AuthResults = {};
    // The mailing list's identifier (List-Id, lower-case, without its angle brackets), or empty.
    std::string ListId = {};
    // The header's tokens for the second opinion (HeaderTokens), sorted; empty while the evidence is off.
    std::vector<std::uint32_t> Tokens = {};
    TTrained Trained = TTrained::No;
    // Last, where the record has room for it.
    TTestMarks Marks = {};

    bool operator==(const TMyMessage&) const = default;
};

// The cites a listed message keeps (the newest of its conversation).
inline constexpr std::size_t MaxKeptCites = 20;
// The second opinion's tokens of one message, at most.
inline constexpr std::size_t MaxKeptTokens = 200;

// A message list owns its messages: a message taken out of every list is released.
using TMessageList = std::vector<std::unique_ptr<TMyMessage>>;

// Drops the empty slots a walk left where it moved messages out, keeping the order of the rest.
void CompactMessageList(TMessageList& List);

// Position of the first message whose UID equals Uid byte for byte, or -1. Messages of different
// accounts that share a UID are taken for the same message, as every lookup by UID does.
std::ptrdiff_t FindMessageByUID(const TMessageList& List, std::string_view Uid) noexcept;

}  // namespace ostrel
