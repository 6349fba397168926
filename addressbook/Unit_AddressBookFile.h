// An address book file chosen by the user, of whatever kind its content shows.
#pragma once

#include <QString>

#include "Unit_Contacts.h"

namespace ostrel {

// Reads the file and tells its kind by its first bytes, never by its name: SQLite (Thunderbird or
// Evolution, up to MaxDatabaseBookBytes), a vCard, LDIF or CSV text (up to MaxTextBookBytes). The size
// is checked before anything but the first bytes is read, so a huge file is refused at once. Errors:
// ReadFailedError (missing, unreadable, not an ordinary file), TooLargeError, NotAddressBookError (also
// for an empty or binary file), BookLockedError, and NoAddressesError when the book parses but holds no
// valid mail address; Contacts is empty whenever Error is set.
TAddressBook ReadAddressBookFile(const QString& Path);

}  // namespace ostrel
