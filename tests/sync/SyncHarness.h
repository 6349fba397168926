// Runs a whole synchronisation in a test: records what the run reports and waits for its end.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "MessageBuilder.h"
#include "QtApplication.h"
#include "TempDir.h"
#include "Unit_ThreadSync.h"

namespace ostrel::test {

class TRecordingEvents final : public TSyncEvents {
public:
    TSyncRun* Run = nullptr;
    // Every status text each account showed, in order (StatusChanged is called under StatusLock).
    std::map<std::string, std::vector<std::pair<std::string, int>>> History;
    std::vector<TStatusRow> LastRows;  // the rows as the run left them
    int ListsChangedCalls = 0;
    std::vector<bool> ActionStates;
    // When set before the run: the run is canceled as soon as a row shows this much progress, so
    // that a cancel lands in the middle of a mailbox however fast the machine is.
    int CancelAtPercent = -1;

    void SyncActionEnabled(bool Enabled) override
    {
        std::lock_guard Lock(M);
        ActionStates.push_back(Enabled);
    }
    void StatusChanged() override
    {
        std::lock_guard Lock(M);
        if (!Run)
            return;
        LastRows = Run->Status.All();
        for (const TStatusRow& R : Run->Status.All()) {
            auto& H = History[R.Account];
            if (H.empty() || H.back() != std::make_pair(R.Text, R.Percent))
                H.emplace_back(R.Text, R.Percent);
            if (CancelAtPercent >= 0 && R.Percent >= CancelAtPercent)
                Run->Cancel();
        }
    }
    void ListsChanged() override
    {
        std::lock_guard Lock(M);
        ++ListsChangedCalls;
    }
    void RunEnded() override
    {
        {
            std::lock_guard Lock(M);
            Ended = true;
        }
        Cv.notify_all();
    }
    // Waits for the end of the run; false after Seconds.
    bool WaitForEnd(int Seconds)
    {
        std::unique_lock Lock(M);
        return Cv.wait_for(Lock, std::chrono::seconds(Seconds), [this] { return Ended; });
    }
    std::vector<std::string> Texts(const std::string& Account)
    {
        std::lock_guard Lock(M);
        std::vector<std::string> R;
        for (const auto& [T, P] : History[Account])
            R.push_back(T);
        return R;
    }
    std::string FinalStatus(const std::string& Account)
    {
        const auto T = Texts(Account);
        return T.empty() ? "" : T.back();
    }
    TStatusRow RowOf(const std::string& Account)
    {
        std::lock_guard Lock(M);
        for (const TStatusRow& R : LastRows)
            if (R.Account == Account)
                return R;
        return {};
    }

private:
    std::mutex M;
    std::condition_variable Cv;
    bool Ended = false;
};

inline std::unique_ptr<TAccount> MakeAccount(const std::string& Name, int Port, const std::string& User,
                                             const std::string& Password, const std::string& Server = "127.0.0.1")
{
    auto A = std::make_unique<TAccount>();
    A->Name = Name;
    A->Server = Server;
    A->Port = Port;
    A->User = User;
    A->Password = Password;
    return A;
}

// Fast time-outs so that a stalled peer ends a test in about a second.
inline TPop3Options TestOptions()
{
    TPop3Options O;
    O.ConnectTimeoutMs = 2000;
    O.ReadTimeoutMs = 1500;
    O.CanceledReadTimeoutMs = 500;
    O.Limits.MaxLineRunBytes = 1 << 20;
    return O;
}

// The same, trusting a test server's own certificate (Dovecot offers STLS on its plain port).
inline TPop3Options TestOptions(const std::string& TrustedCaPem)
{
    TPop3Options O = TestOptions();
    O.ExtraCaPem = {TrustedCaPem};
    return O;
}

// A run from start to finish, the way the main window drives it. CancelAfterMs >= 0 cancels then.
struct TRunResult {
    bool Ended = false;
    bool Sound = false;
};

inline TRunResult RunSync(TSharedState& S, TRecordingEvents& Events, const TPop3Options& Options,
                          int CancelAfterMs = -1, int TimeoutSeconds = 60,
                          const std::function<void(TSyncRun&)>& Configure = {})
{
    EnsureQtApplication();
    TSyncRun Run(S, Events, Options);
    if (Configure)
        Configure(Run);
    Events.Run = &Run;
    TRunResult R;
    if (!Run.Start())
        return R;
    if (CancelAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(CancelAfterMs));
        Run.Cancel();
    }
    R.Ended = Events.WaitForEnd(TimeoutSeconds);
    EXPECT_TRUE(R.Ended) << "the run did not end";
    if (!R.Ended) {
        Run.Cancel();
        Events.WaitForEnd(TimeoutSeconds);
    }
    R.Sound = Run.Finish();
    Events.Run = nullptr;
    return R;
}

// For RunSync: workers keep their copies in Bin.
inline std::function<void(TSyncRun&)> WithBin(TRecycleBin& Bin)
{
    return [&Bin](TSyncRun& R) { R.Bin = &Bin; };
}

// The first run of account "Box" (user and pass on 127.0.0.1:Port, Joe a friend) with Bin opened:
// the mailbox's messages from Joe are in friends, none of them marked.
inline void FirstRunWithBin(TSharedState& S, TRecycleBin& Bin, int Port)
{
    S.AccountList.push_back(MakeAccount("Box", Port, "user", "pass"));
    S.WhiteAddrList.push_back(AddressRule("joe@example.com"));
    ASSERT_TRUE(Bin.Open());
    TRecordingEvents First;
    RunSync(S, First, TestOptions(), -1, 60, WithBin(Bin));
}

inline std::vector<std::string> UidsOf(const TMessageList& L)
{
    std::vector<std::string> R;
    for (const auto& M : L)
        R.push_back(M->UID);
    return R;
}

}  // namespace ostrel::test
