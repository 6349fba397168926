// New IMAP headers sorted on a thread of their own while the connection reads the next ones: the
// decoding, tokens and classification of one header overlap the arrival of the following ones, in the
// order they came, exactly as if each were sorted on arrival.
//
// Threads: Push and Finish on the worker's thread; Sort runs on the sorter's, one header at a time.
// At most MaxQueued headers wait (Push blocks beyond), so a fast server cannot fill memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Unit_Imap.h"
#include "Unit_MyMessage.h"

namespace ostrel {

class THeaderSorter {
public:
    // Sort sorts one header into its list; it returns the message when it is fiery (to be deleted),
    // else null.
    using TSort = std::function<std::unique_ptr<TMyMessage>(TImapHeader&)>;
    using TFiery = std::vector<std::pair<std::uint32_t, std::unique_ptr<TMyMessage>>>;

    static constexpr std::size_t MaxQueued = 512;

    explicit THeaderSorter(TSort Sort);
    // Sorts what was pushed and not yet sorted, then ends the thread.
    ~THeaderSorter();
    THeaderSorter(const THeaderSorter&) = delete;
    THeaderSorter& operator=(const THeaderSorter&) = delete;

    void Push(TImapHeader Header);
    // Waits until every header pushed is sorted; the fiery ones with their UIDs, in the order pushed.
    TFiery Finish();

private:
    void Execute();

    TSort Sort;
    std::mutex Lock;
    // Waited on by the sorter for headers, by Push for room and by Finish for the end: each side is
    // woken only while it waits, so that a header costs no wake-up of its own.
    std::condition_variable ForSorter, ForWorker;
    std::deque<TImapHeader> Queue;
    TFiery Fiery;
    bool SorterWaits = false;
    bool WorkerWaits = false;
    bool Busy = false;  // headers taken from the queue are being sorted
    bool Ending = false;
    std::thread Thread;
};

}  // namespace ostrel
