// The sentences that tell the user why a message is in its list (TMyMessage::Reason). They quote rule
// items, subject words and addresses as they stand, so they are Windows-1251 bytes like those.
//
// The sentences are put together here, the built-in tests giving only what they found, so that they
// keep one voice. They are kept in English (the reasons file, the bin's index); a window tells them in
// the user's language with RetoldReason. Pure; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Unit_SharedState.h"
#include "Unit_Translatable.h"

namespace ostrel {

// Text in double quotes, as the sentences quote words and addresses.
std::string Quoted(std::string_view Text);

enum class TRuleList { White, Black, Fiery };

// Where an address rule found its match: the From address, or a Reply-To address.
enum class TSenderField { From, ReplyTo };

// White list: the address rule "joe@example.com" matches the sender joe@example.com.
std::string AddressRuleReason(TRuleList List, std::string_view Rule, TSenderField Field, std::string_view Address);

// Black list: the subject word "viagra" is in the subject.
std::string WordRuleReason(TRuleList List, std::string_view Word);

// The word table's spam verdict: of the Known subject words it had before this message, Spam leaned to
// spam and the rest to good mail.
std::string WordTableReason(std::size_t Spam, std::size_t Known);

// No rule matched, and the word table did not find it spam.
std::string NoRuleReason();

// Built-in test: <Finding>. Finding is what a Check* test reports, without the full stop; a test that
// reports nothing leaves only "A built-in test found it spam."
std::string BuiltInTestReason(std::string_view Finding);

// The reason a rule gave, told as a move the after-run recheck made: "...; moved from spam to friends."
std::string MovedReason(std::string Reason, TListKind From, TListKind To);

// You moved it to spam. Dragged: the user took this message itself; otherwise it went along with a
// message of the same sender.
std::string DropReason(TListKind To, bool Dragged);

// What to show for a message without a recorded reason: it was stored before reasons were kept.
inline constexpr std::string_view NoReasonRecorded =
    QT_TRANSLATE_NOOP("Reasons", "No reason was recorded for this message: it was sorted before Ostrel kept reasons.");

// Reason as the user sees it: the recorded sentence, or NoReasonRecorded when there is none.
std::string_view ShownReason(std::string_view Reason) noexcept;

// Reason (UTF-8: the sentence as kept, turned into Unicode) told in the user's language through
// Translate: every sentence of this file, of the built-in tests' findings and of the evidence (Unit_Evidence)
// is read back and told again, the words it quotes as they stand. A sentence none of them reads as
// comes back unchanged; with Translate null, every one does.
std::string RetoldReason(std::string_view Reason, TTranslate Translate);

}  // namespace ostrel
