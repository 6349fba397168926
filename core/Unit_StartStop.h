// What happens to the stored state when the program starts and when it ends.
#pragma once

#include <string>

#include "Unit_SharedState.h"

namespace ostrel {

// The data folder: ProgramDir when its Data folder exists or can be made there and a file can be
// written in it; otherwise UserDataDir (made with its parents), so that an installed program in a
// read-only place still keeps its state. Returned with a trailing "/"; "" when neither can be used.
std::string ChooseDataDir(const std::string& ProgramDir, const std::string& UserDataDir);
// "$XDG_DATA_HOME/ostrel", or "~/.local/share/ostrel".
std::string DefaultUserDataDir();

// Removes the black-list addresses whose LastSeen lies more than BlackListPeriod days from now, in
// either direction; a span of exactly the period stays. A period of 0 keeps every address.
void PruneBlackList(TSharedState& S);

// Start: the run flags cleared, the options, then all lists emptied, the message store into the
// previous-run lists, the accounts, the rule files, the word table (with the supplied table taken
// over), the black list pruned, and the views told the (empty) lengths. DataDir must be set.
void LoadState(TSharedState& S);

// Exit: options, accounts, message store (current lists only), rule files, word table. The window
// geometry and list heights in OptionsRecord are the caller's to fill first.
void SaveState(TSharedState& S);

// A save while the program goes on (after a run, after the options dialog, after a drop or a mark):
// what SaveState writes, the message store only with WithStore. The store holds only the current
// lists: before the first run has found the stored messages again, writing it would leave them out of
// the file, and a crash then would lose them.
void SaveCheckpoint(TSharedState& S, bool WithStore);

}  // namespace ostrel
