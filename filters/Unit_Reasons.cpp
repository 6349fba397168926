/*
 * Builds the sentences shown to the user from fixed wording and the rule, word, address or finding
 * handed in. ListName opens a sentence and is capitalised; KindName stands inside one and is lower
 * case. The finished sentences end in a full stop, which MovedReason takes off again to add a
 * move.
 */
#include "Unit_Reasons.h"

namespace ostrel {
namespace {

std::string_view ListName(TRuleList List)
{
    // Without a default label a compiler can warn when a new list is added; Black leaves the
    // switch for the return below, which also covers a value outside the enum.
    switch (List) {
    case TRuleList::White:
        return "White list";
    case TRuleList::Fiery:
        return "Fiery list";
    case TRuleList::Black:
        break;
    }
    return "Black list";
}

// The lists as the sentences name them, in lower case within a sentence.
std::string_view KindName(TListKind Kind)
{
    switch (Kind) {
    case TListKind::Spam:
        return "spam";
    case TListKind::Friends:
        return "friends";
    case TListKind::Unsorted:
        break;
    }
    return "unsorted";
}

}  // namespace

std::string Quoted(std::string_view Text)
{
    // Appended rather than added up: GCC 12 warns falsely (-Wrestrict) on "\"" + std::string(...).
    std::string Out;
    Out.reserve(Text.size() + 2);
    Out += '"';
    Out += Text;
    Out += '"';
    return Out;
}

std::string AddressRuleReason(TRuleList List, std::string_view Rule, TSenderField Field, std::string_view Address)
{
    return std::string(ListName(List)) + ": the address rule " + Quoted(Rule) + " matches " +
           (Field == TSenderField::From ? "the sender " : "the Reply-To address ") + std::string(Address) + ".";
}

std::string WordRuleReason(TRuleList List, std::string_view Word)
{
    return std::string(ListName(List)) + ": the subject word " + Quoted(Word) + " is in the subject.";
}

std::string WordTableReason(std::size_t Spam, std::size_t Known)
{
    // Spam outweighs the rest, so with two known words or more at least two lean to spam.
    if (Known == 1)
        return "Word table: the one subject word it knows leans to spam.";
    // Spam must not exceed Known, or the unsigned difference wraps. Spam 2 and Known 3 read "2 of
    // the 3 subject words it knows lean to spam (1 to good mail)".
    return "Word table: " + std::to_string(Spam) + " of the " + std::to_string(Known) +
           " subject words it knows lean to spam (" + std::to_string(Known - Spam) + " to good mail).";
}

std::string NoRuleReason() { return "No rule matched, and the word table did not find it spam."; }

std::string BuiltInTestReason(std::string_view Finding)
{
    if (Finding.empty())
        return "A built-in test found it spam.";
    return "Built-in test: " + std::string(Finding) + ".";
}

std::string MovedReason(std::string Reason, TListKind From, TListKind To)
{
    // The stop goes so that the move continues the sentence, and repeated moves chain: "...; moved
    // from unsorted to spam; moved from spam to friends."
    if (!Reason.empty() && Reason.back() == '.')
        Reason.pop_back();
    return Reason + "; moved from " + std::string(KindName(From)) + " to " + std::string(KindName(To)) + ".";
}

std::string DropReason(TListKind To, bool Dragged)
{
    const std::string Where(KindName(To));
    if (Dragged)
        return "You moved it to " + Where + ".";
    return "You moved a message from the same sender to " + Where + ", and this one went with it.";
}

// The result is a view of the caller's text or of the constant, so it must not outlive the string
// passed in.
std::string_view ShownReason(std::string_view Reason) noexcept { return Reason.empty() ? NoReasonRecorded : Reason; }

}  // namespace ostrel
