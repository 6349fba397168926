// The exchange over one listing. Each entry of the listing becomes a few commands (LIST and TOP for a
// new message; RETR for the bin's copy and DELE for a deletion), sent in a window and answered in the
// order sent. With a server that does not pipeline the window is one command, which is exactly the
// exchange of one command, one reply.
//
// A DELE never goes out before the copy of its message is safe in the bin. The copies of a window of
// deletions are written as their RETRs come in and made durable together (TBinBatch); only then are
// that window's DELEs queued. A fiery message is known only once its TOP is sorted; the headers are
// sorted on a thread of their own (THeaderSorter) while the next ones arrive, and the RETRs and DELEs
// of the fiery ones follow once every TOP has been read.
#include <deque>
#include <optional>

#include "Unit_HeaderSorter.h"
#include "Unit_Rounding.h"
#include "Unit_ThreadMail.h"
#include "Unit_ThreadSync.h"

namespace ostrel {

enum class TCommandKind { List, Top, Retr, Dele };

// Copies made durable together: at most this many wait for one sync, and their DELEs for it.
constexpr std::size_t BinWindow = 256;

struct TCommand {
    TCommandKind Kind;
    std::size_t Entry;  // in the listing
};

class TExchange {
public:
    TExchange(TMailThread& Worker, TPop3Client& Client, const std::vector<std::string>& Uids,
              const std::vector<TEntryAction>& Actions)
        : W(Worker), C(Client), Uids(Uids), Actions(Actions), Work(Uids.size()),
          Window(Client.Capabilities().Pipelining && Worker.Run.Options.Pipelining ? PipelineCommands : 1)
    {
        if (W.Bin)
            Batch.emplace(*W.Bin);
    }

    TPop3Error Run()
    {
        TPop3Error Failure = TPop3Error::None;
        for (;;) {
            while (Failure == TPop3Error::None) {
                if (Pending.empty()) {
                    if (Next >= Uids.size())
                        break;
                    Produce(Next++);
                    continue;
                }
                // After a cancel no new message is fetched; one whose LIST went out is finished.
                if (Pending.front().Kind == TCommandKind::List && W.Canceled()) {
                    Pending.pop_front();
                    Pending.pop_front();  // its TOP
                    --TopOutstanding;
                    continue;
                }
                if (!Room(Pending.front())) {
                    Filling = false;
                    break;
                }
                Failure = Send(Pending.front());
                Pending.pop_front();
                Filling = true;
            }
            if (Failure == TPop3Error::None && !FieryTaken && TopOutstanding == 0 && Next >= Uids.size()) {
                // Every header is in: the fiery ones are known, and their deletions start.
                FieryTaken = true;
                for (auto& [Entry, Fiery] : Sorter.Finish())
                    StartDeletion(Entry, std::move(Fiery), TBinReason::Fiery, TListKind::Spam);
                continue;
            }
            if (Failure == TPop3Error::None && CommitDue()) {
                CommitStaged();  // their DELEs go out next
                continue;
            }
            if (Failure == TPop3Error::None)
                Failure = C.Flush();
            if (Failure != TPop3Error::None || InFlight.empty())
                break;
            const TCommand Cmd = InFlight.front();
            InFlight.pop_front();
            Release(Cmd);
            ReportUpTo(Cmd.Entry);
            Failure = Consume(Cmd);
        }
        if (Failure == TPop3Error::None)
            ReportUpTo(Uids.size());
        else
            WindUp(Failure);
        return Failure;
    }

private:
    // The message an entry holds while its deletion is under way.
    struct TWork {
        std::unique_ptr<TMyMessage> Message;
        TListKind ReturnTo = TListKind::Spam;
        TBinReason Reason = TBinReason::Spam;
        std::int32_t Size = -1;  // from LIST
    };

    int Number(std::size_t Entry) const { return static_cast<int>(Entry + 1); }

