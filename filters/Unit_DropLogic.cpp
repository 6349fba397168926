#include "Unit_DropLogic.h"

#include <algorithm>
#include <set>

#include "Unit_CharClass.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"
#include "Unit_Reasons.h"
#include "Unit_RuleStats.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// Comparing folded bytes: equal here is equal without regard to case.
struct TNoCaseLess {
    bool operator()(std::string_view a, std::string_view b) const noexcept { return CompareText(a, b) < 0; }
};
using TAddressSet = std::set<std::string, TNoCaseLess>;

bool InSet(const TAddressSet& Set, const TMyMessage& M)
{
    if (Set.count(M.From.Address))
        return true;
    return std::any_of(M.ReplyTo.begin(), M.ReplyTo.end(), [&](const auto& R) { return Set.count(R.Address) > 0; });
}

}  // namespace

void AddSenderAddress(TSharedState& S, TAddressList& L, std::string_view A, std::string_view Comment,
                      std::int32_t Size, bool FromUnsorted)
{
    TAddressList& Other = &L == &S.WhiteAddrList ? S.BlackAddrList : S.WhiteAddrList;
    if (const std::size_t At = FindAddressPosition(Other, A); At != NoPosition) {
        L.push_back(std::move(Other[At]));
        Other.erase(Other.begin() + static_cast<std::ptrdiff_t>(At));
    }
    if (TAddressItem* Item = FindAddressItem(L, A)) {
        if (Size > 0 && FromUnsorted)
            CountMatch(*Item, Size, S.Clock.Now());
        return;
    }
    if (!IsFullAddress(A))
        return;
    L.push_back(NewSenderItem(A, Comment, Size, S.Clock.Now()));
}

void RemoveAddress(TAddressList& L, std::string_view A)
{
    erase_if(L, [A](const auto& I) { return SameText(I->Address, A); });
}

std::size_t DropMessages(TSharedState& S, TListKind From, TListKind To, const std::vector<std::size_t>& Selected)
{
    if (!AcceptDrop(From, To))
        return 0;
    TMessageList& Source = S.CurrentList(From);
    TMessageList& Target = S.CurrentList(To);

    TAddressSet Set;
    std::set<const TMyMessage*> Dragged;
    for (std::size_t Row : Selected) {
        if (Row >= Source.size())
            continue;
        const TMyMessage& M = *Source[Row];
        Dragged.insert(&M);
        Set.insert(M.From.Address);
        for (const auto& R : M.ReplyTo)
            Set.insert(R.Address);
    }

    std::vector<TMyMessage*> Moving;
    for (auto& M : Source)
        if (InSet(Set, *M)) {
            Moving.push_back(M.get());
            M->DelIt = To == TListKind::Spam;
            M->UserMarked = M->DelIt;  // the user decided: a background check may delete it
            M->Reason = DropReason(To, Dragged.count(M.get()) > 0);
            Target.push_back(std::move(M));
        }
    CompactMessageList(Source);

    // The steps undo the learning the message got when it was filed before, so that its net weight
    // is -1 in spam, +1 in friends and 0 in unsorted, however often it moves.
    const bool Spam = To == TListKind::Spam || (From == TListKind::Friends && To == TListKind::Unsorted);
    const bool Strong = (From == TListKind::Friends && To == TListKind::Spam) ||
                        (From == TListKind::Spam && To == TListKind::Friends);
    for (TMyMessage* M : Moving)
        LearnSubject(S.AIWords, M->SubjectText, Spam, Strong);

    const bool FromUnsorted = From == TListKind::Unsorted;
    // Spam and friends are the user's verdicts; a message taken out of friends into unsorted is neither.
    const TTrained As = To == TListKind::Spam                                   ? TTrained::Spam
                        : To == TListKind::Friends || From == TListKind::Spam ? TTrained::Wanted
                                                                              : TTrained::No;
    for (TMyMessage* M : Moving) {
        TeachOpinion(S, *M, As);
        // Out of spam, or into friends: the user has this message, and a reply to it is wanted.
        if (From == TListKind::Spam || To == TListKind::Friends)
            RememberKept(S, *M);
        // Black addresses of this sender are the user's now, not a built-in test's guess.
        if (To == TListKind::Spam) {
            bool Removed = S.Wanted.ProgramBlack.Remove(LowerCase(M->From.Address));
            for (const auto& R : M->ReplyTo)
                Removed = S.Wanted.ProgramBlack.Remove(LowerCase(R.Address)) || Removed;
            S.Wanted.Dirty = S.Wanted.Dirty || Removed;
        }
        if (To == TListKind::Unsorted) {
            RemoveAddress(S.WhiteAddrList, M->From.Address);
            RemoveAddress(S.BlackAddrList, M->From.Address);
            for (const auto& R : M->ReplyTo) {
                RemoveAddress(S.WhiteAddrList, R.Address);
                RemoveAddress(S.BlackAddrList, R.Address);
            }
            continue;
        }
        EnterSenders(S, To == TListKind::Spam ? S.BlackAddrList : S.WhiteAddrList, *M, FromUnsorted);
    }

    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        S.NotifyCount(K, false);
    return Moving.size();
}

void EnterSenders(TSharedState& S, TAddressList& L, const TMyMessage& Msg, bool FromUnsorted)
{
    AddSenderAddress(S, L, Msg.From.Address, Msg.From.Name, Msg.Size, FromUnsorted);
    for (const auto& R : Msg.ReplyTo)
        AddSenderAddress(S, L, R.Address, R.Name.empty() ? Msg.From.Name : R.Name, 0, FromUnsorted);
}

bool ToggleMark(TMessageList& L, const std::vector<std::size_t>& Selected)
{
    std::size_t First = L.size();
    for (std::size_t Row : Selected)
        First = std::min(First, Row);
    if (First >= L.size())
        return false;
    L[First]->DelIt = !L[First]->DelIt;
    L[First]->UserMarked = L[First]->DelIt;
    return true;
}

}  // namespace ostrel
