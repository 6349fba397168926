// Spam classification: sorting a newly fetched header by the rule lists and the learned word table,
// the word table itself, subject normalisation and duplicate marking.
//
// Threads: ClassifyMessage and everything it calls run on a mailbox worker that holds MessagesLock
// for the whole call. The end-of-run passes (DupeDetector) and the learning of drag and drop run on
// the UI thread when no worker runs. MakeSubjectText and SplitSubjectWords are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_SharedState.h"
#include "Unit_SubjectText.h"

namespace ostrel {

// ---- Arrival classification -------------------------------------------------------------------

// Sorts a newly fetched message: white rules put it into the friends list, fiery rules refuse it,
// black rules and then the word table put it into spam, anything else goes to unsorted. The first
// list that matches decides; later lists are not looked at and their statistics stay untouched.
// Returns true when the message was placed (Msg is then moved into the list and left empty). Returns
// false on a fiery match: Msg stays with the caller with DelIt set, to be deleted from its server.
bool ClassifyMessage(TSharedState& S, std::unique_ptr<TMyMessage>& Msg);

// Whether an item of List matches the sender (From or any Reply-To address). Only the first matching
// item is counted for the message. A match in the black or fiery address list sets DelIt.
bool MatchAddressList(TSharedState& S, TAddressList& List, TMyMessage& Msg);

// Whether the lower-cased rule address R matches the message address A. R with an "@" after its first
// byte is a full address and must equal A without regard to case; any other R is a fragment (a domain,
// "@host") that A must contain without regard to case. An empty R matches nothing.
bool AddressMatches(std::string_view R, std::string_view A) noexcept;

// Whether an item of List occurs in the subject (without regard to case, also inside longer words).
// Only the first matching item is counted. A black or fiery word sets DelIt and enters the senders
// into the black address list; a white word enters them into the white address list.
bool MatchWordList(TSharedState& S, TWordList& List, TMyMessage& Msg);

// Appends Msg to one of the three current lists, teaches the word table for spam and friends, and
// tells the list's view its new length with the last row to be shown.
void PlaceMessage(TSharedState& S, TMessageList& List, std::unique_ptr<TMyMessage> Msg);

// Enters the From address (with the message's size) and every Reply-To address that differs from it
// byte for byte (with size 0) into List, or counts the items they already have.
void AddMessageSenders(TSharedState& S, TAddressList& List, const TMyMessage& Msg);

// Counts the first item of List whose Address equals Address without regard to case, or appends a new
// one when Address is a full address ("@" after its first byte). A size of 0 or less marks an entry
// that came from Reply-To: its Comment gets " [from ReplyTo]" and it starts with no match counted.
void AddOrCountAddress(TSharedState& S, TAddressList& List, std::string_view Address, std::string_view Name,
                       std::int32_t Size, const TMyMessage& Msg);

// ---- Word table -------------------------------------------------------------------------------

// The words of a subject the table learns: signs . , ? ! : ; % ' ( ) [ ] { } / " and digits removed
// (not replaced), lower-cased, cut at single spaces, words of 4 bytes or more kept in order with their
// repetitions.
std::vector<std::string> SplitSubjectWords(std::string_view Text);

struct TWordLookup {
    std::size_t Position = 0;
    // The word was in the table already; otherwise it has just been inserted with weight 0.
    bool Found = false;
};

// Binary search for Word in the ordered table; inserts it with weight 0 at its ordered place if new.
TWordLookup FindOrAddWord(TAIWordList& Words, std::string_view Word);

// The table's verdict on a message's SubjectText: each known word counts -1 when its weight is negative
// and +1 otherwise; a total below 0 is spam and sets DelIt. Unknown words are added with weight 0.
bool IsSpamByWords(TAIWordList& Words, TMyMessage& Msg);

// Moves every word of Text by one step (-1 for spam, +1 otherwise; twice that when Strong). Texts of
// 3 bytes or fewer teach nothing.
void LearnSubject(TAIWordList& Words, std::string_view Text, bool Spam, bool Strong);

// ---- Duplicates ---------------------------------------------------------------

// Marks (DelIt) every message of List that has an earlier message with the same Subject (byte for byte)
// and the same Size. Nothing is moved and no mark is cleared.
void MarkDuplicates(TMessageList& List);

// Marks the later copies in the unsorted list and then in the friends list; spam is not examined and
// messages of different lists are never compared.
void DupeDetector(TSharedState& S);

}  // namespace ostrel
