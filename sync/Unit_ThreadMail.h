// The worker of one account during a run: one POP3 session that lists the mailbox, confirms the
// stored messages, fetches and sorts the headers of new ones, deletes marked and fiery messages on
// the server and drops from the lists what the server no longer holds.
//
// Stages: connecting (retried until it succeeds or the run is canceled) -> checking (STAT, UIDL) ->
// reconciling (all list work at once under MessagesLock; per message: keep, fetch or delete) ->
// fetching and deleting over the connection -> vanished messages dropped -> QUIT -> final status ->
// counted out. A failure after login ends the session with a status that names it; nothing is lost,
// since a deletion not confirmed by QUIT leaves the message on the server for the next run.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_Imap.h"
#include "Unit_OAuthToken.h"
#include "Unit_Pop3.h"
#include "Unit_RecycleBin.h"
#include "Unit_SharedState.h"
#include "Unit_Text.h"

namespace ostrel {

// Commands a session keeps in flight when the server pipelines, and command bytes: far below any
// socket buffer, so that neither side can block writing while the other does (RFC 2449, 6.6).
inline constexpr std::size_t PipelineCommands = 256;
inline constexpr std::size_t PipelineCommandBytes = 8 * 1024;
// Message bytes that RETRs in flight may bring at once (at least one RETR is always let through):
// the replies wait in memory until they are read.
inline constexpr std::size_t PipelineRetrBytes = 8u << 20;

class TSyncRun;

// What the server holds for one entry of its listing.
enum class TEntryAction { Keep, Fetch, Delete };

// A marked message taken out of its list for deletion on the server, kept until the deletion is done
// (or put back into its list, still marked, when it cannot be).
struct TTakenMessage {
    TListKind From = TListKind::Spam;
    std::unique_ptr<TMyMessage> Message;
};

// The list work of a listing, done at once under MessagesLock: stored messages found again go back to
// their current lists, marked messages leave the lists (to be deleted on the server), and the rest of
// the entries are new unless a current list holds them. Lookups are by UID alone, first match in list
// order, as everywhere. A UID the listing repeats is acted on once. Returns one action per entry and
// whether messages left the current lists. With Taken, the marked messages are handed over there (in
// listing order) instead of being released. Without ProgramMarks only the marks the user set count:
// what the program marked stays, marked, until a run the user watches.
std::vector<TEntryAction> ReconcileListing(TSharedState& S, const std::vector<std::string>& Uids, bool& Removed,
                                           std::vector<TTakenMessage>* Taken = nullptr, bool ProgramMarks = true);

// Drops from the current lists the messages of Account whose UID the listing no longer has. Returns
// whether any went.
bool RemoveVanished(TSharedState& S, std::string_view Account, const std::vector<std::string>& Uids);
// Whether the current lists hold a message of Account (takes MessagesLock). Before its listing is
// reconciled, a session whose account has none there can find none vanished at its end: what it
// adds (stored messages found again, new ones, marked ones put back) is all in the listing.
bool HoldsMessagesOf(TSharedState& S, std::string_view Account);

// The status text of a session that ended on Error.
std::string_view FailureText(TPop3Error Error);

// The final status of a session: Failure's text (for a refused certificate, with its Reason), or "OK";
// then, when the server did not confirm the end of a session that deleted messages, that deletions
// were not confirmed; then how many deletions were put off because no copy of a message could be kept.
std::string FinalStatusText(TPop3Error Failure, int PutOff, std::string_view CertificateReason = {},
                            bool Unconfirmed = false);

// The status text of an account whose access token could not be had (Answer from the token endpoint).
std::string TokenFailureText(const TTokenAnswer& Answer);

// Every status text a worker reports, above and in Unit_ThreadSync and Unit_EncryptionRule, for a window
// to read one back and tell it in the user's language ('N' marks a number, 'T' a server's word, 'R' the
// certificate's reasons, 'S' another status).
std::span<const TSentence> StatusSentences();

class TExchange;

class TMailThread {
    friend class TExchange;

public:
    // Copies what it needs of the account: the shared list may change while the worker runs.
    TMailThread(TSyncRun& Run, const TAccount& Account);
    // The whole worker run; the last thing it does is Run.DecrementThreads().
    void Execute();

private:
    bool Canceled() const;
    void Status(std::string_view Text, int Percent, bool Report = true);
    // Logs in, retrying what may pass (a connection fault, a mailbox in use) until the run is canceled
    // or gives up. A refused login, certificate or upgrade ends it at once with Failure.
    // Attempt is one whole login; LoginCode what the server's last refusal said.
    bool ConnectLoop(const std::function<TPop3Error()>& Attempt, const std::function<std::string()>& LoginCode,
                     TPop3Transport& Transport, TPop3Error& Failure);
    // The whole login of the account's way of signing in, through ConnectLoop.
    template <class TClient>
    bool LogIn(TClient& Client, TPop3Transport& Transport, TPop3Error& Failure);
    // Whether the secret may go over the session Open made (see RefuseUnencrypted); if not, the session
    // is closed and SignInFailure says why.
    bool MayLogIn(TPop3Transport& Transport, bool Bearer);
    // One login with the password, once the session is known to be fit for it (TPop3Client or
    // TImapClient).
    template <class TClient>
    TPop3Error LoginWithPassword(TClient& Client, TPop3Transport& Transport);
    // One login of an account that signs in with OAuth2: an access token (kept, or refreshed when near
    // its end), the session opened, the token offered; after a refusal a fresh token once more on the
    // same session. A failure no retry can mend sets SignInFailure.
    template <class TClient>
    TPop3Error LoginWithToken(TClient& Client, TPop3Transport& Transport);
    // The access token to offer: the kept one unless Fresh or it is near its end, else a refreshed one
    // (a replaced refresh token is reported to the run and used from then on).
    TTokenResult AccessToken(bool Fresh, std::string& Token);
    TPop3Error ListMailbox(TPop3Client& Client, std::vector<std::string>& Uids);
    // The exchange over one listing (Unit_ThreadMail_Exchange.cpp): the new messages fetched and
    // sorted, the marked and fiery ones deleted, with the bin's copy first. With a server that
    // pipelines, commands go out in a window and their replies are read in order; otherwise one at a
    // time. Returns what ended the session, if anything did.
    TPop3Error Synchronize(TPop3Client& Client, const std::vector<std::string>& Uids);
    void PutBack(std::unique_ptr<TMyMessage> M, TListKind To);
    // A new message's header (HeaderRead false: the server refused it, and the message has no
    // fields), decoded and sorted into its list under the lock. Returns the message when it is fiery,
    // to be deleted at once, else null.
    std::unique_ptr<TMyMessage> SortNew(const std::string& Header, bool HeaderRead, std::int32_t Size, const std::string& Uid);
    // What the bin keeps beside the copy of M.
    TBinEntry BinEntryOf(const TMyMessage& M, TBinReason Reason) const;
    // The end of a session before its logout: what is still taken goes back, what the listing no
    // longer has leaves the lists, the bin's index is written.
    void WindDown(bool Listed, const std::vector<std::string>& Uids);
    // The final status of the session that ended on Failure.
    void EndStatus(TPop3Error Failure, bool Unconfirmed);
    // The same session over IMAP (Unit_ThreadMail_Imap.cpp): SELECT INBOX, the UIDs, the new
    // headers, and the marked and fiery messages moved to the junk folder after their copies.
    void ExecuteImap();
    // Before the inbox is selected: the messages the user asked back from the bin move from the
    // folder they went to into INBOX (then sorted as new mail by the scan that follows). A message
    // that is no longer there keeps its copy in the bin without a place.
    TPop3Error RestoreImap(TImapClient& Client);
    TPop3Error SynchronizeImap(TImapClient& Client, const std::vector<std::uint32_t>& Numbers,
                               const std::vector<std::string>& Uids);
    // Sleeps for Ms, or less when the run is canceled meanwhile.
    void Pause(int Ms) const;

