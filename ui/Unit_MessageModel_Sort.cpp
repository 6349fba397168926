// Sorting the three current lists by a column of the spam view's header.
#include "Unit_MessageModel.h"

#include <algorithm>

#include "Unit_Text.h"

namespace ostrel {

namespace {

std::string NameAndAddress(const EmailAddressItem& A) { return A.Name + " " + A.Address; }

int CompareKeys(const TMyMessage& A, const TMyMessage& B, int Column)
{
    switch (Column) {
    case TMessageListModel::IconColumn:
        return int(A.DelIt) - int(B.DelIt);
    case TMessageListModel::FromColumn:
        return CompareText(NameAndAddress(A.From), NameAndAddress(B.From));
    case TMessageListModel::SubjectColumn:
        return CompareText(A.Subject, B.Subject);
    case TMessageListModel::SizeColumn:
        return A.Size < B.Size ? -1 : A.Size > B.Size ? 1 : 0;
    case TMessageListModel::ToColumn: {
        const std::string KeyA = A.Recipients.empty() ? std::string() : NameAndAddress(A.Recipients.front());
        const std::string KeyB = B.Recipients.empty() ? std::string() : NameAndAddress(B.Recipients.front());
        return CompareText(KeyA, KeyB);
    }
    case TMessageListModel::AccountColumn:
        return CompareText(A.Account, B.Account);
    default:
        return 0;
    }
}

}  // namespace

void ClearNameEqualToAddress(TMyMessage& M) noexcept
{
    if (M.From.Name == M.From.Address)
        M.From.Name.clear();
}

int CompareMessages(TMyMessage& A, TMyMessage& B, const TSortState& State)
{
    ClearNameEqualToAddress(A);
    ClearNameEqualToAddress(B);
    const int R = CompareKeys(A, B, State.SortColumn);
    return State.SortDescending ? -R : R;
}

void SortLists(TSharedState& S, TSortState& State, int Column)
{
    State.SortDescending = Column == State.SortColumn ? !State.SortDescending : false;
    State.SortColumn = Column;
    for (TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends}) {
        // Every message of a sorted list loses a name that repeats its address, a list of one included.
        // Doing it before the sort keeps the comparison a fixed order while std::sort runs.
        for (auto& M : *L)
            ClearNameEqualToAddress(*M);
        std::sort(L->begin(), L->end(), [&State](const std::unique_ptr<TMyMessage>& A,
                                                 const std::unique_ptr<TMyMessage>& B) {
            return CompareMessages(*A, *B, State) < 0;
        });
    }
}

}  // namespace ostrel
