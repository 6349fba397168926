// The demo's throw-away program folder: one account pointing at the demo server, and the sample
// owner's address book (contacts.vcf, left there to try "Import..." with) imported into the white list,
// as a newcomer would do from the welcome window.
#pragma once

#include <string>

namespace ostrel::test {

// False, with the reason in Error, when the folder cannot be written or the book not imported.
bool SetUpDemoFolder(const std::string& Folder, int Port, std::string& Error);

}  // namespace ostrel::test
