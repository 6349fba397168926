// The address books of mail clients that keep them in SQLite: Thunderbird (abook.sqlite, its further
// books and history.sqlite) and Evolution (contacts.db), read in place while the client may be running.
//
// Each call opens its own connection and removes it again, so calls on several threads do not meet.
#pragma once

#include <QString>

#include <vector>

#include "Unit_Contacts.h"

namespace ostrel {

// Reads the file read-only and leaves it as it was: no journal, no write-ahead log, no shared-memory
// file is made beside it, and a database the client is writing to is read with its write-ahead log (the
// client's own shared-memory index then serves the reader as it serves the client's other readers). A
// database locked by its client waits about a second and then gives BookLockedError. A SQLite file that
// is neither kind gives NotAddressBookError. A book without cards gives no contacts and no error.
TAddressBook ReadSqliteAddressBook(const QString& Path);

// An address book found on this computer, for a menu of books to import without a file dialog.
struct TLocalAddressBook {
    QString Label;  // "Thunderbird: Personal Address Book", "Evolution: Personal", ...
    QString Path;
    bool operator==(const TLocalAddressBook&) const = default;
};

// The books of every Thunderbird profile (the usual folder, Debian's old one, the Snap and the Flatpak
// package) and of Evolution under XdgDataHome (Home/.local/share when empty). Only regular files, each
// once however many links lead to it, in a fixed order: Thunderbird before Evolution, profiles by folder
// name, then the personal book, the further books and the collected addresses. With more than one
// profile every Thunderbird label ends in " — " and its profile's folder name.
std::vector<TLocalAddressBook> FindLocalAddressBooks(const QString& Home, const QString& XdgDataHome);

}  // namespace ostrel
