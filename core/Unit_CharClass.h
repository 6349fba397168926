// Byte classes of the heuristic tests. Only ASCII counts: Cyrillic and other 8-bit bytes are in no
// class, and "y" is neither consonant nor vowel (the vowel-run tests treat it as neutral).
#pragma once

#include <string_view>

namespace ostrel {

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
// Digits only, at least one: a count in a kept sentence.
constexpr bool IsNumber(std::string_view Text) noexcept
{
    if (Text.empty())
        return false;
    for (const char c : Text)
        if (!IsDigit(c))
            return false;
    return true;
}
constexpr bool IsLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsVowel(char c) noexcept
{
    switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u':
    case 'A': case 'E': case 'I': case 'O': case 'U':
        return true;
    default:
        return false;
    }
}
constexpr bool IsConsonant(char c) noexcept { return IsLetter(c) && !IsVowel(c) && c != 'y' && c != 'Y'; }

// The bytes before the first "@"; empty when there is no "@".
constexpr std::string_view LocalPart(std::string_view Address) noexcept
{
    const auto At = Address.find('@');
    return At == std::string_view::npos ? std::string_view() : Address.substr(0, At);
}

// "@" after the first byte: a mailbox address rather than a fragment such as "@host" or "host".
constexpr bool IsFullAddress(std::string_view A) noexcept
{
    const auto At = A.find('@');
    return At != std::string_view::npos && At > 0;
}

}  // namespace ostrel
