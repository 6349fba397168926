// Whether the secret Accounts.dat held for each account is of the kind the account signs in with
// (Ostrel.ini keeps the sign-in method, Accounts.dat the secret; the two are written one after the
// other, so a crash between them can leave them apart).
#pragma once

#include <cstddef>

#include "Unit_SharedState.h"

namespace ostrel {

// After the sign-ins from Ostrel.ini are applied to accounts read from Accounts.dat: an account that
// signs in with a password but holds a secret marked as a token, or signs in with OAuth2 but holds an
// unmarked secret, loses that secret and is marked SecretMismatch, so that it is never sent to the
// wrong peer. An unmarked secret counts as a token of an OAuth2 account only where Ostrel.ini was
// written by a version that did not mark tokens (TokensMarked false): files of older versions still
// read. An account without a secret has nothing to give away and is left alone. Returns how many
// accounts lost theirs.
std::size_t DropMismatchedSecrets(TAccountList& Accounts, bool TokensMarked);

}  // namespace ostrel
