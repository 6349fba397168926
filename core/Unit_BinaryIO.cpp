/*
 * Writes and reads the little-endian values of the data files on hosts of either byte order. The
 * writer appends to one growing string. In the reader every access goes through Take, which alone
 * checks the bounds and moves the position forward; the typed reads build on it and set their
 * output only on success.
 */
#include "Unit_BinaryIO.h"

#include <bit>
#include <cstring>
#include <limits>

namespace ostrel {
namespace {

// Mixed byte orders are refused, since the helpers below can only keep the bytes or reverse them.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

template <class T>
void PutLE(std::string& Out, T V)
{
    char B[sizeof(T)];
    std::memcpy(B, &V, sizeof(T));
    // A 32-bit 13 must be stored as 0D 00 00 00; a big-endian host holds 00 00 00 0D, so the bytes
    // are swapped end for end.
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(B[i], B[sizeof(T) - 1 - i]);
    Out.append(B, sizeof(T));
}

template <class T>
T GetLE(const char* P) noexcept
{
    char B[sizeof(T)];
    // Copied rather than read through a cast pointer, because P may point at any offset and need
    // not be aligned for T.
    std::memcpy(B, P, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(B[i], B[sizeof(T) - 1 - i]);
    T V;
    std::memcpy(&V, B, sizeof(T));
    return V;
}

}  // namespace

void TBinaryWriter::Int32(std::int32_t V) { PutLE(Out, V); }
void TBinaryWriter::Double(double V) { PutLE(Out, V); }

void TBinaryWriter::Text(std::string_view V)
{
    const std::size_t Max = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // Cut before the count is written, so that the count and the bytes that follow agree.
    if (V.size() > Max)
        V = V.substr(0, Max);
    Int32(static_cast<std::int32_t>(V.size()));
    Out.append(V);
}

bool TBinaryReader::Take(std::size_t Count, const char*& P) noexcept
{
    // Compared with what is left instead of adding Count to Pos, which could overflow for a huge
    // Count. Pos therefore never passes the end, and Left() cannot wrap.
    if (!Good || Count > Left()) {
        Good = false;
        return false;
    }
    P = In.data() + Pos;
    Pos += Count;
    return true;
}

bool TBinaryReader::Int32(std::int32_t& V) noexcept
{
    const char* P;
    if (!Take(4, P))
        return false;
    V = GetLE<std::int32_t>(P);
    return true;
}

bool TBinaryReader::Double(double& V) noexcept
{
    const char* P;
    if (!Take(8, P))
        return false;
    V = GetLE<double>(P);
    return true;
}

bool TBinaryReader::Byte(std::uint8_t& V) noexcept
{
    const char* P;
    if (!Take(1, P))
        return false;
    V = static_cast<std::uint8_t>(*P);
    return true;
}

bool TBinaryReader::Bool(bool& V) noexcept
{
    std::uint8_t B;
    if (!Byte(B))
        return false;
    V = B != 0;
    return true;
}

bool TBinaryReader::Raw(std::size_t Count, std::string_view& V) noexcept
{
    const char* P;
    if (!Take(Count, P))
        return false;
    // The view points into the reader's input, so it is valid only as long as that buffer.
    V = std::string_view(P, Count);
    return true;
}

bool TBinaryReader::Text(std::string& V)
{
    const std::size_t Start = Pos;
    std::int32_t Count;
    std::string_view Bytes;
    // The sign is tested before the cast, which would make a negative count enormous.
    if (!Int32(Count) || Count < 0 || !Raw(static_cast<std::size_t>(Count), Bytes)) {
        // Needed for a negative count, where no Take has failed. Going back to Start also undoes
        // the four count bytes: a count of 10 with 4 bytes left leaves the position before the
        // count.
        Good = false;
        Pos = Start;
        return false;
    }
    V.assign(Bytes);
    return true;
}

}  // namespace ostrel
