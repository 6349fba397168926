#include "Unit_Beside.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ostrel {
namespace {

// More would only wait for memory: the work beside is a walk over messages.
constexpr std::size_t MostKept = 8;
// A thread with nothing to do for this long ends: the pieces of one save or pass follow one another
// within milliseconds, and a program waiting for the next run keeps no threads for nothing.
constexpr auto IdleEnd = std::chrono::milliseconds(100);

// The machine's processors, asked once: the C library reads them from /sys at every call.
std::size_t MachineThreads()
{
    static const std::size_t Count = std::thread::hardware_concurrency();
    return Count;
}

class TKeptThreads {
public:
    TKeptThreads()
    {
        const std::size_t Machine = MachineThreads();
        Most = Machine > 1 ? std::min(Machine - 1, MostKept) : 0;
    }
    ~TKeptThreads()
    {
        std::unique_lock L(Lock);
        Stopping = true;
        Wake.notify_all();
        Gone.wait(L, [this] { return Running == 0; });
    }
    TKeptThreads(const TKeptThreads&) = delete;
    TKeptThreads& operator=(const TKeptThreads&) = delete;

    bool Any() const noexcept { return Most > 0; }

    void Post(std::function<void()> Job)
    {
        std::unique_lock L(Lock);
        Jobs.push_back(std::move(Job));
        // One idle thread for each job waiting, or one more thread while there may be.
        if (Idle >= Jobs.size() || Running >= Most) {
            L.unlock();
            Wake.notify_one();
            return;
        }
        ++Running;
        L.unlock();
        try {
            std::thread([this] { Serve(); }).detach();
        } catch (const std::system_error&) {
            L.lock();
            if (--Running == 0) {
                // No thread is left to do them: they are done here, so that nobody waits for them.
                std::deque<std::function<void()>> Here = std::exchange(Jobs, {});
                Gone.notify_all();
                L.unlock();
                for (auto& J : Here)
                    J();
            }
        }
    }

private:
    void Serve()
    {
        std::unique_lock L(Lock);
        for (;;) {
            if (!Jobs.empty()) {
                std::function<void()> Job = std::move(Jobs.front());
                Jobs.pop_front();
                L.unlock();
                Job();
                L.lock();
                continue;
            }
            if (Stopping)
                break;
            ++Idle;
            const bool Woken = Wake.wait_for(L, IdleEnd, [this] { return Stopping || !Jobs.empty(); });
            --Idle;
            if (!Woken)
                break;
        }
        if (--Running == 0)
            Gone.notify_all();
    }

    std::mutex Lock;
    std::condition_variable Wake, Gone;
    std::deque<std::function<void()>> Jobs;
    std::size_t Most = 0;
    std::size_t Running = 0;
    std::size_t Idle = 0;
    bool Stopping = false;
};

TKeptThreads& Kept()
{
    static TKeptThreads Pool;
    return Pool;
}

}  // namespace

std::size_t ThreadsFor(std::size_t Messages, std::size_t Most)
{
    constexpr std::size_t From = 4096;
    if (Messages < From || MachineThreads() <= 1)
        return 1;
    return std::min(MachineThreads(), Most);
}

bool KeptThreads() { return Kept().Any(); }

void RunBeside(std::function<void()> Job) { Kept().Post(std::move(Job)); }

}  // namespace ostrel
