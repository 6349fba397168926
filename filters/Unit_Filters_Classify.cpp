// Arrival classification of a newly fetched header.
#include "Unit_Filters.h"

#include <utility>

#include "Unit_CharClass.h"
#include "Unit_Evidence.h"
#include "Unit_Reasons.h"
#include "Unit_RuleStats.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// Which of the user's lists a rule list is, for the reason it gives.
TRuleList RuleListOf(const TSharedState& S, const TAddressList& List)
{
    // The lists are told apart by address, not by content, so a copy of the white list would not
    // count as White. Any list that is neither the white nor the fiery one is reported as Black.
    if (&List == &S.WhiteAddrList)
        return TRuleList::White;
    return &List == &S.FireAddrList ? TRuleList::Fiery : TRuleList::Black;
}

TRuleList RuleListOf(const TSharedState& S, const TWordList& List)
{
    if (&List == &S.WhiteWordList)
        return TRuleList::White;
    return &List == &S.FireWordList ? TRuleList::Fiery : TRuleList::Black;
}

// The reason an address rule gives: the rule and the address of the message it matched.
std::string MatchReason(TRuleList List, const TAddressItem& Item, const TMyMessage& Msg, const std::string& Address)
{
    // Address must refer to the message's own string: the sender field is found by comparing
    // pointers, so a copy of the From address would be reported as a Reply-To.
    return AddressRuleReason(List, Item.Address, &Address == &Msg.From.Address ? TSenderField::From : TSenderField::ReplyTo,
                             Address);
}

}  // namespace

bool AddressMatches(std::string_view R, std::string_view A) noexcept
{
    if (IsFullAddress(R))
        return SameText(R, A);
    return ContainsNoCase(A, R);
}

// Gives the lowest matching list position at or after From among the sender and all Reply-To
// addresses. If the sender matches rule 7 and a Reply-To rule 3, the result is 3 with the Reply-To
// address. On a tie the sender wins, because only a strictly lower position replaces it. Found
// means something only when the result is not NoPosition.
std::size_t FirstMatchingPosition(const TAddressIndex& Index, const TMyMessage& Msg, std::size_t From,
                                  const std::string** Found)
{
    std::size_t Best = Index.First(Msg.From.Address, From);
    const std::string* Address = &Msg.From.Address;
    for (const auto& R : Msg.ReplyTo)
        if (const std::size_t At = Index.First(R.Address, From); At < Best) {
            Best = At;
            Address = &R.Address;
        }
    if (Found)
        *Found = Address;
    return Best;
}

// S may be null only when Skip is null too. Address is written on a hit alone and points into Msg,
// so it must not outlive the message.
const TAddressItem* FirstMatchingItem(const TAddressList& List, const TMyMessage& Msg, const std::string** Address,
                                     bool (*Skip)(const TSharedState&, const TAddressItem&), const TSharedState* S)
{
    const TAddressIndex& Index = List.Index();
    for (std::size_t From = 0;;) {
        const std::string* Found = nullptr;
        const std::size_t Best = FirstMatchingPosition(Index, Msg, From, &Found);
        if (Best == NoPosition)
            return nullptr;
        const TAddressItem& Item = *List[Best];
        if (Skip && Skip(*S, Item)) {
            // Resuming one past the skipped rule keeps the loop moving: after a skip at 4 the next
            // search starts at 5, for every address again.
            From = Best + 1;
            continue;
        }
        if (Address)
            *Address = Found;
        return &Item;
    }
}

// A miss changes nothing. A hit counts the rule and sets the message's reason, so call this only
// where the match is meant to decide; FirstMatchingItem looks without these effects.
bool MatchAddressList(TSharedState& S, TAddressList& List, TMyMessage& Msg,
                      bool (*Skip)(const TSharedState&, const TAddressItem&))
{
    const std::string* Address = nullptr;
    auto* Item = const_cast<TAddressItem*>(FirstMatchingItem(List, Msg, &Address, Skip, &S));
    if (!Item)
        return false;
    CountMatch(*Item, Msg.Size, S.Clock.Now());
    if (&List == &S.BlackAddrList || &List == &S.FireAddrList)
        Msg.DelIt = true;
    Msg.Reason = MatchReason(RuleListOf(S, List), *Item, Msg, *Address);
    return true;
}

// A hit also enters the message's senders in an address list, so their later mail can match by
// address whatever its subject.
bool MatchWordList(TSharedState& S, TWordList& List, TMyMessage& Msg)
{
    const std::size_t At = std::as_const(List).Index().First(Msg.Subject);
    if (At == NoPosition)
        return false;
    TWordItem& Item = *std::as_const(List)[At];
    CountMatch(Item, Msg.Size, S.Clock.Now());
    const TRuleList Which = RuleListOf(S, List);
    if (Which == TRuleList::White) {
        AddMessageSenders(S, S.WhiteAddrList, Msg);
    } else {
        // A fiery word black-lists the sender too: the fiery address list stays the user's own.
        Msg.DelIt = true;
        AddMessageSenders(S, S.BlackAddrList, Msg);
    }
    Msg.Reason = WordRuleReason(Which, Item.Word);
    return true;
}

