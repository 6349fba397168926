// Data/Messages.dat: the three current message lists, kept between runs of the program.
//
// Three sections (unsorted, spam, friends), each a 32-bit message count followed by the messages:
// header block length, header block (Unit_Headers), Size, DelIt, UID, Account.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// MesListsToFile in its three steps, so that the encoding can be done under MessagesLock and the
// writing after it, while others already work on the lists: Take encodes every file the save writes,
// in the order it writes them, and counts Wanted.dat and Opinion.dat as saved; Write writes them and
// lets their bytes go, touching no state; Settle, with the state again, marks those two changed once more where their
// write failed.
struct TStoreSave {
    struct TFile {
        std::string_view Name;
        std::vector<std::string> Pieces;  // the file's bytes, one piece after another
        bool Written = false;
    };
    std::string DataDir;
    std::vector<TFile> Files;
};
TStoreSave TakeStoreSave(TSharedState& S);
void WriteStoreSave(TStoreSave& Save);
void SettleStoreSave(TSharedState& S, const TStoreSave& Save);

// Reads the store into PrevUnsorted, PrevSpam and PrevFriends, where each message waits for a run to
// find it on its server again; then the reasons of those messages.
void FileToMesLists(TSharedState& S);

}  // namespace ostrel
