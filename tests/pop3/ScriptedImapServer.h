// An IMAP server on 127.0.0.1 that behaves like a plain, correct IMAP4rev1 server (RFC 3501, with MOVE,
// UIDPLUS, SPECIAL-USE, SASL-IR and IDLE) until a test tells it to fail on purpose: NO or BAD at any
// command, a dropped connection, a stall, BYE in the middle of a FETCH reply, a literal of terabytes,
// garbage, a message expunged by "another client" while a FETCH runs. It serves one connection at a time
// on its own thread, so a client can reconnect after a failed attempt; the destructor returns even
// while a client is connected or a stall is in progress. Commands sent together are answered one after
// the other from what has arrived, so a fault strikes exactly at its command with the answers before
// it already sent.
//
// The mailboxes are live, as on a real server: what one session moves, flags or expunges, the next one
// sees, and a test sees it through Messages().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

struct TScriptedImapMessage {
    std::uint32_t Uid = 0;
    // The header block; LF or CR LF line ends, sent as CR LF. BODY[HEADER] is this and the empty line.
    std::string Header;
    // What follows the header's empty line: BODY[] is the header, CR LF and this (bare LF become CR LF).
    std::string Body{};
    // \Seen, \Deleted, keywords: what a session finds, as if another client had set them.
    std::vector<std::string> Flags{};
};

enum class TImapFault {
    No,            // tagged "NO failure" (or what SetFaultLine gave); the command has no effect
    Bad,           // tagged "BAD failure"; the command has no effect
    Drop,          // closes the connection without an answer
    Stall,         // never answers; the connection stays open until the client closes it
    Bye,           // "* BYE going away", then the connection closes; for FETCH only after the first
                   // FETCH response of the reply
    HugeLiteral,   // FETCH only: the first FETCH response announces a literal of 4294967296000 bytes,
                   // sends 4 KiB of it and then nothing more
    Garbage,       // the untagged line "HELLO?" before the normal answer; the session goes on
    ExpungeFirst,  // UID FETCH only: the first message the set names is expunged ("* n EXPUNGE") before
                   // the answer, which then has no FETCH for it
};

// What follows "OK Begin TLS negotiation now" when STARTTLS is set up. The server never speaks TLS:
// these are the handshakes a client must fail without going on in the clear.
enum class TStartTlsHandshake {
    None,     // STARTTLS is not offered (unless a test lists it in the capabilities) and answered BAD
    Garbage,  // "* OK not really TLS" three times, then end of data
    Close,    // end of data at once
};

class TScriptedImapServer {
public:
    // Throws std::runtime_error when it cannot listen.
    TScriptedImapServer();
    ~TScriptedImapServer();
    TScriptedImapServer(const TScriptedImapServer&) = delete;
    TScriptedImapServer& operator=(const TScriptedImapServer&) = delete;

    int Port() const;

