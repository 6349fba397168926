#include "Unit_FactsFile.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>
#include <vector>

#include "Unit_DataFile.h"
#include "Unit_TabFields.h"

namespace ostrel {
namespace {

constexpr std::string_view FirstLine = "Ostrel facts 2";
constexpr std::string_view FirstLineV1 = "Ostrel facts 1";
// The first version's six fields are the first six of these ten, so ReadLine handles both with the
// same indexes.
constexpr std::size_t FieldCount = 10;
constexpr std::size_t FieldCountV1 = 6;

struct TFacts {
    bool UserMarked = false;
    std::string MessageId;
    TEvidence Evidence;
    std::string ListId;
    TTrained Trained = TTrained::No;
    std::vector<std::string> Cites;
    std::vector<std::uint32_t> Tokens;
};

// ReadKind knows only the kinds listed here. One that KindName can write but this array lacks
// would make the reader drop its whole line.
constexpr TEvidenceKind Kinds[] = {TEvidenceKind::None, TEvidenceKind::Reply, TEvidenceKind::Organisation,
                                   TEvidenceKind::List, TEvidenceKind::Opinion};

std::string_view KindName(TEvidenceKind K)
{
    switch (K) {
    case TEvidenceKind::Reply: return "reply";
    case TEvidenceKind::Organisation: return "organisation";
    case TEvidenceKind::List: return "list";
    case TEvidenceKind::Opinion: return "opinion";
    case TEvidenceKind::None: break;
    }
    return "-";
}

// "reply+" gives Reply with KeptOut set. "-+" is refused, as without evidence nothing can have
// kept the message out of spam.
bool ReadKind(std::string_view Text, TEvidence& E)
{
    E.KeptOut = Text.ends_with('+');
    if (E.KeptOut)
        Text.remove_suffix(1);
    for (TEvidenceKind K : Kinds)
        if (Text == KindName(K)) {
            E.Kind = K;
            return K != TEvidenceKind::None || !E.KeptOut;
        }
    return false;
}

// Decides whether a message gets a line at all. A new fact has to be tested here too, or a message
// that has only that one loses it on saving.
bool HasFacts(const TMyMessage& M)
{
    return M.UserMarked || !M.MessageId.empty() || M.Evidence.Kind != TEvidenceKind::None || !M.ListId.empty() ||
           M.Trained != TTrained::No || !M.Cites.empty() || !M.Tokens.empty();
}

void AppendField(std::string& Out, std::string_view Field, char After)
{
    AppendEscapedField(Out, Field.empty() ? std::string_view("-") : Field);
    Out += After;
}

std::string_view TrainedName(TTrained T)
{
    return T == TTrained::Wanted ? "w" : T == TTrained::Spam ? "s" : "-";
}

// The Message-IDs are joined by blanks and escaped as one field; those past MaxKeptCites are left
// out.
void AppendCites(std::string& Out, const std::vector<std::string>& Cites)
{
    std::string Joined;
    for (std::size_t i = 0; i < Cites.size() && i < MaxKeptCites; ++i) {
        if (i)
            Joined += ' ';
        Joined += Cites[i];
    }
    AppendField(Out, Joined, '\t');
}

void AppendTokens(std::string& Out, const std::vector<std::uint32_t>& Tokens)
{
    if (Tokens.empty())
        Out += '-';
    // Eight hex digits hold any 32-bit value, so to_chars cannot run out of room.
    char Hex[8];
    for (std::size_t i = 0; i < Tokens.size(); ++i) {
        if (i)
            Out += ' ';
        const auto R = std::to_chars(Hex, Hex + 8, Tokens[i], 16);
        // Pads to the fixed width the reader insists on: 0x1f makes two digits, so six zeros go
        // before it and "0000001f" results.
        Out.append(static_cast<std::size_t>(8 - (R.ptr - Hex)), '0');
        Out.append(Hex, R.ptr);
    }
    Out += '\n';
}

// The extra fields of the second version; false for a value the writer never makes.
bool ReadExtra(std::string* F, TFacts& Facts)
{
    if (F[6] != "-")
        Facts.ListId = std::move(F[6]);
    if (F[7] == "w")
        Facts.Trained = TTrained::Wanted;
    else if (F[7] == "s")
        Facts.Trained = TTrained::Spam;
    else if (F[7] != "-")
        return false;
    if (F[8] != "-")
        for (std::string_view Rest = F[8]; !Rest.empty() && Facts.Cites.size() < MaxKeptCites;) {
            const auto Blank = Rest.find(' ');
            if (Blank != 0)
                Facts.Cites.emplace_back(Rest.substr(0, Blank));
            Rest.remove_prefix(Blank == std::string_view::npos ? Rest.size() : Blank + 1);
        }
    if (F[9] == "-")
        return true;
    for (std::string_view Rest = F[9]; !Rest.empty();) {
        std::uint32_t T = 0;
        const auto R = std::from_chars(Rest.data(), Rest.data() + std::min<std::size_t>(Rest.size(), 8), T, 16);
        if (R.ec != std::errc() || R.ptr != Rest.data() + 8 || Facts.Tokens.size() >= MaxKeptTokens)
            return false;
        Facts.Tokens.push_back(T);
        Rest.remove_prefix(8);
        if (!Rest.empty() && Rest.front() != ' ')
            return false;
        if (!Rest.empty())
            Rest.remove_prefix(1);
    }
    // The opinion looks tokens up as a set: a line edited out of order is taken in order.
    std::sort(Facts.Tokens.begin(), Facts.Tokens.end());
    Facts.Tokens.erase(std::unique(Facts.Tokens.begin(), Facts.Tokens.end()), Facts.Tokens.end());
    Facts.Tokens.shrink_to_fit();  // kept for as long as the message is: a store holds 100,000
    return true;
}

// Account and UID of a line, or of a stored message (views of its own fields).
using TKey = std::pair<std::string_view, std::string_view>;

template <class TApply>
void ReadLine(std::string_view Line, TApply&& Apply, bool Second)
{
    std::string F[FieldCount];
    if (!SplitFields(Line, F, Second ? FieldCount : FieldCountV1))
        return;
    TFacts Facts;
    if ((F[2] != "u" && F[2] != "-") || !ReadKind(F[4], Facts.Evidence))
        return;
    Facts.UserMarked = F[2] == "u";
    if (F[3] != "-")
        Facts.MessageId = std::move(F[3]);
    if (Facts.Evidence.Kind != TEvidenceKind::None && F[5] != "-")
        Facts.Evidence.Detail = std::move(F[5]);
    if (Second && !ReadExtra(F, Facts))
        return;
    Apply(TKey{F[0], F[1]}, Facts);
}

// The stored messages of one key: two may share one.
struct TStored {
    std::vector<TMyMessage*> Messages;
    bool Given = false;  // the first line of a key counts
};

// The facts of a line go straight into the stored messages of its key (moved into the last of
// them), so that a big store's facts are never held twice while it loads.
void Give(TStored& To, TFacts& Facts)
{
    if (std::exchange(To.Given, true))
        return;
    for (std::size_t i = 0; i < To.Messages.size(); ++i) {
        TMyMessage& M = *To.Messages[i];
        const bool Last = i + 1 == To.Messages.size();
        M.UserMarked = Facts.UserMarked && M.DelIt;  // a mark the store no longer has is no mark
        M.Evidence = Facts.Evidence;
        M.Trained = Facts.Trained;
        if (Last) {
            M.MessageId = std::move(Facts.MessageId);
            M.ListId = std::move(Facts.ListId);
            M.Cites = std::move(Facts.Cites);
            M.Tokens = std::move(Facts.Tokens);
        } else {
            M.MessageId = Facts.MessageId;
            M.ListId = Facts.ListId;
            M.Cites = Facts.Cites;
            M.Tokens = Facts.Tokens;
        }
    }
}

}  // namespace

void AppendFactLines(std::string& Out, const TMessageList& L, std::size_t First, std::size_t Last)
{
    for (std::size_t i = First; i < Last; ++i) {
        const TMyMessage& M = *L[i];
        if (!HasFacts(M))
            continue;
        AppendField(Out, M.Account, '\t');
        AppendField(Out, M.UID, '\t');
        Out += M.UserMarked ? "u\t" : "-\t";
        AppendField(Out, M.MessageId, '\t');
        Out += KindName(M.Evidence.Kind);
        if (M.Evidence.KeptOut && M.Evidence.Kind != TEvidenceKind::None)
            Out += '+';
        Out += '\t';
        AppendField(Out, M.Evidence.Kind == TEvidenceKind::None ? std::string_view() : M.Evidence.Detail, '\t');
        AppendField(Out, M.ListId, '\t');
        Out += TrainedName(M.Trained);
        Out += '\t';
        AppendCites(Out, M.Cites);
        AppendTokens(Out, M.Tokens);
    }
}

std::string EncodeFacts(const TMessageList& Unsorted, const TMessageList& Spam, const TMessageList& Friends)
{
    std::string Out(FirstLine);
    Out += '\n';
    for (const TMessageList* L : {&Unsorted, &Spam, &Friends})
        AppendFactLines(Out, *L, 0, L->size());
    return Out;
}

namespace {

// Reads the lines of a facts file into the stored messages of Lists.
class TFactsReader {
public:
    TFactsReader(TMessageList* const* Lists, std::size_t Count)
    {
        for (std::size_t i = 0; i < Count; ++i)
            for (const auto& M : *Lists[i])
                Stored[TKey{M->Account, M->UID}].Messages.push_back(M.get());
    }
    // Whether the first line names a version this reader knows.
    bool Begin(std::string_view First)
    {
        Second = First == FirstLine;
        return Second || First == FirstLineV1;
    }
    void Line(std::string_view L)
    {
        ReadLine(L, [this](TKey Key, TFacts& Facts) {
            if (const auto It = Stored.find(Key); It != Stored.end())
                Give(It->second, Facts);
        }, Second);
    }

private:
    std::map<TKey, TStored> Stored;
    bool Second = false;
};

}  // namespace

bool DecodeFacts(std::string_view Bytes, TMessageList* const* Lists, std::size_t Count)
{
    TFactsReader R(Lists, Count);
    const auto Read = [&R](std::string_view Line) { R.Line(Line); };
    // Begin with a version's own first line only chooses that version; ForEachLine checks the file's.
    return (R.Begin(FirstLine) && ForEachLine(Bytes, FirstLine, Read)) ||
           (R.Begin(FirstLineV1) && ForEachLine(Bytes, FirstLineV1, Read));
}

void FileToFacts(TSharedState& S)
{
    TMessageList* const Lists[] = {&S.PrevUnsorted, &S.PrevSpam, &S.PrevFriends};
    // Read in pieces: a store of 100,000 messages has tens of megabytes of facts.
    TFactsReader R(Lists, 3);
    LoadDataFileLines(S, FactsFile, [&R](std::string_view First) { return R.Begin(First); },
                      [&R](std::string_view Line) { R.Line(Line); });
}

}  // namespace ostrel
