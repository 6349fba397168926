// Ostrel's own settings, the ones the classic option record does not have: Data/Ostrel.ini, in
// QSettings' INI format. This module alone reads and writes that file; every addition keeps its keys
// here, with its defaults.
//
// Written like every data file (a temporary file in the same folder, synced, renamed over the old one,
// mode 0600). A file QSettings cannot read is kept aside under a ".damaged-…" name and the defaults
// are used; a value out of its range falls back to its default.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Unit_AccountProtocols.h"
#include "Unit_CertificateTrust.h"
#include "Unit_EncryptionFacts.h"
#include "Unit_OAuthProviders.h"
#include "Unit_RecycleBin.h"

namespace ostrel {

enum class TNotifyWhen { EveryRun, BackgroundOnly, Never };

struct TOstrelSettings {
    // [RecycleBin] Enabled, KeepDays, MaxMegabytes
    TBinSettings Bin;
    // [Checks] EveryMinutes: background checks, 0 (off) or 1 .. 1440
    int CheckMinutes = 0;
    // [Checks] Notify: a desktop notification after a run that found new messages: after every such run
    // ("true", as older versions wrote it), after background checks only ("background"), or never
    // ("false").
    TNotifyWhen Notify = TNotifyWhen::EveryRun;
    // [Checks] DeleteProgramMarks: background checks (and runs started while the window is hidden) also
    // delete what Ostrel marked by itself; off, they delete only what the user marked, and fiery mail
    bool BackgroundDeletesProgramMarks = false;
    // [Protection] KeepWantedOutOfSpam: replies to the user's mail and mail from organisations on the
    // white list are kept out of spam
    bool KeepWantedOutOfSpam = true;
    // [AuthServIds] an array of Account, Id, set by hand only: the authserv-id of the Authentication-
    // Results the account's provider adds, where learning it from friends' mail is not wanted
    std::vector<std::pair<std::string, std::string>> AuthServIds;
    // [Passwords] Keyring: account passwords in the desktop keyring where one answers
    bool KeyringPasswords = true;
    // [Passwords] TokensMarked: written by a version that marks OAuth2 tokens in Accounts.dat, so that
    // an unmarked secret there is a password (see DropMismatchedSecrets); absent in older files
    bool TokensMarked = false;
    // [TrustedCertificates] an array of Account, Server, Port, Sha256: certificates the user trusts
    // although they fail verification; entries that are not whole are dropped
    std::vector<TTrustedCertificate> TrustedCertificates;
    // [OAuth2] MicrosoftClientId, GoogleClientId, GoogleClientSecret: client IDs that replace the build's
    TOAuthClientIds ClientIds;
    // [SignIn] an array of Account, Provider (and for Custom: AuthorizationUrl, TokenUrl, Scope,
    // ClientId): the accounts that sign in with OAuth2; entries without account or provider are dropped
    std::vector<TAccountSignIn> SignIns;
    // [Encryption] an array of Account, Known ("Required": seen to encrypt; "ClearAllowed": the user
    // agreed to an unencrypted login); accounts with nothing known have no entry
    std::vector<TAccountEncryption> Encryption;
    // [Protocol] an array of Account, Protocol ("IMAP"), DeleteTo: the IMAP accounts and the folder
    // their deleted mail goes to where the user chose one; every other account is POP3
    std::vector<TAccountProtocol> Protocols;
    bool operator==(const TOstrelSettings&) const = default;
};

// "Ostrel.ini" under DataDir + "Data/".
std::string OstrelSettingsPath(const std::string& DataDir);

// The settings in DataDir's Ostrel.ini; defaults for a missing file or key. Now (a day count) names a
// damaged file kept aside.
TOstrelSettings LoadOstrelSettings(const std::string& DataDir, double Now);
// False when the file could not be written (the old one is then untouched).
bool SaveOstrelSettings(const std::string& DataDir, const TOstrelSettings& Settings);

}  // namespace ostrel
