// What a run leaves for the accounts that sign in with OAuth2: refresh tokens the providers replaced
// while the workers refreshed, and accounts whose sign-in the provider no longer takes.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "Unit_SharedState.h"
#include "Unit_StatusRows.h"
#include "Unit_ThreadSync.h"

namespace ostrel {

// Each account named by a replacement takes the new refresh token, if it still holds the old one (the
// user may have signed in anew meanwhile). True when any account changed; Accounts.dat is then due.
bool ApplyRotatedTokens(TAccountList& Accounts, const std::vector<TRotatedToken>& Rotated);

// The accounts whose run ended asking for a new sign-in, in the rows' order.
std::vector<std::string> AccountsToSignInAgain(const std::vector<TStatusRow>& Rows);

// The desktop notification's text for them (names in the lists' code page, as the rows hold them).
std::string SignInAgainText(const std::vector<std::string>& Accounts);
// The same in the user's language; FromBytes turns the names into text (FromAnsi).
QString TranslatedSignInAgain(const std::vector<std::string>& Accounts, QString (*FromBytes)(std::string_view));

}  // namespace ostrel
