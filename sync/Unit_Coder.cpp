/*
 * Turns header texts that are a koi8-r encoded word into Windows-1251 bytes. DecodeHeaderFields
 * passes each text to DecodeHeaderText, which checks the frame, cuts out the payload and decodes
 * it as base64 or Q. The raw koi8-r bytes that gives are then mapped one for one through a table,
 * so the length no longer changes at that step.
 */
#include "Unit_Coder.h"

#include <optional>

#include <QByteArray>

#include "Unit_Text.h"

namespace ostrel {
namespace {

constexpr std::array<unsigned char, 256> MakeKoi8Table()
{
    // Starts as the identity, so a byte that gets no entry below passes through unchanged.
    std::array<unsigned char, 256> T{};
    for (int i = 0; i < 256; ++i)
        T[std::size_t(i)] = static_cast<unsigned char>(i);
    // The Cyrillic letters 0xC0-0xFF, small letters first, in koi8-r's own (Latin-like) order.
    constexpr unsigned char Letters[64] = {
        0xFE, 0xE0, 0xE1, 0xF6, 0xE4, 0xE5, 0xF4, 0xE3, 0xF5, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
        0xEF, 0xFF, 0xF0, 0xF1, 0xF2, 0xF3, 0xE6, 0xE2, 0xFC, 0xFB, 0xE7, 0xF8, 0xFD, 0xF9, 0xF7, 0xFA,
        0xDE, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC3, 0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
        0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC6, 0xC2, 0xDC, 0xDB, 0xC7, 0xD8, 0xDD, 0xD9, 0xD7, 0xDA};
    // Byte 0xC0 + i takes Letters[i]: the small letter 0xC1 becomes Letters[1], 0xE0, and its
    // capital 0xE1 becomes Letters[33], 0xC0.
    for (int i = 0; i < 64; ++i)
        T[std::size_t(0xC0 + i)] = Letters[i];
    // The few other signs that have a place in Windows-1251; the rest of 0x80-0xBF stays as it is.
    T[0x9A] = 0xDA;
    T[0x9C] = 0xB0;
    T[0x9E] = 0xB7;
    T[0xA3] = 0xB8;
    T[0xA4] = 0xBA;
    T[0xA7] = 0xBF;
    T[0xB0] = 0x9C;
    T[0xB3] = 0xA8;
    T[0xB4] = 0xAA;
    T[0xB7] = 0xAF;
    T[0xBF] = 0xB9;
    return T;
}

std::optional<std::string> DecodeBase64(std::string_view Payload)
{
    const auto R = QByteArray::fromBase64Encoding(QByteArray(Payload.data(), qsizetype(Payload.size())),
                                                  QByteArray::Base64Encoding |
                                                      QByteArray::AbortOnBase64DecodingErrors);
    // Any character outside the base64 alphabet ends up here, and the empty optional makes
    // DecodeHeaderText return its input.
    if (!R)
        return std::nullopt;
    return R.decoded.toStdString();
}

// "=XX" gives the byte XX, "_" a blank; everything else, a lone "=" included, stands for itself.
std::string DecodeQ(std::string_view Payload)
{
    std::string Out;
    Out.reserve(Payload.size());
    for (std::size_t i = 0; i < Payload.size(); ++i) {
        const char c = Payload[i];
        if (c == '_') {
            Out += ' ';
        } else if (c == '=' && i + 2 < Payload.size() && HexDigitValue(Payload[i + 1]) >= 0 &&
                   HexDigitValue(Payload[i + 2]) >= 0) {
            Out += static_cast<char>(HexDigitValue(Payload[i + 1]) * 16 + HexDigitValue(Payload[i + 2]));
            i += 2;
        } else {
            Out += c;
        }
    }
    return Out;
}

}  // namespace

// Built from a constant expression, so it is filled before any code runs and needs no lock or
// start-up order.
const std::array<unsigned char, 256> Koi8ToWin1251Table = MakeKoi8Table();

std::string Koi8ToWin1251(std::string_view Koi8)
{
    std::string Out(Koi8);
    for (char& c : Out)
        c = static_cast<char>(Koi8ToWin1251Table[static_cast<unsigned char>(c)]);
    return Out;
}

std::string DecodeHeaderText(std::string_view Text)
{
    // The length test comes first, since front() and back() need a non-empty text; nine is the "="
    // plus the eight characters compared.
    if (Text.size() < 9 || Text.front() != '=' || Text.back() != '=' || !SameText(Text.substr(1, 8), "?koi8-r?"))
        return std::string(Text);

    // Past the charset and the encoding letter: three times up to and including the next "?".
    std::string_view Payload = Text;
    // "=?koi8-r?B?8NLJ?=" shrinks to "koi8-r?B?8NLJ?=", "B?8NLJ?=" and "8NLJ?=". The payload 8NLJ
    // then decodes to F0 D2 C9, which the table turns into CF F0 E8.
    for (int i = 0; i < 3; ++i) {
        const auto Q = Payload.find('?');
        if (Q != std::string_view::npos)
            Payload.remove_prefix(Q + 1);
    }
    // Searched only after the cut: in "?Q?=F0?=" the "?" of the encoding mark and the "=" of the
    // first byte would otherwise pass for the end.
    const auto End = Payload.find("?=");
    Payload = End == std::string_view::npos ? std::string_view() : Payload.substr(0, End);

    const std::string Upper = UpperCase(Text);
    std::optional<std::string> Decoded;
    if (Upper.find("?B?") != std::string::npos)
        Decoded = DecodeBase64(Payload);
    else if (Upper.find("?Q?") != std::string::npos)
        Decoded = DecodeQ(Payload);
    // Neither encoding mark was found, or the base64 was bad.
    if (!Decoded)
        return std::string(Text);
    return Koi8ToWin1251(*Decoded);
}

void DecodeHeaderFields(TMyMessage& Msg)
{
    Msg.Subject = DecodeHeaderText(Msg.Subject);
    Msg.From.Name = DecodeHeaderText(Msg.From.Name);
    Msg.Organization = DecodeHeaderText(Msg.Organization);
    for (auto& R : Msg.ReplyTo)
        R.Name = DecodeHeaderText(R.Name);
    for (auto& R : Msg.Recipients)
        R.Name = DecodeHeaderText(R.Name);
}

}  // namespace ostrel
