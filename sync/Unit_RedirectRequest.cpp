/*
 * Decides from the bytes received so far whether to wait, refuse or accept. The end of the headers
 * is searched for first, within the size bound; then the request line is cut out and checked piece
 * by piece, with Refused standing until the last check has passed.
 */
#include "Unit_RedirectRequest.h"

#include <QUrlQuery>

namespace ostrel {
namespace {

// The end of the request line and headers: after the first empty line, or -1.
qsizetype HeadEnd(QByteArrayView Bytes)
{
    for (qsizetype i = 0; i + 1 < Bytes.size(); ++i) {
        if (Bytes[i] != '\n')
            continue;
        if (Bytes[i + 1] == '\n')
            return i + 2;
        if (Bytes[i + 1] == '\r' && i + 2 < Bytes.size() && Bytes[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

}  // namespace

TRedirectRequest ReadRedirectRequest(QByteArrayView Bytes)
{
    TRedirectRequest R;
    const qsizetype End = HeadEnd(Bytes.first(std::min(Bytes.size(), MaxRedirectRequestBytes)));
    if (End < 0) {
        // With no empty line found, 8191 bytes still mean wait and 8192 mean refuse.
        R.Kind = Bytes.size() >= MaxRedirectRequestBytes ? TRedirectRequest::Refused : TRedirectRequest::Incomplete;
        return R;
    }
    R.Kind = TRedirectRequest::Refused;
    // HeadEnd found an empty line, so a '\n' exists and LineEnd cannot be -1.
    qsizetype LineEnd = Bytes.indexOf('\n');
    QByteArrayView Line = Bytes.first(LineEnd);
    if (Line.endsWith('\r'))
        Line.chop(1);
    // "GET <target> HTTP/1.x", single spaces, as every browser sends it.
    if (!Line.startsWith("GET /"))
        return R;
    // Keeps the slash: "GET /?a=1 HTTP/1.1" becomes "/?a=1 HTTP/1.1".
    Line = Line.sliced(4);
    const qsizetype Space = Line.indexOf(' ');
    if (Space < 0)
        return R;
    const QByteArrayView Version = Line.sliced(Space + 1);
    if (Version != "HTTP/1.1" && Version != "HTTP/1.0")
        return R;
    const QByteArrayView Target = Line.first(Space);
    for (const char C : Target)
        if (static_cast<unsigned char>(C) <= 32 || static_cast<unsigned char>(C) >= 127)
            return R;
    const qsizetype Mark = Target.indexOf('?');
    if ((Mark < 0 ? Target : Target.first(Mark)) != "/")
        return R;
    if (Mark >= 0) {
        const QUrlQuery Query(QString::fromLatin1(Target.sliced(Mark + 1)));
        R.Query = Query.queryItems(QUrl::FullyEncoded);
    }
    R.Kind = TRedirectRequest::Complete;
    return R;
}

}  // namespace ostrel
