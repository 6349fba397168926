// One whole synchronisation run for the sync benchmarks, timed from its start to the end of the
// end-of-run passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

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

// A fresh data folder under /tmp and the one account "Bench" on 127.0.0.1:Port (password "bench").
inline void UseBenchAccount(TSharedState& S, int Port, const std::string& User)
{
    char Dir[] = "/tmp/ostrel-bench-XXXXXX";
    S.DataDir = ChooseDataDir(::mkdtemp(Dir), "");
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

}  // namespace ostrel::bench
