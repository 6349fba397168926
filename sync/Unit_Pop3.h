// A small blocking POP3 client for the mailbox worker. Only what the worker needs: CAPA, STLS, login
// with USER/PASS (never APOP) or with an OAuth2 bearer token (AUTH XOAUTH2 or OAUTHBEARER), STAT, UIDL, LIST n, TOP n 0, RETR n (for the copy kept before a
// deletion), DELE n, QUIT.
//
// Every wait has a time-out, so a stalled server ends the session instead of hanging the run, and
// every reply has a size limit, so a hostile server cannot exhaust memory. What the server says is
// untrusted: it is never shown and never logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_Pop3Reply.h"
#include "Unit_Translatable.h"

namespace ostrel {

enum class TPop3Error {
    None,
    Canceled,       // the run was canceled while we waited
    Connect,        // no TCP connection within the connection time-out (or refused, unknown host)
    Tls,            // the TLS handshake failed or the certificate was not trusted for this host
    TlsRefused,     // the server offered STLS and then refused it
    LoginRefused,   // "-ERR" to USER or PASS (the response code, if any, tells why)
    Timeout,        // the server sent nothing for the read time-out
    Closed,         // the server closed the connection
    ServerErr,      // "-ERR"
    BadReply,       // a status line that is neither "+OK" nor "-ERR"
    TooLarge,       // a line or reply past the limits below
    BadArgument,    // a user name or password that would break the command line
    NoMechanism,    // the account signs in with OAuth2 and the server offers neither XOAUTH2 nor OAUTHBEARER
};

struct TPop3Limits {
    // A line longer than this keeps only its first bytes; the rest is read and dropped.
    std::size_t MaxLineBytes = 64 * 1024;
    // A single line may not run on for more than this at all: past it the session ends.
    std::size_t MaxLineRunBytes = 16u << 20;
    // Bytes of a TOP header block kept; further lines are read and dropped.
    std::size_t MaxHeaderBytes = 1u << 20;
    // Bytes of one multi-line reply read at all: past it the session ends.
    std::size_t MaxReplyBytes = 256u << 20;
    // Entries of a UIDL listing accepted.
    std::size_t MaxUidlEntries = 1000000;
};

struct TPop3Options {
    // The TCP connection must stand within this.
    int ConnectTimeoutMs = 5000;
    // A server that sends nothing for this long has stalled. Long enough for a busy server working
    // through a large UIDL or a slow TOP, short enough that a dead peer ends the run in reasonable time.
    int ReadTimeoutMs = 20000;
    // Once the run is canceled, a silent server is given up on after this.
    int CanceledReadTimeoutMs = 1000;
    // Ports spoken to with implicit TLS (995, and test servers' own).
    std::vector<int> TlsPorts{995};
    // Whether commands are pipelined where the server offers it (off: one command, one reply, always).
    bool Pipelining = true;
    // Extra trusted CA certificates (PEM), beside the system's; for tests' own servers.
    std::vector<std::string> ExtraCaPem;
    TPop3Limits Limits;
};

// A certificate the TLS handshake did not accept. Both empty when none was refused.
struct TCertificateCheck {
    // SHA-256 of the server's own certificate, upper-case hex pairs joined by ':'.
    std::string Fingerprint;
    // Why it failed, in plain words ("self-signed", "expired", "issued for another host", ...), joined
    // by ", ".
    std::string Reason;
    bool operator==(const TCertificateCheck&) const = default;
};

// The words of TCertificateCheck::Reason are each marked for the translators in the context
// "Pop3Socket"; they stay English in the check, and a window tells them in the user's language: Told
// is Reason with each of its words told through Translate, any other word as it stands. Whether every
// word was one of them.
bool RetellCertificateReason(std::string_view Reason, TTranslate Translate, std::string& Told);

// The connection under the client. A test can put a scripted conversation here.
class TPop3Transport {
public:
    virtual ~TPop3Transport() = default;
    // Connection (and, with Tls, handshake with certificate and host name checked). Returns None,
    // Canceled, Connect or Tls.
    virtual TPop3Error Connect(const std::string& Host, int Port, bool Tls) = 0;
    // Upgrades the open connection to TLS (after the server's "+OK" to STLS), with certificate and host
    // name checked as Connect does. Returns None, Canceled or Tls.
    virtual TPop3Error StartTls(const std::string& Host) = 0;
    // Whether the connection is encrypted now.
    virtual bool Encrypted() const = 0;
    // The certificate the last failed handshake refused.
    virtual TCertificateCheck RefusedCertificate() const = 0;
    // Returns None, Closed or Canceled.
    virtual TPop3Error Send(std::string_view Bytes) = 0;
    // One line without its line end (CR LF or LF), at most MaxLineBytes kept. Returns None, Timeout,
    // Closed, Canceled or TooLarge.
    virtual TPop3Error ReadLine(std::string& Line) = 0;
    // Exactly Count bytes (an IMAP literal), of which the first KeepAtMost are appended to Bytes and
    // the rest read and dropped. Returns None, Timeout, Closed or Canceled. Connections that never
    // carry literals need not have it.
    virtual TPop3Error ReadBytes(std::uint64_t Count, std::string& Bytes, std::size_t KeepAtMost)
    {
        (void)Count, (void)Bytes, (void)KeepAtMost;
        return TPop3Error::Closed;
    }
    // Waits up to Ms for something to read, without the read's time-out and without closing the
    // connection when nothing came (an IMAP IDLE waits minutes in silence). True when a read would
    // not wait (bytes, or the connection gone).
    virtual bool WaitReadable(int Ms)
    {
        (void)Ms;
        return true;
    }
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
};

// The real connection: QTcpSocket, or QSslSocket for the TLS ports, used blocking on the calling
// thread. Cancel is looked at while waiting. A certificate that fails verification is accepted only
// when its SHA-256 fingerprint is TrustedFingerprint (one the user chose to trust for this account).
std::unique_ptr<TPop3Transport> MakeSocketTransport(const TPop3Options& Options, const std::atomic<bool>* Cancel,
                                                    std::string TrustedFingerprint = {});

class TPop3Client {
public:
    TPop3Client(TPop3Transport& Transport, const TPop3Options& Options) : T(Transport), O(Options) {}

