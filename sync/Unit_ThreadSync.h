// A synchronisation run: one worker per active account, all at once, and the end of the run once the
// last of them has counted itself out.
//
// Threads: Start, Finish and CancelAndWait are called on the UI thread. The starter and the workers
// report through TSyncEvents, whose implementation hands every call to the UI thread without waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Unit_AccessTokens.h"
#include "Unit_MessageStore.h"
#include "Unit_Pop3.h"
#include "Unit_RecycleBin.h"
#include "Unit_SharedState.h"
#include "Unit_StatusRows.h"
#include "Unit_Translatable.h"

namespace ostrel {

class TSyncEvents {
public:
    virtual ~TSyncEvents() = default;
    virtual void SyncActionEnabled(bool Enabled) = 0;
    // A status row or the elapsed-time caption changed (read them under StatusLock).
    virtual void StatusChanged() = 0;
    // Messages left the lists: the views are to be brought up to the lists' lengths.
    virtual void ListsChanged() = 0;
    // The last worker has counted itself out: the UI thread is to call TSyncRun::Finish.
    virtual void RunEnded() = 0;
};

// The status texts of a worker's row. They stay English in the row (the command line's check prints
// them, and the program compares them); a window tells them in the user's language (TranslatedStatus,
// Unit_RunSummary).
inline constexpr std::string_view StatusConnecting = QT_TRANSLATE_NOOP("ThreadSync", "Connecting");
inline constexpr std::string_view StatusChecking = QT_TRANSLATE_NOOP("ThreadSync", "Checking messages");
inline constexpr std::string_view StatusDisconnecting = QT_TRANSLATE_NOOP("ThreadSync", "Disconnecting");
inline constexpr std::string_view StatusCanceled = QT_TRANSLATE_NOOP("ThreadSync", "Canceled");
inline constexpr std::string_view StatusOk = QT_TRANSLATE_NOOP("ThreadSync", "OK");
inline constexpr std::string_view StatusNotReached =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: the server could not be reached");
inline constexpr std::string_view StatusLoginRefused =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: user name or password refused");
inline constexpr std::string_view StatusNotTrusted = QT_TRANSLATE_NOOP("ThreadSync", "Failed: certificate not trusted");
inline constexpr std::string_view StatusPasswordNeeded = QT_TRANSLATE_NOOP("ThreadSync", "Failed: password needed");
// The secret kept for the account is not of the kind it signs in with, and was dropped unused.
inline constexpr std::string_view StatusSecretMismatch =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: the saved password or sign-in does not fit the account; enter the "
                                    "password or sign in again");
// Never shown alone: the end of a final status (FinalStatusText).
inline constexpr std::string_view StatusNotConfirmed = "deletions not confirmed";
// IMAP accounts: marked mail is moved to a junk folder, and there is none (ask, never make one).
inline constexpr std::string_view StatusNoJunkFolder =
    QT_TRANSLATE_NOOP("ThreadSync",
                      "Failed: no junk folder to move deleted mail to; choose one in the account's settings");
// Accounts that sign in with OAuth2.
inline constexpr std::string_view StatusSignInAgain =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: sign-in expired, please sign in again");
inline constexpr std::string_view StatusSignInRefused =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: the server refused the sign-in");
inline constexpr std::string_view StatusNoOAuth =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: the server does not offer OAuth2 sign-in");
inline constexpr std::string_view StatusTokenAnswerBad =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: unexpected answer from the sign-in server");
inline constexpr std::string_view StatusTokenRefused =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: the sign-in server refused");
inline constexpr std::string_view StatusTokenNotHttps =
    QT_TRANSLATE_NOOP("ThreadSync", "Failed: the sign-in server's address is not https");

// A refresh token the provider replaced while a worker refreshed with it: the account is to keep the
// new one (the old one may no longer work).
struct TRotatedToken {
    std::string Account;
    std::string Old;
    std::string New;
};