    TSyncRun& Run;
    TSharedState& S;
    TRecycleBin* Bin;  // null: deletions without a copy
    // Marked messages of the listing, waiting for their deletion; put back when the session ends first.
    std::vector<TTakenMessage> Taken;
    // Marked messages whose DELE the server accepted: the deletion takes effect only when QUIT is
    // confirmed, so they wait here until then.
    std::vector<TTakenMessage> Deleted;
    int DelesAccepted = 0;
    // Whether the lists may hold messages of this account the listing lacks (see HoldsMessagesOf).
    bool MayHaveVanished = true;
    TCertificateCheck Certificate;  // the certificate that ended the login
    int PutOff = 0;
    bool GaveUp = false;  // not logged in within the run's ConnectGiveUpMs
    std::string Server, User, Password, Name, TrustedFingerprint;
    int Port;
    // The keyring has not given the password: the session ends before it connects.
    bool PasswordUnread = false;
    // The kept secret was not of the kind the account signs in with: nothing is sent anywhere.
    bool SecretMismatch = false;
    // With OAuth2, Password is the refresh token.
    TSignIn SignIn;
    TEncryption Encryption;
    TProtocol Protocol;
    std::string DeleteTo;
    // IMAP: no folder to move deleted mail to (none found, or the one chosen is gone).
    bool NoJunkFolder = false;
    bool RefreshedAfterRefusal = false;
    // Why the session ended before anything secret was sent, or why the OAuth2 sign-in ended it (the
    // final status); empty otherwise.
    std::string SignInFailure;
};

}  // namespace ostrel
