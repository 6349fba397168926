// A small blocking IMAP client for the mailbox worker, beside the POP3 one and on the same transport.
// Only what the worker needs: CAPABILITY, STARTTLS, a login (AUTHENTICATE PLAIN, LOGIN, or an OAuth2
// bearer token with AUTHENTICATE XOAUTH2 or OAUTHBEARER), ID, SELECT INBOX, the UIDs, the header blocks
// of new messages and the whole of those about to go (always BODY.PEEK: nothing Ostrel reads becomes
// \Seen), LIST for the junk folder, the move there (UID MOVE; else UID COPY, \Deleted and UID EXPUNGE
// of exactly those messages; never a plain EXPUNGE, which would also remove what other clients
// flagged), LOGOUT.
//
// Commands are matched to their replies by tag. Untagged EXISTS, EXPUNGE and BYE may come at any time;
// a BYE ends the session. Every wait has the transport's time-out, every reply the limits of
// TPop3Limits (a literal past MaxReplyBytes ends the session before a byte of it is read). What the
// server says is untrusted: it is never shown and never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_ImapReply.h"
#include "Unit_Pop3.h"

namespace ostrel {

// A folder LIST named, with its attributes ("\Junk", "\Trash", "\Noselect", ...) and its name decoded.
struct TImapFolder {
    std::string Name;  // as the server spells it (modified UTF-7), for commands
    std::string Shown; // UTF-8, for people
    std::vector<std::string> Attributes;
};

// One new message's header as FETCH brought it.
struct TImapHeader {
    std::uint32_t Uid = 0;
    std::int32_t Size = -1;  // RFC822.SIZE, -1 when missing or past 2^31 - 1
    std::string Header;      // the header block, at most MaxHeaderBytes
};

class TImapClient {
public:
    TImapClient(TPop3Transport& Transport, const TPop3Options& Options) : T(Transport), O(Options) {}

    // Connects (TLS at once on the TLS ports: 993 and Options.TlsPorts), reads the greeting, asks for
    // the capabilities and upgrades with STARTTLS where the port is not a TLS port and the server
    // offers it (a refusal or a failed handshake ends the attempt, never a login in the clear); then
    // asks again. A greeting of PREAUTH on a connection that is not encrypted is refused (Tls): a peer
    // on the path could skip the upgrade with it. BYE as greeting: ServerErr.
    TPop3Error Open(const std::string& Host, int Port);
    bool Encrypted() const { return T.Encrypted(); }
    // The server says so: a plain login would be refused (LOGINDISABLED).
    bool LoginDisabled() const { return Has("LOGINDISABLED"); }
    bool Has(std::string_view Capability) const;
    // The session started logged in (PREAUTH over an encrypted connection).
    bool PreAuthenticated() const { return PreAuth; }

    // AUTHENTICATE PLAIN (with SASL-IR where offered) where AUTH=PLAIN is listed, else LOGIN with the
    // arguments quoted (or as literals where they cannot be). A NO gives LoginRefused with LoginCode
    // "AUTH" for [AUTHENTICATIONFAILED] (or [AUTHORIZATIONFAILED], [EXPIRED]), "SYS/TEMP" for
    // [UNAVAILABLE], else empty; the session is closed unless it passed.
    TPop3Error LoginUser(const std::string& User, const std::string& Password);
    // AUTHENTICATE XOAUTH2 where offered, else OAUTHBEARER, else NoMechanism (nothing sent). A refused
    // token gives LoginRefused and leaves the session open, so that a fresh one can be tried.
    TPop3Error LoginBearer(const std::string& User, const std::string& Token);
    const std::string& LoginCode() const { return Code; }
    // ID with Ostrel's name where offered (some providers want it); its answer is not looked at.
    TPop3Error Id();

    // SELECT INBOX: its UIDVALIDITY (0 when the server gave none).
    TPop3Error SelectInbox(std::uint32_t& UidValidity);
    // SELECT of another folder, named as LIST spells it.
    TPop3Error Select(const std::string& Folder, std::uint32_t& UidValidity);
    // ID (with WithId, where offered), SELECT INBOX and the UIDs of the messages not flagged \Deleted
    // (ascending and without repeats), sent together and answered in order. A refused SELECT gives ServerErr, the session still in step.
    TPop3Error OpenInbox(bool WithId, std::uint32_t& UidValidity, std::vector<std::uint32_t>& Uids);
    // LIST "" "*": every folder.
    TPop3Error ListFolders(std::vector<TImapFolder>& Folders);

