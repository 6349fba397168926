/*
 * Turns the reasons held in the message lists into escaped text lines and back. When saving,
 * EncodeReasons puts the first line down and has AppendReasonLines add the rest, list by list.
 * When loading, FileToReasons gathers the lines in a local table through DecodeReasons and
 * ReadLine, then ApplyReasons copies them onto the previous-run lists, which must already hold
 * their messages.
 */
#include "Unit_ReasonsFile.h"

#include "Unit_DataFile.h"
#include "Unit_TabFields.h"

namespace ostrel {
namespace {

constexpr std::string_view FirstLine = "Ostrel reasons 1";

// A raw CR is never written (it is escaped): a line holding one was not written by us and is better
// skipped than half believed.
bool Unescape(std::string_view Field, std::string& Out)
{
    return Field.find('\r') == std::string_view::npos && UnescapeField(Field, Out);
}

void ReadLine(std::string_view Line, TReasonTable& Table)
{
    const auto Tab1 = Line.find('\t');
    if (Tab1 == std::string_view::npos)
        return;
    const auto Tab2 = Line.find('\t', Tab1 + 1);
    // A tab inside a field is written escaped, so a raw third tab means a malformed line.
    if (Tab2 == std::string_view::npos || Line.find('\t', Tab2 + 1) != std::string_view::npos)
        return;
    std::string Account, Uid, Reason;
    if (!Unescape(Line.substr(0, Tab1), Account) || !Unescape(Line.substr(Tab1 + 1, Tab2 - Tab1 - 1), Uid) ||
        !Unescape(Line.substr(Tab2 + 1), Reason) || Reason.empty())
        return;
    Table.emplace(TReasonKey{std::move(Account), std::move(Uid)}, std::move(Reason));
}

}  // namespace

void AppendReasonLines(std::string& Out, const TMessageList& L, std::size_t First, std::size_t Last)
{
    // Slots are followed unchecked, so each must hold a message. Adjoining runs, such as 0 to 5
    // and 5 to 9, append the same bytes as 0 to 9.
    for (std::size_t i = First; i < Last; ++i) {
        const TMyMessage& M = *L[i];
        if (M.Reason.empty())
            continue;
        AppendEscapedField(Out, M.Account);
        Out += '\t';
        AppendEscapedField(Out, M.UID);
        Out += '\t';
        AppendEscapedField(Out, M.Reason);
        Out += '\n';
    }
}

std::string EncodeReasons(const TMessageList& Unsorted, const TMessageList& Spam, const TMessageList& Friends)
{
    std::string Out(FirstLine);
    Out += '\n';
    for (const TMessageList* L : {&Unsorted, &Spam, &Friends})
        AppendReasonLines(Out, *L, 0, L->size());
    return Out;
}

bool DecodeReasons(std::string_view Bytes, TReasonTable& Table)
{
    return ForEachLine(Bytes, FirstLine, [&Table](std::string_view Line) { ReadLine(Line, Table); });
}

void ApplyReasons(const TReasonTable& Table, TMessageList& L)
{
    if (Table.empty())
        return;
    // One key serves the whole walk, letting its strings reuse their storage.
    TReasonKey Key;
    for (const auto& M : L) {
        Key.first = M->Account;
        Key.second = M->UID;
        // A message without an entry keeps the reason it has.
        if (const auto It = Table.find(Key); It != Table.end())
            M->Reason = It->second;
    }
}

void FileToReasons(TSharedState& S)
{
    TReasonTable Table;
    LoadDataFile(S, ReasonsFile, [&Table](std::string_view Bytes) { return DecodeReasons(Bytes, Table); });
    for (TMessageList* L : {&S.PrevUnsorted, &S.PrevSpam, &S.PrevFriends})
        ApplyReasons(Table, *L);
}

}  // namespace ostrel
