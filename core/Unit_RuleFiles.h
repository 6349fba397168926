// The six rule files and the word table file.
//
// Each file is a 32-bit record count followed by the records in list order. Reading appends in file
// order, so a save followed by a load gives every list back exactly. The Decode functions return false
// when the bytes were damaged (a negative count, a count the file cannot hold, a cut record, bytes
// after the last record); whatever whole records came before the damage are kept.
#pragma once

#include <string>
#include <string_view>

#include "Unit_SharedState.h"

namespace ostrel {

inline constexpr std::string_view WhiteAddrFile = "Data/AddressesListWhite.dat";
inline constexpr std::string_view BlackAddrFile = "Data/AddressesListBlack.dat";
inline constexpr std::string_view FireAddrFile = "Data/AddressesListFire.dat";
inline constexpr std::string_view WhiteWordFile = "Data/WordListWhite.dat";
inline constexpr std::string_view BlackWordFile = "Data/WordListBlack.dat";
inline constexpr std::string_view FireWordFile = "Data/WordListFire.dat";
inline constexpr std::string_view WordTableFile = "Data/AI.dat";
// A word table that comes with the program; taken over only when the user has none.
inline constexpr std::string_view SuppliedWordTableFile = "Data/NEW AI.dat";

std::string EncodeAddressRules(const TAddressList& List);
bool DecodeAddressRules(std::string_view Bytes, TAddressList& List);
std::string EncodeWordRules(const TWordList& List);
bool DecodeWordRules(std::string_view Bytes, TWordList& List);
std::string EncodeWordTable(const TAIWordList& List);
bool DecodeWordTable(std::string_view Bytes, TAIWordList& List);

// Address files White, Black, Fire, then word files White, Black, Fire.
void LoadRuleFiles(TSharedState& S);
void SaveRuleFiles(TSharedState& S);

// Takes over the supplied table when there is no Data/AI.dat (otherwise deletes it), then loads
// Data/AI.dat into AIWords in stored order.
void LoadWordTable(TSharedState& S);
void SaveWordTable(TSharedState& S);

}  // namespace ostrel
