// The worker of one account during a run: one POP3 session that lists the mailbox, confirms the
// stored messages, fetches and sorts the headers of new ones, deletes marked and fiery messages on
// the server and drops from the lists what the server no longer holds.
//
// Stages: connecting (retried until it succeeds or the run is canceled) -> checking (STAT, UIDL) ->
// reconciling (all list work at once under MessagesLock; per message: keep, fetch or delete) ->
// fetching and deleting over the connection -> vanished messages dropped -> QUIT -> final status ->
// counted out. A failure after login ends the session with a status that names it; nothing is lost,
// since a deletion not confirmed by QUIT leaves the message on the server for the next run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Unit_Pop3.h"
#include "Unit_SharedState.h"

namespace ostrel {

class TSyncRun;

// What the server holds for one entry of its listing.
enum class TEntryAction { Keep, Fetch, Delete };

// The list work of a listing, done at once under MessagesLock: stored messages found again go back to
// their current lists, marked messages leave the lists (to be deleted on the server), and the rest of
// the entries are new unless a current list holds them. Lookups are by UID alone, first match in list
// order, as everywhere. A UID the listing repeats is acted on once. Returns one action per entry and
// whether messages left the current lists.
std::vector<TEntryAction> ReconcileListing(TSharedState& S, const std::vector<std::string>& Uids, bool& Removed);

// Drops from the current lists the messages of Account whose UID the listing no longer has. Returns
// whether any went.
bool RemoveVanished(TSharedState& S, std::string_view Account, const std::vector<std::string>& Uids);

// The status text of a session that ended on Error.
std::string_view FailureText(TPop3Error Error);

class TMailThread {
public:
    // Copies what it needs of the account: the shared list may change while the worker runs.
    TMailThread(TSyncRun& Run, const TAccount& Account);
    // The whole worker run; the last thing it does is Run.DecrementThreads().
    void Execute();

private:
    bool Canceled() const;
    void Status(std::string_view Text, int Percent, bool Report = true);
    bool ConnectLoop(TPop3Client& Client);
    TPop3Error ListMailbox(TPop3Client& Client, std::vector<std::string>& Uids);
    TPop3Error Synchronize(TPop3Client& Client, const std::vector<std::string>& Uids);
    TPop3Error Fetch(TPop3Client& Client, int Number, const std::string& Uid);
    // Sleeps for Ms, or less when the run is canceled meanwhile.
    void Pause(int Ms) const;

    TSyncRun& Run;
    TSharedState& S;
    std::string Server, User, Password, Name;
    int Port;
};

}  // namespace ostrel
