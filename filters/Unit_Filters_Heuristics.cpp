// The heuristic pass over the unsorted list after every run.
#include "Unit_Filters.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "Unit_Beside.h"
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

// A message a walk's test flagged, with the reason that test gives: moved to spam, or kept out by its
// evidence.
void Flagged(TSharedState& S, std::size_t i, std::string Reason)
{
    TMyMessage& M = *S.MesListUnsorted[i];
    if (EvidenceHolds(S, M)) {
        // The first test that would have moved it is the one the reason names.
        if (!M.Evidence.KeptOut) {
            M.Evidence.KeptOut = true;
            M.Reason = KeptOutReason(M.Evidence, Reason);
        }
        return;
    }
    M.Reason = std::move(Reason);
    MoveToSpamByTest(S, i);
}

// One message at one walk: moved to spam where Test finds it spam, or kept out by its evidence. A walk
// examines each message once, in order, as if moved messages left the list at once: the tests only
// look at the message in hand, so emptying its slot and compacting afterwards gives the same result as
// stepping back after every removal, in time linear in the list.
void Examine(TSharedState& S, std::size_t i, TExplainingTest Test, std::string& Finding)
{
    Finding.clear();
    if (Test(*S.MesListUnsorted[i], &Finding))
        Flagged(S, i, BuiltInTestReason(Finding));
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

// A message some walk's test flags, and the reason the first of them gives.
struct TFlagged {
    std::size_t Position;
    std::string Reason;
};

// The messages of L from First up to Last that some test flags, marked (MarkBuiltInTests) and with the
// reason of the first walk that flags them. Writes only those messages' marks and reads no state, so
// that runs of a long list are worked out side by side.
std::vector<TFlagged> FlaggedIn(const TMessageList& L, std::size_t First, std::size_t Last)
{
    std::vector<TFlagged> Out;
    std::string Finding;
    for (std::size_t i = First; i < Last; ++i) {
        TMyMessage& M = *L[i];
        MarkBuiltInTests(M);
        if (M.Marks.First >= std::size(HeuristicWalks))
            continue;
        Finding.clear();
        HeuristicWalks[M.Marks.First].Check(M, &Finding);
        Out.push_back({i, BuiltInTestReason(Finding)});
    }
    return Out;
}

// Every walk of the pass, as WalkUnsorted walks, over the messages some test flags only: a walk before
// the first that flags a message would pass it by, and one no test flags no walk moves. What the first
// flagging walk's test finds is worked out beforehand; the tests read only the message's header
// fields, which the pass leaves as they are. Slots are emptied as messages move and the list is
// compacted once, after the last walk.
void WalkMarked(TSharedState& S)
{
    TMessageList& L = S.MesListUnsorted;
    std::vector<TFlagged> Marked;
    for (std::vector<TFlagged>& Run : InRuns(L.size(), ThreadsFor(L.size(), 4), [&L](std::size_t First, std::size_t Last) {
             return FlaggedIn(L, First, Last);
         }))
        std::move(Run.begin(), Run.end(), std::back_inserter(Marked));
    std::string Finding;
    for (std::size_t k = 0; k < std::size(HeuristicWalks); ++k)
        for (TFlagged& F : Marked) {
            const std::size_t i = F.Position;
            if (!L[i] || L[i]->Marks.First > k)
                continue;
            if (L[i]->Marks.First == k)
                Flagged(S, i, std::move(F.Reason));
            else
                Examine(S, i, HeuristicWalks[k].Check, Finding);
        }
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
