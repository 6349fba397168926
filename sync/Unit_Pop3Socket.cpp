// The POP3 client's real connection over Qt sockets, used blocking on the worker's own thread.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

#include <algorithm>
#include <iterator>

#include "Unit_Pop3.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// Waits are cut into slices so that a cancel is noticed within this, whatever the server does.
constexpr int SliceMs = 100;

// Gives the SHA-256 digest as upper-case hex pairs joined by colons, so bytes 0x0A 0xFF read
// "0A:FF" and a whole digest is 95 characters. A trusted fingerprint is compared with this text
// character for character, so a change of case or separator here would stop matching the ones
// already stored.
std::string Fingerprint(const QSslCertificate& Certificate)
{
    return Certificate.isNull() ? std::string()
                                : Certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper().toStdString();
}

constexpr const char* SelfSigned = QT_TRANSLATE_NOOP("Pop3Socket", "self-signed");
constexpr const char* Expired = QT_TRANSLATE_NOOP("Pop3Socket", "expired");
constexpr const char* NotYetValid = QT_TRANSLATE_NOOP("Pop3Socket", "not yet valid");
constexpr const char* OtherHost = QT_TRANSLATE_NOOP("Pop3Socket", "issued for another host");
constexpr const char* Revoked = QT_TRANSLATE_NOOP("Pop3Socket", "revoked");
constexpr const char* IssuerNotTrusted = QT_TRANSLATE_NOOP("Pop3Socket", "issuer not trusted");
constexpr const char* NotValid = QT_TRANSLATE_NOOP("Pop3Socket", "not valid");
// RetellCertificateReason recognises only words listed here, so a new reason needs both its
// constant and an entry. No word may contain ", " because that joins the reasons in the text and
// splits them again.
constexpr const char* const ReasonWords[] = {SelfSigned, Expired,          NotYetValid, OtherHost,
                                             Revoked,    IssuerNotTrusted, NotValid};

// The reasons a user can act on, in plain words and without repeats.
std::string ReasonText(const QList<QSslError>& Errors)
{
    std::vector<std::string> Reasons;
    // R is compared by content with the strings already collected, and first occurrence sets the
    // order. An unable-to-get-local-issuer error, an unable-to-verify-first-certificate error and
    // a host name mismatch together give "issuer not trusted, issued for another host".
    const auto Add = [&](const char* R) {
        if (std::find(Reasons.begin(), Reasons.end(), R) == Reasons.end())
            Reasons.emplace_back(R);
    };
    for (const QSslError& E : Errors) {
        switch (E.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            Add(SelfSigned);
            break;
        case QSslError::CertificateExpired:
            Add(Expired);
            break;
        case QSslError::CertificateNotYetValid:
            Add(NotYetValid);
            break;
        case QSslError::HostNameMismatch:
            Add(OtherHost);
            break;
        case QSslError::CertificateRevoked:
            Add(Revoked);
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            Add(IssuerNotTrusted);
            break;
        // Errors without a word of their own still add a reason, so a non-empty error list never
        // ends as an empty text.
        default:
            Add(NotValid);
            break;
        }
    }
    std::string Text;
    for (const std::string& R : Reasons)
        Text += (Text.empty() ? "" : ", ") + R;
    return Text;
}

// The blocking transport over one QSslSocket. Received bytes go from the socket into Buffer
// through Refill, and the read methods take lines or counted bytes from there. A failure inside
// the connection, write or read loops goes through Fail, which destroys the socket, so later calls
// see a closed connection until Connect makes a new one.
class TSocketTransport final : public TPop3Transport {
public:
    TSocketTransport(const TPop3Options& Options, const std::atomic<bool>* CancelFlag, std::string Trusted)
        : O(Options), Cancel(CancelFlag), TrustedFingerprint(std::move(Trusted))
    {
    }
    ~TSocketTransport() override { Close(); }

