/*
 * Turns three counts of new mail into a line of text. Parts does the joining for both the
 * notification and the command line's check, so the two share order and wording; the translator
 * passed down to it sets the language, and the check passes null for English. The table of part
 * sentences is built from the same constants, so reading parts back cannot drift from writing
 * them.
 */
#include "Unit_NewMailText.h"

#include <QCoreApplication>

#include <algorithm>

#include "Unit_Text.h"

namespace ostrel {
namespace {

// The macro only marks the text for the translation tools and yields it unchanged; the lookup
// comes at run time, under the same "NewMailText" context.
constexpr const char* SpamPart = QT_TRANSLATE_NOOP("NewMailText", "%1 spam");
constexpr const char* UnsortedPart = QT_TRANSLATE_NOOP("NewMailText", "%1 unsorted");
constexpr const char* FriendsPart = QT_TRANSLATE_NOOP("NewMailText", "%1 from friends");
constexpr const char* NewMessage = QT_TRANSLATE_NOOP("NewMailText", "%1 new message: %2");
constexpr const char* NewMessages = QT_TRANSLATE_NOOP("NewMailText", "%1 new messages: %2");

constexpr TSentence PartSentences[] = {
    {"NewMailText", SpamPart, "N"},
    {"NewMailText", UnsortedPart, "N"},
    {"NewMailText", FriendsPart, "N"},
};

std::string Parts(int Spam, int Unsorted, int Friends, TTranslate Translate)
{
    std::string Text;
    const auto Part = [&](int Count, const char* What) {
        if (Count <= 0)
            return;
        // Depends on what is already written, not on the position: 0, 2, 1 gives "2 unsorted, 1
        // from friends" with no leading comma.
        Text += Text.empty() ? "" : ", ";
        Text += FilledIn(Translated(Translate, "NewMailText", What), {std::to_string(Count)});
    };
    Part(Spam, SpamPart);
    Part(Unsorted, UnsortedPart);
    Part(Friends, FriendsPart);
    return Text;
}

}  // namespace

std::string NewMailParts(int Spam, int Unsorted, int Friends) { return Parts(Spam, Unsorted, Friends, nullptr); }

std::span<const TSentence> NewMailPartSentences() { return PartSentences; }

std::string NewMailNotificationText(int Spam, int Unsorted, int Friends)
{
    // Summed wide: three counts near INT_MAX must not wrap into a nonsense total.
    const long long Total =
        static_cast<long long>(std::max(Spam, 0)) + std::max(Unsorted, 0) + std::max(Friends, 0);
    // Each negative was raised to 0 on its own, so -3, 2, 0 totals 2 rather than cancelling out.
    if (Total == 0)
        return "";
    // Shown only, so in the user's language; the program's name stays in front, where the tooltip
    // and the notification look for it.
    const TTranslate Translate = [](const char* Context, const char* Source) {
        return QCoreApplication::translate(Context, Source).toStdString();
    };
    return "Ostrel: " + FilledIn(Translated(Translate, "NewMailText", Total == 1 ? NewMessage : NewMessages),
                                 {std::to_string(Total), Parts(Spam, Unsorted, Friends, Translate)});
}

}  // namespace ostrel
