// New headers sorted on a thread of their own while the connection reads the next ones: the decoding,
// tokens and classification of one header overlap the arrival of the following ones, in the order they
// came, exactly as if each were sorted on arrival.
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
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Unit_MyMessage.h"

namespace ostrel {

// A header as it came from the server, and what the worker knows it by (an IMAP UID, the number of a
// POP3 listing's entry).
struct TArrivedHeader {
    std::size_t Key = 0;
    std::int32_t Size = -1;
    std::string Header;
    bool HeaderRead = true;  // false: the server refused it, and the message has no fields
};

class THeaderSorter {
public:
    // Sort sorts one header into its list; it returns the message when it is fiery (to be deleted),
    // else null.
    using TSort = std::function<std::unique_ptr<TMyMessage>(TArrivedHeader&)>;
    using TFiery = std::vector<std::pair<std::size_t, std::unique_ptr<TMyMessage>>>;

    static constexpr std::size_t MaxQueued = 512;

    explicit THeaderSorter(TSort Sort);
    // Sorts what was pushed and not yet sorted, then ends the thread.
    ~THeaderSorter();
    THeaderSorter(const THeaderSorter&) = delete;
    THeaderSorter& operator=(const THeaderSorter&) = delete;

    void Push(TArrivedHeader Header);
    // Waits until every header pushed is sorted; the fiery ones with their keys, in the order pushed
    // (since the last Finish).
    TFiery Finish();

private:
    void Execute();

    TSort Sort;
    std::mutex Lock;
    // Waited on by the sorter for headers, by Push for room and by Finish for the end: each side is
    // woken only while it waits, so that a header costs no wake-up of its own.
    std::condition_variable ForSorter, ForWorker;
    std::deque<TArrivedHeader> Queue;
    TFiery Fiery;
    bool SorterWaits = false;
    bool WorkerWaits = false;
    bool Busy = false;  // headers taken from the queue are being sorted
    bool Ending = false;
    std::thread Thread;
};

}  // namespace ostrel
