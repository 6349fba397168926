// What is known of each account's server encryption, kept in Ostrel.ini by account name (so that it
// follows renames and goes with removed accounts, as the sign-ins do), and learned from runs: a
// session that was encrypted makes encryption required for that account from then on.
#pragma once

#include <string>
#include <vector>

#include "Unit_StatusRows.h"
#include "Unit_TAccount.h"

namespace ostrel {

// [Encryption] of Ostrel.ini: one entry per account with something known.
struct TAccountEncryption {
    std::string Account;
    TEncryption Known = TEncryption::Unknown;
    bool operator==(const TAccountEncryption&) const = default;
};

// The entries of the accounts that know something, in list order.
std::vector<TAccountEncryption> EncryptionsOf(const TAccountList& Accounts);
// Each entry onto the account of its name (without regard to case); entries of no account are dropped.
void ApplyEncryptions(TAccountList& Accounts, const std::vector<TAccountEncryption>& Entries);
// After a run: every account whose row says its session was encrypted requires encryption from now
// on. Returns whether an account changed.
bool RememberEncryption(TAccountList& Accounts, const std::vector<TStatusRow>& Rows);

// The words Ostrel.ini uses ("Required", "ClearAllowed"); Unknown for anything else.
std::string EncryptionWord(TEncryption Known);
TEncryption EncryptionFromWord(const std::string& Word);

}  // namespace ostrel
