// Which accounts read their mailbox over IMAP, and where their deleted mail goes: kept in Ostrel.ini by
// account name (so that it follows renames and goes with removed accounts, as the sign-ins do), since
// Accounts.dat keeps its layout. An account without an entry is POP3.
#pragma once

#include <string>
#include <vector>

#include "Unit_TAccount.h"

namespace ostrel {

// [Protocol] of Ostrel.ini: Account, Protocol ("IMAP"), DeleteTo (the folder the user chose, if any).
struct TAccountProtocol {
    std::string Account;
    TProtocol Protocol = TProtocol::Imap;
    std::string DeleteTo;
    bool operator==(const TAccountProtocol&) const = default;
};

// The entries of the IMAP accounts, in list order.
std::vector<TAccountProtocol> ProtocolsOf(const TAccountList& Accounts);
// Each entry onto the account of its name (without regard to case); entries of no account are dropped.
void ApplyProtocols(TAccountList& Accounts, const std::vector<TAccountProtocol>& Entries);

}  // namespace ostrel
