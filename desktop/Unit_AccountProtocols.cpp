/*
 * Turns the account list into ini entries for its IMAP accounts and writes such entries back onto
 * the accounts.
 */
#include "Unit_AccountProtocols.h"

#include "Unit_Text.h"

namespace ostrel {

std::vector<TAccountProtocol> ProtocolsOf(const TAccountList& Accounts)
{
    std::vector<TAccountProtocol> List;
    for (const auto& A : Accounts)
        if (A->Protocol == TProtocol::Imap)
            List.push_back({A->Name, A->Protocol, A->DeleteTo});
    return List;
}

void ApplyProtocols(TAccountList& Accounts, const std::vector<TAccountProtocol>& Entries)
{
    // An account that no entry names keeps its values, and of two entries for one name the later
    // wins.
    for (const TAccountProtocol& E : Entries)
        for (const auto& A : Accounts)
            if (SameText(A->Name, E.Account)) {
                A->Protocol = E.Protocol;
                A->DeleteTo = E.DeleteTo;
            }
}

}  // namespace ostrel
