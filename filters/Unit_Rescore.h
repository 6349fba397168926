// After the user corrects a list, the spam list is looked at again: what the correction taught (a
// message of the conversation kept, the second opinion trained) may show that other messages the
// program put there are wanted after all. Those move to unsorted at once, unmarked, with their reason.
//
// UI thread only, outside a run: no lock is taken.
#pragma once

#include <cstddef>
#include <string>

#include "Unit_SharedState.h"
#include "Unit_Translatable.h"

namespace ostrel {

struct TRescored {
    std::size_t Moved = 0;
    // Every moved message is a reply to mail the user has: they belong to the conversation just kept.
    bool AllReplies = true;
};

// Moves every spam message that the program put there (no mark of the user's, no black rule or
// black word of the user's matching it) and that now has evidence of being wanted (a reply, a list
// the user reads, the second opinion; not the organisation, whose check needs the fields the arrival
// alone sees) to the end of the unsorted list, unmarked, with the reason that kept it out. The views
// are told the lengths when something moved. Nothing while the evidence is off.
TRescored RescoreSpam(TSharedState& S);

// "2 more messages from this conversation moved out of spam" (all replies), "1 more message moved out
// of spam"; "" when none moved. Built only to be shown: Translate (null: English) gives the user's
// language.
std::string RescoredText(const TRescored& R, TTranslate Translate = nullptr);

}  // namespace ostrel
