// Data/Options.dat: one packed 44-byte record of settings and window geometry.
#pragma once

#include <string>
#include <string_view>

#include "Unit_SharedState.h"

namespace ostrel {

inline constexpr std::string_view OptionsFile = "Data/Options.dat";
inline constexpr std::size_t OptionsRecordBytes = 44;

// The 44 bytes of a record, little-endian, packed; the three reserved bytes are zero.
std::string EncodeOptions(const TOptionsRecord& R);
// Reads the first 44 bytes (a longer file is read by its first record). False when there are fewer.
bool DecodeOptions(std::string_view Bytes, TOptionsRecord& R);

// Missing, short or foreign (mark other than 110) files give the defaults, written at once; a short or
// foreign file is first moved aside.
void LoadOptions(TSharedState& S);
void SaveOptions(TSharedState& S);
// Every setting to its default, and the file written at once.
void ResetOptions(TSharedState& S);

}  // namespace ostrel
