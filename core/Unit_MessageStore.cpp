#include "Unit_MessageStore.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "Unit_Beside.h"
#include "Unit_BinaryIO.h"
#include "Unit_DataFile.h"
#include "Unit_Headers.h"
#include "Unit_FactsFile.h"
#include "Unit_ReasonsFile.h"
#include "Unit_SubjectText.h"
#include "Unit_Wanted.h"

namespace ostrel {
namespace {

// The records of List's messages from First up to Last, as its section holds them after the count.
void EncodeRecords(TBinaryWriter& W, const TMessageList& List, std::size_t First, std::size_t Last)
{
    std::string Block;
    for (std::size_t i = First; i < Last; ++i) {
        const TMyMessage& M = *List[i];
        Block.clear();
        AppendHeaderBlock(Block, M);
        W.Text(Block);
        W.Int32(M.Size);
        W.Bool(M.DelIt);
        W.Text(M.UID);
        W.Text(M.Account);
    }
}

void EncodeSection(TBinaryWriter& W, const TMessageList& List)
{
    W.Int32(static_cast<std::int32_t>(List.size()));
    EncodeRecords(W, List, 0, List.size());
}

// The files of a save, encoded side by side while the save holds the lists' lock; a large store's files
// also in runs of messages, whose records and lines do not depend on one another. Every run but the
// first goes to another thread (Beside); the caller encodes the first meanwhile.
class TPieceEncoder {
public:
    explicit TPieceEncoder(const TMessageList* const (&Lists)[3])
        : Lists(Lists), Total(Lists[0]->size() + Lists[1]->size() + Lists[2]->size()), Threads(ThreadsFor(Total, 8))
    {
    }
    // The runs still encoded beside read the lists through this: they end first, whatever Take ended with.
    ~TPieceEncoder()
    {
        for (std::vector<TPiece>& File : Files)
            for (TPiece& P : File)
                if (P.Later.valid() && P.Later.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
                    P.Later.wait();
    }
    TPieceEncoder(const TPieceEncoder&) = delete;
    TPieceEncoder& operator=(const TPieceEncoder&) = delete;

    // A file in Share eighths of the threads: Head, then per list ListHead's bytes and its messages'
    // as Encode appends them. A run is a stretch of the three lists one after another; a list's head
    // goes with the run its first message is in (an empty list's with the next message's, or the last run).
    template <class TListHead, class TEncode>
    void Add(std::string Head, std::size_t Share, TListHead ListHead, TEncode Encode)
    {
        std::vector<TPiece>& File = Files.emplace_back();
        File.push_back({std::move(Head), {}});
        const std::size_t Runs = std::min(std::max<std::size_t>(1, Threads * Share / 8), std::max<std::size_t>(1, Total));
        for (std::size_t k = 0; k < Runs; ++k) {
            auto Run = [this, ListHead, Encode, G0 = Total * k / Runs, G1 = Total * (k + 1) / Runs] {
                std::string Out;
                for (std::size_t l = 0, Start = 0; l < 3; Start += Lists[l++]->size()) {
                    const TMessageList& L = *Lists[l];
                    if (Start >= G0 && (Start < G1 || G1 == Total))
                        Out += ListHead(L);
                    const std::size_t First = std::max(G0, Start), Last = std::min(G1, Start + L.size());
                    if (First < Last)
                        Encode(Out, L, First - Start, Last - Start);
                }
                return Out;
            };
            const bool Here = Files.size() == 1 && k == 0;
            File.push_back({{}, Here ? std::async(std::launch::deferred, Run) : Beside(Run)});
        }
    }

    // Every file's pieces, in the order added.
    std::vector<std::vector<std::string>> Take()
    {
        if (!Files.empty())
            Files[0][1].Later.wait();  // the caller's run, while the others are encoded beside it
        std::vector<std::vector<std::string>> Out;
        for (std::vector<TPiece>& File : Files) {
            std::vector<std::string>& Pieces = Out.emplace_back();
            for (TPiece& P : File)
                if (std::string B = P.Later.valid() ? P.Later.get() : std::move(P.Bytes); !B.empty())
                    Pieces.push_back(std::move(B));
        }
        return Out;
    }

private:
    struct TPiece {
        std::string Bytes;
        std::future<std::string> Later;  // the bytes, where they are being encoded
    };

    const TMessageList* const (&Lists)[3];
    const std::size_t Total;
    const std::size_t Threads;  // for the runs of a file
    std::vector<std::vector<TPiece>> Files;
};

bool DecodeSection(TBinaryReader& R, TMessageList& List)
{
    std::int32_t Count;
    if (!R.Int32(Count) || Count < 0)
        return false;
    for (std::int32_t i = 0; i < Count; ++i) {
        auto M = std::make_unique<TMyMessage>();
        std::string Block;
        if (!R.Text(Block))
            return false;
        ParseHeaderBlock(Block, *M, WrittenBlockLimits);
        if (!R.Int32(M->Size) || !R.Bool(M->DelIt) || !R.Text(M->UID) || !R.Text(M->Account))
            return false;
        M->SubjectText = MakeSubjectText(M->Subject);
        // A message joins the list only after its last field is read: with Count 3 and bytes
        // ending inside the second, one is added and the result is false.
        List.push_back(std::move(M));
    }
    return true;
}

}  // namespace

std::string EncodeMessageStore(const TMessageList& Unsorted, const TMessageList& Spam, const TMessageList& Friends)
{
    TBinaryWriter W;
    EncodeSection(W, Unsorted);
    EncodeSection(W, Spam);
    EncodeSection(W, Friends);
    return W.Take();
}

bool DecodeMessageStore(std::string_view Bytes, TMessageList& Unsorted, TMessageList& Spam, TMessageList& Friends)
{
    TBinaryReader R(Bytes);
    // The chain stops at the first section that fails, and bytes left over after the third also
    // give false.
    return DecodeSection(R, Unsorted) && DecodeSection(R, Spam) && DecodeSection(R, Friends) && R.AtEnd();
}

void MesListsToFile(TSharedState& S)
{
    TStoreSave Save = TakeStoreSave(S);
    WriteStoreSave(Save);
    SettleStoreSave(S, Save);
}

TStoreSave TakeStoreSave(TSharedState& S)
{
    TStoreSave Save;
    Save.DataDir = S.DataDir;
    const TMessageList* const Lists[] = {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends};
    TPieceEncoder Encoder(Lists);
    std::vector<std::string_view> Names;
    // The records of Messages.dat take about twice as long to encode as the lines of either other file.
    if (DataFileWritable(S, MessagesFile)) {
        Names.push_back(MessagesFile);
        const auto Count = [](const TMessageList& L) {
            TBinaryWriter W;
            W.Int32(static_cast<std::int32_t>(L.size()));
            return W.Take();
        };
        Encoder.Add({}, 4, Count, [](std::string& Out, const TMessageList& L, std::size_t First, std::size_t Last) {
            TBinaryWriter W(std::move(Out));
            EncodeRecords(W, L, First, Last);
            Out = W.Take();
        });
    }
    const auto NoListHead = [](const TMessageList&) { return std::string(); };
    if (DataFileWritable(S, ReasonsFile)) {
        Names.push_back(ReasonsFile);
        Encoder.Add(EncodeReasons({}, {}, {}), 2, NoListHead, AppendReasonLines);
    }
    if (DataFileWritable(S, FactsFile)) {
        Names.push_back(FactsFile);
        Encoder.Add(EncodeFacts({}, {}, {}), 2, NoListHead, AppendFactLines);
    }
    std::vector<std::vector<std::string>> Encoded = Encoder.Take();
    for (std::size_t i = 0; i < Names.size(); ++i)
        Save.Files.push_back({Names[i], std::move(Encoded[i])});
    for (TWantedFile& W : TakeWantedFiles(S)) {
        std::vector<std::string> Pieces;
        Pieces.push_back(std::move(W.Bytes));
        Save.Files.push_back({W.Name, std::move(Pieces)});
    }
    return Save;
}

void WriteStoreSave(TStoreSave& Save)
{
    // One after another, in this order: a save cut off leaves the files before the cut new and the
    // rest old, never a mixture within one.
    for (TStoreSave::TFile& F : Save.Files) {
        const std::vector<std::string_view> Pieces(F.Pieces.begin(), F.Pieces.end());
        F.Written = WriteFileAtomic(Save.DataDir + std::string(F.Name), Pieces, 0600);
        // Let go here: a large store's bytes are megabytes, whose freeing the writer's thread pays.
        std::vector<std::string>().swap(F.Pieces);
    }
}

void SettleStoreSave(TSharedState& S, const TStoreSave& Save)
{
    for (const TStoreSave::TFile& F : Save.Files)
        if (!F.Written)
            WantedFileNotWritten(S, F.Name);
}

void FileToMesLists(TSharedState& S)
{
    LoadDataFile(S, MessagesFile, [&S](std::string_view Bytes) {
        return DecodeMessageStore(Bytes, S.PrevUnsorted, S.PrevSpam, S.PrevFriends);
    });
    FileToReasons(S);
    FileToFacts(S);
    FileToWanted(S);
}

}  // namespace ostrel
