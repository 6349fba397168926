// A sample mailbox for trying Ostrel without a mailbox of one's own, and for the demo's test: a few
// hundred realistic headers, spam and ham mixed, some with koi8-r encoded subjects, Reply-To and Cc.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ScriptedImapServer.h"
#include "ScriptedPop3Server.h"

namespace ostrel::test {

// The same Count messages every time (UIDs "demo-1", "demo-2", ...).
std::vector<TScriptedMessage> DemoMailbox(std::size_t Count);

// The same messages as an IMAP INBOX holds them: UID n for "demo-n".
std::vector<TScriptedImapMessage> DemoImapMailbox(std::size_t Count);

// The address book of the sample mailbox's owner: a vCard file (UTF-8) of the people who write to her,
// as a mail client would export it.
std::string DemoAddressBook();

}  // namespace ostrel::test
