// When a secret may go to a mail server: what a session found (encrypted or not) against what is
// known of the account's server, and the check a new account's server gets before its first login.
//
// A peer on the path can remove the server's offer of encryption; once a server has been seen to
// encrypt, a session without it is taken for that and nothing secret is sent. A bearer token is never
// sent unencrypted (RFC 6750), and a password goes unencrypted only to a server on this machine or
// where the user agreed to it for a server that never offered encryption.
#pragma once

#include <string>
#include <string_view>

#include "Unit_Pop3.h"
#include "Unit_TAccount.h"
#include "Unit_Translatable.h"

namespace ostrel {

// Status texts, English as the others (Unit_ThreadSync), and the account dialog's question, which the
// dialog shows in the user's language.
inline constexpr std::string_view StatusEncryptionGone =
    QT_TRANSLATE_NOOP("EncryptionRule", "Failed: the server no longer offers encryption");
inline constexpr std::string_view StatusNotEncrypted =
    QT_TRANSLATE_NOOP("EncryptionRule", "Failed: the server does not encrypt; allow it in the account's settings");
inline constexpr std::string_view StatusBearerNeedsEncryption =
    QT_TRANSLATE_NOOP("EncryptionRule", "Failed: OAuth2 sign-in needs an encrypted connection");
inline constexpr std::string_view QuestionSendUnencrypted =
    QT_TRANSLATE_NOOP("EncryptionRule", "This server does not encrypt. Send the password unencrypted?");

// Whether Host names this machine: an address in 127.0.0.0/8, ::1 (also written out or mapped), or
// "localhost".
bool IsLoopbackHost(std::string_view Host);

// The final status of a session that must end before its login, or empty when the login may go on.
// Encrypted: the session is (TLS port or STLS taken); Bearer: it would send an OAuth2 token.
std::string_view RefuseUnencrypted(TEncryption Known, bool Encrypted, bool Loopback, bool Bearer);

// The final status of a session whose upgrade to encryption failed (Error Tls or TlsRefused) when the
// server is known to encrypt and no certificate was refused; empty otherwise.
std::string_view EncryptionLostText(TEncryption Known, TPop3Error Error, bool CertificateRefused);

// What a server offers before any login.
enum class TServerOffer {
    Encrypts,     // a TLS port, or STLS offered (also when its handshake then failed)
    Plain,        // reached and greeted, no encryption offered
    Unreachable,  // not reached, not greeted, or the check was canceled
};

// Connects over Transport, reads the greeting and the capabilities, upgrades where offered, and
// ends the session with QUIT: nothing secret is sent.
TServerOffer ProbeServer(TPop3Transport& Transport, const TPop3Options& Options, const std::string& Host, int Port);
// The same over IMAP (CAPABILITY, STARTTLS, LOGOUT).
TServerOffer ProbeImapServer(TPop3Transport& Transport, const TPop3Options& Options, const std::string& Host, int Port);

}  // namespace ostrel
