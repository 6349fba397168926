/*
 * Converts Windows-1251 bytes to Unicode and back by range: ASCII as it is, the top 64 bytes by a
 * fixed offset, the 64 between through one table. Both directions use that same table, so they
 * stay each other's inverse. ToAnsi and FirstNonAnsi both ask ByteOf, so they agree on what cannot
 * be written.
 */
#include "Unit_Ansi.h"

#include <QList>

#include <array>
#include <cstdint>

namespace ostrel {

namespace {

// 0x80-0xBF; 0x00-0x7F are ASCII and 0xC0-0xFF run through U+0410-U+044F in order.
constexpr std::array<char16_t, 64> High = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

constexpr char16_t UnicodeOf(unsigned char b) noexcept
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return char16_t(0x0410 + (b - 0xC0));
    return High[b - 0x80];
}

// Returns false when the code page has no byte for C.
bool ByteOf(char32_t C, unsigned char& Byte) noexcept
{
    if (C < 0x80) {
        Byte = static_cast<unsigned char>(C);
        return true;
    }
    // U+0416 gives 0xC0 + 6 = 0xC6.
    if (C >= 0x0410 && C <= 0x044F) {
        Byte = static_cast<unsigned char>(0xC0 + (C - 0x0410));
        return true;
    }
    // The position is the byte: U+0401 lies outside the run above, stands at index 40 and gives
    // 0xA8.
    for (std::size_t i = 0; i < High.size(); ++i)
        if (High[i] == C) {
            Byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    return false;
}

}  // namespace

QString FromAnsi(std::string_view Bytes)
{
    QString R;
    // Each byte becomes exactly one QChar, so the loop below can write without checking bounds.
    R.resize(static_cast<qsizetype>(Bytes.size()));
    QChar* Out = R.data();
    for (char c : Bytes)
        *Out++ = QChar(UnicodeOf(static_cast<unsigned char>(c)));
    return R;
}

std::string ToAnsi(const QString& Text)
{
    std::string R;
    R.reserve(static_cast<std::size_t>(Text.size()));
    // Whole code points, so a surrogate pair becomes one "?" and not two.
    for (char32_t C : Text.toUcs4()) {
        // ByteOf leaves b alone when it fails, which is how the "?" survives.
        unsigned char b = '?';
        ByteOf(C, b);
        R.push_back(static_cast<char>(b));
    }
    return R;
}

QString FirstNonAnsi(const QString& Text)
{
    unsigned char b = 0;
    for (char32_t C : Text.toUcs4())
        if (!ByteOf(C, b))
            return QString::fromUcs4(&C, 1);
    return {};
}

}  // namespace ostrel
