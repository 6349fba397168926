// An address book imported into the white address list: what the options dialog's "Import..." does,
// apart from its menu and message boxes.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "Unit_Contacts.h"
#include "Unit_TAddressItem.h"

namespace ostrel {

struct TImportOutcome {
    bool Failed = false;
    // The summary of what was added and skipped, or why nothing was.
    QString Text;
};

// A contact's name in the white list's Windows-1251 bytes, or nothing when the name has a character the
// code page lacks: such a name is left out rather than stored with question marks.
std::optional<std::string> NameToCodePage(const QString& Name);

// Appends the new addresses of Book (as ReadAddressBookFile gave it) to White, stamped Now. A book
// read with an error changes nothing.
TImportOutcome ImportReadBook(TAddressList& White, const TAddressBook& Book, double Now);

// Reads the address book at Path (any kind, recognised by its content) and appends its new addresses
// to White, stamped Now. A file that is no address book, or has no address, changes nothing.
TImportOutcome ImportAddressBook(TAddressList& White, const QString& Path, double Now);

}  // namespace ostrel
