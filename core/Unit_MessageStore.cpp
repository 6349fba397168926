#include "Unit_MessageStore.h"

#include <memory>

#include "Unit_BinaryIO.h"
#include "Unit_DataFile.h"
#include "Unit_Headers.h"
#include "Unit_FactsFile.h"
#include "Unit_ReasonsFile.h"
#include "Unit_SubjectText.h"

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
    SaveDataFile(S, MessagesFile, EncodeMessageStore(S.MesListUnsorted, S.MesListSpam, S.MesListFriends));
    ReasonsToFile(S);
    FactsToFile(S);
    WantedToFile(S);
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
