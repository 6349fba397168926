// The one HTTP request a sign-in waits for on its loopback port: the browser coming back from the
// provider with "GET /?code=...&state=... HTTP/1.1". Read from the bytes received so far, with hard
// bounds, since any local program can connect to that port and send anything.
//
// Pure functions: safe on any thread.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace ostrel {

// A request line and headers longer than this are no browser's redirect: the connection is dropped.
inline constexpr qsizetype MaxRedirectRequestBytes = 8 * 1024;

struct TRedirectRequest {
    enum TKind {
        Incomplete,  // no empty line after the headers yet: wait for more (within the bound)
        Complete,    // a GET of the path "/" with its query
        Refused,     // anything else: too long, another method or path, a line that does not read
    } Kind = Incomplete;
    // The query's items as sent (percent-encoded), in order.
    QList<QPair<QString, QString>> Query;
};

// Reads what a connection has sent so far. Only "GET /" or "GET /?query" with HTTP/1.0 or 1.1 counts;
// headers are not looked at beyond finding their end (an empty line, CR LF or LF).
TRedirectRequest ReadRedirectRequest(QByteArrayView Bytes);

}  // namespace ostrel