    static std::size_t LineBytes(const TCommand& Cmd, int Number)
    {
        return std::to_string(Number).size() + (Cmd.Kind == TCommandKind::Top ? 9 : 7);  // "TOP n 0\r\n"
    }

    std::size_t RetrBytes(std::size_t Entry) const
    {
        const TMyMessage* M = Work[Entry].Message.get();
        return M && M->Size > 0 ? static_cast<std::size_t>(M->Size) : MaxKeptMessageBytes;
    }

    // Whether Cmd may go out now: the first command always does, so that the exchange moves.
    bool Room(const TCommand& Cmd) const
    {
        if (InFlight.empty())
            return true;
        if (!Filling && InFlight.size() > Window / 2)
            return false;
        return InFlight.size() < Window && InFlightBytes + LineBytes(Cmd, Number(Cmd.Entry)) <= PipelineCommandBytes &&
               (Cmd.Kind != TCommandKind::Retr || RetrInFlight + RetrBytes(Cmd.Entry) <= PipelineRetrBytes);
    }

    TPop3Error Send(const TCommand& Cmd)
    {
        const std::string N = std::to_string(Number(Cmd.Entry));
        TPop3Error E = TPop3Error::None;
        switch (Cmd.Kind) {
        case TCommandKind::List: E = C.Queue("LIST", N); break;
        case TCommandKind::Top: E = C.Queue("TOP", N + " 0"); break;
        case TCommandKind::Retr: E = C.Queue("RETR", N); break;
        case TCommandKind::Dele: E = C.Queue("DELE", N); break;
        }
        if (E != TPop3Error::None)
            return E;
        InFlight.push_back(Cmd);
        InFlightBytes += LineBytes(Cmd, Number(Cmd.Entry));
        if (Cmd.Kind == TCommandKind::Retr)
            RetrInFlight += RetrBytes(Cmd.Entry);
        return E;
    }

    void Release(const TCommand& Cmd)
    {
        InFlightBytes -= LineBytes(Cmd, Number(Cmd.Entry));
        if (Cmd.Kind == TCommandKind::Retr)
            RetrInFlight -= RetrBytes(Cmd.Entry);
    }

    // The commands of one entry of the listing, in its order.
    void Produce(std::size_t Entry)
    {
        if (Actions[Entry] == TEntryAction::Fetch) {
            if (!W.Canceled()) {
                Pending.push_back({TCommandKind::List, Entry});
                Pending.push_back({TCommandKind::Top, Entry});
                ++TopOutstanding;
            }
            return;
        }
        if (Actions[Entry] != TEntryAction::Delete)
            return;
        TTakenMessage& T = W.Taken[NextTaken++];
        // Marked messages have already left the lists: their DELE still goes out after a cancel, so
        // that the user's marks are not lost; without QUIT confirming it the message comes back. A copy
        // is not fetched after a cancel, though: the message goes back to its list, still marked.
        if (W.Canceled() && W.Bin && !W.Bin->Contains(W.Name, T.Message->UID)) {
            W.PutBack(std::move(T.Message), T.From);
            return;
        }
        const TBinReason Reason = T.From == TListKind::Spam       ? TBinReason::Spam
                                  : T.From == TListKind::Friends ? TBinReason::Friends
                                                                 : TBinReason::Unsorted;
        StartDeletion(Entry, std::move(T.Message), Reason, T.From);
    }

