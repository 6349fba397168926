/*
 * Reads a contact file and adds its contacts to the white list: ImportAddressBook parses the path,
 * and ImportReadBook stops at a read error or else reports what ImportContacts did, with
 * NameToCodePage converting the names.
 */
#include "Unit_ImportBook.h"

#include "Unit_AddressBookFile.h"
#include "Unit_Ansi.h"
#include "Unit_ImportContacts.h"

namespace ostrel {

std::optional<std::string> NameToCodePage(const QString& Name)
{
    if (!FirstNonAnsi(Name).isEmpty())
        return std::nullopt;
    return ToAnsi(Name);
}

TImportOutcome ImportReadBook(TAddressList& White, const TAddressBook& Book, double Now)
{
    if (!Book.Error.isEmpty())
        return {true, Book.Error};
    return {false, ImportSummaryText(ImportContacts(White, Book.Contacts, Now, NameToCodePage))};
}

TImportOutcome ImportAddressBook(TAddressList& White, const QString& Path, double Now)
{
    return ImportReadBook(White, ReadAddressBookFile(Path), Now);
}

}  // namespace ostrel
