// Work done side by side while the lists' lock is held (the save of a large store, the pass after a
// run): each piece of work only reads the lists, or writes what no other piece touches. The pieces run
// on a few threads kept for the purpose, so that none pays for starting a thread. A piece never waits
// for another and takes no lock its caller may hold (MessagesLock, a rule list's index lock).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <vector>

namespace ostrel {

// Threads worth using for work of this size: one below a few thousand messages, where handing work to
// other threads costs more than it saves, and never more than Most or the machine has.
std::size_t ThreadsFor(std::size_t Messages, std::size_t Most);

// Whether there are kept threads (started at the first call; none on a machine of one processor or
// where none could be started).
bool KeptThreads();
// Job on one of the kept threads, of which there must be some.
void RunBeside(std::function<void()> Job);

// Fn on a kept thread; where there is none, on the caller's when its result is asked for.
template <class TFn>
std::future<std::invoke_result_t<TFn&>> Beside(TFn Fn)
{
    using TResult = std::invoke_result_t<TFn&>;
    if (!KeptThreads())
        return std::async(std::launch::deferred, std::move(Fn));
    auto Task = std::make_shared<std::packaged_task<TResult()>>(std::move(Fn));
    std::future<TResult> Result = Task->get_future();
    RunBeside([Task] { (*Task)(); });
    return Result;
}

// Waits for every future of a list that is still pending when it goes, so that work beside a caller
// never outlives what it works on, whatever the caller ends with.
template <class TFuture>
struct TWaitForAll {
    std::vector<TFuture>& Futures;
    ~TWaitForAll()
    {
        for (TFuture& F : Futures)
            if (F.valid() && F.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
                F.wait();
    }
};

// Fn(First, Last) for Runs stretches of [0, Count) one after another, side by side, the caller doing the
// first: their results in order.
template <class TFn>
auto InRuns(std::size_t Count, std::size_t Runs, TFn Fn) -> std::vector<std::invoke_result_t<TFn&, std::size_t, std::size_t>>
{
    using TResult = std::invoke_result_t<TFn&, std::size_t, std::size_t>;
    Runs = Runs == 0 ? 1 : Runs;
    std::vector<std::future<TResult>> Later;
    const TWaitForAll<std::future<TResult>> Wait{Later};
    for (std::size_t k = 1; k < Runs; ++k)
        Later.push_back(Beside([&Fn, First = Count * k / Runs, Last = Count * (k + 1) / Runs] { return Fn(First, Last); }));
    std::vector<TResult> Results;
    Results.reserve(Runs);
    Results.push_back(Fn(0, Count / Runs));
    for (auto& F : Later)
        Results.push_back(F.get());
    return Results;
}

}  // namespace ostrel
