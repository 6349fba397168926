/*
 * Does the options dialog's work on the shared state, without touching a widget. The undo copies
 * are the hinge: TakeUndoCopies fills them, RestoreUndoCopies builds the live lists anew from
 * them, and RelabelRenamedAccounts compares the edited accounts with them to find renames.
 * Relabelling has to come before DropMessagesOfRemovedAccounts, which would otherwise take a
 * renamed account's messages for those of a removed one.
 */
#include "Unit_OptionsLogic.h"

#include <QCoreApplication>

#include <algorithm>

#include "Unit_Text.h"

namespace ostrel {

namespace {

// Makes a new object for each element instead of sharing it. To is emptied first, so From and To
// must be different lists, and pointers to To's old elements dangle afterwards.
template <typename TList>
void CopyList(const TList& From, TList& To)
{
    using T = typename TList::value_type::element_type;
    To.clear();
    To.reserve(From.size());
    for (const auto& Item : From)
        To.push_back(std::make_unique<T>(*Item));
}

// The live lists and their undo copies, paired in the order the copies are taken and put back.
template <typename F>
void ForEachUndoPair(TSharedState& S, F&& Apply)
{
    Apply(S.AccountList, S.UndoAccountList);
    Apply(S.WhiteAddrList, S.UndoWhiteAddrList);
    Apply(S.BlackAddrList, S.UndoBlackAddrList);
    Apply(S.FireAddrList, S.UndoFireAddrList);
    Apply(S.WhiteWordList, S.UndoWhiteWordList);
    Apply(S.BlackWordList, S.UndoBlackWordList);
    Apply(S.FireWordList, S.UndoFireWordList);
}

}  // namespace

void TakeUndoCopies(TSharedState& S)
{
    ForEachUndoPair(S, [](const auto& Live, auto& Undo) { CopyList(Live, Undo); });
}

// Copies rather than moves, so the undo lists stay filled after a restore.
void RestoreUndoCopies(TSharedState& S)
{
    ForEachUndoPair(S, [](auto& Live, const auto& Undo) { CopyList(Undo, Live); });
}

void RelabelRenamedAccounts(TSharedState& S)
{
    for (const auto& A : S.AccountList)
        for (const auto& U : S.UndoAccountList) {
            // Copy "Home" and account "Work" with equal Server and User count as a rename; had
            // Server been edited too, the pair would be skipped and the messages would keep
            // "Home".
            if (A->Name == U->Name || A->Server != U->Server || A->User != U->User)
                continue;
            for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
                for (const auto& M : S.CurrentList(K))
                    if (M->Account == U->Name)
                        M->Account = A->Name;
        }
}

void DropMessagesOfRemovedAccounts(TSharedState& S)
{
    // With an empty AccountList no name is known, and all three lists end up empty.
    const auto Known = [&S](const std::string& Account) {
        return std::any_of(S.AccountList.begin(), S.AccountList.end(),
                           [&](const auto& A) { return SameText(A->Name, Account); });
    };
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends}) {
        TMessageList& L = S.CurrentList(K);
        std::erase_if(L, [&](const auto& M) { return !Known(M->Account); });
    }
}

int PeriodIndexFor(std::int32_t Days, int Current) noexcept
{
    // 180 gives index 1 and 0 gives 3; 90 is not in PeriodDays, so Current comes back.
    const auto It = std::find(PeriodDays.begin(), PeriodDays.end(), Days);
    return It == PeriodDays.end() ? Current : static_cast<int>(It - PeriodDays.begin());
}

std::string LearnedText(const TWantedState& W)
{
    const TOpinion& O = W.Opinion;
    // Sent IDs alone are enough to get the sentence with the counts.
    if (O.WantedMessages() + O.SpamMessages() == 0 && W.SentIds.Size() == 0)
        return QCoreApplication::translate("OptionsLogic", "Ostrel has learned nothing from your mail yet.")
            .toStdString();
    // Thousands are set apart as the language sets them apart: "1,204" would read as a fraction in Russian.
    const auto Count = [](std::size_t N) {
        // The first group takes the one to three digits left over: "1204" has 4 digits, (4 - 1) %
        // 3 + 1 = 1, so T starts as "1" and the loop adds "204".
        const QString Digits = QString::number(N);
        QString T = Digits.left((Digits.size() - 1) % 3 + 1);
        for (qsizetype i = T.size(); i < Digits.size(); i += 3)
            T = QCoreApplication::translate("OptionsLogic", "%1,%2", "a number's digits grouped by thousands")
                    .arg(T, Digits.mid(i, 3));
        return T;
    };
    const QString Wanted = Count(O.WantedMessages()), Spam = Count(O.SpamMessages()), Sent = Count(W.SentIds.Size());
    if (O.Ready())
        return QCoreApplication::translate("OptionsLogic",
                                           "Ostrel has learned from %1 wanted, %2 spam and %3 sent messages of yours.")
            .arg(Wanted, Spam, Sent)
            .toStdString();
    return QCoreApplication::translate("OptionsLogic", "Ostrel has learned from %1 wanted, %2 spam and %3 sent messages "
                                                       "of yours; it judges mail once it has seen %4 of each.")
        .arg(Wanted, Spam, Sent, QString::number(MinTrainedEach))
        .toStdString();
}

void ForgetWhatWasLearned(TSharedState& S)
{
    S.Wanted.ForgetLearned();
    // Nothing is left to take back when a listed message moves again.
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        for (const auto& M : S.CurrentList(K))
            M->Trained = TTrained::No;
    // Comes last, so that the emptied state is what gets written.
    WantedToFile(S);
}

}  // namespace ostrel
