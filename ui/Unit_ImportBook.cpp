#include "Unit_ImportBook.h"

#include "Unit_AddressBookFile.h"
#include "Unit_Ansi.h"
#include "Unit_ImportContacts.h"

namespace ostrel {

TImportOutcome ImportAddressBook(TAddressList& White, const QString& Path, double Now)
{
    const TAddressBook Book = ReadAddressBookFile(Path);
    if (!Book.Error.isEmpty())
        return {true, Book.Error};
    // A name the code page cannot hold is left out rather than stored with question marks.
    const auto ToCodePage = [](const QString& Name) -> std::optional<std::string> {
        if (!FirstNonAnsi(Name).isEmpty())
            return std::nullopt;
        return ToAnsi(Name);
    };
    return {false, ImportSummaryText(ImportContacts(White, Book.Contacts, Now, ToCodePage))};
}

}  // namespace ostrel
