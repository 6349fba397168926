// Work done side by side while the lists' lock is held (the save of a large store, the pass after a
// run): each piece of work only reads the lists, or writes what no other piece touches.
#pragma once

#include <cstddef>
#include <future>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace ostrel {

// Threads worth using for work of this size: one below a few thousand messages, where starting a
// thread costs more than it saves, and never more than Most or the machine has.
inline std::size_t ThreadsFor(std::size_t Messages, std::size_t Most)
{
    constexpr std::size_t From = 4096;
    const std::size_t Machine = std::thread::hardware_concurrency();
    if (Messages < From || Machine <= 1)
        return 1;
    return Machine < Most ? Machine : Most;
}

// Fn on a thread of its own; where none can be had, on the caller's when its result is asked for.
template <class TFn>
std::future<std::invoke_result_t<TFn&>> Beside(TFn Fn)
{
    try {
        return std::async(std::launch::async, std::move(Fn));
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(Fn));
    }
}

// Fn(First, Last) for Runs stretches of [0, Count) one after another, side by side, the caller doing the
// first: their results in order.
template <class TFn>
auto InRuns(std::size_t Count, std::size_t Runs, TFn Fn) -> std::vector<std::invoke_result_t<TFn&, std::size_t, std::size_t>>
{
    using TResult = std::invoke_result_t<TFn&, std::size_t, std::size_t>;
    Runs = Runs == 0 ? 1 : Runs;
    std::vector<std::future<TResult>> Later;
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
