// What must hold after every run of a soak, however the run ended. Each check returns the problems it
// found, one readable line each, so that a test can show the first few and a test of the checks can
// plant a fault and see it reported.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SoakServers.h"
#include "Unit_SharedState.h"

namespace ostrel::test {

// Copies of the three current lists, in order.
struct TListsCopy {
    TMessageList Unsorted, Spam, Friends;
};
// The caller holds MessagesLock while workers may run.
TListsCopy CopyLists(const TSharedState& S);

// Account and UID: one message. UIDs are unique across a soak's servers, the account is kept to name it.
using TMessageKey = std::pair<std::string, std::string>;

// The messages of the current lists that are marked for deletion: what the next run may delete.
std::set<TMessageKey> MarkedMessages(const TSharedState& S);

// No message (by account and UID) twice in one list or in two of the six lists (current and stored).
std::vector<std::string> CheckNoDuplicates(const TSharedState& S);

// Every message in the six lists is one the servers served, under its account, with the size LIST gave
// and the subject its header carries; no fiery message is anywhere.
std::vector<std::string> CheckIdentities(const TSharedState& S, const std::map<std::string, TServedMessage>& Served);

// The current lists hold only what the servers hold, but for what another mail client took away (UIDs
// in TakenAway): the program learns of that only from a complete listing. For the accounts in Complete
// (whose session ended with "OK") the lists hold exactly what the server holds, but for the messages in
// Unconfirmed: marked ones whose deletion the server never confirmed (a failed QUIT), which leave the
// lists at once and come back with the next run.
std::vector<std::string> CheckAgainstServers(const TSharedState& S, const THoldings& Servers,
                                             const std::set<std::string>& Complete,
                                             const std::set<std::string>& TakenAway = {},
                                             const std::set<TMessageKey>& Unconfirmed = {});

// Nothing left a server during a run that was neither marked when the run started nor fiery.
std::vector<std::string> CheckNothingLost(const THoldings& Before, const THoldings& After,
                                          const std::set<TMessageKey>& Marked,
                                          const std::map<std::string, TServedMessage>& Served);

// The message store in DataDir reads back without damage and holds exactly Expected, list by list.
std::vector<std::string> CheckStore(const std::string& DataDir, const TListsCopy& Expected);

// A state loaded after a save holds the saved current lists as its stored lists, and the same accounts.
std::vector<std::string> CheckReload(const TSharedState& Saved, const TSharedState& Loaded);

// The std::thread threads of this process (named like its main thread; Qt names its own threads).
std::size_t PlainThreadCount();
// PlainThreadCount once it equals Expected, or after two seconds: a joined thread may take a moment
// to leave the process's task list.
std::size_t ThreadsSettledTo(std::size_t Expected);

}  // namespace ostrel::test