    // The whole greeting line without CR LF. By default "* OK [CAPABILITY <the capabilities before
    // login>] ready"; an empty Line brings that back. "* PREAUTH ..." logs the session in at once,
    // "* BYE ..." closes the connection after it.
    void SetGreeting(std::string Line);
    // The answers to CAPABILITY before and after login. Defaults {"IMAP4rev1", "SASL-IR", "AUTH=PLAIN",
    // "ID"} and {"IMAP4rev1", "MOVE", "UIDPLUS", "SPECIAL-USE", "IDLE", "ID"}. They are what the server
    // does: without "MOVE" MOVE is an unknown command (BAD), without "UIDPLUS" UID EXPUNGE is and COPY
    // and MOVE answer without COPYUID, without "SPECIAL-USE" LIST shows no special-use attributes and
    // refuses its SPECIAL-USE options, without "IDLE" or "ID" those commands are unknown, an
    // AUTHENTICATE mechanism needs its "AUTH=", an initial response "SASL-IR", and with
    // "LOGINDISABLED" LOGIN is refused. "STARTTLS" is added before login when SetStartTlsHandshake set
    // a mode.
    void SetCapabilities(std::vector<std::string> BeforeLogin, std::vector<std::string> AfterLogin);
    // Defaults "user" and "pass", for LOGIN (atoms, quoted strings or literals, "{n}" and "{n+}") and
    // AUTHENTICATE PLAIN (initial response or after "+ "). Wrong ones get "NO [AUTHENTICATIONFAILED]
    // Authentication failed.".
    void SetCredentials(std::string User, std::string Password);
    // AUTHENTICATE XOAUTH2 and OAUTHBEARER (with "AUTH=XOAUTH2" and "AUTH=OAUTHBEARER" before login)
    // take Token for User; one token per user, the last call wins. A wrong token gets "+ <base64 JSON
    // error>" (Gmail's for XOAUTH2, RFC 7628's for OAUTHBEARER) and, after the client's next line, the
    // NO above ("*" instead cancels with BAD).
    void SetAccessToken(std::string User, std::string Token);
    // With Garbage or Close, STARTTLS before login answers "OK Begin TLS negotiation now" (after login:
    // BAD), then the server sends what Mode says and shuts down its sending side. It keeps reading
    // until the client closes, so that what a client does after its failed handshake is on record: a
    // run of TLS records shows in Commands() as one "<tls bytes>", any plain line after it as a command
    // would (a password sent in the clear as "***").
    void SetStartTlsHandshake(TStartTlsHandshake Mode);
    // INBOX's UIDVALIDITY, default 1000; a change shows at the next SELECT. Added mailboxes have
    // 2000, 2001, ... in the order they were added.
    void SetUidValidity(std::uint32_t V);
    // A mailbox besides INBOX (or INBOX's attributes), listed in the order added with "/" as hierarchy
    // delimiter and Attributes such as \Junk, \Trash, \HasNoChildren. Adding an existing mailbox
    // replaces its attributes only. CREATE adds mailboxes too.
    void AddMailbox(std::string Name, std::vector<std::string> Attributes = {});
    // The messages of INBOX (any case) or an added mailbox, UIDs above 0 and ascending
    // (std::invalid_argument otherwise). The mailbox's UIDNEXT becomes at least the last UID + 1. A
    // session that has the mailbox selected numbers the new list at once and is told of growth alone
    // (EXISTS), so a test changes it only between sessions or through NewMail.
    void SetMessages(const std::string& Mailbox, std::vector<TScriptedImapMessage> Messages);
    // The mailbox now: after the moves, copies, flag changes and expunges of every session so far.
    std::vector<TScriptedImapMessage> Messages(const std::string& Mailbox) const;
    // Delivers a message to INBOX (Uid 0: INBOX's UIDNEXT; else at least that) and tells a session that
    // has INBOX selected with "* n EXISTS" at once, whether it idles or waits between commands.
    void NewMail(TScriptedImapMessage Message);

    // Command is "GREETING", "CAPABILITY", "STARTTLS", "LOGIN", "AUTHENTICATE", "ID", "SELECT",
    // "EXAMINE", "LIST", "STATUS", "CREATE", "UID SEARCH", "UID FETCH", "UID MOVE", "UID COPY",
    // "UID STORE", "UID EXPUNGE", "SEARCH", "FETCH", "MOVE", "COPY", "STORE", "EXPUNGE", "CLOSE",
    // "NOOP", "IDLE" or "LOGOUT" (any case; anything else throws std::invalid_argument, as does
    // HugeLiteral for a command other than FETCH and UID FETCH, or ExpungeFirst for one other than
    // UID FETCH). Times counts the commands, across connections, that get the fault before normal
    // behaviour resumes: -1 always, 0 clears it. After that many of those commands are first answered
    // normally, so that a fault can strike in the middle of a session. A fault strikes whatever the
    // state, before the command is checked: a refused LOGIN takes its fault even with a wrong password.
    void SetFault(const std::string& Command, TImapFault Fault, int Times = -1, int After = 0);
    // What follows the tag for TImapFault::No at Command, say "NO [UNAVAILABLE] try later"; for
    // GREETING what follows "* ". An empty Line brings "NO failure" back.
    void SetFaultLine(const std::string& Command, std::string Line);

    // Every command line received, in order, across connections: without tag and CR LF, the contents
    // of literals left out (their "{n}" stays), LOGIN's password and AUTHENTICATE's initial response as
    // "***". The client's lines inside an AUTHENTICATE show as "***" ("" when empty, "*" when it
    // cancels), IDLE's end as "DONE". A command longer than 64 KiB, literals included, shows as
    // "<overlong line>" and ends the connection, except that a synchronizing literal announced beyond
    // that gets "BAD Literal too big" and the session goes on; TLS records after STARTTLS show as
    // "<tls bytes>".
    std::vector<std::string> Commands() const;
    int Connections() const;
    // Faults that struck so far, across connections and commands.
    int FaultsServed() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

}  // namespace ostrel::test
