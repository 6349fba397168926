// The address lists applied again to the unsorted and spam lists, before and after the heuristic walks.
#include "Unit_Filters.h"

#include <unordered_set>
#include <utility>

#include "Unit_Beside.h"
#include "Unit_Evidence.h"
#include "Unit_Reasons.h"
#include "Unit_CharClass.h"
#include "Unit_TAddressItem.h"

namespace ostrel {
namespace {

// What the lists say of the messages before a recheck changes anything, worked out side by side for
// long lists. A recheck then passes by the messages no rule matches, without reading them: the white
// list stays as it is during a recheck, and the black list only grows by the full addresses of the
// senders it moves to spam (AddMessageSenders), which match only an equal address.
struct TLook {
    // Per unsorted message then per spam message: whether a rule may match it (white or black for
    // unsorted, white for spam).
    std::vector<char> Hit;
    // Per unsorted message, the folded hashes of its sender addresses, Ends[i] the end of message i's.
    std::vector<std::uint32_t> Hashes;
    std::vector<std::size_t> Ends;
};

void AddHashes(TLook& L, const TMyMessage& M)
{
    L.Hashes.push_back(FoldedHash(M.From.Address));
    for (const auto& R : M.ReplyTo)
        L.Hashes.push_back(FoldedHash(R.Address));
    L.Ends.push_back(L.Hashes.size());
}

// Whether a rule of the list Index is of matches the sender, as FirstMatchingItem finds without Skip.
bool AnyMatches(const TAddressIndex& Index, const TMyMessage& M) { return FirstMatchingPosition(Index, M) != NoPosition; }

TLook LookAt(const TSharedState& S, std::size_t Threads)
{
    const TMessageList &Unsorted = S.MesListUnsorted, &Spam = S.MesListSpam;
    // The indexes are taken here, once: each list's lock would otherwise be fought over by every lookup.
    const TAddressIndex &White = std::as_const(S.WhiteAddrList).Index(), &Black = std::as_const(S.BlackAddrList).Index();
    const auto Run = [&](std::size_t First, std::size_t Last) {
        TLook L;
        for (std::size_t i = First; i < Last; ++i) {
            if (i < Unsorted.size()) {
                const TMyMessage& M = *Unsorted[i];
                L.Hit.push_back(AnyMatches(White, M) || AnyMatches(Black, M));
                AddHashes(L, M);
            } else {
                L.Hit.push_back(AnyMatches(White, *Spam[i - Unsorted.size()]));
            }
        }
        return L;
    };
    TLook All;
    for (TLook& L : InRuns(Unsorted.size() + Spam.size(), Threads, Run)) {
        All.Hit.insert(All.Hit.end(), L.Hit.begin(), L.Hit.end());
        const std::size_t Before = All.Hashes.size();
        All.Hashes.insert(All.Hashes.end(), L.Hashes.begin(), L.Hashes.end());
        for (const std::size_t E : L.Ends)
            All.Ends.push_back(Before + E);
    }
    return All;
}

// The black rules a recheck has entered so far (from First on), as the hashes of their addresses.
class TEntered {
public:
    explicit TEntered(const TAddressList& Black) : Black(Black), Noted(Black.size()) {}
    // Whether a rule entered since the look may match unsorted message i.
    bool MayMatch(const TLook& L, std::size_t i)
    {
        for (; Noted < Black.size(); ++Noted) {
            const std::string& A = Black[Noted]->Address;
            Fragment = Fragment || !IsFullAddress(A);
            Hashes.insert(FoldedHash(A));
        }
        if (Fragment)
            return true;
        for (std::size_t h = i == 0 ? 0 : L.Ends[i - 1]; h < L.Ends[i]; ++h)
            if (Hashes.count(L.Hashes[h]))
                return true;
        return false;
    }

private:
    const TAddressList& Black;
    std::size_t Noted;
    std::unordered_set<std::uint32_t> Hashes;
    bool Fragment = false;  // never entered by a recheck; would match by containment
};

// Moves the message at Position of From to the end of To; the slot stays empty until compaction.
void Transfer(TMessageList& From, std::size_t Position, TMessageList& To) { To.push_back(std::move(From[Position])); }

}  // namespace

void RecheckAddressLists(TSharedState& S, std::size_t Threads)
{
    TMessageList& Unsorted = S.MesListUnsorted;
    TMessageList& Spam = S.MesListSpam;
    const std::size_t UnsortedBefore = Unsorted.size(), SpamBefore = Spam.size();
    const bool Looked = Threads > 1;
    const TLook Look = Looked ? LookAt(S, Threads) : TLook{};
    TEntered Entered(std::as_const(S.BlackAddrList));
    for (std::size_t i = 0; i < Unsorted.size(); ++i) {
        if (Looked && !Look.Hit[i] && !Entered.MayMatch(Look, i))
            continue;
        TMyMessage& M = *Unsorted[i];
        if (MatchAddressList(S, S.WhiteAddrList, M)) {
            M.Reason = MovedReason(std::move(M.Reason), TListKind::Unsorted, TListKind::Friends);
            Transfer(Unsorted, i, S.MesListFriends);
            M.DelIt = false;
            LearnSubject(S.AIWords, M.SubjectText, false, false);
            RememberKept(S, M);
        } else if (MatchAddressList(S, S.BlackAddrList, M, EvidenceHolds(S, M) ? EnteredByProgram : nullptr)) {
            M.Reason = MovedReason(std::move(M.Reason), TListKind::Unsorted, TListKind::Spam);
            MoveToSpam(S, i);
        }
    }
    CompactMessageList(Unsorted);

    // The black list is not applied to spam: it is spam already. A message moved there just now
    // matched no white rule a moment ago.
    for (std::size_t i = 0; i < Spam.size(); ++i) {
        if (Looked && (i >= SpamBefore || !Look.Hit[UnsortedBefore + i]))
            continue;
        TMyMessage& M = *Spam[i];
        if (MatchAddressList(S, S.WhiteAddrList, M)) {
            M.Reason = MovedReason(std::move(M.Reason), TListKind::Spam, TListKind::Friends);
            Transfer(Spam, i, S.MesListFriends);
            M.DelIt = false;
            M.UserMarked = false;
            LearnSubject(S.AIWords, M.SubjectText, false, true);
            RememberKept(S, M);
        }
    }
    CompactMessageList(Spam);
}

void RecheckAddressLists(TSharedState& S)
{
    RecheckAddressLists(S, ThreadsFor(S.MesListUnsorted.size() + S.MesListSpam.size(), 4));
}

}  // namespace ostrel
