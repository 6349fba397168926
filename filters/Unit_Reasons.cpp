#include "Unit_Reasons.h"

#include <iterator>

#include "Unit_CharClass.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// Every sentence whole, one per list, field and move, so that a translation never has to fit a list's
// name into a sentence written for another.
constexpr const char* AddressRuleSentences[3][2] = {
    {QT_TRANSLATE_NOOP("Reasons", "White list: the address rule \"%1\" matches the sender %2."),
     QT_TRANSLATE_NOOP("Reasons", "White list: the address rule \"%1\" matches the Reply-To address %2.")},
    {QT_TRANSLATE_NOOP("Reasons", "Black list: the address rule \"%1\" matches the sender %2."),
     QT_TRANSLATE_NOOP("Reasons", "Black list: the address rule \"%1\" matches the Reply-To address %2.")},
    {QT_TRANSLATE_NOOP("Reasons", "Fiery list: the address rule \"%1\" matches the sender %2."),
     QT_TRANSLATE_NOOP("Reasons", "Fiery list: the address rule \"%1\" matches the Reply-To address %2.")},
};

constexpr const char* WordRuleSentences[3] = {
    QT_TRANSLATE_NOOP("Reasons", "White list: the subject word \"%1\" is in the subject."),
    QT_TRANSLATE_NOOP("Reasons", "Black list: the subject word \"%1\" is in the subject."),
    QT_TRANSLATE_NOOP("Reasons", "Fiery list: the subject word \"%1\" is in the subject."),
};

constexpr const char* OneWordLeansToSpam =
    QT_TRANSLATE_NOOP("Reasons", "Word table: the one subject word it knows leans to spam.");
constexpr const char* WordsLeanToSpam =
    QT_TRANSLATE_NOOP("Reasons", "Word table: %1 of the %2 subject words it knows lean to spam (%3 to good mail).");
constexpr const char* NoRuleMatched =
    QT_TRANSLATE_NOOP("Reasons", "No rule matched, and the word table did not find it spam.");
constexpr const char* BuiltInTestFoundIt = QT_TRANSLATE_NOOP("Reasons", "A built-in test found it spam.");
constexpr const char* BuiltInTestFinding = QT_TRANSLATE_NOOP("Reasons", "Built-in test: %1.");

// [From][To] in the order of TListKind (unsorted, spam, friends); a list never moves to itself.
constexpr const char* MovedSentences[3][3] = {
    {nullptr, QT_TRANSLATE_NOOP("Reasons", "%1; moved from unsorted to spam."),
     QT_TRANSLATE_NOOP("Reasons", "%1; moved from unsorted to friends.")},
    {QT_TRANSLATE_NOOP("Reasons", "%1; moved from spam to unsorted."), nullptr,
     QT_TRANSLATE_NOOP("Reasons", "%1; moved from spam to friends.")},
    {QT_TRANSLATE_NOOP("Reasons", "%1; moved from friends to unsorted."),
     QT_TRANSLATE_NOOP("Reasons", "%1; moved from friends to spam."), nullptr},
};

// [To][Dragged] in the order of TListKind.
constexpr const char* DropSentences[3][2] = {
    {QT_TRANSLATE_NOOP("Reasons", "You moved a message from the same sender to unsorted, and this one went with it."),
     QT_TRANSLATE_NOOP("Reasons", "You moved it to unsorted.")},
    {QT_TRANSLATE_NOOP("Reasons", "You moved a message from the same sender to spam, and this one went with it."),
     QT_TRANSLATE_NOOP("Reasons", "You moved it to spam.")},
    {QT_TRANSLATE_NOOP("Reasons", "You moved a message from the same sender to friends, and this one went with it."),
     QT_TRANSLATE_NOOP("Reasons", "You moved it to friends.")},
};

std::size_t ListIndex(TRuleList List) { return List == TRuleList::White ? 0 : List == TRuleList::Black ? 1 : 2; }

std::size_t KindIndex(TListKind Kind) { return Kind == TListKind::Unsorted ? 0 : Kind == TListKind::Spam ? 1 : 2; }

