// Background checks that come when the mail does: for each active IMAP account whose server offers
// IDLE, one connection waits on INBOX and says when it grows, so that a check screens new mail within
// seconds instead of at the next interval. Servers without IDLE are polled as before.
//
// A watch signs in as the account's runs do, by the same rules for encryption (RefuseUnencrypted), with
// the password, or with an access token the runs have already fetched (a watch never refreshes one:
// the runs do that, and a refreshed refresh token must reach the account through them). A refused
// sign-in, a refused certificate or a server without IDLE ends the watch for good: the next check
// says what is wrong, and a server that counts failed logins is not given more of them. Anything else
// (no connection, the server gone, a time-out) is tried again after a pause that grows to a quarter of
// an hour. IDLE is sent again every IdleReissueMs, below the 30 minutes after which servers end it.
//
// Threads: TImapWatchers is used from one thread (the UI thread); each watch runs on a thread of its
// own and calls OnNewMail from there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Unit_AccessTokens.h"
#include "Unit_Pop3.h"
#include "Unit_TAccount.h"

namespace ostrel {

inline constexpr int IdleReissueMs = 25 * 60 * 1000;

// The pause before the next connection after Failures failures in a row: 30 s, doubling, at most 15
// minutes.
int IdleRetryDelayMs(int Failures);

// What ended a watch for good (the state of a running one is Watching).
enum class TWatchState { Watching, NoIdle, Refused, Stopped };

// What a watch needs of its account; a change of any of it starts the watch anew.
struct TWatchAccount {
    std::string Name, Server, User, Secret;  // Secret: the password, or the refresh token
    int Port = 0;
    bool OAuth = false;
    TEncryption Encryption = TEncryption::Unknown;
    std::string TrustedFingerprint;
    bool operator==(const TWatchAccount&) const = default;
};

class TImapWatch {
public:
    // Starts the thread at once.
    TImapWatch(TWatchAccount Account, const TPop3Options& Options, TAccessTokens& Tokens,
               std::function<void(const std::string& Account)> OnNewMail, int ReissueMs = IdleReissueMs);
    // Stops the thread and waits for it (within about a second).
    ~TImapWatch();
    TImapWatch(const TImapWatch&) = delete;
    TImapWatch& operator=(const TImapWatch&) = delete;

    // Asks the thread to end without waiting for it.
    void RequestStop();
    const TWatchAccount& Account() const { return A; }
    TWatchState State() const { return Ended.load(); }

private:
    void Execute();
    // One connection, from the greeting to its end. Watching: try again later.
    TWatchState Session(bool& Idled);
    // Sleeps for Ms or until the watch is stopped.
    void Pause(int Ms);

    const TWatchAccount A;
    const TPop3Options Options;  // the transport and the client of each session read it by reference
    TAccessTokens& Tokens;
    const std::function<void(const std::string&)> OnNewMail;
    const int ReissueMs;
    std::atomic<bool> Stop{false};
    std::atomic<TWatchState> Ended{TWatchState::Watching};
    std::mutex Lock;
    std::condition_variable Wake;
    std::thread Thread;
};

// The watches of all accounts: Update keeps one for each active IMAP account while On, and none
// otherwise.
class TImapWatchers {
public:
    TImapWatchers(const TPop3Options& Options, TAccessTokens& Tokens, std::function<void(const std::string&)> OnNewMail)
        : Options(Options), Tokens(Tokens), OnNewMail(std::move(OnNewMail))
    {
    }
    // Fingerprints: account name -> the certificate the user trusts for it. A watch whose account is
    // unchanged goes on (also one that ended); the others are stopped or started.
    void Update(const std::vector<TAccount>& Accounts, const std::map<std::string, std::string>& Fingerprints, bool On);
    void StopAll();
    // The watch of Account, or null.
    const TImapWatch* Find(const std::string& Account) const;

private:
    const TPop3Options Options;
    TAccessTokens& Tokens;
    std::function<void(const std::string&)> OnNewMail;
    std::vector<std::unique_ptr<TImapWatch>> Watches;
};

}  // namespace ostrel
