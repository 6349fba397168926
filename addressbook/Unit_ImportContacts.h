// Contacts of an address book added to the white list, as if the user had typed each address in.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Unit_Contacts.h"
#include "Unit_TAddressItem.h"

namespace ostrel {

struct TImportSummary {
    int Added = 0;
    int AlreadyListed = 0;  // in the list before, or earlier in the same import
    int NotAddresses = 0;
    bool operator==(const TImportSummary&) const = default;
};

// Appends, in the order of Contacts, one item for every address (CleanAddress, then IsMailAddress) that
// White does not hold yet, compared as FindAddressItem compares (ASCII case folded): Address the cleaned
// address, Comment ToCodePage(the contact's name with its blanks simplified) or empty when that gives no
// value, no messages, LastSeen Now. ToCodePage turns a name into the list's Windows-1251 bytes, or
// nothing when the name has a character Windows-1251 lacks. Linear in the sizes of White and Contacts.
TImportSummary ImportContacts(TAddressList& White, const std::vector<TContact>& Contacts, double Now,
                              const std::function<std::optional<std::string>(const QString&)>& ToCodePage);

// One sentence for the user: "Added 12 addresses to the white list; 3 already listed, 1 not an
// address." or, when nothing was added, "No new addresses: 15 already listed."
QString ImportSummaryText(const TImportSummary& Summary);

}  // namespace ostrel
