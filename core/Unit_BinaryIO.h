// Little-endian binary records of the data files: 32-bit signed integers, 64-bit IEEE-754 doubles,
// one-byte booleans and texts (a 32-bit signed byte count, then the bytes, no terminator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class TBinaryWriter {
public:
    TBinaryWriter() = default;
    // Goes on after the bytes Begun.
    explicit TBinaryWriter(std::string Begun) noexcept : Out(std::move(Begun)) {}
    void Int32(std::int32_t V);
    void Double(double V);
    void Bool(bool V) { Out += V ? '\1' : '\0'; }
    void Byte(std::uint8_t V) { Out += static_cast<char>(V); }
    // A text longer than a 32-bit count can say cannot be stored; it is cut there.
    void Text(std::string_view V);
    void Raw(std::string_view V) { Out.append(V); }
    const std::string& Bytes() const noexcept { return Out; }
    std::string Take() noexcept { return std::move(Out); }

private:
    std::string Out;
};

// Reads from a byte buffer without ever trusting it: every read checks that its bytes are there and
// fails (returning false, leaving the position) when they are not. A failed read is sticky: Ok() stays
// false, so a record reader can check once at the end.
class TBinaryReader {
public:
    explicit TBinaryReader(std::string_view Bytes) noexcept : In(Bytes) {}

    bool Int32(std::int32_t& V) noexcept;
    bool Double(double& V) noexcept;
    // Any byte other than 0 reads as true.
    bool Bool(bool& V) noexcept;
    bool Byte(std::uint8_t& V) noexcept;
    // A negative count, or one larger than the bytes left, fails without allocating.
    bool Text(std::string& V);
    bool Raw(std::size_t Count, std::string_view& V) noexcept;

    std::size_t Left() const noexcept { return In.size() - Pos; }
    bool AtEnd() const noexcept { return Pos == In.size(); }
    bool Ok() const noexcept { return Good; }

private:
    bool Take(std::size_t Count, const char*& P) noexcept;
    std::string_view In;
    std::size_t Pos = 0;
    bool Good = true;
};

}  // namespace ostrel
