// Many mailboxes synchronised together, round after round, the way the program drives its runs: one
// real Dovecot with eight mailboxes, and scripted servers that drop, stall, refuse and garble at chosen
// moments. New mail arrives and another mail client takes some away between runs, the user marks and
// unmarks messages, runs are canceled at random moments, the program is closed during a run and started
// again, and some runs are left to complete. After every run: the run ended and every worker counted
// itself out, no message is shown twice, every message shown is one its server holds (all of them for a
// session that ended OK), nothing left a server unmarked, and the store on disk is what the lists were.
// A final run without cancel or fault must leave every message of every server in exactly one list.
//
// The random choices follow a seed printed first (OSTREL_SOAK_SEED repeats them); OSTREL_SOAK=long
// selects the full load. See SoakConfig.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "SoakChecks.h"
#include "SoakConfig.h"
#include "SoakCorpus.h"
#include "SoakServers.h"
#include "SyncHarness.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadMail.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;
using namespace ostrel::test;
using Clock = std::chrono::steady_clock;

namespace {

// Stands in for the main window: records the lists as they were when the last worker counted out,
// which is what the workers' last store write holds.
class TSoakEvents final : public TSyncEvents, public TListObserver {
public:
    explicit TSoakEvents(TSharedState& State) : S(State) {}
    void SyncActionEnabled(bool) override {}
    void StatusChanged() override {}
    void ListsChanged() override {}
    // Called by the workers under MessagesLock; the window only queues it.
    void ListCountChanged(TListKind, std::size_t, bool) override { ++CountsTold; }
    void RunEnded() override
    {
        TListsCopy Copy;
        {
            std::lock_guard Lock(S.MessagesLock);
            Copy = CopyLists(S);
        }
        {
            std::lock_guard Lock(M);
            AtEnd = std::move(Copy);
            ++Ends;
        }
        Cv.notify_all();
    }
    int EndCount()
    {
        std::lock_guard Lock(M);
        return Ends;
    }
    // The watchdog around every run bounds this wait.
    void WaitForEnds(int Count)
    {
        std::unique_lock Lock(M);
        Cv.wait(Lock, [&] { return Ends >= Count; });
    }
    TListsCopy TakeAtEnd()
    {
        std::lock_guard Lock(M);
        return std::move(AtEnd);
    }

