// What the mail the user already has teaches Ostrel: the people the user writes to (for the white
// list), the Message-IDs of sent mail (a reply cites one), the mailing lists the user reads, and the
// second opinion's training from wanted and spam folders.
//
// Reading (ReadMailForImport) runs on a worker and touches no shared state; applying (ApplyMailImport)
// is quick and runs on the UI thread, so a cancelled or failed read changes nothing.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Unit_Contacts.h"
#include "Unit_ImportContacts.h"
#include "Unit_MailFiles.h"
#include "Unit_Opinion.h"
#include "Unit_SharedState.h"

namespace ostrel {

// A list seen in fewer wanted messages than this is not taken for one the user reads.
inline constexpr std::uint32_t MinListMessages = 2;
// Where no address of the user's is known, a sender of at least this share (in percent) of the sent
// mail counts as the user: the few addresses a person writes from, not a message filed there.
inline constexpr std::uint64_t OwnSenderPercent = 25;

struct TMailRead {
    // The To and Cc addresses of sent mail from one of the user's addresses, in the order written.
    std::vector<TContact> Recipients;
    // The Message-IDs of that mail, oldest first, the newest MaxKnownIds.
    std::vector<std::string> SentIds;
    // The List-Ids of wanted mail that no spam folder has, lower-case.
    std::vector<std::string> ListIds;
    // Trained on this read alone; merged into the user's on apply.
    TOpinion Trained;
    std::uint64_t Wanted = 0, Sent = 0, Spam = 0;
    // Message files that vanished or could not be read.
    std::uint64_t Skipped = 0;
    // "<label>: <why>" for every folder that could not be read.
    std::vector<std::string> Errors;
    bool Cancelled = false;
};

// Overall progress from 0 to 1 and the label of the folder being read; false cancels.
using TImportProgress = std::function<bool(double Fraction, const std::string& Folder)>;

// Reads Folders (Skip ones are passed over) for the import. Own: the user's addresses as known (the
// mail clients' identities, the accounts' user names), any case; when it is empty, the senders of
// OwnSenderPercent of the sent mail. Day stamps the opinion's tokens.
TMailRead ReadMailForImport(const std::vector<TMailFolder>& Folders, const std::vector<std::string>& Own,
                            std::uint32_t Day, const TImportProgress& Progress = {});

struct TMailImportSummary {
    TImportSummary Addresses;
    std::uint64_t Wanted = 0, Sent = 0, Spam = 0, Skipped = 0;
    std::size_t SentIds = 0, Lists = 0;
    std::vector<std::string> Errors;
};

// Adds what Read found: the recipients to the white list as an address-book import adds contacts
// (ToCodePage as there), the sent IDs and lists to what the evidence knows, the training to the second
// opinion. Takes MessagesLock (a run may be going). Saves nothing: the files follow with the next save.
TMailImportSummary ApplyMailImport(TSharedState& S, TMailRead&& Read, double Now,
                                   const std::function<std::optional<std::string>(const QString&)>& ToCodePage);

// The summary for the user: the address-book import's sentence, then "Read 1,204 wanted, 310 sent and
// 95 spam messages." and, where there were any, the folders that could not be read.
QString MailImportSummaryText(const TMailImportSummary& Summary);

// The user's addresses Ostrel knows without the mail clients: the accounts' user names that are
// addresses.
std::vector<std::string> AccountAddresses(const TSharedState& S);

}  // namespace ostrel
