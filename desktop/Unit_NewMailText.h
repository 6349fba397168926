// The one line the desktop notification shows after a run that brought new mail.
#pragma once

#include <span>
#include <string>

#include "Unit_Text.h"

namespace ostrel {

// "Ostrel: 14 new messages: 11 spam, 2 unsorted, 1 from friends": the total first, then the lists
// that grew, in that order; a list that got nothing is left out. "" when nothing is new, which means
// no notification at all. A negative count counts as none. Built to be shown: in the user's language
// (UTF-8) after "Ostrel: ".
std::string NewMailNotificationText(int Spam, int Unsorted, int Friends);

// Only the lists that grew: "11 spam, 2 unsorted, 1 from friends"; "" when none did. English, for the
// command line's check.
std::string NewMailParts(int Spam, int Unsorted, int Friends);

// The parts NewMailParts joins ("11 spam"), for reading them back: 'N' marks the count.
std::span<const TSentence> NewMailPartSentences();

}  // namespace ostrel
