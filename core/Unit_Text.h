// Byte-text helpers shared by every layer.
//
// All message and rule text is 8-bit Windows-1251 held in std::string. "Without regard to case" only
// ever folds the ASCII letters: Cyrillic and every other byte compare as they stand, so that the
// program behaves the same whatever the locale of the machine it runs on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_Translatable.h"

namespace ostrel {

// A-Z -> a-z; every other byte unchanged.
constexpr char LowerChar(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// a-z -> A-Z; every other byte unchanged.
constexpr char UpperChar(char c) noexcept { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The value of a hexadecimal digit (either case), or -1.
constexpr int HexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char u = UpperChar(c);
    return u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
}

// The value of a base64 digit, or -1. Last is the 64th digit: "/" in MIME, "," in the modified UTF-7 of
// mailbox names (RFC 3501).
constexpr int Base64DigitValue(char c, char Last = '/') noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == Last ? 63 : -1;
}

std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);

// Equal without regard to ASCII case.
bool SameText(std::string_view a, std::string_view b) noexcept;

// Whether Needle occurs as a contiguous run of bytes in Haystack. An empty Needle is contained in nothing.
bool ContainsText(std::string_view Haystack, std::string_view Needle) noexcept;

// Whether Needle occurs in Haystack when both are lower-cased. An empty Needle is contained in nothing.
bool ContainsNoCase(std::string_view Haystack, std::string_view Needle) noexcept;

// The position of the first CR or LF at or after From, or npos. Two memchr searches (for the LF,
// then for a CR before it), neither going past the line's end: find_first_of would ask memchr about
// the set for every byte.
std::size_t FindLineEnd(std::string_view S, std::size_t From = 0) noexcept;

// Each piece of Text between Separators (not empty), in order, to Each while it returns true; whether
// every piece was given. Text without a separator is one piece, "" an empty one.
template <class TEach>
bool EveryPiece(std::string_view Text, std::string_view Separator, TEach&& Each)
{
    for (std::size_t At = 0;;) {
        const std::size_t End = std::min(Text.find(Separator, At), Text.size());
        if (!Each(Text.substr(At, End - At)))
            return false;
        if (End == Text.size())
            return true;
        At = End + Separator.size();
    }
}

// Whether S begins with Prefix, without regard to ASCII case.
bool StartsWithText(std::string_view S, std::string_view Prefix) noexcept;

// The sort order of every list the user sees: bytes compared unsigned after folding a-z onto A-Z, a
// prefix first. Because of the upper-case fold "_" (0x5F) sorts after every letter. <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b) noexcept;

// Template with each placeholder %1 ... %9 replaced by its part (Parts[0] for %1); a placeholder
// without a part, and a "%" before anything else, stay as they stand. The sentences a user reads are
// made this way, one template each, so that a window can read a kept sentence back and tell it in the
// user's language (Retell).
std::string FilledIn(std::string_view Template, std::span<const std::string_view> Parts);
std::string FilledIn(std::string_view Template, std::initializer_list<std::string_view> Parts);

// Whether Text is Template filled in; Parts then holds the part of each placeholder by its number
// (Parts[0] for %1). A template with several placeholders may read more than one way: Fits, when
// given, may refuse a part (Number counts from 1), and the next way is tried.
bool ReadFilledIn(std::string_view Text, std::string_view Template, std::vector<std::string_view>& Parts,
                  const std::function<bool(std::size_t Number, std::string_view Part)>& Fits = {});

// A sentence one of the layers makes from a template marked for the translators in Context. Parts has
// a letter for each placeholder (for %1 first), which tells the reader of the sentence what it holds:
// a word of the user's to keep as it stands, a number, another sentence to tell again, ...
struct TSentence {
    const char* Context;
    const char* Template;
    std::string_view Parts;
};

// Tells Text again as the first of Sentences that it reads as: that sentence's template through
// Translate (null: the English template), filled in with each part as Part tells it again. Part gets
// the letter of the placeholder and may refuse the part (false): then the next way of reading is
// tried. False, and Out left alone, when Text is none of the sentences.
bool Retell(std::string_view Text, std::span<const TSentence> Sentences, TTranslate Translate,
            const std::function<bool(char Kind, std::string_view Part, std::string& Told)>& Part, std::string& Out);

// Source in the user's language through Translate; Source itself when Translate is null.
std::string Translated(TTranslate Translate, const char* Context, const char* Source);

}  // namespace ostrel
