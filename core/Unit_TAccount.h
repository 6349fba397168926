// One mailbox account, POP3 or IMAP.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// How an account signs in. Kept in Ostrel.ini, never in Accounts.dat, whose layout stays as it was.
struct TSignIn {
    // Empty: with the password (USER and PASS). Otherwise OAuth2 with this provider ("Microsoft",
    // "Google" or "Custom"), and the account's Password holds the refresh token.
    std::string Provider;
    // Where the provider signs in and issues tokens, what to ask for, and who asks: for the built-in
    // providers filled from their table and the client IDs this copy of Ostrel has; for Custom as the
    // user typed them.
    std::string AuthorizationUrl;
    std::string TokenUrl;
    std::string Scope;
    std::string ClientId;
    // Only some providers want one from native apps (Google), and it is no secret there.
    std::string ClientSecret = {};
    bool OAuth() const { return !Provider.empty(); }
    bool operator==(const TSignIn&) const = default;
};

// What is known of the encryption of an account's server. Kept in Ostrel.ini like the sign-in.
enum class TEncryption {
    // Nothing yet: a server that does not encrypt gets no secret unless it is on this machine.
    Unknown,
    // Seen to encrypt (a TLS port, or STLS taken): never a login without encryption again, whatever a
    // later session is offered.
    Required,
    // The user agreed to send the password unencrypted to this server, which offered no encryption.
    ClearAllowed,
};

// How the account's mailbox is read. Kept in Ostrel.ini like the sign-in; an account without an entry
// there is POP3.
enum class TProtocol { Pop3, Imap };

struct TAccount {
    // Takes part in synchronisation; a new account is active.
    bool Active = true;
    // Unique among accounts without regard to case; keys the status rows and each message's Account.
    std::string Name;
    std::string Server;
    std::int32_t Port = 0;
    std::string User;
    std::string Password;
    // The desktop keyring's entry that holds Password, set only once the keyring confirmed storing
    // exactly this password; Accounts.dat then names the entry instead of holding the password. An
    // entry is never rewritten: a new password gets a new entry, so an undo copy's pair stays true.
    std::string KeyringId = {};
    // Accounts.dat named a keyring entry that has not (yet) given its password: Password is empty and
    // must never be used to log in.
    bool PasswordUnread = false;
    // Accounts.dat marked the secret as an OAuth2 refresh token; unmarked, it is a password (or a
    // token kept by a version that did not mark them).
    bool SecretIsToken = false;
    // The secret Accounts.dat held is not of the kind the account signs in with: a crash between the
    // writes of Accounts.dat and Ostrel.ini, or a file put together by hand. It was dropped, and the
    // account is not logged in until the user enters its password or signs in again.
    bool SecretMismatch = false;
    TSignIn SignIn = {};
    TEncryption Encryption = TEncryption::Unknown;
    TProtocol Protocol = TProtocol::Pop3;
    // IMAP: the folder deleted mail is moved to, as the user chose it (its name as the server spells
    // it); empty: the server's junk folder, found by its attribute or its name.
    std::string DeleteTo = {};
    bool operator==(const TAccount&) const = default;
};

using TAccountList = std::vector<std::unique_ptr<TAccount>>;

}  // namespace ostrel
