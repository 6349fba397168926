#include "Unit_ThreadSync.h"

#include <chrono>
#include <utility>

#include "Unit_Evidence.h"
#include "Unit_Filters.h"
#include "Unit_MessageStore.h"
#include "Unit_Text.h"
#include "Unit_ThreadMail.h"

namespace ostrel {

std::string ProgressText(std::size_t Number, std::size_t Total)
{
    return FilledIn(ProgressTemplate, {std::to_string(Number), std::to_string(Total)});
}

std::uint32_t TickCount()
{
    using namespace std::chrono;
    // The cast keeps the count modulo 2^32, so it returns to 0 after 4294967296 ms, about 49.7
    // days. Take elapsed time as an unsigned 32-bit difference, which stays right across one wrap.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TSyncRun::TSyncRun(TSharedState& State, TSyncEvents& EventSink, TPop3Options Opts)
    : S(State), Events(EventSink), Options(std::move(Opts))
{
}

TSyncRun::~TSyncRun() { CancelAndWait(); }

bool TSyncRun::Start()
{
    if (Started)
        return false;
    std::vector<TAccount> Active;
    for (const auto& A : S.AccountList)
        if (A->Active)
            Active.push_back(*A);
    if (Active.empty())
        return false;
    S.SyncCanceled = false;
    RefreshWantedDomains(S);
    // A bin refused at start (a link, no permission) is looked at again: the user may have mended it.
    if (Bin && !Bin->Usable())
        Bin->Open();
    {
        std::lock_guard Lock(S.StatusLock);
        Status.Clear();
    }
    {
        std::lock_guard Lock(EndLock);
        WorkersDone = EndTold = false;
    }
    Started = true;
    // The accounts are copied here, on the UI thread: the starter never reads the shared account list.
    Starter = std::thread(&TSyncRun::StarterExecute, this, std::move(Active));
    return true;
}

void TSyncRun::StarterExecute(std::vector<TAccount> Accounts)
{
    Events.SyncActionEnabled(false);
    S.ThreadList.clear();
    Workers.reserve(Accounts.size());
    S.ActiveThreads = 0;
    S.SyncStartTime = TickCount();
    {
        std::lock_guard Lock(S.StatusLock);
        Events.StatusChanged();  // the elapsed-time caption starts at 00:00:00
    }
    // Every worker is counted before the first starts, so that an early finisher cannot end the run.
    std::vector<std::unique_ptr<TMailThread>> Made;
    for (const TAccount& A : Accounts) {
        Made.push_back(std::make_unique<TMailThread>(*this, A));
        S.ThreadList.push_back(Made.back().get());
        ++S.ActiveThreads;
    }
    for (auto& W : Made)
        Workers.emplace_back([Worker = std::move(W)] { Worker->Execute(); });
}

void TSyncRun::DecrementThreads()
{
    // Counted down under the lock, so that the last worker is also the last to save: once it lets the
    // lock go, no worker touches the lists or their files any more.
    std::unique_lock Lock(S.MessagesLock);
    if (--S.ActiveThreads != 0) {
        MesListsToFile(S);
        return;
    }
    // The last save is encoded under the lock as every other one, and written after the run has
    // ended, while Finish's pass already works on the lists; Finish waits for it before it returns.
    LastSave = TakeStoreSave(S);
    Lock.unlock();
    {
        std::lock_guard End(EndLock);
        WorkersDone = true;
    }
    Ended.notify_all();
    Events.RunEnded();
    {
        std::lock_guard End(EndLock);
        EndTold = true;
    }
    Ended.notify_all();
    WriteStoreSave(LastSave);
}

void TSyncRun::UpdateStatus(std::string_view Account, std::string_view Text, int Percent, bool Report)
{
    std::lock_guard Lock(S.StatusLock);
    if (!Report)
        return;  // the lock is taken all the same, as every status point does
    Status.Update(Account, Text, Percent);
    // Raised with StatusLock still held, so a handler that waited here for the UI thread while
    // that thread wants the rows would deadlock.
    Events.StatusChanged();
}

void TSyncRun::ReportSecurity(std::string_view Account, TConnectionSecurity Security)
{
    std::lock_guard Lock(S.StatusLock);
    Status.SetSecurity(Account, Security);
    Events.StatusChanged();
}

void TSyncRun::ReportCertificate(std::string_view Account, const TCertificateCheck& Certificate)
{
    std::lock_guard Lock(S.StatusLock);
    Status.SetCertificate(Account, Certificate);
    Events.StatusChanged();
}

void TSyncRun::ReportRotatedToken(std::string_view Account, const std::string& Old, const std::string& New)
{
    std::lock_guard Lock(S.StatusLock);
    Rotated.push_back({std::string(Account), Old, New});
}

std::vector<TRotatedToken> TSyncRun::TakeRotatedTokens()
{
    std::lock_guard Lock(S.StatusLock);
    return std::exchange(Rotated, {});
}

bool TSyncRun::Finish()
{
    if (!Started)
        return false;
    if (Starter.joinable())
        Starter.join();
    {
        // What RunEnded's receivers do on the last worker's thread comes before the pass, as it did
        // when every worker was joined first.
        std::unique_lock End(EndLock);
        Ended.wait(End, [this] { return EndTold; });
    }
    Started = false;
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        S.NotifyCount(K, false);
    // The last worker may still be writing the lists' files, from its own copy of them.
    InternalSpamFilter(S);
    DupeDetector(S);
    if (Bin)
        Bin->Prune(Retention);
    for (auto& W : Workers)
        if (W.joinable())
            W.join();
    Workers.clear();
    S.ThreadList.clear();
    SettleStoreSave(S, std::exchange(LastSave, {}));
    return !S.SyncCanceled && S.OptionsRecord.PlaySound;
}

void TSyncRun::CancelAndWait()
{
    if (!Started)
        return;
    Cancel();
    {
        std::unique_lock Lock(EndLock);
        // The predicate also covers a run whose last worker was done before the wait began; a bare
        // wait would miss that notification and hang.
        Ended.wait(Lock, [this] { return WorkersDone; });
    }
    Finish();
}

}  // namespace ostrel
