// Data/Messages.dat: the three current message lists, kept between runs of the program.
//
// Three sections (unsorted, spam, friends), each a 32-bit message count followed by the messages:
// header block length, header block (Unit_Headers), Size, DelIt, UID, Account.
#pragma once

#include <string>
#include <string_view>

#include "Unit_SharedState.h"

namespace ostrel {

inline constexpr std::string_view MessagesFile = "Data/Messages.dat";

std::string EncodeMessageStore(const TMessageList& Unsorted, const TMessageList& Spam, const TMessageList& Friends);
// Appends to the three lists, SubjectText derived again from Subject. False when the bytes were
// damaged; the whole messages read before the damage are kept.
bool DecodeMessageStore(std::string_view Bytes, TMessageList& Unsorted, TMessageList& Spam, TMessageList& Friends);

// Writes the three current lists (never the previous-run lists), and their reasons to Data/Reasons.dat
// after the store. During a run the caller holds MessagesLock.
void MesListsToFile(TSharedState& S);
// Reads the store into PrevUnsorted, PrevSpam and PrevFriends, where each message waits for a run to
// find it on its server again; then the reasons of those messages.
void FileToMesLists(TSharedState& S);

}  // namespace ostrel