    // A deletion: the bin's copy first (RETR) unless it has one already, then DELE. When no copy can
    // be kept, the message goes back to the end of ReturnTo, still marked, and waits for the next run.
    void StartDeletion(std::size_t Entry, std::unique_ptr<TMyMessage> M, TBinReason Reason, TListKind ReturnTo)
    {
        TWork& Wk = Work[Entry];
        Wk.Reason = Reason;
        Wk.ReturnTo = ReturnTo;
        if (W.Bin && !W.Bin->Contains(W.Name, M->UID)) {
            if (!W.Bin->Usable() || (M->Size > 0 && static_cast<std::size_t>(M->Size) > MaxKeptMessageBytes)) {
                PutOff(std::move(M), ReturnTo);  // known before anything is fetched
                return;
            }
            Wk.Message = std::move(M);
            Pending.push_back({TCommandKind::Retr, Entry});
            ++RetrOutstanding;
            return;
        }
        Wk.Message = std::move(M);
        Pending.push_back({TCommandKind::Dele, Entry});
    }

    void PutOff(std::unique_ptr<TMyMessage> M, TListKind To)
    {
        W.PutBack(std::move(M), To);
        ++W.PutOff;
    }

    // Progress as each entry's turn comes, up to and including Entry: the same rows, in the same
    // order, however far ahead the commands went.
    void ReportUpTo(std::size_t Entry)
    {
        const std::size_t Total = Uids.size();
        for (; Reported <= Entry && Reported < Total; ++Reported)
            if (!W.Canceled())
                // A mailbox of one message shows no progress text; the lock is taken all the same.
                W.Status(ProgressText(Reported + 1, Total),
                         static_cast<int>(RoundHalfEven((Reported + 1) * 100.0 / double(Total))), Total != 1);
    }

    TPop3Error Consume(const TCommand& Cmd)
    {
        TWork& Wk = Work[Cmd.Entry];
        switch (Cmd.Kind) {
        case TCommandKind::List:
            return C.ReadListReply(Wk.Size);
        case TCommandKind::Top:
            return Arrived(Cmd.Entry);
        case TCommandKind::Retr: {
            --RetrOutstanding;
            std::string Bytes;
            bool Whole = false;
            const TPop3Error E = C.ReadRetrReply(Bytes, MaxKeptMessageBytes, Whole);
            if (E == TPop3Error::ServerErr || (E == TPop3Error::None && !Whole) ||
                (E == TPop3Error::None && !Stage(Cmd.Entry, Bytes))) {
                PutOff(std::move(Wk.Message), Wk.ReturnTo);  // this one waits, the session goes on
                return TPop3Error::None;
            }
            if (E == TPop3Error::None)
                Staged.push_back(Cmd.Entry);
            return E;
        }
        case TCommandKind::Dele: {
            const TPop3Error E = C.ReadStatusReply();
            if (E == TPop3Error::None)
                Deleted(Wk);
            return E;
        }
        }
        return TPop3Error::None;
    }

    // A new message's header is in: handed to the sorter, which decodes it and sorts it under the lock.
    TPop3Error Arrived(std::size_t Entry)
    {
        --TopOutstanding;
        std::string Header;
        const TPop3Error TopError = C.ReadTopReply(Header);
        // The connection is gone; a refused TOP alone leaves the message without fields.
        if (TopError != TPop3Error::None && TopError != TPop3Error::ServerErr)
            return TopError;
        Sorter.Push({Entry, Work[Entry].Size, std::move(Header), TopError == TPop3Error::None});
        return TPop3Error::None;
    }

    bool Stage(std::size_t Entry, const std::string& Bytes)
    {
        return W.Bin->Stage(*Batch, W.BinEntryOf(*Work[Entry].Message, Work[Entry].Reason), Bytes) != TKeepResult::Failed;
    }

    // A window is full, or no more copies are coming: no RETR waits, and every entry has been looked
    // at or the run was canceled (after a cancel no copy is fetched).
    bool CommitDue() const
    {
        return !Staged.empty() &&
               (Staged.size() >= BinWindow || (RetrOutstanding == 0 && (Next >= Uids.size() || W.Canceled())));
    }

