// A small blocking POP3 client for the mailbox worker. Only what the worker needs: login with
// USER/PASS (never APOP), STAT, UIDL, LIST n, TOP n 0, RETR n (for the copy kept before a deletion),
// DELE n, QUIT.
//
// Every wait has a time-out, so a stalled server ends the session instead of hanging the run, and
// every reply has a size limit, so a hostile server cannot exhaust memory. What the server says is
// untrusted: it is never shown and never logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class TPop3Error {
    None,
    Canceled,       // the run was canceled while we waited
    Connect,        // no TCP connection within the connection time-out (or refused, unknown host)
    Tls,            // the TLS handshake failed or the certificate was not trusted for this host
    Timeout,        // the server sent nothing for the read time-out
    Closed,         // the server closed the connection
    ServerErr,      // "-ERR"
    BadReply,       // a status line that is neither "+OK" nor "-ERR"
    TooLarge,       // a line or reply past the limits below
    BadArgument,    // a user name or password that would break the command line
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
    // Extra trusted CA certificates (PEM), beside the system's; for tests' own servers.
    std::vector<std::string> ExtraCaPem;
    TPop3Limits Limits;
};

// The connection under the client. A test can put a scripted conversation here.
class TPop3Transport {
public:
    virtual ~TPop3Transport() = default;
    // Connection (and, with Tls, handshake with certificate and host name checked). Returns None,
    // Canceled, Connect or Tls.
    virtual TPop3Error Connect(const std::string& Host, int Port, bool Tls) = 0;
    // Returns None, Closed or Canceled.
    virtual TPop3Error Send(std::string_view Bytes) = 0;
    // One line without its line end (CR LF or LF), at most MaxLineBytes kept. Returns None, Timeout,
    // Closed, Canceled or TooLarge.
    virtual TPop3Error ReadLine(std::string& Line) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
};

// The real connection: QTcpSocket, or QSslSocket for the TLS ports, used blocking on the calling
// thread. Cancel is looked at while waiting.
std::unique_ptr<TPop3Transport> MakeSocketTransport(const TPop3Options& Options, const std::atomic<bool>* Cancel);

class TPop3Client {
public:
    TPop3Client(TPop3Transport& Transport, const TPop3Options& Options) : T(Transport), O(Options) {}

    // Connects, reads the greeting (must be "+OK") and logs in with USER and PASS.
    TPop3Error Login(const std::string& Host, int Port, const std::string& User, const std::string& Password);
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
    // QUIT while the connection is open (deletions take effect only so), then close.
    void Quit();
    bool Connected() const { return T.IsOpen(); }

private:
    TPop3Error Command(std::string_view Verb, std::string_view Argument);
    TPop3Error ReadStatus(std::string* Text = nullptr);
    template <class TFn>
    TPop3Error ReadBlock(TFn OnLine);

    TPop3Transport& T;
    const TPop3Options& O;
    std::string Status;
};

}  // namespace ostrel
