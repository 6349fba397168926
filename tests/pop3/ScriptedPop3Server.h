// A POP3 server on 127.0.0.1 that behaves like a plain RFC 1939 server until a test tells it to fail
// on purpose: -ERR at any step, a dropped connection, a stall, garbage, an endless line, a reply that
// never ends. It serves one connection at a time on its own thread, so a client can reconnect after a
// failed attempt; the destructor returns even while a client is connected or a stall is in progress.
// Commands sent together (RFC 2449 PIPELINING) are answered one after the other from what has arrived,
// so a fault strikes exactly at its command with the replies before it already sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

struct TScriptedMessage {
    std::string Uid;
    std::string Header;  // what TOP n 0 sends before its empty line; LF or CR LF line ends
    long Size = 0;       // what LIST and STAT report
    std::string Body{};  // what RETR n sends after the header and its empty line
};

enum class TFault {
    Err,           // "-ERR failure" or the line SetErrText gave; the command has no effect
    Drop,          // closes the connection without an answer
    Stall,         // never answers; the connection stays open until the client closes it
    Garbage,       // "HELLO?", neither +OK nor -ERR; the session goes on
    EndlessLine,   // "+OK " and then 'x' without a line end, until the client closes or 64 MiB went out
    NoTerminator,  // the normal reply without its final "." (or, for a one-line reply, without its
                   // CR LF); the command takes effect and the connection stays open as in Stall
};

// What follows "+OK Begin TLS negotiation" when STLS is set up. The server never speaks TLS: these are
// the handshakes a client must fail without going on in the clear.
enum class TStlsHandshake {
    None,     // STLS is an unknown command
    Garbage,  // "+OK not really TLS" three times, then end of data
    Close,    // end of data at once
};

class TScriptedPop3Server {
public:
    // Throws std::runtime_error when it cannot listen.
    TScriptedPop3Server();
    ~TScriptedPop3Server();
    TScriptedPop3Server(const TScriptedPop3Server&) = delete;
    TScriptedPop3Server& operator=(const TScriptedPop3Server&) = delete;

    int Port() const;

    // The mailbox a session sees from its successful PASS on (a session works on that snapshot, as a
    // server holding the maildrop lock would). Messages are numbered from 1 in this order.
    void SetMessages(std::vector<TScriptedMessage> Messages);
    // Defaults: "user" and "pass".
    void SetCredentials(std::string User, std::string Password);
    // The whole greeting line without CR LF; default "+OK ready".
    void SetGreeting(std::string Line);

    // Command is "GREETING", "CAPA", "STLS", "USER", "PASS", "STAT", "UIDL", "LIST", "TOP", "RETR",
    // "DELE" or "QUIT" (any case; anything else throws std::invalid_argument). Times counts the
    // commands, across connections, that get the fault before normal behaviour resumes: -1 always, 0
    // clears it. After that many of those commands are first answered normally, so that a fault can
    // strike in the middle of a mailbox.
    void SetFault(const std::string& Command, TFault Fault, int Times = -1, int After = 0);
    // The whole line without CR LF that TFault::Err sends for Command (the names SetFault takes) in
    // place of "-ERR failure", say "-ERR [IN-USE] Mailbox locked"; for PASS also the answer to wrong
    // credentials. An empty Line brings the default back.
    void SetErrText(const std::string& Command, std::string Line);
    // From the first call on, CAPA answers "+OK Capability list follows", these lines (dot-stuffed)
    // and "."; before and after login alike (RFC 2449). Until then CAPA is an unknown command.
    void SetCapabilities(std::vector<std::string> Lines);
    // What CAPA answers once logged in, in place of the lines above (RFC 2449 lets them change).
    void SetCapabilitiesAfterLogin(std::vector<std::string> Lines);
    // With Garbage or Close, STLS before login answers "+OK Begin TLS negotiation" (after login:
    // "-ERR already logged in"), then the server sends what Mode says and shuts down its sending
    // side. It keeps reading until the client closes, so that what a client does after its failed
    // handshake is on record: a run of TLS records (a ClientHello, an alert) shows in Commands() as
    // one "<tls bytes>", and any plain line after it as itself.
    void SetStlsHandshake(TStlsHandshake Mode);
    // UIDL lines carry only the uid: "uid" instead of "n uid" (also "+OK uid" for UIDL n).
    void SetUidlLineWithoutBlank(bool On);
    // LIST answers "+OK" with nothing after it, or with Instead in place of the size when Instead is
    // not empty ("+OK 1 many"); LIST without argument lists "n" or "n <Instead>" the same way.
    void SetListWithoutSize(bool On, std::string Instead = {});

    // Every command line received, in order, across connections, without CR LF; the argument of
    // PASS (and AUTH) shows as "***". A line longer than 8 KiB shows as "<overlong line>" and ends
    // the connection; TLS records after STLS show as "<tls bytes>" (see SetStlsHandshake).
    std::vector<std::string> Commands() const;
    int Connections() const;
    // Faults that struck so far, across connections and commands.
    int FaultsServed() const;
    // The mailbox after the deletions of every session that ended with QUIT.
    std::vector<std::string> RemainingUids() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

}  // namespace ostrel::test
