// Base64 (RFC 4648, with padding) for the test servers and their tests, which carry SASL data but do not
// link the program's own libraries.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::test {

inline constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline std::string Base64(std::string_view S)
{
    std::string Out;
    for (std::size_t I = 0; I < S.size(); I += 3) {
        std::uint32_t V = std::uint32_t{static_cast<unsigned char>(S[I])} << 16;
        if (I + 1 < S.size())
            V |= std::uint32_t{static_cast<unsigned char>(S[I + 1])} << 8;
        if (I + 2 < S.size())
            V |= static_cast<unsigned char>(S[I + 2]);
        Out += Base64Alphabet[V >> 18 & 63];
        Out += Base64Alphabet[V >> 12 & 63];
        Out += I + 1 < S.size() ? Base64Alphabet[V >> 6 & 63] : '=';
        Out += I + 2 < S.size() ? Base64Alphabet[V & 63] : '=';
    }
    return Out;
}

// None for anything but whole groups of the alphabet with padding only at the end.
inline std::optional<std::string> FromBase64(std::string_view S)
{
    if (S.size() % 4 != 0)
        return std::nullopt;
    std::string Out;
    for (std::size_t I = 0; I < S.size(); I += 4) {
        std::uint32_t V = 0;
        int Padding = 0;
        for (std::size_t J = 0; J < 4; ++J) {
            const char C = S[I + J];
            const char* At = C ? std::strchr(Base64Alphabet, C) : nullptr;
            if (C == '=' && I + 4 == S.size() && J >= 2) {
                ++Padding;
                V <<= 6;
                continue;
            }
            if (!At || Padding > 0)
                return std::nullopt;
            V = V << 6 | static_cast<std::uint32_t>(At - Base64Alphabet);
        }
        Out += static_cast<char>(V >> 16 & 0xff);
        if (Padding < 2)
            Out += static_cast<char>(V >> 8 & 0xff);
        if (Padding < 1)
            Out += static_cast<char>(V & 0xff);
    }
    return Out;
}

}  // namespace ostrel::test
