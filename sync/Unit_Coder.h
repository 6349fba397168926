// Decoding of koi8-r header words into the program's Windows-1251 text.
//
// The header parser already decodes encoded words in ISO-* and WINDOWS-* character sets; the one
// further case the program cares about is a header text that is a single koi8-r encoded word. Pure
// functions: safe on any number of worker threads at once.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Unit_MyMessage.h"

namespace ostrel {

// Windows-1251 byte for every koi8-r byte. Below 0x80 and most of 0x80-0xBF map to themselves.
extern const std::array<unsigned char, 256> Koi8ToWin1251Table;

// Every byte of Koi8 converted through Koi8ToWin1251Table.
std::string Koi8ToWin1251(std::string_view Koi8);

// Text that begins "=?koi8-r?" (any case) and ends with "=" is decoded (B or Q) and converted;
// anything else, and any text whose payload does not decode, comes back unchanged. Only the first
// encoded word of the text counts: whatever follows its "?=" is dropped.
std::string DecodeHeaderText(std::string_view Text);

// The fields of a freshly parsed header decoded in place, each result replacing its source: Subject,
// From's name, Organization, and the names of every Reply-To and To entry.
void DecodeHeaderFields(TMyMessage& Msg);

}  // namespace ostrel
