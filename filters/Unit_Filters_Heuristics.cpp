// The heuristic pass over the unsorted list after every run.
#include "Unit_Filters.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "Unit_Evidence.h"
#include "Unit_Reasons.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// Moves the message at Position of From to the end of To; the slot stays empty until compaction.
void Transfer(TMessageList& From, std::size_t Position, TMessageList& To) { To.push_back(std::move(From[Position])); }

}  // namespace

void MoveToSpam(TSharedState& S, std::size_t Position)
{
    TMyMessage& M = *S.MesListUnsorted[Position];
    Transfer(S.MesListUnsorted, Position, S.MesListSpam);
    M.DelIt = true;
    LearnSubject(S.AIWords, M.SubjectText, true, false);
    AddMessageSenders(S, S.BlackAddrList, M);
}

namespace {

// MoveToSpam for a built-in test: the black addresses it enters are the program's conclusion, which
// evidence may later outweigh, so they are remembered as such.
void MoveToSpamByTest(TSharedState& S, std::size_t Position)
{
    const std::size_t Before = S.BlackAddrList.size();
    MoveToSpam(S, Position);
    for (std::size_t i = Before; i < S.BlackAddrList.size(); ++i)
        if (S.Wanted.ProgramBlack.Add(LowerCase(std::as_const(S.BlackAddrList)[i]->Address)))
            S.Wanted.Dirty = true;
}

// One message at one walk: moved to spam where Test finds it spam, or kept out by its evidence. A walk
// examines each message once, in order, as if moved messages left the list at once: the tests only
// look at the message in hand, so emptying its slot and compacting afterwards gives the same result as
// stepping back after every removal, in time linear in the list.
void Examine(TSharedState& S, std::size_t i, TExplainingTest Test, std::string& Finding)
{
    TMyMessage& M = *S.MesListUnsorted[i];
    Finding.clear();
    if (!Test(M, &Finding))
        return;
    if (EvidenceHolds(S, M)) {
        // The first test that would have moved it is the one the reason names.
        if (!M.Evidence.KeptOut) {
            M.Evidence.KeptOut = true;
            M.Reason = KeptOutReason(M.Evidence, BuiltInTestReason(Finding));
        }
        return;
    }
    M.Reason = BuiltInTestReason(Finding);
    MoveToSpamByTest(S, i);
}

// The fields the tests read, hashed: marks worked out for other fields are worked out again.
std::uint32_t TestedFields(const TMyMessage& M)
{
    const std::hash<std::string_view> Hash;
    std::size_t H = 0;
    // Each field's hash folded in by position, so that "ab","c" and "a","bc" differ.
    const auto Mix = [&](std::string_view T) { H = (H ^ Hash(T)) * 0x9E3779B97F4A7C15u + T.size(); };
    Mix(M.Subject);
    Mix(M.SubjectText);
    Mix(M.From.Name);
    Mix(M.From.Address);
    for (const TEmailAddressList* L : {&M.Recipients, &M.CCList}) {
        for (const EmailAddressItem& A : *L) {
            Mix(A.Name);
            Mix(A.Address);
        }
        Mix("\n");
    }
    return static_cast<std::uint32_t>(H ^ (H >> 32));
}

// Every walk of the pass, as WalkUnsorted walks, over the messages some test flags only: a walk before
// the first that flags a message would pass it by, and one no test flags no walk moves. Slots are
// emptied as messages move and the list is compacted once, after the last walk.
void WalkMarked(TSharedState& S)
{
    TMessageList& L = S.MesListUnsorted;
    std::vector<std::size_t> Flagged;
    for (std::size_t i = 0; i < L.size(); ++i) {
        MarkBuiltInTests(*L[i]);
        if (L[i]->Marks.First < std::size(HeuristicWalks))
            Flagged.push_back(i);
    }
    std::string Finding;
    for (std::size_t k = 0; k < std::size(HeuristicWalks); ++k)
        for (const std::size_t i : Flagged)
            if (L[i] && L[i]->Marks.First <= k)
                Examine(S, i, HeuristicWalks[k].Check, Finding);
    CompactMessageList(L);
}

}  // namespace

void WalkUnsorted(TSharedState& S, TExplainingTest Test)
{
    std::string Finding;
    for (std::size_t i = 0; i < S.MesListUnsorted.size(); ++i)
        Examine(S, i, Test, Finding);
    CompactMessageList(S.MesListUnsorted);
}

void MarkBuiltInTests(TMyMessage& Msg)
{
    const std::uint32_t Of = TestedFields(Msg);
    if (Msg.Marks.First != TTestMarks::Unknown && Msg.Marks.Of == Of)
        return;
    std::uint32_t First = 0;
    while (First < std::size(HeuristicWalks) && !HeuristicWalks[First].Test(Msg))
        ++First;
    Msg.Marks = {First, Of};
}

void RecheckAddressLists(TSharedState& S)
{
    TMessageList& Unsorted = S.MesListUnsorted;
    for (std::size_t i = 0; i < Unsorted.size(); ++i) {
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

    // The black list is not applied to spam: it is spam already.
    TMessageList& Spam = S.MesListSpam;
    for (std::size_t i = 0; i < Spam.size(); ++i) {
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

const THeuristicWalk HeuristicWalks[26] = {
    {"CheckSubjectLength", 2, CheckSubjectLength},
    {"CheckDoubleSpace", 3, CheckDoubleSpace},
    {"CheckMixedAlphabet", 4, CheckMixedAlphabet},
    {"CheckRepeatedChars", 5, CheckRepeatedChars},
    {"CheckSpacedLetters", 6, CheckSpacedLetters},
    {"CheckVowellessWord", 7, CheckVowellessWord},
    {"CheckConsonantRun", 8, CheckConsonantRun},
    {"CheckConsonantEnding", 9, CheckConsonantEnding},
    {"CheckVowelRun", 10, CheckVowelRun},
    {"CheckDigitBesideLetter", 11, CheckDigitBesideLetter},
    {"CheckDigitsOnly", 12, CheckDigitsOnly},
    {"CheckSpecialSigns", 13, CheckSpecialSigns},
    {"CheckAtSign", 13, CheckAtSign},
    {"CheckTimeStamp", 14, CheckTimeStamp},
    {"CheckLeftoverPrefix", 15, CheckLeftoverPrefix},
    {"CheckSpamWords", 16, CheckSpamWords},
    {"CheckSpamWholeWordsJoined", 17, CheckSpamWholeWordsJoined},
    {"CheckSpamWholeWordsSplit", 17, CheckSpamWholeWordsSplit},
    {"CheckRecipientName", 18, CheckRecipientName},
    {"CheckRecipientCount", 19, CheckRecipientCount},
    {"CheckSelfAddressed", 20, CheckSelfAddressed},
    {"CheckShortSender", 21, CheckShortSender},
    {"CheckSenderConsonantRun", 22, CheckSenderConsonantRun},
    {"CheckSenderConsonantEnding", 23, CheckSenderConsonantEnding},
    {"CheckSenderVowelRun", 24, CheckSenderVowelRun},
    {"CheckSenderDigits", 25, CheckSenderDigits},
};

void InternalSpamFilter(TSharedState& S)
{
    RefreshWantedDomains(S);
    RecheckAddressLists(S);
    WalkMarked(S);
    RecheckAddressLists(S);
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        S.NotifyCount(K, false);
}

}  // namespace ostrel
