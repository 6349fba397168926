// What the "Deleted messages" window does, apart from its widgets: the texts of its rows and of its
// summary, "Not spam", and the copy "Save As..." makes.
//
// UI thread only, outside a run (the window does not open during one, and no background check starts
// while it, a modal window, is open), so the rule lists are changed without MessagesLock. The bin takes
// its own lock.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Unit_RecycleBin.h"
#include "Unit_SharedState.h"

namespace ostrel {

// What one row of the window shows, already converted from the program's Windows-1251 bytes.
struct TDeletedRow {
    QString DeletedAt;  // "2024-03-05 14:07", local time
    QString From, Subject;
    QString Size;  // kilobytes, rounded as the message views round them; "<1" under half a kilobyte
    QString Account;
    QString Reason;  // ReasonText
    QString Why;     // the sentence of the rule or the move that put the message where it was deleted from
    bool operator==(const TDeletedRow&) const = default;
};

TDeletedRow DeletedRowTexts(const TBinEntry& Entry);

// "812 bytes", "4.1 KB", "312.0 MB", "1.2 GB": tenths rounded halves to even, and a figure that
// rounds up to 1024 of a unit is given in the next one.
QString HumanSize(std::int64_t Bytes);

// The line above the list: how much is kept, then how long (or that nothing is kept any more, or
// that the bin's folder cannot be used and deletions wait for it).
QString BinSummaryText(std::size_t Count, std::int64_t Bytes, const TBinSettings& Settings, bool Usable);

// "Not spam": the kept message's sender goes into the white address list exactly as a drop of the
// message onto the friends view would put it there (an item of the black list for the same address
// moves over). The sender is read from the kept file's own header, with the names decoded as a run
// decodes them; the drop counts as coming from unsorted when the message was deleted from there. The
// second opinion learns the message as wanted, and its Message-ID counts as mail the user has. False when the file is no longer kept or cannot be read; the lists are then unchanged.
bool NotSpam(TSharedState& S, const TRecycleBin& Bin, const TBinEntry& Entry);

// Whether "Restore to inbox" can take Entry: a message of an IMAP account whose place on the server
// is known and that is not already on its way back.
bool Restorable(const TBinEntry& Entry);

// "Restore to inbox": the restorable Entries go back to their server's inbox at their account's next
// check, and each teaches as "Not spam" does, so that the scan that finds it in the inbox again puts
// it among the friends instead of deleting it once more. Returns how many go back.
std::size_t RestoreToInbox(TSharedState& S, TRecycleBin& Bin, const std::vector<TBinEntry>& Entries);

// "Save As...": the kept file's bytes, exactly, in Target. Written to a temporary file beside Target
// and renamed over it, so that a failed copy never leaves a torn file under the chosen name. False
// when Source cannot be read or Target cannot be written.
bool CopyKeptFile(const std::string& Source, const QString& Target);

// A file name for "Save As..." made from the subject: characters that file systems or the desktop's
// dialogs trip over become "_", and an empty subject becomes "message". Ends in ".eml".
QString SuggestedFileName(const TBinEntry& Entry);

}  // namespace ostrel
