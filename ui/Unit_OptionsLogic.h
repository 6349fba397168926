// What the options dialog does to the shared state, apart from its widgets: the undo copies, the
// renamed and removed accounts at OK, and the period box's values.
//
// Main thread only, while no run is in progress (the status window is modal for a whole run), so the
// lists are read and changed without MessagesLock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QtGlobal>

#include "Unit_SharedState.h"

namespace ostrel {

// The pages of the options dialog, in the order the handlers dispatch on.
enum TOptionsPage : int { PageAccounts = 0, PageWhite = 1, PageBlack = 2, PageFire = 3, PageMisc = 4,
                         // Ostrel's own settings, after the classic pages
                         PageChecks = 5, PageProtection = 6 };

// Each undo list becomes a copy of its live list: accounts, white, black and fiery addresses, then the
// white, black and fiery words.
void TakeUndoCopies(TSharedState& S);
// Each live list becomes a fresh copy of its undo list, in the same order (Cancel).
void RestoreUndoCopies(TSharedState& S);

// An account of AccountList whose Name differs from an undo copy's while Server and User are the same
// (all byte for byte) gives its name to every current message stored under the copy's exact name.
// Accounts and copies are walked in list order, so of two accounts sharing Server and User the later
// one's name wins.
void RelabelRenamedAccounts(TSharedState& S);

// Takes out of the three current lists every message whose Account names no account of AccountList
// (without regard to ASCII case). The stored-message lists stay as they are: the server still has the
// messages, and a run finds them again.
void DropMessagesOfRemovedAccounts(TSharedState& S);

// "Ostrel has learned from 1,204 wanted, 95 spam and 12 sent messages of yours." (what the second opinion
// was trained on), or that it has learned nothing yet; in the user's language, as UTF-8.
std::string LearnedText(const TWantedState& W);

// "Forget what Ostrel learned from my mail": the second opinion (and what each listed message taught
// it), the sent mail's IDs and the lists go, and their files are written at once (the user asked for
// it, not for the next save).
void ForgetWhatWasLearned(TSharedState& S);

// The period box: its items, top to bottom, and the days each one stands for.
// Shown translated with the context "OptionsLogic".
inline constexpr std::array<const char*, 4> PeriodItems{
    QT_TRANSLATE_NOOP("OptionsLogic", "Month"), QT_TRANSLATE_NOOP("OptionsLogic", "Half-year"),
    QT_TRANSLATE_NOOP("OptionsLogic", "Year"), QT_TRANSLATE_NOOP("OptionsLogic", "Infinity")};
inline constexpr std::array<std::int32_t, 4> PeriodDays{30, 180, 365, 0};
inline constexpr int PeriodInfinity = 3;
// The item shown for a stored period; a value the box has no item for keeps the Current choice.
int PeriodIndexFor(std::int32_t Days, int Current) noexcept;

}  // namespace ostrel