    TPop3Error Connect(const std::string& Host, int Port, bool Tls) override
    {
        // Nothing of an earlier connection may survive: bytes left in Buffer would be read as the
        // new server's greeting, and an old refusal would be reported for this host.
        Close();
        // A QSslSocket serves plain connections too, because StartTls may have to encrypt this
        // same socket later.
        Socket = std::make_unique<QSslSocket>();
        Buffer.clear();
        Refused = {};
        if (Tls) {
            PrepareTls();
            // The host name the user typed is the name the certificate must carry.
            Socket->connectToHostEncrypted(QString::fromStdString(Host), static_cast<quint16>(Port));
        } else {
            Socket->connectToHost(QString::fromStdString(Host), static_cast<quint16>(Port));
        }
        QElapsedTimer Clock;
        Clock.start();
        while (Socket->state() != QAbstractSocket::ConnectedState) {
            if (Canceled())
                return Fail(TPop3Error::Canceled);
            if (Clock.elapsed() >= O.ConnectTimeoutMs)
                return Fail(TPop3Error::Connect);
            Socket->waitForConnected(SliceMs);
            if (Socket->state() == QAbstractSocket::UnconnectedState)
                return Fail(TPop3Error::Connect);
        }
        // The handshake runs on its own clock with ReadTimeoutMs, so its time comes on top of what
        // the TCP connection took.
        return Tls ? WaitEncrypted() : TPop3Error::None;
    }

    TPop3Error StartTls(const std::string&) override
    {
        if (!IsOpen())
            return TPop3Error::Closed;
        // Bytes that came after the server's "+OK" were sent in the clear before the handshake: an
        // attacker's injection, to be taken for encrypted replies afterwards.
        if (!Buffer.isEmpty() || Socket->bytesAvailable() > 0)
            return Fail(TPop3Error::Tls);
        PrepareTls();
        // The peer name stays the one given to connectToHost: the host name the user typed.
        Socket->startClientEncryption();
        return WaitEncrypted();
    }

    bool Encrypted() const override { return Socket && Socket->isEncrypted(); }
    // Refused lives outside the socket, so it can still be asked for after the failed handshake
    // has closed the connection. The next Connect clears it.
    TCertificateCheck RefusedCertificate() const override { return Refused; }

