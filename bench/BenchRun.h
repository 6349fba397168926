// One whole synchronisation run for the sync benchmarks, timed from its start to the end of the
// end-of-run passes.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DovecotServer.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadSync.h"

namespace ostrel::bench {

// The benchmarks against a real Dovecot measure nothing without one, and say so.
inline bool DovecotMissing()
{
    if (test::TDovecot::Available())
        return false;
    std::printf("Dovecot is not installed; nothing measured\n");
    return true;
}

// The data folders a benchmark made, removed when it ends: a run of 100,000 messages leaves tens of
// megabytes.
inline void RemoveAtExit(const std::string& Folder)
{
    static std::vector<std::string> Folders;
    static const bool Registered = [] {
        std::atexit([] {
            for (const std::string& F : Folders)
                std::filesystem::remove_all(F);
        });
        return true;
    }();
    (void)Registered;
    Folders.push_back(Folder);
}

// A fresh data folder under /tmp and the one account "Bench" on 127.0.0.1:Port (password "bench").
inline void UseBenchAccount(TSharedState& S, int Port, const std::string& User)
{
    char Dir[] = "/tmp/ostrel-bench-XXXXXX";
    RemoveAtExit(::mkdtemp(Dir));
    S.DataDir = ChooseDataDir(Dir, "");
    auto A = std::make_unique<TAccount>();
    A->Name = "Bench";
    A->Server = "127.0.0.1";
    A->Port = Port;
    A->User = User;
    A->Password = "bench";
    S.AccountList.push_back(std::move(A));
}

struct TWaitingEvents final : TSyncEvents {
    std::mutex M;
    std::condition_variable Cv;
    bool Ended = false;
    void SyncActionEnabled(bool) override {}
    void StatusChanged() override {}
    void ListsChanged() override {}
    void RunEnded() override
    {
        std::lock_guard L(M);
        Ended = true;
        Cv.notify_all();
    }
};

// Seconds; Configure sets up the run before it starts. Options trust the bench server's certificate.
inline double TimedRun(TSharedState& S, const TPop3Options& Options,
                       const std::function<void(TSyncRun&)>& Configure = {})
{
    TWaitingEvents E;
    TSyncRun R(S, E, Options);
    if (Configure)
        Configure(R);
    const auto Start = std::chrono::steady_clock::now();
    R.Start();
    {
        std::unique_lock L(E.M);
        E.Cv.wait(L, [&] { return E.Ended; });
    }
    R.Finish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The quickest of Times runs of Timed: the floors and the program are measured the same way, so that
// neither pays alone for a first connection's or a first allocation's cost.
inline double BestOf(int Times, const std::function<double()>& Timed)
{
    double Best = 1e9;
    for (int i = 0; i < Times; ++i)
        Best = std::min(Best, Timed());
    return Best;
}

}  // namespace ostrel::bench
