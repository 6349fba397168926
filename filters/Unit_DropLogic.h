// What a drop of message rows on another view does, and the double-click mark, without any window:
// the main window's handlers call these and then update their views.
//
// UI thread only, outside a run: no lock is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Unit_SharedState.h"

namespace ostrel {

// Rows are accepted only from another view.
constexpr bool AcceptDrop(TListKind From, TListKind To) noexcept { return From != To; }

// Drops the messages at the rows Selected (indexes into the From list, in row order) on the To list.
// Every message of From sharing a sender or Reply-To address (without regard to case) with a dragged
// message moves along, in list order; each is marked for deletion when it lands in spam and unmarked
// otherwise, teaches the word table by the direction, and its addresses are entered into the white or
// black list, or taken off both when it lands in unsorted. Each gets the reason that the user moved it,
// or moved a message of its sender. The views are told the three lengths.
// Returns how many messages moved. Rows past the end of From are ignored.
std::size_t DropMessages(TSharedState& S, TListKind From, TListKind To, const std::vector<std::size_t>& Selected);

// Enters address A into L (the white or the black list): an item the other of the two lists has for A
// moves over first; then L's first item for A is counted (only when Size > 0 and the drop came from
// unsorted), or a new item is made when A is a full address.
void AddSenderAddress(TSharedState& S, TAddressList& L, std::string_view A, std::string_view Comment,
                      std::int32_t Size, bool FromUnsorted);

// Enters the sender of Msg and every Reply-To address into L as a drop does: each through
// AddSenderAddress, the sender with the message's size, a Reply-To without a name under the sender's.
void EnterSenders(TSharedState& S, TAddressList& L, const TMyMessage& Msg, bool FromUnsorted);

// Removes every item of L whose address equals A without regard to case.
void RemoveAddress(TAddressList& L, std::string_view A);

// Double-click: the message of the lowest selected row has its mark inverted. False when nothing is
// selected.
bool ToggleMark(TMessageList& L, const std::vector<std::size_t>& Selected);

}  // namespace ostrel
