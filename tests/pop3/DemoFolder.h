// The demo's throw-away program folder: one account pointing at the demo server, and the sample
// owner's address book (contacts.vcf, left there to try "Import..." with) imported into the white list,
// as a newcomer would do from the welcome window. Its password is kept in the folder, never in the
// desktop's keyring.
#pragma once

#include <string>

#include "Unit_TAccount.h"

namespace ostrel::test {

// False, with the reason in Error, when the folder cannot be written or the book not imported.
// Protocol: what the demo server speaks (an IMAP account is kept so in Ostrel.ini).
bool SetUpDemoFolder(const std::string& Folder, int Port, std::string& Error, TProtocol Protocol = TProtocol::Pop3);

}  // namespace ostrel::test