    std::atomic<long> CountsTold{0};

private:
    TSharedState& S;
    std::mutex M;
    std::condition_variable Cv;
    int Ends = 0;
    TListsCopy AtEnd;
};

// Stands in for the main window's views and the status window while a run goes on: they read the
// current lists and the status rows whenever they repaint, under the locks the workers take. Under
// ThreadSanitizer this shows any worker that touches them without the lock.
class TViewsStandIn {
public:
    TViewsStandIn(TSharedState& S, TSyncRun& Run) : Thread([this, &S, &Run] { Repaint(S, Run); }) {}
    ~TViewsStandIn()
    {
        Stop = true;
        Thread.join();
    }
    long Repaints() const { return Count.load(); }

private:
    void Repaint(TSharedState& S, TSyncRun& Run)
    {
        std::size_t Seen = 0;
        while (!Stop) {
            {
                std::lock_guard Lock(S.MessagesLock);
                for (const TMessageList* L : {&S.MesListSpam, &S.MesListUnsorted, &S.MesListFriends})
                    for (const auto& M : *L)
                        Seen += M->Subject.size() + M->From.Address.size() + M->DelIt;
            }
            {
                std::lock_guard Lock(S.StatusLock);
                for (const TStatusRow& R : Run.Status.All())
                    Seen += R.Text.size() + static_cast<std::size_t>(R.Percent);
            }
            Sink = Seen;
            ++Count;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::atomic<bool> Stop{false};
    std::atomic<long> Count{0};
    volatile std::size_t Sink = 0;  // keeps the reads from being optimised away
    std::thread Thread;             // last: it uses the members above
};

// One start of the program: its state, its window's stand-in and its one synchronisation run object.
struct TProgram {
    TSharedState S;
    TSoakEvents Events{S};
    std::unique_ptr<TSyncRun> Run;
};

// A run that hangs cannot be finished or destroyed (both wait for the workers), so a soak that sees one
// stops the whole program, saying which run and what every account showed last.
class TWatchdog {
public:
    TWatchdog(int Seconds, std::function<std::string()> Describe)
        : Thread([this, Seconds, Describe = std::move(Describe)] {
              std::unique_lock Lock(M);
              if (Cv.wait_for(Lock, std::chrono::seconds(Seconds), [this] { return Done; }))
                  return;
              std::fprintf(stderr, "\nsoak: %s\n", Describe().c_str());
              std::fflush(stderr);
              std::abort();
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard Lock(M);
            Done = true;
        }
        Cv.notify_all();
        Thread.join();
    }

private:
    std::mutex M;
    std::condition_variable Cv;
    bool Done = false;
    std::thread Thread;  // last: it uses the members above
};

std::vector<TStatusRow> StatusRows(TProgram& P)
{
    // A hung worker could be holding the lock; the watchdog must still get its word out.
    for (int Try = 0; Try < 20; ++Try) {
        std::unique_lock Lock(P.S.StatusLock, std::try_to_lock);
        if (Lock)
            return P.Run->Status.All();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {{"(status lock held)", "", 0}};
}

std::string Describe(const std::vector<TStatusRow>& Rows)
{
    std::string R;
    for (const TStatusRow& Row : Rows)
        R += "  " + Row.Account + ": " + Row.Text + " (" + std::to_string(Row.Percent) + "%)\n";
    return R;
}

bool KnownFinalText(std::string T)
{
    // A session whose QUIT went unanswered after deletions says so after whatever ended it.
    const std::string Unconfirmed = "; " + std::string(StatusNotConfirmed);
    if (T.size() > Unconfirmed.size() && T.ends_with(Unconfirmed))
        T.resize(T.size() - Unconfirmed.size());
    if (T == "Failed: " + std::string(StatusNotConfirmed))
        return true;
    return T == StatusOk || T == StatusCanceled || T == FailureText(TPop3Error::Timeout) ||
           T == FailureText(TPop3Error::Closed) || T == FailureText(TPop3Error::ServerErr) ||
           T == FailureText(TPop3Error::BadReply) || T == FailureText(TPop3Error::Tls);
}

enum class TMode { Complete, Cancel, Close };

const char* ModeName(TMode M)
{
    switch (M) {
    case TMode::Complete: return "complete";
    case TMode::Cancel: return "cancel";
    case TMode::Close: return "close";
    }
    return "";
}

struct TTally {
    int Runs = 0, Completed = 0, Canceled = 0, Closed = 0, Restarts = 0;
    int FaultsArmed = 0;
    int SlowestCancelMs = 0;  // from the cancel to the run's end, finished
    long MessagesChecked = 0, LeftServers = 0, Arrived = 0, TakenAway = 0;
};

class Soak : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TDovecot::Available())
            GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
        EnsureQtApplication();
    }

    void Report(const char* Check, const std::vector<std::string>& Problems)
    {
        if (Problems.empty())
            return;
        std::string Text;
        for (std::size_t i = 0; i < Problems.size() && i < 12; ++i)
            Text += "\n  " + Problems[i];
        ADD_FAILURE() << Check << ": " << Problems.size() << " problem(s)" << Text;
    }

    std::unique_ptr<TProgram> StartProgram(const TSoakServers& Servers, bool Load)
    {
        auto P = std::make_unique<TProgram>();
        P->S.DataDir = ChooseDataDir(Data.Path(), "");
        P->S.SecretKeyFile = Data / "key";
        if (Load) {
            LoadState(P->S);
        } else {
            Servers.AddAccountsTo(P->S);
            P->S.WhiteAddrList.push_back(AddressRule(FriendDomain));
            P->S.FireAddrList.push_back(AddressRule(FieryDomain));
        }
        P->S.Observer = &P->Events;
        P->Run = std::make_unique<TSyncRun>(P->S, P->Events, Servers.Options());
        return P;
    }