    TPop3Error Send(std::string_view Bytes) override
    {
        if (!IsOpen())
            return TPop3Error::Closed;
        // write only queues the bytes; the loop below waits until the queue is empty, so a return
        // of None means they have left Qt's buffer, not that the server has read them.
        if (Socket->write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size()))
            return Fail(TPop3Error::Closed);
        QElapsedTimer Clock;
        Clock.start();
        while (Socket->bytesToWrite() > 0) {
            if (Socket->state() != QAbstractSocket::ConnectedState)
                return Fail(TPop3Error::Closed);
            if (Clock.elapsed() >= ReadTimeout())
                return Fail(TPop3Error::Timeout);
            Socket->waitForBytesWritten(SliceMs);
        }
        return TPop3Error::None;
    }

    // Works through Buffer chunk by chunk until a line feed turns up; what follows it stays for
    // the next read. With "+OK\r\n-ERR" in Buffer, End is 4, five bytes are removed, the carriage
    // return is dropped from Line, and "-ERR" remains.
    TPop3Error ReadLine(std::string& Line) override
    {
        Line.clear();
        std::size_t RunLength = 0;  // bytes of this line seen, kept or not
        QElapsedTimer Idle;
        Idle.start();
        for (;;) {
            const qsizetype End = Buffer.indexOf('\n');
            const qsizetype Take = End >= 0 ? End : Buffer.size();
            Keep(Line, Take);
            RunLength += static_cast<std::size_t>(Take);
            if (End >= 0) {
                Buffer.remove(0, End + 1);
                // The carriage return is taken off Line rather than Buffer, so a CR LF split
                // between two chunks is handled as well.
                if (!Line.empty() && Line.back() == '\r')
                    Line.pop_back();
                return TPop3Error::None;
            }
            Buffer.clear();
            // RunLength also counts bytes that Keep dropped, otherwise an endless line would never
            // reach the limit. It is tested once per chunk without a line feed, so the line can
            // overrun the limit by up to one chunk.
            if (RunLength > O.Limits.MaxLineRunBytes)
                return Fail(TPop3Error::TooLarge);
            if (const TPop3Error E = Refill(Idle); E != TPop3Error::None)
                return E;
        }
    }

    // Appends to Bytes without clearing it, and a Count of 0 returns at once without touching the
    // socket. With Count 10, KeepAtMost 4 and chunks of 6 and 4 bytes, the first pass keeps 4 and
    // drops 2, and the second drops all 4, leaving the stream just behind the literal.
    TPop3Error ReadBytes(std::uint64_t Count, std::string& Bytes, std::size_t KeepAtMost) override
    {
        QElapsedTimer Idle;
        Idle.start();
        while (Count > 0) {
            if (!Buffer.isEmpty()) {
                // The minimum is taken in 64 bits before narrowing, so a huge Count cannot turn
                // into a negative or short length.
                const qsizetype Take = static_cast<qsizetype>(std::min<std::uint64_t>(Count, static_cast<std::uint64_t>(Buffer.size())));
                const std::size_t Kept = std::min(KeepAtMost, static_cast<std::size_t>(Take));
                Bytes.append(Buffer.constData(), Kept);
                KeepAtMost -= Kept;
                Buffer.remove(0, Take);
                Count -= static_cast<std::uint64_t>(Take);
                continue;
            }
            if (const TPop3Error E = Refill(Idle); E != TPop3Error::None)
                return E;
        }
        return TPop3Error::None;
    }

    bool WaitReadable(int Ms) override
    {
        // Buffer comes first: its bytes have already left the socket, which would report nothing
        // to read while a whole reply is waiting here. A closed connection also counts as
        // readable, so the caller's next read reports it.
        if (!Buffer.isEmpty() || !IsOpen() || Socket->bytesAvailable() > 0)
            return true;
        Socket->waitForReadyRead(Ms);
        return Socket->bytesAvailable() > 0 || Socket->state() != QAbstractSocket::ConnectedState;
    }

    bool IsOpen() const override { return Socket && Socket->state() == QAbstractSocket::ConnectedState; }

    // Drops the connection at once without waiting for unsent bytes, and may be called repeatedly.
    // Buffer is kept, so lines already received can still be read afterwards.
    void Close() override
    {
        if (!Socket)
            return;
        Socket->abort();
        Socket.reset();
    }

