// The check of a server's encryption the account dialog makes before a new account's first login,
// run on a thread of its own while the dialog waits (and still paints): a server that does not answer
// holds it up for a few seconds at most.
#pragma once

#include <string>

#include "Unit_EncryptionRule.h"

class QWidget;

namespace ostrel {

// With Parent, a progress window says which server is being checked once the check takes a moment.
TServerOffer ProbeServerWaiting(const std::string& Host, int Port, TProtocol Protocol, QWidget* Parent = nullptr);

}  // namespace ostrel
