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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_SharedState.h"
#include "Unit_SubjectText.h"
#include "Unit_Text.h"

namespace ostrel {

// ---- Arrival classification -------------------------------------------------------------------

// Sorts a newly fetched message: white rules put it into the friends list, fiery rules refuse it,
// black rules and then the word table put it into spam, anything else goes to unsorted. The first
// list that matches decides; later lists are not looked at and their statistics stay untouched.
// Returns true when the message was placed (Msg is then moved into the list and left empty). Returns
// false on a fiery match: Msg stays with the caller with DelIt set, to be deleted from its server.
// Either way the message's Reason says what decided (Unit_Reasons).
bool ClassifyMessage(TSharedState& S, std::unique_ptr<TMyMessage>& Msg);

// Whether an item of List matches the sender (From or any Reply-To address). Only the first matching
// item is counted for the message. A match in the black or fiery address list sets DelIt; any match sets
// the message's Reason to the rule and the address it matched.
// With Skip, items it says yes to are passed over as if they were not in the list.
bool MatchAddressList(TSharedState& S, TAddressList& List, TMyMessage& Msg,
                      bool (*Skip)(const TSharedState&, const TAddressItem&) = nullptr);

// The smallest position at or after From of a rule of the list Index is of that matches the sender
// (From or any Reply-To address), or NoPosition; Found (when given) gets the address it matched: the
// From address, or the first Reply-To that matches that rule.
std::size_t FirstMatchingPosition(const TAddressIndex& Index, const TMyMessage& Msg, std::size_t From = 0,
                                  const std::string** Found = nullptr);

// The first item of List that matches the sender, without counting it; Address (when given) gets the
// address it matched. Items Skip says yes to (with S) are passed over.
const TAddressItem* FirstMatchingItem(const TAddressList& List, const TMyMessage& Msg, const std::string** Address,
                                     bool (*Skip)(const TSharedState&, const TAddressItem&) = nullptr,
                                     const TSharedState* S = nullptr);

// Whether the lower-cased rule address R matches the message address A. R with an "@" after its first
// byte is a full address and must equal A without regard to case; any other R is a fragment (a domain,
// "@host") that A must contain without regard to case. An empty R matches nothing.
bool AddressMatches(std::string_view R, std::string_view A) noexcept;

// Whether an item of List occurs in the subject (without regard to case, also inside longer words).
// Only the first matching item is counted. A black or fiery word sets DelIt and enters the senders
// into the black address list; a white word enters them into the white address list. A match sets the
// message's Reason to the word.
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

// A new address rule for a sender: with a size above 0 it counts the message; otherwise it came from
// Reply-To (or a message without size), says so in its comment and counts nothing yet.
std::unique_ptr<TAddressItem> NewSenderItem(std::string_view Address, std::string_view Name, std::int32_t Size,
                                            double Now);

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

// The item FindOrAddWord finds or adds for Word (Found as there), by the table's index where the table
// is in strict order and by FindOrAddWord's search otherwise.
TAIItem& FindOrAddWordItem(TAIWordList& Words, std::string_view Word, bool& Found);

// The table's verdict on a message's SubjectText: each known word counts -1 when its weight is negative
// and +1 otherwise; a total below 0 is spam and sets DelIt and a Reason with the counts. Unknown words
// are added with weight 0.
bool IsSpamByWords(TAIWordList& Words, TMyMessage& Msg);

// Moves every word of Text by one step (-1 for spam, +1 otherwise; twice that when Strong). Texts of
// 3 bytes or fewer teach nothing.
void LearnSubject(TAIWordList& Words, std::string_view Text, bool Spam, bool Strong);

// ---- Heuristic pass ---------------------------------------------------------------------------

// The built-in tests over the unsorted list after every run: the address lists applied again (steps 1
// and 26), then every heuristic walk in order, each over the list the one before left; at the end the
// three views are told their lengths. Runs on the UI thread when no worker runs; takes no lock.
void InternalSpamFilter(TSharedState& S);

// Applies the white and black address lists again: unsorted messages of white senders go to friends
// (+1 per subject word), of black senders to spam (MoveToSpam); spam messages of white senders go to
// friends (+2 per subject word). A message moved to friends has DelIt cleared. A moved message's reason
// names the rule and the move.
void RecheckAddressLists(TSharedState& S);
// The same with the messages looked at on Threads threads first (1: none, each message in turn), as
// the one above chooses by the lists' length; the outcome is the same.
void RecheckAddressLists(TSharedState& S, std::size_t Threads);

// Moves the unsorted message at Position to the end of the spam list: DelIt set, each subject word
// -1, the senders entered into the black address list. The list slot is left empty for the walk's
// compaction (see WalkUnsorted).
void MoveToSpam(TSharedState& S, std::size_t Position);

// A test that also tells what it found (see the tests below).
using TExplainingTest = bool (*)(const TMyMessage&, std::string* Finding);

// Examines every unsorted message once, in order, and moves those that Test finds to spam, each with
// the reason "Built-in test: <finding>." (a test that tells no finding gives "A built-in test found it
// spam."). A moved message is not seen again by this walk or by later ones; the order of the rest is
// kept.
void WalkUnsorted(TSharedState& S, TExplainingTest Test);

struct THeuristicWalk {
    const char* Name;
    int Step;  // steps 13 and 17 have two walks each
    TExplainingTest Check;
    bool Test(const TMyMessage& M) const { return Check(M, nullptr); }
};

// Every walk between the two address-list rechecks, in the order of the pass.
extern const THeuristicWalk HeuristicWalks[26];

// Works out the first walk whose test flags Msg (Msg.Marks), unless that is known for the header fields
// Msg has now. A worker does it as a header arrives, outside the lists' lock; the pass, for any message
// it finds without. The walks before that one then pass the message by without testing it.
void MarkBuiltInTests(TMyMessage& Msg);

// The tests: true when the message is spam by that test. Then, when Finding is given, it gets what the
// test found, as the end of a sentence without its full stop (the subject word "xxzqv" has no vowels);
// otherwise it is left alone.

// 2: SubjectText shorter than 2 or longer than 80 bytes
bool CheckSubjectLength(const TMyMessage& M, std::string* Finding = nullptr);
// 3: two spaces in a row
bool CheckDoubleSpace(const TMyMessage& M, std::string* Finding = nullptr);
// 4: a word mixes 0x41-0x7A with 0xC0-0xFF
bool CheckMixedAlphabet(const TMyMessage& M, std::string* Finding = nullptr);
// 5: five equal characters in a row
bool CheckRepeatedChars(const TMyMessage& M, std::string* Finding = nullptr);
// 6: four single characters between separators
bool CheckSpacedLetters(const TMyMessage& M, std::string* Finding = nullptr);
// 7: a word of 2 or more bytes all consonants
bool CheckVowellessWord(const TMyMessage& M, std::string* Finding = nullptr);
// 8: five consonants in a row
bool CheckConsonantRun(const TMyMessage& M, std::string* Finding = nullptr);
// 9: last four bytes consonants
bool CheckConsonantEnding(const TMyMessage& M, std::string* Finding = nullptr);
// 10: three vowels in a row, "y" neutral
bool CheckVowelRun(const TMyMessage& M, std::string* Finding = nullptr);
// 11: a digit next to a letter
bool CheckDigitBesideLetter(const TMyMessage& M, std::string* Finding = nullptr);
// 12: nothing but digits
bool CheckDigitsOnly(const TMyMessage& M, std::string* Finding = nullptr);
// 13, first walk: $ % | 0x86 or "__"
bool CheckSpecialSigns(const TMyMessage& M, std::string* Finding = nullptr);
// 13, second walk: "@" not followed by a "."
bool CheckAtSign(const TMyMessage& M, std::string* Finding = nullptr);
// 14: a time of day inside a long subject
bool CheckTimeStamp(const TMyMessage& M, std::string* Finding = nullptr);
// 15: SubjectText still begins with a prefix
bool CheckLeftoverPrefix(const TMyMessage& M, std::string* Finding = nullptr);
// 16: recipient's name or a SpamWords entry in the letters
bool CheckSpamWords(const TMyMessage& M, std::string* Finding = nullptr);
// 17, first walk: signs dropped
bool CheckSpamWholeWordsJoined(const TMyMessage& M, std::string* Finding = nullptr);
// 17, second walk: signs separate words
bool CheckSpamWholeWordsSplit(const TMyMessage& M, std::string* Finding = nullptr);
// 18: first recipient named by its own local part
bool CheckRecipientName(const TMyMessage& M, std::string* Finding = nullptr);
// 19: more than two To and Cc entries
bool CheckRecipientCount(const TMyMessage& M, std::string* Finding = nullptr);
// 20: the only recipient is the sender
bool CheckSelfAddressed(const TMyMessage& M, std::string* Finding = nullptr);
// 21: sender's local part under 3 bytes
bool CheckShortSender(const TMyMessage& M, std::string* Finding = nullptr);
// 22: long consonant run in the sender's local part
bool CheckSenderConsonantRun(const TMyMessage& M, std::string* Finding = nullptr);
// 23: local part ends in three consonants
bool CheckSenderConsonantEnding(const TMyMessage& M, std::string* Finding = nullptr);
// 24: three vowels in a row in the local part
bool CheckSenderVowelRun(const TMyMessage& M, std::string* Finding = nullptr);
// 25: a digit followed by a non-digit in the local part
bool CheckSenderDigits(const TMyMessage& M, std::string* Finding = nullptr);

// The findings of the tests above (those of the dictionaries apart), for reading a reason back: 'T'
// marks words of the message, 'N' a number, 'W' a count the findings write as a word ("four", up to
// six; digits beyond).
std::span<const TSentence> CheckFindings();
// The count word of a finding that Text is ("four"), as marked for the translators; null for any other.
const char* CountWordOf(std::string_view Text);

// ---- Built-in dictionaries ---------------------------------------------------------------------

inline constexpr std::size_t SpamWordsCount = 221;
inline constexpr std::size_t SpamWholeWordsCount = 132;
// Searched inside the subject's letters run together.
extern const std::string_view SpamWords[SpamWordsCount];
// Searched as whole words (with a space before and after).
extern const std::string_view SpamWholeWords[SpamWholeWordsCount];

// Whether the prepared text T (lower-cased, a space at each end) holds an entry of SpamWholeWords
// between two spaces.
bool MatchWholeWords(std::string_view T);
// The first entry of SpamWholeWords that MatchWholeWords finds in T, or an empty view.
std::string_view FirstWholeWord(std::string_view T);

// The findings of the dictionary tests, as CheckFindings gives the others'.
std::span<const TSentence> DictionaryFindings();

// ---- Duplicates ---------------------------------------------------------------

// Marks (DelIt) every message of List that has an earlier message with the same Subject (byte for byte)
// and the same Size. Nothing is moved and no mark is cleared.
void MarkDuplicates(TMessageList& List);

// Marks the later copies in the unsorted list and then in the friends list; spam is not examined and
// messages of different lists are never compared.
void DupeDetector(TSharedState& S);

}  // namespace ostrel