// Size 0 stands for an address known only from a Reply-To: the message count is then left alone
// and the comment tagged.
std::unique_ptr<TAddressItem> NewSenderItem(std::string_view Address, std::string_view Name, std::int32_t Size,
                                            double Now)
{
    auto Item = std::make_unique<TAddressItem>();
    Item->Address = std::string(Address);
    Item->Comment = std::string(Name);
    if (Size > 0)
        Item->MessageCount = 1;
    else
        Item->Comment += " [from ReplyTo]";
    Item->LastSeen = Now;
    Item->TotalSize = Size;
    return Item;
}

void AddOrCountAddress(TSharedState& S, TAddressList& List, std::string_view Address, std::string_view Name,
                       std::int32_t Size, const TMyMessage& Msg)
{
    if (TAddressItem* Item = FindAddressItem(List, Address)) {
        // The message's size, even for a Reply-To entry that brought size 0.
        CountMatch(*Item, Msg.Size, S.Clock.Now());
        return;
    }
    // Only full addresses become rules. A fragment entered here would match every address
    // containing it, as AddressMatches shows.
    if (!IsFullAddress(Address))
        return;
    List.push_back(NewSenderItem(Address, Name, Size, S.Clock.Now()));
}

void AddMessageSenders(TSharedState& S, TAddressList& List, const TMyMessage& Msg)
{
    AddOrCountAddress(S, List, Msg.From.Address, Msg.From.Name, Msg.Size, Msg);
    for (const auto& E : Msg.ReplyTo) {
        // Byte for byte on purpose: a Reply-To differing only in case counts the same item again.
        if (E.Address == Msg.From.Address)
            continue;
        AddOrCountAddress(S, List, E.Address, E.Name.empty() ? Msg.From.Name : E.Name, 0, Msg);
    }
}

// Takes ownership. The subject is learned before the push, since Msg is null afterwards. A list
// that KindOf does not recognise gets the message without learning or notice.
void PlaceMessage(TSharedState& S, TMessageList& List, std::unique_ptr<TMyMessage> Msg)
{
    TListKind Kind = TListKind::Unsorted;
    const bool IsCurrent = S.KindOf(List, Kind);
    if (IsCurrent && Kind == TListKind::Spam)
        LearnSubject(S.AIWords, Msg->SubjectText, true, false);
    else if (IsCurrent && Kind == TListKind::Friends)
        LearnSubject(S.AIWords, Msg->SubjectText, false, false);
    List.push_back(std::move(Msg));
    if (IsCurrent)
        S.NotifyCount(Kind, true);
}

// Returns false only for a fiery match, and then Msg still belongs to the caller; on true it has
// moved into one of the lists. The order is the precedence: white beats fiery, and fiery is tested
// before evidence is sought, so evidence cannot rescue such a message.
bool ClassifyMessage(TSharedState& S, std::unique_ptr<TMyMessage>& Msg)
{
    TMyMessage& M = *Msg;
    // What only the arrival looks at is not kept in the lists; of the cites and the tokens, what a
    // correction needs, and only while the evidence is on.
    struct TForget {
        TMyMessage& M;
        bool EvidenceOn;
        // Runs on every return, also after Msg has been moved into a list. M stays valid then,
        // because moving the pointer leaves the message itself where it was.
        ~TForget()
        {
            if (!EvidenceOn) {
                M.Cites.clear();
                M.Tokens = {};
            }
            if (M.Cites.size() > MaxKeptCites)
                M.Cites.resize(MaxKeptCites);
            M.Cites.shrink_to_fit();
            M.AuthResults = {};
        }
    } Forget{M, S.Wanted.Enabled};
    if (MatchAddressList(S, S.WhiteAddrList, M) || MatchWordList(S, S.WhiteWordList, M)) {
        RememberFriend(S, M);
        PlaceMessage(S, S.MesListFriends, std::move(Msg));
        return true;
    }
    if (MatchAddressList(S, S.FireAddrList, M) || MatchWordList(S, S.FireWordList, M))
        return false;
    M.Evidence = FindEvidence(S, M);
    const bool Wanted = M.Evidence.Kind != TEvidenceKind::None;
    // With evidence, a black address that a built-in test entered is passed over: that was the
    // program's conclusion, not the user's. The user's black rules still decide.
    if (MatchAddressList(S, S.BlackAddrList, M, Wanted ? EnteredByProgram : nullptr) ||
        MatchWordList(S, S.BlackWordList, M)) {
        PlaceMessage(S, S.MesListSpam, std::move(Msg));
        return true;
    }
    std::string WouldHave;
    const std::string* Address = nullptr;
    // A hit here is a program-entered address that the search above skipped, since a user's rule
    // would already have returned. It is looked up without counting it or marking the message for
    // deletion.
    if (const TAddressItem* Entered = Wanted ? FirstMatchingItem(S.BlackAddrList, M, &Address) : nullptr)
        WouldHave = MatchReason(TRuleList::Black, *Entered, M, *Address);
    if (WouldHave.empty() && IsSpamByWords(S.AIWords, M)) {
        if (!Wanted) {
            PlaceMessage(S, S.MesListSpam, std::move(Msg));
            return true;
        }
        WouldHave = std::move(M.Reason);
    }
    if (!WouldHave.empty()) {
        M.DelIt = false;
        // Flagged in the heuristic pass leaves the reason alone once KeptOut is set, so the reason
        // found at arrival stays.
        M.Evidence.KeptOut = true;
        M.Reason = KeptOutReason(M.Evidence, WouldHave);
    } else {
        M.Reason = NoRuleReason();
    }
    PlaceMessage(S, S.MesListUnsorted, std::move(Msg));
    return true;
}

}  // namespace ostrel
