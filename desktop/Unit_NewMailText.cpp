/*
 * Turns three counts of new mail into the notification's line. The total is worked out first and
 * decides whether there is any text; NewMailParts then adds the lists, leaving out the same zero
 * and negative counts the total ignores.
 */
#include "Unit_NewMailText.h"

#include <algorithm>

namespace ostrel {

std::string NewMailParts(int Spam, int Unsorted, int Friends)
{
    std::string Text;
    const auto Part = [&](int Count, const char* What) {
        if (Count <= 0)
            return;
        // No separator precedes the first part: 0, 2, 1 gives "2 unsorted, 1 from friends".
        Text += Text.empty() ? "" : ", ";
        Text += std::to_string(Count) + What;
    };
    Part(Spam, " spam");
    Part(Unsorted, " unsorted");
    Part(Friends, " from friends");
    return Text;
}

std::string NewMailNotificationText(int Spam, int Unsorted, int Friends)
{
    // Summed wide: three counts near INT_MAX must not wrap into a nonsense total.
    const long long Total =
        static_cast<long long>(std::max(Spam, 0)) + std::max(Unsorted, 0) + std::max(Friends, 0);
    if (Total == 0)
        return "";
    return "Ostrel: " + std::to_string(Total) + (Total == 1 ? " new message: " : " new messages: ") +
           NewMailParts(Spam, Unsorted, Friends);
}

}  // namespace ostrel