// "Synchronization [n/total]".
inline constexpr const char* ProgressTemplate = QT_TRANSLATE_NOOP("ThreadSync", "Synchronization [%1/%2]");
std::string ProgressText(std::size_t Number, std::size_t Total);

class TSyncRun {
public:
    TSyncRun(TSharedState& State, TSyncEvents& Events, TPop3Options Options = {});
    // Cancels a run still going and waits for it.
    ~TSyncRun();
    TSyncRun(const TSyncRun&) = delete;
    TSyncRun& operator=(const TSyncRun&) = delete;

    // Starts a run: false, and nothing started, when no account is active (the caller then asks the
    // user to add or activate one). Clears the cancel flag and the status rows first.
    bool Start();
    // Asks the workers to stop at their next point of looking.
    void Cancel() { S.SyncCanceled = true; }
    // Whether a run has started and not yet been finished.
    bool Running() const { return Started; }
    // On the UI thread after RunEnded: the views are told the lists' lengths, then the heuristic pass
    // and the duplicate marking run and the bin is pruned, while the last worker writes the lists'
    // files; then the threads are gathered. True when the end-of-run sound is due.
    bool Finish();
    // For closing the program: cancel, wait until every worker has ended, and finish the run.
    void CancelAndWait();

    // Called by every worker as its last step.
    void DecrementThreads();
    // Called by workers: the row of Account, under StatusLock.
    void UpdateStatus(std::string_view Account, std::string_view Text, int Percent, bool Report = true);
    // Called by workers once their row exists: how the session is protected, and the certificate that
    // ended it. Under StatusLock.
    void ReportSecurity(std::string_view Account, TConnectionSecurity Security);
    void ReportCertificate(std::string_view Account, const TCertificateCheck& Certificate);
    // Called by workers: the provider gave a new refresh token for Old. Under StatusLock.
    void ReportRotatedToken(std::string_view Account, const std::string& Old, const std::string& New);
    // On the UI thread after the run: the refresh tokens replaced during it, taken out.
    std::vector<TRotatedToken> TakeRotatedTokens();

    TSharedState& S;
    TSyncEvents& Events;
    const TPop3Options Options;
    // Guarded by S.StatusLock.
    TStatusRows Status;
    // Where workers keep a copy of every message before they delete it; null: deletions without a
    // copy. Set between runs only. Finish prunes it by Retention.
    TRecycleBin* Bin = nullptr;
    TBinSettings Retention;
    // A worker that has not logged in after this long gives up with StatusNotReached; 0: it retries
    // until the run is canceled. Set between runs only (background checks must end by themselves).
    int ConnectGiveUpMs = 0;
    // Marks the program set (rules, word table, built-in tests, duplicates) are carried out too: only in
    // a run the user started with the lists in view, unless the user chose otherwise. Marks the user set
    // and fiery matches are carried out in every run. Set between runs only.
    bool DeleteProgramMarks = true;
    // Account name -> the SHA-256 fingerprint of the one certificate the user trusts for it although it
    // fails verification. Set between runs only.
    std::map<std::string, std::string> TrustedCertificates;
    // The access tokens of OAuth2 accounts, across runs.
    TAccessTokens AccessTokens;

private:
    // TSyncThread: a run's starter is the thread Starter, and this is its Execute. It counts the workers
    // and starts them, then ends; Finish joins it.
    void StarterExecute(std::vector<TAccount> Accounts);

    std::vector<TRotatedToken> Rotated;  // guarded by S.StatusLock
    std::mutex EndLock;
    std::condition_variable Ended;
    bool WorkersDone = false;
    bool EndTold = false;  // the last worker has returned from RunEnded
    // The last worker's save, written by it after WorkersDone; settled by Finish once it is joined.
    TStoreSave LastSave;
    bool Started = false;
    std::thread Starter;
    std::vector<std::thread> Workers;  // filled by the starter; read only after it has been joined
};

// The current millisecond tick count, as SyncStartTime holds it (32 bits, wrapping).
std::uint32_t TickCount();

}  // namespace ostrel