    // Connects, reads the greeting (must be "+OK"), asks for the server's capabilities, upgrades to TLS
    // with STLS where the port is not a TLS port and the server offers it (never falling back to a
    // login in the clear once offered), and logs in with USER and PASS.
    TPop3Error Login(const std::string& Host, int Port, const std::string& User, const std::string& Password);
    // Login up to its credentials: connected, greeted, capabilities known, upgraded where offered.
    TPop3Error Open(const std::string& Host, int Port);
    // USER and PASS on an open session; closes it unless they pass.
    TPop3Error LoginUser(const std::string& User, const std::string& Password);
    // An OAuth2 bearer token on an open session: AUTH XOAUTH2 where CAPA lists it, else OAUTHBEARER
    // where that is listed, else NoMechanism (nothing sent). A refused token gives LoginRefused and
    // leaves the session open, so that a fresh token can be tried on it; any other failure closes it.
    TPop3Error LoginBearer(const std::string& User, const std::string& Token);
    // What the server said it can do, as last asked (after the upgrade and after the login).
    const TCapabilities& Capabilities() const { return Caps; }
    // Whether the session is encrypted (TLS port or STLS).
    bool Encrypted() const { return T.Encrypted(); }
    // The response code of the "-ERR" that refused the last login ("AUTH", "IN-USE", ...), or empty.
    const std::string& LoginCode() const { return Code; }
    TPop3Error Stat();
    // The listing reduced to identifiers, in the server's order. "-ERR" gives ServerErr.
    TPop3Error Uidl(std::vector<std::string>& Uids);
    // Size -1 when the reply carries no usable number.
    TPop3Error List(int Number, std::int32_t& Size);
    // The header lines joined with CR LF, dot-unstuffed, at most MaxHeaderBytes.
    TPop3Error Top(int Number, std::string& Header);
    // The whole message, dot-unstuffed, every line ended by CR LF. A message of more than MaxBytes, or
    // with a line as long as the transport keeps (it may have been cut), is read to its end and
    // dropped: Whole is then false, Message empty, and the session still in step.
    TPop3Error Retr(int Number, std::string& Message, std::size_t MaxBytes, bool& Whole);
    TPop3Error Dele(int Number);

    // Pipelining (RFC 2449): commands queued here go out together at Flush, and their replies are read
    // afterwards, in the order sent, with the Read functions below (each returns what its command's
    // function above returns). Queue gives BadArgument for an argument that would break the line.
    TPop3Error Queue(std::string_view Verb, std::string_view Argument);
    TPop3Error Flush();
    TPop3Error ReadListReply(std::int32_t& Size);
    TPop3Error ReadTopReply(std::string& Header);
    TPop3Error ReadRetrReply(std::string& Message, std::size_t MaxBytes, bool& Whole);
    TPop3Error ReadStatusReply() { return ReadStatus(); }
    // Reads the reply of any one command and drops it; a multi-line one when Block and it is "+OK".
    TPop3Error SkipReply(bool Block);
    // Closes without QUIT: after the replies got out of step with the commands, a QUIT's "+OK" could
    // be another command's, and the server is better left to take nothing back than half of it.
    void Abort() { T.Close(); }

    // QUIT while the connection is open (deletions take effect only so), then close. None when the
    // server confirmed it.
    TPop3Error Quit();
    bool Connected() const { return T.IsOpen(); }

private:
    TPop3Error Command(std::string_view Verb, std::string_view Argument);
    TPop3Error ReadStatus(std::string* Text = nullptr);
    // CAPA; after the login an answer of -ERR keeps the capabilities said before it.
    TPop3Error Capa();
    // The end of a login that ended on E: the capabilities asked again once in, the session closed
    // when not.
    TPop3Error AfterLogin(TPop3Error E);
    template <class TFn>
    TPop3Error ReadBlock(TFn OnLine);

    TPop3Transport& T;
    const TPop3Options& O;
    std::string Status;
    std::string Outgoing;  // queued commands not yet flushed
    TCapabilities Caps;
    bool LoggedIn = false;
    std::string Code;
};

}  // namespace ostrel