    // The staged copies made durable; the DELEs of those kept are queued, the others wait, marked.
    void CommitStaged()
    {
        const std::vector<bool> Kept = W.Bin->Commit(*Batch);
        for (std::size_t i = 0; i < Staged.size(); ++i) {
            TWork& Wk = Work[Staged[i]];
            if (Kept[i])
                Pending.push_back({TCommandKind::Dele, Staged[i]});
            else
                PutOff(std::move(Wk.Message), Wk.ReturnTo);
        }
        Staged.clear();
    }

    // The server accepted the DELE; it takes effect with QUIT.
    void Deleted(TWork& Wk)
    {
        ++W.DelesAccepted;
        // Fiery messages were never in a list: one that comes back is simply found fiery again.
        if (Wk.Reason != TBinReason::Fiery)
            W.Deleted.push_back({Wk.ReturnTo, std::move(Wk.Message)});
        Wk.Message.reset();
    }

    // The session ends on Failure. A refusal leaves the replies in step: those of the commands still in
    // flight are read, so that a DELE the server did accept is known as such. Any other fault may have
    // put them out of step, and the connection is closed without QUIT. Messages whose deletion did not
    // happen wait, still marked, in their lists (with the bin; without it they come back as new).
    void WindUp(TPop3Error Failure)
    {
        if (Failure == TPop3Error::ServerErr) {
            for (TPop3Error E = TPop3Error::None; !InFlight.empty() && (E == TPop3Error::None || E == TPop3Error::ServerErr);) {
                const TCommand Cmd = InFlight.front();
                InFlight.pop_front();
                if (Cmd.Kind == TCommandKind::Dele) {
                    E = C.ReadStatusReply();
                    if (E == TPop3Error::None)
                        Deleted(Work[Cmd.Entry]);
                } else {
                    E = C.SkipReply(Cmd.Kind != TCommandKind::List);
                }
            }
        } else if (!InFlight.empty()) {
            C.Abort();
        }
        for (TWork& Wk : Work)
            if (Wk.Message && W.Bin)
                W.PutBack(std::move(Wk.Message), Wk.ReturnTo);
    }

    TMailThread& W;
    TPop3Client& C;
    const std::vector<std::string>& Uids;
    const std::vector<TEntryAction>& Actions;
    std::vector<TWork> Work;
    const std::size_t Window;
    std::deque<TCommand> Pending;   // to be sent, in this order
    std::deque<TCommand> InFlight;  // sent, replies not yet read
    std::size_t InFlightBytes = 0;
    std::size_t RetrInFlight = 0;
    // A full window is topped up again once half of it has been answered, not after every reply: one
    // write (over TLS, one record) then carries many commands instead of one.
    bool Filling = false;
    std::size_t Next = 0;       // the next entry to produce commands for
    std::size_t NextTaken = 0;  // the first of the worker's Taken not yet dealt with
    std::size_t Reported = 0;   // entries whose progress has been shown
    std::optional<TBinBatch> Batch;       // with the bin: the copies not yet durable
    std::vector<std::size_t> Staged;      // their entries, in the batch's order
    std::size_t RetrOutstanding = 0;      // RETRs queued or in flight
    std::size_t TopOutstanding = 0;       // TOPs queued or in flight
    bool FieryTaken = false;              // the sorter's fiery messages have been asked for
    // Last, so that it goes first: what it still holds is sorted while the rest of the exchange is there.
    THeaderSorter Sorter{[this](TArrivedHeader& H) { return W.SortNew(H.Header, H.HeaderRead, H.Size, Uids[H.Key]); }};
};

TPop3Error TMailThread::Synchronize(TPop3Client& Client, const std::vector<std::string>& Uids)
{
    bool Removed = false;
    Taken.clear();
    MayHaveVanished = HoldsMessagesOf(S, Name);
    const std::vector<TEntryAction> Actions = ReconcileListing(S, Uids, Removed, &Taken, Run.DeleteProgramMarks);
    if (Removed)
        Run.Events.ListsChanged();
    return TExchange(*this, Client, Uids, Actions).Run();
}

}  // namespace ostrel
