// The check of a server's encryption the account dialog makes before a new account's first login,
// run on a thread of its own while the dialog waits (and still paints): a server that does not answer
// holds it up for a few seconds at most.
#pragma once

#include <string>

#include "Unit_EncryptionRule.h"

namespace ostrel {

TServerOffer ProbeServerWaiting(const std::string& Host, int Port);

}  // namespace ostrel
