// The one line the desktop notification shows after a run that brought new mail.
#pragma once

#include <string>

namespace ostrel {

// "Ostrel: 14 new messages: 11 spam, 2 unsorted, 1 from friends": the total first, then the lists
// that grew, in that order; a list that got nothing is left out. "" when nothing is new, which means
// no notification at all. A negative count counts as none.
std::string NewMailNotificationText(int Spam, int Unsorted, int Friends);

// Only the lists that grew: "11 spam, 2 unsorted, 1 from friends"; "" when none did.
std::string NewMailParts(int Spam, int Unsorted, int Friends);

}  // namespace ostrel
