/*
 * Maps a list kind to its current list and back, reports list lengths to the observer, and gets
 * the rule indexes built ahead of use.
 */
#include "Unit_SharedState.h"

namespace ostrel {

TMessageList& TSharedState::CurrentList(TListKind Kind) noexcept
{
    switch (Kind) {
    case TListKind::Spam:
        return MesListSpam;
    case TListKind::Friends:
        return MesListFriends;
    case TListKind::Unsorted:
        break;
    }
    return MesListUnsorted;
}

// Compares addresses, not contents, so a previous-run list gives false; Kind is then left as it
// was.
bool TSharedState::KindOf(const TMessageList& L, TListKind& Kind) const noexcept
{
    if (&L == &MesListUnsorted)
        Kind = TListKind::Unsorted;
    else if (&L == &MesListSpam)
        Kind = TListKind::Spam;
    else if (&L == &MesListFriends)
        Kind = TListKind::Friends;
    else
        return false;
    return true;
}

void TSharedState::NotifyCount(TListKind Kind, bool ScrollToLast)
{
    if (Observer)
        Observer->ListCountChanged(Kind, CurrentList(Kind).size(), ScrollToLast);
}

void PrepareRuleIndexes(const TSharedState& S)
{
    // Index() is called only for its effect; a list whose index is current is left as it is.
    for (const TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList, &S.FireAddrList})
        L->Index();
    for (const TWordList* L : {&S.WhiteWordList, &S.BlackWordList, &S.FireWordList})
        L->Index();
}

}  // namespace ostrel
