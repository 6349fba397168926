// The one rounding rule of the program: to the nearest whole number, halves to the even neighbour.
// Used for kilobyte sizes, percentages, list heights and elapsed seconds alike, so that the same
// figure never shows two different ways in two places.
#pragma once

#include <cstdint>

namespace ostrel {

// Rounds X to the nearest integer, halves to even. Independent of the floating-point rounding mode.
std::int64_t RoundHalfEven(double X) noexcept;

// Bytes shown as kilobytes: Bytes / 1024, rounded as above. Exact for every 64-bit byte count.
std::int64_t KiloBytes(std::int64_t Bytes) noexcept;

}  // namespace ostrel
