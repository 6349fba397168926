#include "Unit_NewMailText.h"

#include <algorithm>

namespace ostrel {

std::string NewMailNotificationText(int Spam, int Unsorted, int Friends)
{
    Spam = std::max(Spam, 0);
    Unsorted = std::max(Unsorted, 0);
    Friends = std::max(Friends, 0);
    // Summed wide: three counts near INT_MAX must not wrap into a nonsense total.
    const long long Total = static_cast<long long>(Spam) + Unsorted + Friends;
    if (Total == 0)
        return "";
    std::string Text = "Ostrel: " + std::to_string(Total) + (Total == 1 ? " new message" : " new messages");
    const char* Separator = ": ";
    const auto Part = [&](int Count, const char* What) {
        if (Count == 0)
            return;
        Text += Separator;
        Text += std::to_string(Count) + What;
        Separator = ", ";
    };
    Part(Spam, " spam");
    Part(Unsorted, " unsorted");
    Part(Friends, " from friends");
    return Text;
}

}  // namespace ostrel
