#include "Unit_MessageStore.h"

#include <memory>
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

void EncodeSection(TBinaryWriter& W, const TMessageList& List)
{
    W.Int32(static_cast<std::int32_t>(List.size()));
    std::string Block;
    for (const auto& M : List) {
        Block.clear();
        AppendHeaderBlock(Block, *M);
        W.Text(Block);
        W.Int32(M->Size);
        W.Bool(M->DelIt);
        W.Text(M->UID);
        W.Text(M->Account);
    }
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
    const auto Take = [&](std::string_view Name, auto Encode) {
        if (!S.FilesNotToWrite.count(std::string(Name)))
            Save.Files.push_back({Name, Encode()});
    };
    const TMessageList &U = S.MesListUnsorted, &Sp = S.MesListSpam, &F = S.MesListFriends;
    Take(MessagesFile, [&] { return EncodeMessageStore(U, Sp, F); });
    Take(ReasonsFile, [&] { return EncodeReasons(U, Sp, F); });
    Take(FactsFile, [&] { return EncodeFacts(U, Sp, F); });
    if (std::exchange(S.Wanted.OpinionDirty, false))
        Take(OpinionFile, [&] { return EncodeOpinion(S.Wanted.Opinion); });
    if (std::exchange(S.Wanted.Dirty, false))
        Take(WantedFile, [&] { return EncodeWanted(S.Wanted); });
    return Save;
}

void WriteStoreSave(TStoreSave& Save)
{
    // One after another, in this order: a save cut off leaves the files before the cut new and the
    // rest old, never a mixture within one.
    for (TStoreSave::TFile& F : Save.Files)
        F.Written = WriteFileAtomic(Save.DataDir + std::string(F.Name), F.Bytes, 0600);
}

void SettleStoreSave(TSharedState& S, const TStoreSave& Save)
{
    for (const TStoreSave::TFile& F : Save.Files) {
        if (F.Written)
            continue;
        if (F.Name == OpinionFile)
            S.Wanted.OpinionDirty = true;
        else if (F.Name == WantedFile)
            S.Wanted.Dirty = true;
    }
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
