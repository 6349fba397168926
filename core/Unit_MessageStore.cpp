#include "Unit_MessageStore.h"

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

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

// Fn on a thread of its own, or where none can be had, on the caller's when its result is asked for.
template <class TFn>
std::future<std::string> Beside(TFn Fn)
{
    try {
        return std::async(std::launch::async, Fn);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, Fn);
    }
}

// Below this many messages one thread encodes the store faster than several.
constexpr std::size_t PiecewiseFrom = 4096;

// EncodeMessageStore's bytes in pieces, encoded side by side on up to four threads: the records do not
// depend on one another, and a save holds the lists' lock while it encodes.
std::vector<std::string> EncodeMessageStorePieces(const TMessageList* const (&Lists)[3])
{
    const std::size_t Total = Lists[0]->size() + Lists[1]->size() + Lists[2]->size();
    const std::size_t Threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    if (Total < PiecewiseFrom || Threads == 1)
        return {EncodeMessageStore(*Lists[0], *Lists[1], *Lists[2])};
    const std::size_t Step = (Total + Threads - 1) / Threads;
    std::vector<std::future<std::string>> Parts;
    std::vector<std::string> Counts;
    std::vector<std::size_t> PartsOf;  // per list, how many parts follow its count
    for (const TMessageList* L : Lists) {
        TBinaryWriter Count;
        Count.Int32(static_cast<std::int32_t>(L->size()));
        Counts.push_back(Count.Take());
        PartsOf.push_back(0);
        for (std::size_t First = 0; First < L->size(); First += Step, ++PartsOf.back())
            Parts.push_back(Beside([L, First, Last = std::min(L->size(), First + Step)] {
                TBinaryWriter W;
                EncodeRecords(W, *L, First, Last);
                return W.Take();
            }));
    }
    std::vector<std::string> Pieces;
    for (std::size_t l = 0, p = 0; l < 3; ++l) {
        Pieces.push_back(std::move(Counts[l]));
        for (std::size_t n = 0; n < PartsOf[l]; ++n)
            Pieces.push_back(Parts[p++].get());
    }
    return Pieces;
}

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
    const auto Take = [&Save](std::string_view Name, std::vector<std::string> Pieces) {
        Save.Files.push_back({Name, std::move(Pieces)});
    };
    const auto TakeOne = [&Take](std::string_view Name, std::string Bytes) {
        std::vector<std::string> Pieces;
        Pieces.push_back(std::move(Bytes));
        Take(Name, std::move(Pieces));
    };
    const TMessageList &U = S.MesListUnsorted, &Sp = S.MesListSpam, &F = S.MesListFriends;
    const TMessageList* const Lists[] = {&U, &Sp, &F};
    // The reasons and the facts are encoded beside the store's pieces: all of them only read the lists.
    std::future<std::string> Reasons, Facts;
    if (DataFileWritable(S, ReasonsFile))
        Reasons = Beside([&] { return EncodeReasons(U, Sp, F); });
    if (DataFileWritable(S, FactsFile))
        Facts = Beside([&] { return EncodeFacts(U, Sp, F); });
    if (DataFileWritable(S, MessagesFile))
        Take(MessagesFile, EncodeMessageStorePieces(Lists));
    if (Reasons.valid())
        TakeOne(ReasonsFile, Reasons.get());
    if (Facts.valid())
        TakeOne(FactsFile, Facts.get());
    for (TWantedFile& W : TakeWantedFiles(S))
        TakeOne(W.Name, std::move(W.Bytes));
    return Save;
}

void WriteStoreSave(TStoreSave& Save)
{
    // One after another, in this order: a save cut off leaves the files before the cut new and the
    // rest old, never a mixture within one.
    for (TStoreSave::TFile& F : Save.Files) {
        const std::vector<std::string_view> Pieces(F.Pieces.begin(), F.Pieces.end());
        F.Written = WriteFileAtomic(Save.DataDir + std::string(F.Name), Pieces, 0600);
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
