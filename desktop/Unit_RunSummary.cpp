/*
 * Works out what a run brought by comparing two moments: the account-and-UID keys held before it
 * and the lists as they stand after it. The resulting counts go to the text builders, which only
 * format them. FailuresText stands apart and reads the status rows instead.
 */
#include "Unit_RunSummary.h"

#include <cstdio>

#include "Unit_DateTime.h"
#include "Unit_NewMailText.h"

namespace ostrel {
namespace {

// The NUL keeps the two parts apart: without it, account "a1" with UID "2" and account "a" with
// UID "12" would both give "a12".
std::string Key(const TMyMessage& M) { return M.Account + '\0' + M.UID; }

}  // namespace

std::unordered_set<std::string> HeldMessages(const TSharedState& S)
{
    std::unordered_set<std::string> Held;
    // The Prev lists count as held too, so a message that moves from one of them into a current
    // list during the run is not taken for new.
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends, &S.PrevUnsorted,
                                  &S.PrevSpam, &S.PrevFriends})
        for (const auto& M : *L)
            Held.insert(Key(*M));
    return Held;
}

TNewCounts CountNew(const TSharedState& S, const std::unordered_set<std::string>& Before, const std::string* Account)
{
    TNewCounts N;
    const auto Count = [&](const TMessageList& L, int& Into) {
        for (const auto& M : L) {
            if (Account && M->Account != *Account)
                continue;
            const bool New = Before.count(Key(*M)) == 0;
            Into += New;
            // Counted on top of the message's own list, so KeptOut overlaps the three list counts
            // and Total() leaves it out.
            N.KeptOut += New && M->Evidence.KeptOut;
        }
    };
    Count(S.MesListSpam, N.Spam);
    Count(S.MesListUnsorted, N.Unsorted);
    Count(S.MesListFriends, N.Friends);
    // Before is not consulted here: program-marked spam from earlier runs still waits, so Waiting
    // can be larger than Spam.
    for (const auto& M : S.MesListSpam)
        N.Waiting += (!Account || M->Account == *Account) && M->DelIt && !M->UserMarked;
    return N;
}

std::string ReviewText(const TNewCounts& New)
{
    std::string Text;
    if (New.KeptOut > 0)
        Text = std::to_string(New.KeptOut) + " kept out of spam";
    if (New.Waiting > 0)
        Text += (Text.empty() ? "" : ", ") + std::to_string(New.Waiting) + " in spam wait for your review";
    return Text;
}

std::string CheckLine(const std::string& Account, const std::string& Status, const TNewCounts& New)
{
    const std::string Parts = NewMailParts(New.Spam, New.Unsorted, New.Friends);
    std::string Line = Account + ": " + Status + "; " +
                       (Parts.empty() ? std::string("nothing new") : std::to_string(New.Total()) + " new: " + Parts);
    if (New.KeptOut > 0)
        Line += "; " + std::to_string(New.KeptOut) + " kept out of spam";
    if (New.Waiting > 0)
        Line += "; " + std::to_string(New.Waiting) + " wait for review";
    return Line;
}

std::string LastCheckText(double At, const TNewCounts& New)
{
    const TDateParts P = DecodeDateTime(At);
    char Time[16];
    std::snprintf(Time, sizeof Time, "%02d:%02d", P.Hour, P.Minute);
    const std::string Text = NewMailNotificationText(New.Spam, New.Unsorted, New.Friends);
    // The notification's text starts with the program's name, which the tooltip already shows.
    const std::string Prefix = "Ostrel: ";
    // rfind with position 0 matches only at the start, so the prefix is cut there and nowhere
    // else; a text without it passes whole.
    const std::string What = Text.empty() ? "nothing new" : Text.rfind(Prefix, 0) == 0 ? Text.substr(Prefix.size()) : Text;
    return std::string("Last check ") + Time + ": " + What;
}

std::string FailuresText(const std::vector<TStatusRow>& Rows, bool Short)
{
    std::string Text;
    for (const TStatusRow& R : Rows) {
        if (!R.Text.starts_with("Failed"))
            continue;
        // 8 is the length of "Failed: ". A row that starts with "Failed" but lacks the colon and
        // space keeps its full text even when Short is set.
        const std::string_view Said = Short && R.Text.starts_with("Failed: ") ? std::string_view(R.Text).substr(8)
                                                                             : std::string_view(R.Text);
        if (!Text.empty())
            Text += "; ";
        Text += R.Account;
        Text += ": ";
        Text += Said;
    }
    return Text;
}

}  // namespace ostrel
