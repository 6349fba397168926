/*
 * Passes headers from the worker to one sorting thread through a bounded queue under a single
 * mutex. Push fills the queue, Execute takes it in batches and sorts with the lock released, and
 * Finish waits for the last batch before handing over the results.
 */
#include "Unit_HeaderSorter.h"

namespace ostrel {

// Thread is the last member declared, so all the others are ready before Execute starts using
// them.
THeaderSorter::THeaderSorter(TSort S) : Sort(std::move(S)), Thread(&THeaderSorter::Execute, this) {}

THeaderSorter::~THeaderSorter()
{
    {
        std::lock_guard L(Lock);
        Ending = true;
    }
    ForSorter.notify_one();
    Thread.join();
}

void THeaderSorter::Push(TArrivedHeader Header)
{
    std::unique_lock L(Lock);
    while (Queue.size() >= MaxQueued) {
        WorkerWaits = true;
        ForWorker.wait(L);
        WorkerWaits = false;
    }
    Queue.push_back(std::move(Header));
    // Read under the lock, so a sorter about to wait is not missed.
    const bool Wake = SorterWaits;
    L.unlock();
    if (Wake)
        ForSorter.notify_one();
}

THeaderSorter::TFiery THeaderSorter::Finish()
{
    std::unique_lock L(Lock);
    while (!Queue.empty() || Busy) {
        WorkerWaits = true;
        ForWorker.wait(L);
        WorkerWaits = false;
    }
    return std::exchange(Fiery, {});
}

void THeaderSorter::Execute()
{
    std::deque<TArrivedHeader> Taken;
    TFiery Found;
    std::unique_lock L(Lock);
    for (;;) {
        while (Queue.empty() && !Ending) {
            SorterWaits = true;
            ForSorter.wait(L);
            SorterWaits = false;
        }
        if (Queue.empty())
            return;  // ending, and nothing left
        // All that waits is taken at once: one pass of the lock for many headers.
        Taken.swap(Queue);
        // Set under the same lock as the swap; otherwise Finish could see an empty queue while
        // this batch is still unsorted.
        Busy = true;
        const bool Wake = WorkerWaits;
        L.unlock();
        if (Wake)
            ForWorker.notify_one();  // room for Push
        for (TArrivedHeader& H : Taken)
            if (std::unique_ptr<TMyMessage> M = Sort(H))
                Found.emplace_back(H.Key, std::move(M));
        Taken.clear();
        L.lock();
        for (auto& F : Found)
            Fiery.push_back(std::move(F));
        Found.clear();
        Busy = false;
        if (WorkerWaits)
            ForWorker.notify_one();
    }
}

}  // namespace ostrel
