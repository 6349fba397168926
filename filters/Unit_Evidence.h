// Evidence that a message is wanted, from the header block a run fetches anyway: a reply to a message
// the user has, or mail from the organisation of someone on the white list. The user's rules see only
// From, Reply-To, To and the subject; this sees what they cannot, and keeps such mail out of spam.
//
// The user's own decisions always win: the white, fiery and black rules the user typed, fiery words
// and drops onto spam are never overridden. What evidence overrides is what the program concluded by
// itself: the word table, the built-in tests, and black addresses a built-in test entered.
//
// Threads: FindEvidence and RememberFriend run on a worker under MessagesLock; the rest on the UI
// thread between runs (or in the end-of-run pass).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_SharedState.h"
#include "Unit_Text.h"

namespace ostrel {

// One result of an Authentication-Results field (RFC 8601): "dkim=pass header.d=example.com".
struct TAuthResult {
    std::string Method;      // lower-case: "dkim", "dmarc", "spf", ...
    std::string Result;      // lower-case: "pass", "fail", ...
    std::string HeaderD;     // header.d, lower-case, or empty
    std::string HeaderFrom;  // header.from, lower-case, or empty
};

struct TAuthResults {
    // Empty when the field does not read: such a field is nobody's and never counts.
    std::string AuthServId;
    std::vector<TAuthResult> Results;
};

// Reads one Authentication-Results value. Comments (nested too) are dropped, quoted strings kept
// whole; at most 32 results are read. Never fails: what does not read is left out.
TAuthResults ParseAuthenticationResults(std::string_view Value);

// The domain of an address, lower-case, or empty when it has none that could be a domain.
std::string AddressDomain(std::string_view Address);

// Whether Domain or a domain above it is on Set ("mail.yahoo.co.uk" is under "yahoo.co.uk").
bool DomainUnder(const std::set<std::string, std::less<>>& Set, std::string_view Domain);

// What shows that Msg is wanted, or Kind None, in this order: a reply (Cites against the IDs of mail
// the user has or sent), the sender's organisation (From, AuthResults, Account), a mailing list the
// user reads (ListId) that the second opinion does not find spam-like, the second opinion's confident
// "wanted" (Tokens). Nothing when the evidence is switched off. The provider's verdict counts only from
// the topmost Authentication-Results field that carries the account's authserv-id; without one known,
// no such field counts at all (anyone can write one). Without WithOrganisation the organisation is not
// looked at: a listed message no longer has the Authentication-Results that must agree with it.
TEvidence FindEvidence(const TSharedState& S, const TMyMessage& Msg, bool WithOrganisation = true);

// Whether evidence found earlier still holds: a reply stays one; an organisation must still be on the
// white list and not be free mail or the user's own; a list must still be one the user reads and the
// message not spam-like; the second opinion must still be confident.
bool EvidenceHolds(const TSharedState& S, const TMyMessage& Msg);

// The domains of the user's own accounts (the domain of each account's user name, and its server's name
// without the first label). When a run starts and before the end-of-run pass: the accounts may have
// changed in between. Nothing while the evidence is off: nothing reads them then, and the next run's
// start brings them up to date. (Whether a white address has a domain, the white list's index tells,
// up to date with every change of the list.)
void RefreshWantedDomains(TSharedState& S);

// A message has arrived in the friends list: its Message-ID is one of mail the user has, and the
// topmost Authentication-Results tells which service the account's provider signs with.
void RememberFriend(TSharedState& S, const TMyMessage& Msg);

// The user kept Msg out of spam, or it reached the friends list: replies to it are replies to mail the
// user has.
void RememberKept(TSharedState& S, const TMyMessage& Msg);

// The user filed Msg: the second opinion learns its tokens as As (No: forgets them), taking back what it
// learned of the same message before. Nothing while the evidence is off.
void TeachOpinion(TSharedState& S, TMyMessage& Msg, TTrained As);

// The day the opinion stamps on what it learns at the time Now (a TDateTime): whole days.
std::uint32_t OpinionDay(double Now);

// Whether a built-in test (not the user) entered the black address Item.
bool EnteredByProgram(const TSharedState& S, const TAddressItem& Item);

// "Looks wanted: a reply to a message you have (<id>).", the organisation's, the list's or the second
// opinion's sentence ("Looks wanted: similar to 12 messages you kept."); "" for none.
std::string EvidenceText(const TEvidence& E);

// The reason of a message kept out of spam: the evidence, then what would have put it there (a reason
// sentence of Unit_Reasons), when that is known.
std::string KeptOutReason(const TEvidence& E, std::string_view WouldHave);

// The sentences of EvidenceText, and the one of KeptOutReason, for reading a reason back (RetoldReason):
// 'T' marks words of the message, 'N' a number, 'S' an evidence sentence and 'C' a reason without its
// full stop.
std::span<const TSentence> EvidenceSentences();
std::span<const TSentence> KeptOutSentences();

}  // namespace ostrel