private:
    bool Canceled() const { return Cancel && Cancel->load(); }

    void PrepareTls()
    {
        // This is a copy of the default configuration, so the extra CA certificates join the
        // system's for this socket alone.
        QSslConfiguration Conf = QSslConfiguration::defaultConfiguration();
        for (const std::string& Pem : O.ExtraCaPem)
            Conf.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(Pem), QSsl::Pem));
        Conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        Socket->setSslConfiguration(Conf);
        // Emitted inside the waits below, on this thread: the one exception is the certificate the user
        // chose to trust for this account, compared whole by its SHA-256 fingerprint.
        QObject::connect(Socket.get(), &QSslSocket::sslErrors, Socket.get(), [this](const QList<QSslError>& Errors) {
            const std::string Seen = Fingerprint(Socket->peerCertificate());
            // A null certificate has an empty fingerprint; without the first test it would match
            // an account that trusts none.
            if (!TrustedFingerprint.empty() && Seen == TrustedFingerprint) {
                Socket->ignoreSslErrors();
                return;
            }
            // Since ignoreSslErrors is not called here, Qt drops the connection, and WaitEncrypted
            // then sees the changed state and returns Tls.
            Refused = {Seen, ReasonText(Errors)};
        });
    }

    TPop3Error WaitEncrypted()
    {
        QElapsedTimer Clock;
        Clock.start();
        while (!Socket->isEncrypted()) {
            if (Canceled())
                return Fail(TPop3Error::Canceled);
            if (Clock.elapsed() >= O.ReadTimeoutMs || Socket->state() != QAbstractSocket::ConnectedState)
                return Fail(TPop3Error::Tls);
            Socket->waitForEncrypted(SliceMs);
        }
        return TPop3Error::None;
    }
    // Looked up on each pass of a wait, so a cancel shortens a wait already under way. If the
    // server has been silent for 5 s when the cancel comes, the limit falls from 20 s to 1 s and
    // Refill gives up at its next check.
    int ReadTimeout() const { return Canceled() ? O.CanceledReadTimeoutMs : O.ReadTimeoutMs; }

    // The next bytes from the socket into the empty Buffer, waiting for them in slices; Idle is how
    // long the server has sent nothing. Returns None, Closed, Timeout or Canceled.
    TPop3Error Refill(QElapsedTimer& Idle)
    {
        for (;;) {
            if (!Socket)
                return TPop3Error::Closed;
            // Tested before the state, so the last reply of a server that answers and hangs up at
            // once is still delivered.
            if (Socket->bytesAvailable() > 0) {
                Buffer = Socket->read(64 * 1024);
                // The time-out measures silence, not the whole read, so a slow but steady reply is
                // not cut off.
                Idle.restart();
                return TPop3Error::None;
            }
            if (Socket->state() != QAbstractSocket::ConnectedState)
                return Fail(TPop3Error::Closed);
            if (Idle.elapsed() >= ReadTimeout())
                return Fail(Canceled() ? TPop3Error::Canceled : TPop3Error::Timeout);
            if (!Socket->waitForReadyRead(SliceMs) && Socket->state() != QAbstractSocket::ConnectedState &&
                Socket->bytesAvailable() == 0)
                return Fail(TPop3Error::Closed);
        }
    }

    // Socket is null after this, so callers must return straight away and not touch it again.
    TPop3Error Fail(TPop3Error E)
    {
        Close();
        return E;
    }

    void Keep(std::string& Line, qsizetype Count) const
    {
        // With a limit of 65536 and 65000 bytes kept, a chunk of 1000 adds 536 and the rest is
        // dropped. The comparison keeps the unsigned subtraction from wrapping.
        const std::size_t Room = O.Limits.MaxLineBytes > Line.size() ? O.Limits.MaxLineBytes - Line.size() : 0;
        Line.append(Buffer.constData(), std::min(Room, static_cast<std::size_t>(Count)));
    }

    // Options and the cancel flag are held by reference and pointer, so both must outlive the
    // transport. A null flag means the run cannot be canceled.
    const TPop3Options& O;
    const std::atomic<bool>* Cancel;
    const std::string TrustedFingerprint;
    std::unique_ptr<QSslSocket> Socket;
    QByteArray Buffer;
    TCertificateCheck Refused;
};

}  // namespace

std::unique_ptr<TPop3Transport> MakeSocketTransport(const TPop3Options& Options, const std::atomic<bool>* Cancel,
                                                    std::string TrustedFingerprint)
{
    return std::make_unique<TSocketTransport>(Options, Cancel, std::move(TrustedFingerprint));
}

// Splits the text at the separator ReasonText used and rebuilds it word by word. "expired, odd"
// becomes the translation of "expired" followed by ", odd", and the result is false because "odd"
// is not in ReasonWords.
bool RetellCertificateReason(std::string_view Reason, TTranslate Translate, std::string& Told)
{
    Told.clear();
    bool AllKnown = true, First = true;
    EveryPiece(Reason, ", ", [&](std::string_view Word) {
        const auto Known = std::find_if(std::begin(ReasonWords), std::end(ReasonWords),
                                        [&](const char* W) { return Word == W; });
        Told += First ? "" : ", ";
        First = false;
        if (Known == std::end(ReasonWords)) {
            AllKnown = false;
            Told += Word;
        } else {
            Told += Translated(Translate, "Pop3Socket", *Known);
        }
        return true;
    });
    return AllKnown;
}

}  // namespace ostrel