    TempDir Data;
};

// The user marks a few messages for deletion and takes the mark off a few others.
void UserMarks(TSharedState& S, std::mt19937_64& Rng, int Count)
{
    TMessageList* Lists[] = {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends};
    for (int n = 0; n < Count; ++n) {
        TMessageList& L = *Lists[Rng() % 3];
        if (L.empty())
            continue;
        L[Rng() % L.size()]->DelIt = Rng() % 4 != 0;
    }
}

std::map<std::string, int> NewOnServer(const TSharedState& S, const THoldings& Held)
{
    std::set<std::string> Known;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends, &S.PrevUnsorted,
                                  &S.PrevSpam, &S.PrevFriends})
        for (const auto& M : *L)
            Known.insert(M->UID);
    std::map<std::string, int> R;
    for (const auto& [Account, Uids] : Held)
        for (const std::string& U : Uids)
            R[Account] += !Known.count(U);
    return R;
}

std::map<std::string, int> MarkedCounts(const std::set<TMessageKey>& Marked)
{
    std::map<std::string, int> R;
    for (const auto& [Account, Uid] : Marked)
        ++R[Account];
    return R;
}

std::size_t ListedCount(const TSharedState& S)
{
    return S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size() + S.PrevUnsorted.size() +
           S.PrevSpam.size() + S.PrevFriends.size();
}

}  // namespace

