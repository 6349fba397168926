// The worker's session over IMAP. The listing is INBOX's UIDs (those not flagged \Deleted), each
// stored as the UID text ImapUidText makes, so that the lists are reconciled with it exactly as with a
// POP3 UIDL. New headers come in pipelined batches of UID FETCH and are sorted as they arrive; marked
// and fiery messages get their copy in the bin first (UID FETCH BODY.PEEK[]), then move to the junk
// folder in one command per batch. Nothing is ever expunged but what Ostrel flagged itself, and only
// with UID EXPUNGE.
//
// A move the server confirmed is done: unlike a POP3 DELE it does not wait for the end of the session.
#include <algorithm>

#include "Unit_HeaderSorter.h"
#include "Unit_Rounding.h"
#include "Unit_ThreadMail.h"
#include "Unit_ThreadSync.h"

namespace ostrel {
namespace {

// Messages whose copies one UID FETCH BODY.PEEK[] brings, and their bytes together at most (at least
// one message goes in every batch).
constexpr std::size_t CopyBatch = 100;
constexpr std::size_t CopyBatchBytes = 8u << 20;

struct TImapDeletion {
    std::uint32_t Uid = 0;
    std::unique_ptr<TMyMessage> Message;
    TBinReason Reason = TBinReason::Spam;
    TListKind ReturnTo = TListKind::Spam;
};

TBinReason ReasonFor(TListKind From)
{
    return From == TListKind::Spam ? TBinReason::Spam : From == TListKind::Friends ? TBinReason::Friends : TBinReason::Unsorted;
}

}  // namespace

void TMailThread::ExecuteImap()
{
    // A SEARCH of a large mailbox is one line: the transport keeps lines whole up to the run's limit.
    TPop3Options Options = Run.Options;
    Options.Limits.MaxLineBytes = std::max(Options.Limits.MaxLineBytes, Options.Limits.MaxLineRunBytes);
    auto Transport = MakeSocketTransport(Options, &S.SyncCanceled, TrustedFingerprint);
    TImapClient Client(*Transport, Options);
    Status(StatusConnecting, 0);
    TPop3Error Failure = TPop3Error::None;
    std::vector<std::uint32_t> Numbers;
    std::vector<std::string> Uids;
    bool Listed = false;
    if (LogIn(Client, *Transport, Failure) && !Canceled()) {
        Status(StatusChecking, 0);
        std::uint32_t UidValidity = 0;
        // Messages asked back from the bin move first; otherwise ID goes out with the inbox's commands.
        const bool Restores = Bin && !Bin->PendingRestores(Name).empty();
        if (Restores) {
            Failure = Client.Id();
            if (Failure == TPop3Error::None)
                Failure = RestoreImap(Client);
        }
        if (Failure == TPop3Error::None)
            Failure = Client.OpenInbox(!Restores, UidValidity, Numbers);
        if (Failure == TPop3Error::None) {
            Uids.reserve(Numbers.size());
            for (std::uint32_t N : Numbers)
                Uids.push_back(ImapUidText(UidValidity, N, User, Server));
            Listed = true;
        }
    }
    if (Listed && !Canceled())
        Failure = SynchronizeImap(Client, Numbers, Uids);
    WindDown(Listed, Uids);
    Client.Logout();
    EndStatus(Failure, false);
    Run.DecrementThreads();
}

TPop3Error TMailThread::RestoreImap(TImapClient& C)
{
    if (!Bin)
        return TPop3Error::None;
    std::vector<TBinEntry> Pending = Bin->PendingRestores(Name);
    std::stable_sort(Pending.begin(), Pending.end(),
                     [](const TBinEntry& A, const TBinEntry& B) { return A.Place.Folder < B.Place.Folder; });
    TPop3Error Failure = TPop3Error::None;
    for (std::size_t From = 0; From < Pending.size() && Failure == TPop3Error::None && !Canceled();) {
        std::size_t To = From;
        while (To < Pending.size() && Pending[To].Place.Folder == Pending[From].Place.Folder)
            ++To;
        std::vector<std::string> Back, Lost;
        std::uint32_t Validity = 0;
        Failure = C.Select(Pending[From].Place.Folder, Validity);
        if (Failure == TPop3Error::None) {
            std::vector<std::uint32_t> Uids;
            for (std::size_t i = From; i < To; ++i) {
                // Numbers of another UIDVALIDITY name other messages, or none.
                if (Pending[i].Place.UidValidity == Validity)
                    Uids.push_back(Pending[i].Place.Uid);
                else
                    Lost.push_back(Pending[i].File);
            }
            std::vector<std::uint32_t> Moved;
            std::uint32_t MovedValidity = 0;
            Failure = C.Move(Uids, "INBOX", Moved, MovedValidity);
            if (Failure == TPop3Error::None) {
                // A server with UIDPLUS names every message it moved (COPYUID); one it left out is no
                // longer in the folder. Without UIDPLUS, the server's OK is all there is.
                const bool Numbered = C.Has("UIDPLUS");
                for (std::size_t i = From, k = 0; i < To; ++i) {
                    if (Pending[i].Place.UidValidity != Validity)
                        continue;
                    (Numbered && Moved[k] == 0 ? Lost : Back).push_back(Pending[i].File);
                    ++k;
                }
            } else if (Failure == TPop3Error::ServerErr) {
                Failure = TPop3Error::None;
                for (std::size_t i = From; i < To; ++i)
                    if (Pending[i].Place.UidValidity == Validity)
                        Lost.push_back(Pending[i].File);
            }
        } else if (Failure == TPop3Error::ServerErr) {
            Failure = TPop3Error::None;  // the folder is gone, and what was in it
            for (std::size_t i = From; i < To; ++i)
                Lost.push_back(Pending[i].File);
        }
        // Back in the inbox, the message is the server's again: the copy has done its work.
        Bin->Remove(Back);
        Bin->RestoreFailed(Lost);
        From = To;
    }
    return Failure;
}

TPop3Error TMailThread::SynchronizeImap(TImapClient& C, const std::vector<std::uint32_t>& Numbers,
                                        const std::vector<std::string>& Uids)
{
    bool Removed = false;
    Taken.clear();
    MayHaveVanished = HoldsMessagesOf(S, Name);
    const std::vector<TEntryAction> Actions = ReconcileListing(S, Uids, Removed, &Taken, Run.DeleteProgramMarks);
    if (Removed)
        Run.Events.ListsChanged();

    std::vector<TImapDeletion> Deletions;
    std::vector<std::uint32_t> New;
    std::size_t NextTaken = 0;
    for (std::size_t i = 0; i < Actions.size(); ++i) {
        if (Actions[i] == TEntryAction::Fetch) {
            New.push_back(Numbers[i]);
        } else if (Actions[i] == TEntryAction::Delete) {
            TTakenMessage& T = Taken[NextTaken++];
            Deletions.push_back({Numbers[i], std::move(T.Message), ReasonFor(T.From), T.From});
        }
    }

    // Marked messages that do not go this session wait, still marked, in their lists.
    const auto PutBackRest = [&] {
        for (TImapDeletion& D : Deletions)
            if (D.Message)
                PutBack(std::move(D.Message), D.ReturnTo);
    };
    const std::size_t Total = Uids.size();
    TPop3Error Failure = TPop3Error::None;
    if (!New.empty() && !Canceled()) {
        // Each header is sorted while the next ones arrive.
        THeaderSorter Sorter([&](TArrivedHeader& H) {
            const std::size_t At =
                static_cast<std::size_t>(std::lower_bound(Numbers.begin(), Numbers.end(), H.Key) - Numbers.begin());
            auto Fiery = SortNew(H.Header, true, H.Size, Uids[At]);
            // Progress by the position in the listing of each message as its header is sorted.
            if (Total > 1 && !Canceled())
                Status(ProgressText(At + 1, Total), static_cast<int>(RoundHalfEven((At + 1) * 100.0 / double(Total))));
            return Fiery;
        });
        Failure = C.FetchHeaders(New, [&](TImapHeader& H) { Sorter.Push({H.Uid, H.Size, std::move(H.Header)}); },
                                 [this] { return Canceled(); });
        for (auto& [Uid, Fiery] : Sorter.Finish())
            Deletions.push_back({static_cast<std::uint32_t>(Uid), std::move(Fiery), TBinReason::Fiery, TListKind::Spam});
    }
    // A server that refused the fetch leaves the session in step; the deletions can still go.
    if (Failure != TPop3Error::None && Failure != TPop3Error::ServerErr) {
        PutBackRest();
        return Failure;
    }
    const TPop3Error FetchFailure = Failure;
    Failure = TPop3Error::None;

    std::string Folder;
    if (!Deletions.empty()) {
        std::vector<TImapFolder> Folders;
        Failure = C.ListFolders(Folders);
        if (Failure == TPop3Error::None)
            Folder = JunkFolder(Folders, DeleteTo);
        if (Failure == TPop3Error::None && Folder.empty())
            NoJunkFolder = true;
    }
    // Without a folder to move to nothing goes.
    if (Failure != TPop3Error::None || Folder.empty()) {
        PutBackRest();
        return Failure != TPop3Error::None ? Failure : FetchFailure;
    }

    for (std::size_t From = 0; From < Deletions.size() && Failure == TPop3Error::None;) {
        // One batch: copies of those the bin lacks (not after a cancel), then the move of those with one.
        std::size_t To = From, Bytes = 0;
        while (To < Deletions.size() && To - From < CopyBatch) {
            const TMyMessage& M = *Deletions[To].Message;
            const std::size_t Size = M.Size > 0 ? static_cast<std::size_t>(M.Size) : 0;
            if (To > From && Bytes + Size > CopyBatchBytes)
                break;
            Bytes += Size;
            ++To;
        }
        std::vector<std::uint32_t> Copy;
        for (std::size_t i = From; i < To; ++i) {
            TImapDeletion& D = Deletions[i];
            if (!Bin || Bin->Contains(Name, D.Message->UID))
                continue;
            if (Canceled() || !Bin->Usable() ||
                (D.Message->Size > 0 && static_cast<std::size_t>(D.Message->Size) > MaxKeptMessageBytes)) {
                // After a cancel, or without room for its copy, the message waits, still marked.
                if (!Canceled())
                    ++PutOff;
                PutBack(std::move(D.Message), D.ReturnTo);
                continue;
            }
            Copy.push_back(D.Uid);
        }
        if (!Copy.empty()) {
            // The batch's copies are made durable together, before its move.
            std::vector<bool> Kept(To - From, false);
            std::vector<std::size_t> StagedAt;
            TBinBatch Batch(*Bin);
            Failure = C.FetchMessages(Copy, MaxKeptMessageBytes, [&](std::uint32_t Uid, std::string& Message, bool Whole) {
                for (std::size_t i = From; i < To; ++i) {
                    TImapDeletion& D = Deletions[i];
                    if (D.Uid != Uid || !D.Message || !Whole ||
                        std::find(StagedAt.begin(), StagedAt.end(), i) != StagedAt.end())
                        continue;
                    if (Bin->Stage(Batch, BinEntryOf(*D.Message, D.Reason), Message) != TKeepResult::Failed)
                        StagedAt.push_back(i);
                }
            });
            const std::vector<bool> Committed = Bin->Commit(Batch);
            for (std::size_t k = 0; k < StagedAt.size(); ++k)
                Kept[StagedAt[k] - From] = Committed[k];
            // A copy that did not come or could not be kept: that message waits for the next run.
            for (std::size_t i = From; i < To; ++i) {
                TImapDeletion& D = Deletions[i];
                if (D.Message && std::find(Copy.begin(), Copy.end(), D.Uid) != Copy.end() && !Kept[i - From]) {
                    ++PutOff;
                    PutBack(std::move(D.Message), D.ReturnTo);
                }
            }
            if (Failure == TPop3Error::ServerErr)
                Failure = TPop3Error::None;  // refused: those wait, the session goes on
        }
        std::vector<std::uint32_t> Move;
        for (std::size_t i = From; i < To; ++i)
            if (Deletions[i].Message)
                Move.push_back(Deletions[i].Uid);
        if (Failure == TPop3Error::None && !Move.empty()) {
            std::vector<std::uint32_t> Moved;
            std::uint32_t MovedValidity = 0;
            Failure = C.Move(Move, Folder, Moved, MovedValidity);
            if (Failure == TPop3Error::None) {
                DelesAccepted += static_cast<int>(Move.size());
                for (std::size_t i = From, k = 0; i < To; ++i) {
                    if (!Deletions[i].Message)
                        continue;
                    // Where the copy went, so that the user can have it moved back.
                    if (Bin && Moved[k] != 0 && MovedValidity != 0)
                        Bin->SetPlace(Name, Deletions[i].Message->UID, {Folder, MovedValidity, Moved[k], false});
                    ++k;
                    Deletions[i].Message.reset();
                }
            } else if (Failure == TPop3Error::ServerErr) {
                Failure = TPop3Error::None;  // refused: those messages stay, still marked
                for (std::size_t i = From; i < To; ++i)
                    if (Deletions[i].Message)
                        PutBack(std::move(Deletions[i].Message), Deletions[i].ReturnTo);
            }
        }
        From = To;
    }
    PutBackRest();
    return Failure != TPop3Error::None ? Failure : FetchFailure;
}

}  // namespace ostrel
