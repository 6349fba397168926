// The providers an account can sign in with through OAuth2, the client IDs this copy of Ostrel has for
// them, and how each account's choice is kept in Ostrel.ini (Accounts.dat has no room for it).
//
// Client IDs of native apps are public, but each provider issues its own: they come from the build
// (-DOSTREL_OAUTH_MICROSOFT_CLIENT_ID=..., as distributions set them) or from Ostrel.ini, which wins.
// A provider without one is unavailable, and says so before anyone tries it.
#pragma once

#include <string>
#include <vector>

#include "Unit_TAccount.h"

namespace ostrel {

inline constexpr const char* ProviderMicrosoft = "Microsoft";
inline constexpr const char* ProviderGoogle = "Google";
inline constexpr const char* ProviderCustom = "Custom";

struct TOAuthProvider {
    const char* Name;
    // What choosing the provider puts into the Server and Port boxes.
    const char* Server;
    int Port;
    const char* AuthorizationUrl;
    const char* TokenUrl;
    const char* Scope;
    // Extra query of the authorization page: Google gives a refresh token only when asked for one.
    const char* AuthorizationExtra;
    // The same for an IMAP account (port 993).
    const char* ImapServer;
    const char* ImapScope;
};

// Microsoft and Google.
const std::vector<TOAuthProvider>& BuiltInProviders();
// Null for Custom and unknown names.
const TOAuthProvider* FindProvider(const std::string& Name);

// [OAuth2] of Ostrel.ini: client IDs that replace the build's.
struct TOAuthClientIds {
    std::string Microsoft;
    std::string Google;
    std::string GoogleSecret;
    bool operator==(const TOAuthClientIds&) const = default;
};

// The client ID (and secret) a built-in provider is used with: the settings' where they name one,
// else the build's; empty when neither has one.
std::string ClientIdFor(const std::string& Provider, const TOAuthClientIds& Ids);
std::string ClientSecretFor(const std::string& Provider, const TOAuthClientIds& Ids);

// Empty when the provider can be signed in with; otherwise why not, in plain words for the dialog, in
// the user's language (UTF-8).
std::string UnavailableText(const std::string& Provider, const TOAuthClientIds& Ids);

// The whole sign-in of Provider: for a built-in one its table and client ID; for Custom (and a name
// this version does not know, so that such an account never falls back to a password) Custom's own
// addresses, scope and client ID as given.
// Protocol picks a built-in provider's scope for POP3 or IMAP.
TSignIn ResolveSignIn(const std::string& Provider, const TOAuthClientIds& Ids, const TSignIn& Custom = {},
                      TProtocol Protocol = TProtocol::Pop3);

// [SignIn] of Ostrel.ini: the accounts that sign in with OAuth2. Built-in providers keep their name
// only; Custom keeps its addresses, scope and client ID.
struct TAccountSignIn {
    std::string Account;
    TSignIn SignIn;
    bool operator==(const TAccountSignIn&) const = default;
};

// What the accounts hold, as Ostrel.ini keeps it (password accounts have no entry).
std::vector<TAccountSignIn> SignInsOf(const TAccountList& Accounts);
// Puts each entry's sign-in on the account of that name (the names are unique without regard to case).
void ApplySignIns(TAccountList& Accounts, const std::vector<TAccountSignIn>& SignIns, const TOAuthClientIds& Ids);

}  // namespace ostrel
