// The learned subject-word table.
#include "Unit_Filters.h"

#include "Unit_Reasons.h"
#include "Unit_RuleStats.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

bool IsDroppedSign(char c) noexcept
{
    switch (c) {
    case '.': case ',': case '?': case '!': case ':': case ';': case '%': case '\'':
    case '(': case ')': case '[': case ']': case '{': case '}': case '/': case '"':
        return true;
    default:
        return c >= '0' && c <= '9';
    }
}

}  // namespace

std::vector<std::string> SplitSubjectWords(std::string_view Text)
{
    std::vector<std::string> Words;
    std::string Word;
    const auto Flush = [&] {
        if (Word.size() > 3)
            Words.push_back(std::move(Word));
        Word.clear();
    };
    for (const char c : Text) {
        if (IsDroppedSign(c))
            continue;  // removed, not a separator: "don't" is "dont"
        if (c == ' ')
            Flush();
        else
            Word += LowerChar(c);
    }
    Flush();
    return Words;
}

TWordLookup FindOrAddWord(TAIWordList& Words, std::string_view Word)
{
    // The probe sequence is kept as it always was (closed interval, mid rounded down), so that a table
    // read from an older file that is not quite in order answers the same as it did there.
    std::ptrdiff_t Low = 0;
    std::ptrdiff_t High = static_cast<std::ptrdiff_t>(Words.size()) - 1;
    while (Low <= High) {
        const std::ptrdiff_t Mid = (Low + High) / 2;
        const int c = CompareText(Words[static_cast<std::size_t>(Mid)]->Word, Word);
        if (c == 0)
            return {static_cast<std::size_t>(Mid), true};
        if (c < 0)
            Low = Mid + 1;
        else
            High = Mid - 1;
    }
    auto Item = std::make_unique<TAIItem>();
    Item->Word = std::string(Word);
    Words.insert(Words.begin() + Low, std::move(Item));
    return {static_cast<std::size_t>(Low), false};
}

bool IsSpamByWords(TAIWordList& Words, TMyMessage& Msg)
{
    std::size_t Known = 0, Spam = 0;
    for (const auto& W : SplitSubjectWords(Msg.SubjectText)) {
        const TWordLookup L = FindOrAddWord(Words, W);
        if (!L.Found)
            continue;
        ++Known;
        if (Words[L.Position]->Weight < 0)
            ++Spam;
    }
    // The score of -1 per spam word and +1 per other known word is below 0.
    if (Spam * 2 <= Known)
        return false;
    Msg.DelIt = true;
    Msg.Reason = WordTableReason(Spam, Known);
    return true;
}

void LearnSubject(TAIWordList& Words, std::string_view Text, bool Spam, bool Strong)
{
    if (Text.size() <= 3)
        return;
    std::int32_t Step = Spam ? -1 : 1;
    if (Strong)
        Step *= 2;
    for (const auto& W : SplitSubjectWords(Text)) {
        TAIItem& Item = *Words[FindOrAddWord(Words, W).Position];
        Item.Weight = SaturatingAdd(Item.Weight, Step);
    }
}

}  // namespace ostrel
