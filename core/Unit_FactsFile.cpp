#include "Unit_FactsFile.h"

#include <map>
#include <utility>

#include "Unit_DataFile.h"
#include "Unit_TabFields.h"

namespace ostrel {
namespace {

constexpr std::string_view FirstLine = "Ostrel facts 1";
constexpr std::size_t FieldCount = 6;

struct TFacts {
    bool UserMarked = false;
    std::string MessageId;
    TEvidence Evidence;
};

std::string_view KindName(TEvidenceKind K)
{
    switch (K) {
    case TEvidenceKind::Reply: return "reply";
    case TEvidenceKind::Organisation: return "organisation";
    case TEvidenceKind::None: break;
    }
    return "-";
}

bool ReadKind(std::string_view Text, TEvidence& E)
{
    E.KeptOut = Text.ends_with('+');
    if (E.KeptOut)
        Text.remove_suffix(1);
    for (TEvidenceKind K : {TEvidenceKind::None, TEvidenceKind::Reply, TEvidenceKind::Organisation})
        if (Text == KindName(K)) {
            E.Kind = K;
            return K != TEvidenceKind::None || !E.KeptOut;
        }
    return false;
}

bool HasFacts(const TMyMessage& M)
{
    return M.UserMarked || !M.MessageId.empty() || M.Evidence.Kind != TEvidenceKind::None;
}

void AppendField(std::string& Out, std::string_view Field, char After)
{
    AppendEscapedField(Out, Field.empty() ? std::string_view("-") : Field);
    Out += After;
}

using TKey = std::pair<std::string, std::string>;

void ReadLine(std::string_view Line, std::map<TKey, TFacts>& Table)
{
    std::string F[FieldCount];
    if (!SplitFields(Line, F, FieldCount))
        return;
    TFacts Facts;
    if ((F[2] != "u" && F[2] != "-") || !ReadKind(F[4], Facts.Evidence))
        return;
    Facts.UserMarked = F[2] == "u";
    if (F[3] != "-")
        Facts.MessageId = std::move(F[3]);
    if (Facts.Evidence.Kind != TEvidenceKind::None && F[5] != "-")
        Facts.Evidence.Detail = std::move(F[5]);
    Table.emplace(TKey{std::move(F[0]), std::move(F[1])}, std::move(Facts));
}

}  // namespace

std::string EncodeFacts(const TMessageList& Unsorted, const TMessageList& Spam, const TMessageList& Friends)
{
    std::string Out(FirstLine);
    Out += '\n';
    for (const TMessageList* L : {&Unsorted, &Spam, &Friends})
        for (const auto& M : *L) {
            if (!HasFacts(*M))
                continue;
            AppendField(Out, M->Account, '\t');
            AppendField(Out, M->UID, '\t');
            Out += M->UserMarked ? "u\t" : "-\t";
            AppendField(Out, M->MessageId, '\t');
            Out += KindName(M->Evidence.Kind);
            if (M->Evidence.KeptOut && M->Evidence.Kind != TEvidenceKind::None)
                Out += '+';
            Out += '\t';
            AppendField(Out, M->Evidence.Kind == TEvidenceKind::None ? std::string_view() : M->Evidence.Detail, '\n');
        }
    return Out;
}

bool DecodeFacts(std::string_view Bytes, TMessageList* const* Lists, std::size_t Count)
{
    std::map<TKey, TFacts> Table;
    if (!ForEachLine(Bytes, FirstLine, [&Table](std::string_view Line) { ReadLine(Line, Table); }))
        return false;
    if (Table.empty())
        return true;
    TKey Key;
    for (std::size_t i = 0; i < Count; ++i)
        for (const auto& M : *Lists[i]) {
            Key.first = M->Account;
            Key.second = M->UID;
            const auto It = Table.find(Key);
            if (It == Table.end())
                continue;
            M->UserMarked = It->second.UserMarked && M->DelIt;  // a mark the store no longer has is no mark
            M->MessageId = It->second.MessageId;
            M->Evidence = It->second.Evidence;
        }
    return true;
}

void FactsToFile(TSharedState& S)
{
    SaveDataFile(S, FactsFile, EncodeFacts(S.MesListUnsorted, S.MesListSpam, S.MesListFriends));
}

void FileToFacts(TSharedState& S)
{
    TMessageList* const Lists[] = {&S.PrevUnsorted, &S.PrevSpam, &S.PrevFriends};
    LoadDataFile(S, FactsFile, [&Lists](std::string_view Bytes) { return DecodeFacts(Bytes, Lists, 3); });
}

}  // namespace ostrel