TEST_F(Soak, ManyMailboxesUnderFaultsCancelsAndRestarts)
{
    const TSoakConfig C = SoakConfigFromEnvironment();
    std::printf("soak: %s form, seed %llu (OSTREL_SOAK_SEED=%llu repeats the choices)\n", C.Form.c_str(),
                static_cast<unsigned long long>(C.Seed), static_cast<unsigned long long>(C.Seed));
    std::fflush(stdout);
    RecordProperty("seed", std::to_string(C.Seed));
    const auto Began = Clock::now();
    std::mt19937_64 Rng(C.Seed);
    const TSoakCorpus Corpus;
    TSoakServers Servers(C, Corpus, Rng);
    std::printf("soak: %d Dovecot mailboxes of %d and %d scripted of %d messages (%s), filled in %.1f s\n",
                C.DovecotAccounts, C.DovecotMessages, C.ScriptedAccounts, C.ScriptedMessages,
                Corpus.Real() ? "public mail corpus" : "synthetic headers: the corpus is absent",
                std::chrono::duration<double>(Clock::now() - Began).count());

    auto P = StartProgram(Servers, false);
    TTally T;
    int WindowMs = 1500;  // cancels land within the length of the last complete run
    THoldings Held = Servers.Holdings();
    std::set<std::string> TakenAway;  // by another mail client, behind the program's back
    for (int Round = 1; Round <= C.Rounds + 1 && !HasFailure(); ++Round) {
        const bool Final = Round == C.Rounds + 1;
        SCOPED_TRACE("round " + std::to_string(Round) + " (seed " + std::to_string(C.Seed) + ")");
        if (!Final) {
            Servers.Arrive(C.Arrivals);
            T.Arrived += static_cast<long>(C.Arrivals) * static_cast<long>(Servers.Accounts().size());
            const std::set<std::string> Gone = Servers.RemoveSome(C.Removals, Held);
            TakenAway.insert(Gone.begin(), Gone.end());
            T.TakenAway += static_cast<long>(Gone.size());
            UserMarks(P->S, Rng, C.UserMarks);
        }
        const THoldings Before = Servers.Holdings();
        const std::set<TMessageKey> Marked = MarkedMessages(P->S);
        const int Armed = Final ? 0 : Servers.ArmFaults(0.6, NewOnServer(P->S, Before), MarkedCounts(Marked));
        T.FaultsArmed += Armed;
        std::map<std::string, int> StruckBefore;
        std::map<std::string, std::string> ArmedBefore, ArmedText;
        for (const TSoakAccount& A : Servers.Accounts()) {
            StruckBefore[A.Name] = Servers.FaultsServed(A.Name);
            ArmedBefore[A.Name] = Servers.ArmedCommand(A.Name);
            ArmedText[A.Name] = Servers.ArmedDescription(A.Name);
        }

        const unsigned Roll = static_cast<unsigned>(Rng() % 100);
        const TMode Mode = Final || Roll < 35 ? TMode::Complete : Roll < 82 ? TMode::Cancel : TMode::Close;
        // Half the cancels come early, while the mailboxes are being listed and fetched; the others
        // anywhere in the length of the last complete run, which a stalled server stretches.
        const int DelayMs = static_cast<int>(Rng() % static_cast<unsigned>((Rng() % 2 ? std::min(WindowMs, 800) : WindowMs) + 1));
        const std::size_t ThreadsBefore = PlainThreadCount();
        const int EndsBefore = P->Events.EndCount();
        const auto Start = Clock::now();
        long Repaints = 0;
        Clock::time_point CanceledAt;
        {
            TProgram& Prog = *P;
            // The views repaint while the workers run; Finish and CancelAndWait run on the window's
            // own thread, which does not repaint meanwhile.
            std::optional<TViewsStandIn> Views(std::in_place, P->S, *P->Run);
            const auto Quiet = [&] {
                Repaints = Views->Repaints();
                Views.reset();
            };
            TWatchdog Dog(C.RunLimitSeconds, [&Prog, Round, &C] {
                return "round " + std::to_string(Round) + " (seed " + std::to_string(C.Seed) + "): the run did not end within " +
                       std::to_string(C.RunLimitSeconds) + " s; last status of every account:\n" + Describe(StatusRows(Prog));
            });
            ASSERT_TRUE(P->Run->Start()) << "every account is active";
            if (Mode != TMode::Complete)
                std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
            CanceledAt = Clock::now();
            if (Mode == TMode::Close) {
                // The main window's close: cancel, wait for every worker, finish the run.
                Quiet();
                P->Run->CancelAndWait();
            } else {
                if (Mode == TMode::Cancel)
                    P->Run->Cancel();
                P->Events.WaitForEnds(EndsBefore + 1);
                Quiet();
                P->Run->Finish();
            }
        }
        const auto Ended = Clock::now();
        const int RunMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Ended - Start).count());
        const int CancelMs = Mode == TMode::Complete ? 0
            : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Ended - CanceledAt).count());
        T.SlowestCancelMs = std::max(T.SlowestCancelMs, CancelMs);
        if (Mode == TMode::Complete)
            WindowMs = std::max(300, RunMs);
        Servers.ClearFaults();
        const THoldings After = Servers.Holdings();
        const std::vector<TStatusRow> Rows = StatusRows(*P);

        ++T.Runs;
        T.Completed += Mode == TMode::Complete;
        T.Canceled += Mode == TMode::Cancel;
        T.Closed += Mode == TMode::Close;

        // The run ended, once, and left nothing running.
        EXPECT_EQ(P->Events.EndCount(), EndsBefore + 1) << "the end of the run is reported exactly once";
        EXPECT_FALSE(P->Run->Running());
        EXPECT_EQ(P->S.ActiveThreads.load(), 0) << "every worker counted itself out";
        EXPECT_TRUE(P->S.ThreadList.empty());
        EXPECT_EQ(ThreadsSettledTo(ThreadsBefore), ThreadsBefore) << "no worker or starter thread is left";

        // Every account shows how its session ended; without a cancel Dovecot's sessions and every
        // scripted session that met no fault ended OK.
        std::set<std::string> Complete;
        std::string Statuses;
        for (const TSoakAccount& A : Servers.Accounts()) {
            const auto Row = std::find_if(Rows.begin(), Rows.end(), [&](const TStatusRow& R) { return R.Account == A.Name; });
            const std::string Text = Row == Rows.end() ? "(no row)" : Row->Text;
            Statuses += " [" + A.Name + ": " + Text + "]";
            EXPECT_TRUE(KnownFinalText(Text)) << A.Name << " ended on '" << Text << "'";
            if (Text == StatusOk)
                Complete.insert(A.Name);
            const bool Struck = Servers.FaultsServed(A.Name) != StruckBefore[A.Name];
            if (Mode == TMode::Complete && !Struck) {
                EXPECT_EQ(Text, StatusOk) << A.Name << " met no fault and no cancel";
            }
        }

        const long Checked = static_cast<long>(ListedCount(P->S));
        T.MessagesChecked += Checked;
        for (const auto& [Account, Uids] : Before)
            for (const std::string& U : Uids)
                T.LeftServers += !After.at(Account).count(U);
        Report("duplicates", CheckNoDuplicates(P->S));
        Report("identities", CheckIdentities(P->S, Servers.Served()));
        // A session whose QUIT failed still ends "OK": its deletions were never confirmed, and the
        // marked messages it took out of the lists come back as new ones with the next run.
        // The same holds for a fiery message deleted as it was fetched.
        std::set<TMessageKey> Unconfirmed;
        for (const auto& [Account, Uids] : After) {
            if (ArmedBefore[Account] != "QUIT" || Servers.FaultsServed(Account) == StruckBefore[Account])
                continue;
            for (const std::string& U : Uids)
                if (Marked.count({Account, U}) || Servers.Served().at(U).Fiery)
                    Unconfirmed.insert({Account, U});
        }
        Report("lists against servers", CheckAgainstServers(P->S, After, Complete, TakenAway, Unconfirmed));
        Report("nothing lost", CheckNothingLost(Before, After, Marked, Servers.Served()));
        Report("message store", CheckStore(P->S.DataDir, P->Events.TakeAtEnd()));

        std::size_t OnServers = 0;
        for (const auto& [Account, Uids] : After)
            OnServers += Uids.size();
        std::string Faults;
        for (const auto& [Account, Text] : ArmedText)
            if (!Text.empty())
                Faults += " [" + Account + ": " + Text + (Servers.FaultsServed(Account) != StruckBefore[Account] ? ", struck]" : ", not struck]");
        std::printf("soak: round %2d %-8s %5d ms (canceled after %d ms, ended %d ms later), lists %zu/%zu/%zu "
                    "stored %zu, servers %zu, %ld repaints;%s;%s\n",
                    Round, ModeName(Mode), RunMs, Mode == TMode::Complete ? 0 : DelayMs, CancelMs,
                    P->S.MesListUnsorted.size(), P->S.MesListSpam.size(), P->S.MesListFriends.size(),
                    P->S.PrevUnsorted.size() + P->S.PrevSpam.size() + P->S.PrevFriends.size(), OnServers, Repaints,
                    Faults.c_str(), Statuses.c_str());
        std::fflush(stdout);

        // Closing the program saves everything; sometimes the user quits and starts again between runs.
        if (!Final && (Mode == TMode::Close || Rng() % 100 < 15)) {
            SaveState(P->S);
            auto Next = StartProgram(Servers, true);
            Report("reload", CheckReload(P->S, Next->S));
            P = std::move(Next);
            ++T.Restarts;
        }
        Held = After;
        if (Final) {
            EXPECT_EQ(Complete.size(), Servers.Accounts().size()) << "the final run ends OK everywhere:" << Statuses;
            EXPECT_EQ(ListedCount(P->S) - P->S.PrevUnsorted.size() - P->S.PrevSpam.size() - P->S.PrevFriends.size(),
                      OnServers)
                << "every message the servers hold is in exactly one list";
        }
    }

    const double Seconds = std::chrono::duration<double>(Clock::now() - Began).count();
    std::printf("soak: %s form, seed %llu: %d runs (%d complete, %d canceled, %d closed during the run), %d restarts, "
                "%d faults armed, %d struck, %ld arrivals, %ld taken away by another client, %ld left the servers "
                "through the program, %ld list entries checked, slowest cancel %d ms, %.1f s\n",
                C.Form.c_str(), static_cast<unsigned long long>(C.Seed), T.Runs, T.Completed, T.Canceled, T.Closed,
                T.Restarts, T.FaultsArmed, Servers.FaultsServed(), T.Arrived, T.TakenAway, T.LeftServers,
                T.MessagesChecked, T.SlowestCancelMs, Seconds);
    EXPECT_GT(T.Runs, C.Rounds) << "every round ran";
}
