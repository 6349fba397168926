// Subject normalisation and duplicate marking.
#include "Unit_Filters.h"

#include <functional>
#include <unordered_set>

#include "Unit_Text.h"

namespace ostrel {
namespace {

// Removes Prefix from the front of S if S begins with it (without regard to case).
void DropPrefix(std::string_view& S, std::string_view Prefix) noexcept
{
    if (StartsWithText(S, Prefix))
        S.remove_prefix(Prefix.size());
}

// A numbered reply prefix ("Re[2]: "): everything up to the first ": " of the whole text goes.
void DropNumberedReply(std::string_view& S) noexcept
{
    if (!StartsWithText(S, "Re["))
        return;
    const auto Colon = S.find(": ");
    if (Colon != std::string_view::npos)
        S.remove_prefix(Colon + 2);
}

struct TDupeKey {
    std::string_view Subject;
    std::int32_t Size;
    bool operator==(const TDupeKey&) const = default;
};

struct TDupeKeyHash {
    std::size_t operator()(const TDupeKey& K) const noexcept
    {
        return std::hash<std::string_view>{}(K.Subject) * 31u + std::hash<std::int32_t>{}(K.Size);
    }
};

}  // namespace

std::string MakeSubjectText(std::string_view Subject)
{
    std::string_view S = Subject;
    DropPrefix(S, "Re: ");
    DropPrefix(S, "Re: ");
    DropNumberedReply(S);
    DropNumberedReply(S);
    DropPrefix(S, "Fw: ");
    DropPrefix(S, "Fwd: ");
    return std::string(S);
}

void MarkDuplicates(TMessageList& List)
{
    // A message is a later copy exactly when an earlier one has its subject and size, so one pass with
    // the keys seen so far gives the pairwise result without the quadratic walk.
    std::unordered_set<TDupeKey, TDupeKeyHash> Seen;
    Seen.reserve(List.size());
    for (auto& M : List)
        if (!Seen.insert({M->Subject, M->Size}).second)
            M->DelIt = true;
}

void DupeDetector(TSharedState& S)
{
    MarkDuplicates(S.MesListUnsorted);
    MarkDuplicates(S.MesListFriends);
}

}  // namespace ostrel
