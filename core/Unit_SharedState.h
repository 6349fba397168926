// The state every part of the program works on: the message lists, the rule lists, the word table,
// the accounts, the settings and the flags and locks of a synchronisation run.
//
// The program owns exactly one instance; every function that works on it takes it by reference, so
// that tests build their own.
//
// Threads: outside a run only the UI thread touches the lists, without a lock. During a run the
// mailbox workers change the message lists, the rule lists and the word table under MessagesLock;
// the UI thread's reads of the message lists take it too. StatusLock guards the status rows. No
// thread holds both locks, and no thread waits for the UI thread while holding one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Unit_Clock.h"
#include "Unit_MyMessage.h"
#include "Unit_OptionsRecord.h"
#include "Unit_AIWordList.h"
#include "Unit_TAccount.h"
#include "Unit_TAddressItem.h"
#include "Unit_TWordItem.h"
#include "Unit_Wanted.h"

namespace ostrel {

class TMailThread;

// The three current message lists, as the views show them (spam on top, unsorted in the middle,
// friends at the bottom).
enum class TListKind { Unsorted, Spam, Friends };

// How the lists tell a view that a list's length changed. The UI implements it by queuing the call to
// its own thread; a worker calling it must not wait for the UI. Without an observer nothing is updated.
class TListObserver {
public:
    virtual ~TListObserver() = default;
    // List now holds Count messages; with ScrollToLast its last row is to be brought into view.
    virtual void ListCountChanged(TListKind List, std::size_t Count, bool ScrollToLast) = 0;
};

struct TSharedState {
    TSharedState() = default;
    TSharedState(const TSharedState&) = delete;
    TSharedState& operator=(const TSharedState&) = delete;

    std::mutex MessagesLock;
    std::mutex StatusLock;

    // Workers of the current run that have not finished; the one whose decrement yields 0 ends the run.
    std::atomic<int> ActiveThreads{0};
    // The user pressed Cancel during the current run; cleared when a run starts.
    std::atomic<bool> SyncCanceled{false};
    // Millisecond tick count taken when the current run started (by the starter thread; the status
    // window's clock reads it on the UI thread).
    std::atomic<std::uint32_t> SyncStartTime{0};
    bool StartCheckDone = false;
    bool WelcomeShown = false;
    // Folder of the data files, with a trailing "/"; every data file is DataDir + "Data/...".
    std::string DataDir;
    TOptionsRecord OptionsRecord;
    // Data files (names relative to DataDir) that must not be written at exit: they could not be read,
    // or were damaged and could not be moved aside, so writing would destroy what the user had.
    std::set<std::string> FilesNotToWrite;
    // The per-user key that protects stored passwords; empty: the default place in the user's
    // configuration folder.
    std::string SecretKeyFile;
    // Called after Accounts.dat was written; the desktop keyring moves sealed passwords over from it.
    std::function<void()> AccountsSaved;

    // Stamps LastSeen and drives the pruning; tests set it.
    TClock Clock;
    TListObserver* Observer = nullptr;
    // The evidence that keeps likely wanted mail out of spam, and what it learned. Guarded like the
    // lists: MessagesLock during a run.
    TWantedState Wanted;

    TMessageList MesListUnsorted;
    TMessageList MesListSpam;
    TMessageList MesListFriends;
    // Messages read from the store, waiting for a run to find them on their server again.
    TMessageList PrevUnsorted;
    TMessageList PrevSpam;
    TMessageList PrevFriends;
    TAIWordList AIWords;
    // The workers of the current run. Not owned: every worker releases itself when it ends.
    std::vector<TMailThread*> ThreadList;
    TAccountList AccountList;
    TAddressList WhiteAddrList;
    TAddressList BlackAddrList;
    TAddressList FireAddrList;
    TWordList WhiteWordList;
    TWordList BlackWordList;
    TWordList FireWordList;
    // Copies taken when the options dialog opens, put back on Cancel.
    TAccountList UndoAccountList;
    TAddressList UndoWhiteAddrList;
    TAddressList UndoBlackAddrList;
    TAddressList UndoFireAddrList;
    TWordList UndoWhiteWordList;
    TWordList UndoBlackWordList;
    TWordList UndoFireWordList;

    TMessageList& CurrentList(TListKind Kind) noexcept;
    // Which current list L is, if it is one of them.
    bool KindOf(const TMessageList& L, TListKind& Kind) const noexcept;

    // Tells the observer, if any, the current length of a list.
    void NotifyCount(TListKind Kind, bool ScrollToLast);
};

// Builds the indexes of the six rule lists where a change left them out of date, so that the next run
// finds them ready instead of building them under MessagesLock as its first header is sorted. On the
// UI thread while no run runs: after the lists are loaded, and after each save between runs.
void PrepareRuleIndexes(const TSharedState& S);

}  // namespace ostrel
