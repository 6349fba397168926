// The learned subject-word table.
#include "Unit_Filters.h"

#include <utility>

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

// Each word SplitSubjectWords gives, in order, in one buffer: the table looks up the words of every
// new subject and learns those of every moved one.
template <class TEach>
void ForEachSubjectWord(std::string_view Text, TEach&& Each)
{
    std::string Word;
    const auto Flush = [&] {
        if (Word.size() > 3)
            Each(std::as_const(Word));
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
}

// Where Word is, or would be inserted, in the ordered table. The probe sequence is kept as it always
// was (closed interval, mid rounded down), so that a table read from an older file that is not quite in
// order answers the same as it did there.
TWordLookup SearchWord(const TAIWordList& Words, std::string_view Word)
{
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
    return {static_cast<std::size_t>(Low), false};
}

std::unique_ptr<TAIItem> NewWord(std::string_view Word)
{
    auto Item = std::make_unique<TAIItem>();
    Item->Word = std::string(Word);
    return Item;
}

}  // namespace

std::vector<std::string> SplitSubjectWords(std::string_view Text)
{
    std::vector<std::string> Words;
    ForEachSubjectWord(Text, [&Words](const std::string& W) { Words.push_back(W); });
    return Words;
}

TWordLookup FindOrAddWord(TAIWordList& Words, std::string_view Word)
{
    const TWordLookup L = SearchWord(Words, Word);
    if (!L.Found)
        Words.insert(Words.begin() + static_cast<std::ptrdiff_t>(L.Position), NewWord(Word));
    return L;
}

TAIItem& FindOrAddWordItem(TAIWordList& Words, std::string_view Word, bool& Found)
{
    if (const std::optional<TAIItem*> Indexed = Words.Find(Word)) {
        Found = *Indexed != nullptr;
        if (Found)
            return **Indexed;
        // A word the index lacks is not in the ordered table: the search gives only its place.
        const std::size_t At = SearchWord(Words, Word).Position;
        Words.InsertKeepingIndex(At, NewWord(Word));
        return *std::as_const(Words)[At];
    }
    const TWordLookup L = FindOrAddWord(Words, Word);
    Found = L.Found;
    return *std::as_const(Words)[L.Position];
}

bool IsSpamByWords(TAIWordList& Words, TMyMessage& Msg)
{
    std::size_t Known = 0, Spam = 0;
    ForEachSubjectWord(Msg.SubjectText, [&](const std::string& W) {
        bool Found = false;
        const TAIItem& Item = FindOrAddWordItem(Words, W, Found);
        if (!Found)
            return;
        ++Known;
        if (Item.Weight < 0)
            ++Spam;
    });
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
    ForEachSubjectWord(Text, [&](const std::string& W) {
        bool Found = false;
        TAIItem& Item = FindOrAddWordItem(Words, W, Found);
        Item.Weight = SaturatingAdd(Item.Weight, Step);
    });
}

}  // namespace ostrel
