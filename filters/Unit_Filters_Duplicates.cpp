// Duplicate marking.
#include "Unit_Filters.h"

#include <functional>
#include <unordered_set>

namespace ostrel {
namespace {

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
