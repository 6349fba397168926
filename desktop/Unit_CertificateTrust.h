// Certificates the user chose to trust although they fail verification (a self-signed home server,
// say), one per account, and the certificates the last runs refused, for the user to look at.
//
// A trusted certificate is known by its SHA-256 fingerprint and holds only for the server and port it
// was seen on: an account moved to another server starts again from verification. It is replaced only
// when the user trusts another one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Unit_SharedState.h"
#include "Unit_StatusRows.h"

namespace ostrel {

struct TTrustedCertificate {
    std::string Account;
    std::string Server;
    int Port = 0;
    std::string Fingerprint;  // upper-case hex pairs joined by ':'
    bool operator==(const TTrustedCertificate&) const = default;
};

// Whether Text is a SHA-256 fingerprint in the form the program writes.
bool IsFingerprint(const std::string& Text);

// What is known of one account's certificate.
struct TCertificateState {
    TCertificateCheck Refused;  // refused by the last run that reached the server; empty otherwise
    std::string Trusted;        // the fingerprint the user trusts for this server and port; empty: none
    bool operator==(const TCertificateState&) const = default;
};

class TCertificateTrust {
public:
    explicit TCertificateTrust(std::vector<TTrustedCertificate>& TrustedList) : Trusted(TrustedList) {}

    // After a run, on the UI thread: the certificates its sessions refused are remembered, and an
    // account whose session got through (or met no certificate) forgets an earlier refusal.
    void NoteRun(const std::vector<TStatusRow>& Rows, const TAccountList& Accounts);
    // Account name -> fingerprint, for the run's workers.
    std::map<std::string, std::string> ForRun(const TAccountList& Accounts) const;
    TCertificateState StateOf(const TAccount& Account) const;
    // After the options dialog's OK: an account renamed there (the same server and user under a new
    // name, as the message lists follow it) keeps what is known of its certificate, and a removed
    // account's trust goes with it. Before is the list as it was when the dialog opened. True when a
    // trusted certificate changed hands or went.
    bool FollowRenames(const TAccountList& Now, const TAccountList& Before);
    // "Forget certificate": Account trusts no certificate that fails verification any more. False when
    // it trusted none.
    bool Forget(const TAccount& Account);
    // Trusts the certificate the last run refused for Account, in place of any it trusted before.
    // False when none was refused.
    bool TrustRefused(const TAccount& Account);

private:
    struct TSeen {
        std::string Server;
        int Port = 0;
        TCertificateCheck Check;
    };
    const TTrustedCertificate* TrustedFor(const TAccount& Account) const;

    std::vector<TTrustedCertificate>& Trusted;
    std::map<std::string, TSeen> Refused;
};

// The line the account dialog shows: what was refused and why, or which certificate is trusted, with
// the fingerprint to compare against the provider's. In the user's language (UTF-8).
std::string CertificateText(const TCertificateState& State);

}  // namespace ostrel
