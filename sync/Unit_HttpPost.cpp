/*
 * Sends a form over a fresh socket and reads the answer by hand, step by step: connect, write,
 * header block, body. The buffer Raw collects what arrives, first the header and then the body,
 * and ReadMore is the one place that fills it. Each wait is cut into short slices, so that
 * cancelling and the time-out are checked in between. DecodeChunked works on the bytes gathered so
 * far and keeps no state between calls.
 */
#include "Unit_HttpPost.h"

#include <QElapsedTimer>
#include <QSslSocket>

#include <memory>

namespace ostrel {
namespace {

// The longest wait asked of the socket in one go, after which Cancel is looked at again.
constexpr int SliceMs = 100;
constexpr qsizetype MaxHeaderBytes = 64 * 1024;

using TResult = THttpAnswer::TResult;

THttpAnswer Answer(TResult R)
{
    THttpAnswer A;
    A.Result = R;
    return A;
}

// The value of a header in the header block (names without regard to case), or empty.
QByteArray HeaderValue(const QList<QByteArray>& Lines, const QByteArray& Name)
{
    for (const QByteArray& L : Lines) {
        const qsizetype Colon = L.indexOf(':');
        // The first match wins. Trimming the value also drops the '\r' left by splitting the block
        // at '\n'.
        if (Colon > 0 && L.left(Colon).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            return L.mid(Colon + 1).trimmed();
    }
    return {};
}

}  // namespace

// "5\r\nhello\r\n0\r\n\r\n" gives size 5, takes "hello" from offset 3, goes on at 10 and ends at
// size 0. On false, Body may hold the chunks read until then.
bool DecodeChunked(const QByteArray& Raw, QByteArray& Body)
{
    Body.clear();
    qsizetype At = 0;
    for (;;) {
        const qsizetype LineEnd = Raw.indexOf("\r\n", At);
        if (LineEnd < 0)
            return false;
        // The size in hex, perhaps with extensions after ';'.
        QByteArray SizeText = Raw.mid(At, LineEnd - At);
        if (const qsizetype Semi = SizeText.indexOf(';'); Semi >= 0)
            SizeText.truncate(Semi);
        bool Ok = false;
        const qlonglong Size = SizeText.trimmed().toLongLong(&Ok, 16);
        // Bounding Size by the buffer also keeps the sum At + Size + 2 below from overflowing.
        if (!Ok || Size < 0 || Size > Raw.size())
            return false;
        At = LineEnd + 2;
        if (Size == 0)
            return true;  // trailers, if any, are not needed
        if (At + Size + 2 > Raw.size() || Raw.mid(At + Size, 2) != "\r\n")
            return false;
        Body += Raw.mid(At, Size);
        At += Size + 2;
    }
}

THttpAnswer PostForm(const QUrl& Url, const QByteArray& Form, std::size_t MaxBody, int TimeoutMs,
                     const std::atomic<bool>* Cancel)
{
    const bool Tls = Url.scheme() == "https";
    if ((!Tls && Url.scheme() != "http") || Url.host().isEmpty())
        return Answer(TResult::Unreachable);
    const auto Canceled = [&] { return Cancel && Cancel->load(); };
    auto Socket = std::make_unique<QSslSocket>();
    const quint16 Port = static_cast<quint16>(Url.port(Tls ? 443 : 80));
    if (Tls)
        Socket->connectToHostEncrypted(Url.host(), Port);  // the certificate must name this host
    else
        Socket->connectToHost(Url.host(), Port);
    QElapsedTimer Clock;
    Clock.start();
    while (Tls ? !Socket->isEncrypted() : Socket->state() != QAbstractSocket::ConnectedState) {
        if (Canceled())
            return Answer(TResult::Canceled);
        // A wait returns false both when its slice is over and when connecting failed; only the
        // state, back at unconnected, tells a refused connection or handshake from a slow one.
        if (Clock.elapsed() >= TimeoutMs || Socket->state() == QAbstractSocket::UnconnectedState)
            return Answer(TResult::Unreachable);
        if (Tls)
            Socket->waitForEncrypted(SliceMs);
        else
            Socket->waitForConnected(SliceMs);
    }

    QByteArray Target = Url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (Target.isEmpty())
        Target = "/";
    const QByteArray Request = "POST " + Target + " HTTP/1.1\r\nHost: " + Url.authority(QUrl::FullyEncoded).toLatin1() +
                               "\r\nContent-Type: application/x-www-form-urlencoded\r\nAccept: application/json\r\n"
                               "User-Agent: Ostrel\r\nConnection: close\r\nContent-Length: " +
                               QByteArray::number(Form.size()) + "\r\n\r\n" + Form;
    Socket->write(Request);

    // What one wait for more of the answer ended with.
    enum class TRead { More, Closed, PastLimit, TimedOut, Canceled };
    const auto Failed = [](TRead R) {
        return Answer(R == TRead::Canceled ? TResult::Canceled : R == TRead::PastLimit ? TResult::TooLarge : TResult::Unreachable);
    };
    // Adds what the server sent next to Raw, up to Limit bytes in all.
    QByteArray Raw;
    const auto ReadMore = [&](qsizetype Limit) -> TRead {
        Clock.restart();
        for (;;) {
            // Buffered bytes are taken before the state is looked at: the server closes after its
            // answer, so the last part may still be waiting here when the connection is already
            // gone.
            if (Socket->bytesAvailable() > 0) {
                // Asks for one byte more than fits, to tell a full buffer from an overrun: with
                // Limit 100 and 90 bytes held it reads up to 11, and 101 means PastLimit.
                Raw += Socket->read(Limit - Raw.size() + 1);
                return Raw.size() > Limit ? TRead::PastLimit : TRead::More;
            }
            if (Canceled())
                return TRead::Canceled;
            if (Socket->state() != QAbstractSocket::ConnectedState)
                return TRead::Closed;
            if (Clock.elapsed() >= TimeoutMs)
                return TRead::TimedOut;
            // The write before only queued the request, so what is left of it has to go out before
            // an answer can be expected.
            if (Socket->bytesToWrite() > 0)
                Socket->waitForBytesWritten(SliceMs);
            else
                Socket->waitForReadyRead(SliceMs);
        }
    };

    qsizetype HeaderEnd = -1;
    while ((HeaderEnd = Raw.indexOf("\r\n\r\n")) < 0) {
        const TRead R = ReadMore(MaxHeaderBytes);
        // Closed with nothing said is no answer; closed or overlong within the header block is a bad one.
        if (R == TRead::Closed)
            return Answer(Raw.isEmpty() ? TResult::Unreachable : TResult::BadAnswer);
        if (R == TRead::PastLimit)
            return Answer(TResult::BadAnswer);
        if (R != TRead::More)
            return Failed(R);
    }
    const QList<QByteArray> Lines = Raw.left(HeaderEnd).split('\n');
    const QList<QByteArray> StatusLine = Lines.value(0).trimmed().split(' ');
    THttpAnswer A;
    bool StatusOk = false;
    A.Status = StatusLine.value(1).toInt(&StatusOk);
    if (!StatusLine.value(0).startsWith("HTTP/1.") || !StatusOk || A.Status < 100 || A.Status > 599)
        return Answer(TResult::BadAnswer);
    // Body bytes that arrived together with the header stay in Raw, which from here on holds
    // nothing but body.
    Raw.remove(0, HeaderEnd + 4);

    const bool Chunked = HeaderValue(Lines, "Transfer-Encoding").toLower().contains("chunked");
    const QByteArray LengthText = HeaderValue(Lines, "Content-Length");
    bool HasLength = false;
    const qlonglong Length = LengthText.toLongLong(&HasLength);
    const auto Limit = static_cast<qsizetype>(MaxBody);
    // Chunked framing goes before a Content-Length when the server sends both.
    if (!Chunked && HasLength) {
        if (Length < 0)
            return Answer(TResult::BadAnswer);
        // Refused on the announced length, before more of the body is read.
        if (Length > Limit)
            return Answer(TResult::TooLarge);
        while (Raw.size() < Length) {
            // Closed before the promised end counts as a connection lost.
            if (const TRead R = ReadMore(Length); R != TRead::More)
                return Failed(R);
        }
        A.Body = Raw.left(Length);
    } else {
        // Chunked or up to the close: everything the server sends until it closes, within bounds
        // (chunk sizes take a little room of their own).
        const qsizetype RawLimit = Limit + Limit / 8 + 1024;
        for (;;) {
            // Ends the reading without waiting for the close. The ending is a cheap first test
            // that a chunk's own data could also meet, so the full decode decides.
            if (Chunked && Raw.endsWith("0\r\n\r\n") && DecodeChunked(Raw, A.Body))
                break;
            const TRead R = ReadMore(RawLimit);
            if (R == TRead::Closed)
                break;  // the answer is what came
            if (R != TRead::More)
                return Failed(R);
        }
        if (Chunked && !DecodeChunked(Raw, A.Body))
            return Answer(TResult::BadAnswer);
        if (!Chunked)
            A.Body = Raw;
        // RawLimit lets more through than MaxBody: with 64000 it is 73024, so an unchunked body of
        // 70000 bytes is read to its close and refused only here.
        if (A.Body.size() > Limit)
            return Answer(TResult::TooLarge);
    }
    // Ok means that an answer was read, whatever its Status: a 400 or 500 comes back this way too.
    A.Result = TResult::Ok;
    return A;
}

}  // namespace ostrel
