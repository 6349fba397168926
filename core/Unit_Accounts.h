// Data/Accounts.dat: the accounts, their texts scrambled byte by byte and the password protected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Unit_Protect.h"
#include "Unit_SharedState.h"

namespace ostrel {

inline constexpr std::string_view AccountsFile = "Data/Accounts.dat";

// The fixed offset of the byte scrambling.
inline constexpr std::uint8_t ScrambleOffset = 13;

// Byte b is stored as b + K while that stays below 255; 255 stays 255. The bytes 255 - K .. 254, which
// that rule cannot store, go to the values a stored file never otherwise holds: 255 - K to K - 1 and
// the rest wrapped round to 0 .. K - 2. Reading lowers by K modulo 256 as ever, with K - 1 read back
// as 255 - K; so every byte value comes back, and files written by the plain rule still read.
std::string ScrambleText(std::string_view Plain);
std::string UnscrambleText(std::string_view Stored);

// Passwords are protected with Box before scrambling. A password that cannot be protected (no key) is
// stored empty rather than in the clear. On reading, a field that does not unprotect is the plain
// password, so files written without protection still read.
// An account whose password the desktop keyring holds (KeyringId) stores KeyringReference(Id) in its
// place; reading one gives the account back with that id, an empty password and PasswordUnread.
// The secret of an account that signs in with OAuth2 (by its SignIn) is marked as a token before it
// is scrambled, and reading sets SecretIsToken from that mark; whether the kind fits the sign-in is
// the loader's to decide, once the sign-ins from Ostrel.ini are known.
// The password field of an account whose password is in the keyring; ids are 32 lowercase hex digits.
std::string KeyringReference(std::string_view Id);
// The id a password field names, or an empty string when the field is no keyring reference.
std::string KeyringIdOf(std::string_view Field);

std::string EncodeAccounts(const TAccountList& List, TSecretBox& Box);
// Appends the accounts read; false when the bytes were damaged (whole records before it are kept).
bool DecodeAccounts(std::string_view Bytes, TAccountList& List, TSecretBox& Box);

void LoadAccounts(TSharedState& S);
// Written with mode 0600; then S.AccountsSaved, if set, is called.
void SaveAccounts(TSharedState& S);

}  // namespace ostrel
