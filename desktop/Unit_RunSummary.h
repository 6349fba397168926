// What a run brought: the messages that arrived in it, by the list they ended in after the end-of-run
// passes, and the line the tray's tooltip and the status bar show for the last check.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Unit_SharedState.h"
#include "Unit_StatusRows.h"

namespace ostrel {

struct TNewCounts {
    int Spam = 0, Unsorted = 0, Friends = 0;
    // New messages that evidence kept out of spam.
    int KeptOut = 0;
    // Messages in spam (new or not) that the program marked and that wait for the user's look before a
    // background check may delete them.
    int Waiting = 0;
    int Total() const { return Spam + Unsorted + Friends; }
    bool operator==(const TNewCounts&) const = default;
};

// The messages held now (current lists and those waiting from the store), by account and UID. Taken
// on the UI thread before a run starts.
std::unordered_set<std::string> HeldMessages(const TSharedState& S);
// The messages of the current lists that Before did not hold, of Account only when it is given. On the
// UI thread after the run ended.
TNewCounts CountNew(const TSharedState& S, const std::unordered_set<std::string>& Before,
                    const std::string* Account = nullptr);

// "2 kept out of spam, 3 in spam wait for your review", the parts that are not 0; "" when both are.
// Shown only: in the user's language (UTF-8).
std::string ReviewText(const TNewCounts& New);

// One account's line after a check run from the command line: "Home: OK; 14 new: 11 spam, 2 unsorted,
// 1 from friends; 3 wait for review" ("nothing new" when nothing is). English, for scripts; the last-run
// window shows it through TranslatedStatus.
std::string CheckLine(const std::string& Account, const std::string& Status, const TNewCounts& New);

// "Last check 14:05: 3 new messages: 2 spam, 1 unsorted", or "Last check 14:05: nothing new", for a
// check that ended at At (a local day count). Shown only: in the user's language (UTF-8).
std::string LastCheckText(double At, const TNewCounts& New);

// "Work: Failed: user name or password refused" for every account whose session ended in a failure,
// joined by "; ", in the rows' order and in the user's language; empty when none did. The status window
// closes with the run, so this is what is left to tell the user afterwards. FromBytes turns the rows'
// bytes (the lists' code page) into text (FromAnsi). Short, for a notification: "Work: user name or
// password refused", without what the translation of "Failed: %1" puts before the failure.
QString TranslatedFailures(const std::vector<TStatusRow>& Rows, QString (*FromBytes)(std::string_view), bool Short = false);

// ---- In the user's language ------------------------------------------------------------------
// The layers below keep their texts in English (the rows, the reasons file, the command line); these
// tell them in the language of the installed translation, where a window or a notification shows them.

// A TTranslate through Qt's translators: Source of Context in the user's language, as UTF-8.
std::string TranslatedText(const char* Context, const char* Source);

// A refused certificate's reason (TCertificateCheck::Reason), its words told in the user's language.
std::string TranslatedCertificateReason(std::string_view Reason);

// A status row's text (a worker's status, or a last-run row: CheckLine without the account's name),
// already turned into Unicode (FromAnsi). Every status of the workers and every addition of CheckLine
// is read back and told again; a text none of them reads as is shown as it is.
QString TranslatedStatus(const QString& Text);

// A message's reason (TMyMessage::Reason, a bin entry's Why, an EvidenceText) already turned into
// Unicode, told again (RetoldReason).
QString TranslatedReason(const QString& Reason);

}  // namespace ostrel