// What the placeholders of the sentences below hold: 'T' words of the user's, of the message or of a
// server, kept as they stand; 'N' a number; 'F' what a built-in test found; 'S' another sentence of
// these; 'C' one without its full stop.
//
// Those that hold other sentences come first, the move (added last, to any reason) before the rest: a
// sentence that quotes the message's words would otherwise take what was added after it for words of
// the message.
std::vector<TSentence> MakeReasonSentences()
{
    std::vector<TSentence> All;
    const auto Add = [&](const char* Context, const char* Template, std::string_view Parts) {
        if (Template)
            All.push_back({Context, Template, Parts});
    };
    for (const auto& From : MovedSentences)
        for (const char* S : From)
            Add("Reasons", S, "C");
    for (const TSentence& S : KeptOutSentences())
        All.push_back(S);
    for (const auto& List : AddressRuleSentences)
        for (const char* S : List)
            Add("Reasons", S, "TT");
    for (const char* S : WordRuleSentences)
        Add("Reasons", S, "T");
    Add("Reasons", OneWordLeansToSpam, "");
    Add("Reasons", WordsLeanToSpam, "NNN");
    Add("Reasons", NoRuleMatched, "");
    Add("Reasons", BuiltInTestFoundIt, "");
    Add("Reasons", BuiltInTestFinding, "F");
    for (const auto& To : DropSentences)
        for (const char* S : To)
            Add("Reasons", S, "");
    Add("Reasons", NoReasonRecorded.data(), "");
    for (const TSentence& S : EvidenceSentences())
        All.push_back(S);
    return All;
}

std::span<const TSentence> ReasonSentences()
{
    static const std::vector<TSentence> All = MakeReasonSentences();
    return All;
}

bool RetellReasonPart(char Kind, std::string_view Part, TTranslate Translate, std::string& Told);

bool RetellFinding(std::string_view Finding, TTranslate Translate, std::string& Told)
{
    const auto Part = [Translate](char Kind, std::string_view P, std::string& T) {
        return RetellReasonPart(Kind, P, Translate, T);
    };
    for (const std::span<const TSentence> Findings : {CheckFindings(), DictionaryFindings()})
        if (Retell(Finding, Findings, Translate, Part, Told))
            return true;
    return false;
}

bool RetellReasonPart(char Kind, std::string_view Part, TTranslate Translate, std::string& Told)
{
    switch (Kind) {
    case 'N':
        if (!IsNumber(Part))
            return false;
        break;
    case 'W':
        // A count the built-in tests write as a word ("four") up to six, and in digits beyond.
        if (const char* Word = CountWordOf(Part)) {
            Told = Translated(Translate, "Filters_Checks", Word);
            return true;
        }
        if (!IsNumber(Part))
            return false;
        break;
    case 'F':
        if (RetellFinding(Part, Translate, Told))
            return true;
        break;
    case 'S':
        Told = RetoldReason(Part, Translate);
        return true;
    case 'C': {
        // Told as the whole sentence it was, then without its full stop again.
        Told = RetoldReason(std::string(Part) + '.', Translate);
        if (Told.ends_with('.'))
            Told.pop_back();
        return true;
    }
    default:
        break;
    }
    Told = Part;
    return true;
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
    return FilledIn(AddressRuleSentences[ListIndex(List)][Field == TSenderField::From ? 0 : 1], {Rule, Address});
}

std::string WordRuleReason(TRuleList List, std::string_view Word)
{
    return FilledIn(WordRuleSentences[ListIndex(List)], {Word});
}

std::string WordTableReason(std::size_t Spam, std::size_t Known)
{
    // Spam outweighs the rest, so with two known words or more at least two lean to spam.
    if (Known == 1)
        return OneWordLeansToSpam;
    return FilledIn(WordsLeanToSpam, {std::to_string(Spam), std::to_string(Known), std::to_string(Known - Spam)});
}

std::string NoRuleReason() { return NoRuleMatched; }

std::string BuiltInTestReason(std::string_view Finding)
{
    if (Finding.empty())
        return BuiltInTestFoundIt;
    return FilledIn(BuiltInTestFinding, {Finding});
}

std::string MovedReason(std::string Reason, TListKind From, TListKind To)
{
    if (!Reason.empty() && Reason.back() == '.')
        Reason.pop_back();
    if (const char* Sentence = MovedSentences[KindIndex(From)][KindIndex(To)])
        return FilledIn(Sentence, {Reason});
    // No pass moves a message to the list it is in; should one, it says so as it always did.
    static constexpr const char* Names[] = {"unsorted", "spam", "friends"};
    return Reason + "; moved from " + Names[KindIndex(From)] + " to " + Names[KindIndex(To)] + ".";
}

std::string DropReason(TListKind To, bool Dragged) { return DropSentences[KindIndex(To)][Dragged ? 1 : 0]; }

// The result is a view of the caller's text or of the constant, so it must not outlive the string
// passed in.
std::string_view ShownReason(std::string_view Reason) noexcept { return Reason.empty() ? NoReasonRecorded : Reason; }

std::string RetoldReason(std::string_view Reason, TTranslate Translate)
{
    std::string Told;
    const auto Part = [Translate](char Kind, std::string_view P, std::string& T) {
        return RetellReasonPart(Kind, P, Translate, T);
    };
    return Retell(Reason, ReasonSentences(), Translate, Part, Told) ? Told : std::string(Reason);
}

}  // namespace ostrel
