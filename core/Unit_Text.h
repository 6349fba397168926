// Byte-text helpers shared by every layer.
//
// All message and rule text is 8-bit Windows-1251 held in std::string. "Without regard to case" only
// ever folds the ASCII letters: Cyrillic and every other byte compare as they stand, so that the
// program behaves the same whatever the locale of the machine it runs on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Whether S begins with Prefix, without regard to ASCII case.
bool StartsWithText(std::string_view S, std::string_view Prefix) noexcept;

// The sort order of every list the user sees: bytes compared unsigned after folding a-z onto A-Z, a
// prefix first. Because of the upper-case fold "_" (0x5F) sorts after every letter. <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b) noexcept;

}  // namespace ostrel