    // UID FETCH of the headers of Uids, in batches pipelined a few at a time; OnHeader is called for
    // each as it arrives (a message expunged meanwhile is simply not among them). Once Stop says so no
    // further batch is asked for; those asked for are read. ServerErr when a batch was refused (the
    // others were still read).
    TPop3Error FetchHeaders(const std::vector<std::uint32_t>& Uids, const std::function<void(TImapHeader&)>& OnHeader,
                            const std::function<bool()>& Stop = {});
    // UID FETCH BODY.PEEK[] of Uids in one command; OnMessage gets each message (Whole false, and the
    // bytes dropped, when it is larger than MaxBytes).
    TPop3Error FetchMessages(const std::vector<std::uint32_t>& Uids, std::size_t MaxBytes,
                             const std::function<void(std::uint32_t Uid, std::string& Message, bool Whole)>& OnMessage);
    // Moves Uids to Folder: UID MOVE where offered; else UID COPY, UID STORE +FLAGS.SILENT (\Deleted)
    // and, where UIDPLUS is offered, UID EXPUNGE of exactly those. ServerErr when the server refused
    // (the messages then stay where they were, at most flagged). Moved gets the UIDs the copies have
    // in Folder where the server said so (COPYUID), in the order of Uids, 0 where it did not, and
    // MovedValidity Folder's UIDVALIDITY from the same answer (0 without one).
    TPop3Error Move(const std::vector<std::uint32_t>& Uids, const std::string& Folder, std::vector<std::uint32_t>& Moved,
                    std::uint32_t& MovedValidity);

    // IDLE on the selected mailbox until the server tells of more messages than it had (Grew), Stop
    // says so, or WaitMs pass; then DONE and its tagged end. NoMechanism (nothing sent) when the server
    // does not offer IDLE. Servers end an IDLE after 30 minutes: WaitMs stays below that.
    TPop3Error Idle(int WaitMs, const std::function<bool()>& Stop, bool& Grew);

    // LOGOUT while the connection is open, then close. None when the server confirmed it.
    TPop3Error Logout();
    void Abort() { T.Close(); }
    bool Connected() const { return T.IsOpen(); }

private:
    using TUntagged = std::function<void(const TImapResponse&)>;
    // Sends Line (a tag is put before it) and reads until its tagged reply: None for OK, ServerErr for
    // NO (Code and the response's code kept in Last), BadReply for BAD. Untagged responses go to
    // OnUntagged; a BYE ends the session (Closed).
    TPop3Error Command(const std::string& Line, const TUntagged& OnUntagged = {});
    TPop3Error SendTagged(const std::string& Line);
    TPop3Error ReadUntilTagged(const TUntagged& OnUntagged);
    // What a SELECT's untagged responses tell (EXISTS, UIDVALIDITY), for the handler it returns.
    TUntagged SelectReplies(std::uint32_t& UidValidity);
    // The answer to UID SEARCH UNDELETED, the command sent with Tag.
    TPop3Error ReadSearchReply(std::vector<std::uint32_t>& Uids);
    // The tagged reply R of the command in flight kept in Last: None for OK, ServerErr for NO or BAD,
    // BadReply (and the session closed) for another tag.
    TPop3Error Completed(TImapResponse& R);
    // One response with its literals; literals beyond LiteralKeep bytes keep only their first bytes
    // (Cut set).
    TPop3Error ReadResponse(TImapResponse& R);
    TPop3Error Capability();
    void TakeCapabilities(const std::vector<TImapValue>& Atoms);
    void TakeCapabilities(std::string_view CodeText);
    TPop3Error Authenticate(const std::string& Mechanism, const std::string& InitialResponse,
                            const std::string& OnChallenge, bool& Refused);
    // A login argument: quoted, or a literal; BadArgument when it holds a line break or NUL.
    TPop3Error Argument(std::string_view Text, std::string& Out, std::vector<std::string>& Literals) const;

    TPop3Transport& T;
    const TPop3Options& O;
    std::vector<std::string> Caps;  // upper-cased
    std::string Code;
    TImapResponse Last;  // the last tagged response
    std::string Tag;
    unsigned NextTag = 0;
    bool PreAuth = false;
    std::uint32_t Exists = 0;  // messages in the selected mailbox, as the server last said
    bool ExpectingBye = false;  // LOGOUT's BYE is an answer, not the server going away
    std::size_t LiteralKeep = 0;
    bool Cut = false;
};

// The UID text a message of an IMAP account is stored with: "<UIDVALIDITY>.<UID>.<account key>", the
// key being the FNV-1a hash (32 bits, 8 lower-case hex digits) of the lower-cased "user@server". The
// lists match messages by UID alone across accounts, and two mailboxes can have the same UIDVALIDITY
// and UIDs; a changed UIDVALIDITY makes every stored UID of the account unknown, as a mailbox whose
// UIDs changed must be.
std::string ImapUidText(std::uint32_t UidValidity, std::uint32_t Uid, std::string_view User, std::string_view Server);
// The UID of a stored UID text of that account and UIDVALIDITY, or 0.
std::uint32_t ImapUidOf(std::string_view Text, std::uint32_t UidValidity, std::string_view User, std::string_view Server);

// The folder marked messages move to: Chosen when the user named one (and LIST has it), else the one
// with the \Junk attribute, else the first of the names providers use for it ("Junk", "Junk Email",
// "Junk E-mail", "Spam", "[Gmail]/Spam", "Bulk Mail", "Bulk", ... compared without regard to case, also
// as the last part of a path). Empty when there is none: Ostrel never makes one up.
std::string JunkFolder(const std::vector<TImapFolder>& Folders, const std::string& Chosen);

}  // namespace ostrel
