/*
 * Goes through the spam list once, moves the messages that evidence now speaks for to unsorted,
 * and words the outcome for the user. RescoreSpam empties slots as it goes and closes the gaps
 * only after its loop. The count and the flag it returns pick the sentence in RescoredText.
 */
#include "Unit_Rescore.h"

#include "Unit_Evidence.h"
#include "Unit_Filters.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// A rule the user wrote (or a drop entered) put the message in spam: that decision stands.
bool UsersRuleMatches(const TSharedState& S, const TMyMessage& M)
{
    const std::string* Address = nullptr;
    if (FirstMatchingItem(S.BlackAddrList, M, &Address, EnteredByProgram, &S))
        return true;
    for (const auto& Item : S.BlackWordList)
        if (ContainsNoCase(M.Subject, Item->Word))
            return true;
    return false;
}

}  // namespace

TRescored RescoreSpam(TSharedState& S)
{
    TRescored R;
    if (!S.Wanted.Enabled)
        return R;
    TMessageList& Spam = S.MesListSpam;
    for (auto& Slot : Spam) {
        TMyMessage& M = *Slot;
        if (M.UserMarked || (M.Cites.empty() && M.Tokens.empty()))
            continue;
        TEvidence E = FindEvidence(S, M, false);
        // The user's rules are matched only for a message that has evidence.
        if (E.Kind == TEvidenceKind::None || UsersRuleMatches(S, M))
            continue;
        E.KeptOut = true;
        // Built before the next line moves E away, and from the old reason, which it replaces.
        M.Reason = KeptOutReason(E, M.Reason);
        M.Evidence = std::move(E);
        M.DelIt = false;
        // One moved message that is no reply turns this false for good.
        R.AllReplies = R.AllReplies && M.Evidence.Kind == TEvidenceKind::Reply;
        ++R.Moved;
        // The slot is emptied, not erased, so the loop over Spam stays valid.
        S.MesListUnsorted.push_back(std::move(Slot));
    }
    // AllReplies is still true here, so it means something only when Moved is above 0.
    if (R.Moved == 0)
        return R;
    CompactMessageList(Spam);
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam})
        S.NotifyCount(K, false);
    return R;
}

std::string RescoredText(const TRescored& R, TTranslate Translate)
{
    if (R.Moved == 0)
        return {};
    // [AllReplies][more than one]
    static constexpr const char* Sentences[2][2] = {
        {QT_TRANSLATE_NOOP("Rescore", "%1 more message moved out of spam"),
         QT_TRANSLATE_NOOP("Rescore", "%1 more messages moved out of spam")},
        {QT_TRANSLATE_NOOP("Rescore", "%1 more message from this conversation moved out of spam"),
         QT_TRANSLATE_NOOP("Rescore", "%1 more messages from this conversation moved out of spam")},
    };
    // Both conditions serve as indexes: two replies take Sentences[1][1], a single message with
    // other evidence Sentences[0][0].
    return FilledIn(Translated(Translate, "Rescore", Sentences[R.AllReplies][R.Moved != 1]), {std::to_string(R.Moved)});
}

}  // namespace ostrel
