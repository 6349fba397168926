// LDIF address books (RFC 2849), as Thunderbird, Outlook Express and directory servers export them.
#pragma once

#include <QByteArray>

#include <vector>

#include "Unit_Contacts.h"

namespace ostrel {

// One contact for every mail and mozillaSecondEmail value of every record, in file order, named by the
// record's cn or else by givenName and sn. *IsLdif is true when at least one record begins with a dn
// line (after an optional "version: 1"); the text is no LDIF otherwise and nothing is returned.
std::vector<TContact> ReadLdif(QByteArray Bytes, bool* IsLdif);

}  // namespace ostrel
