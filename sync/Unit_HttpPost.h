// One HTTP POST of a form, blocking on the calling thread, over a socket of its own: what a mailbox
// worker needs to refresh an access token. No event loop, no helper thread (Qt's network access
// manager brings both), so it runs on the worker's own thread like the POP3 session.
//
// HTTP/1.1 with "Connection: close"; the answer's body by Content-Length, chunked or up to the close.
// https verifies the certificate and host name; plain http is for whatever the caller allows.
#pragma once

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <cstddef>

namespace ostrel {

struct THttpAnswer {
    enum class TResult {
        Ok,           // an answer came: Status and Body
        Unreachable,  // no connection, a failed handshake, a time-out or the connection lost mid-answer
        TooLarge,     // the body would pass MaxBody (or the header block 64 KiB): not read on
        BadAnswer,    // no HTTP answer, or a body that breaks its own framing
        Canceled,
    };
    TResult Result = TResult::Unreachable;
    int Status = 0;
    QByteArray Body;
};

// Posts Form (already form-encoded) to Url ("http" or "https"). TimeoutMs bounds the connection and
// every wait for more of the answer; Cancel is looked at while waiting.
THttpAnswer PostForm(const QUrl& Url, const QByteArray& Form, std::size_t MaxBody, int TimeoutMs,
                     const std::atomic<bool>* Cancel);

// The body of a chunked answer (RFC 9112, 7.1); false when the framing is broken or unfinished.
bool DecodeChunked(const QByteArray& Raw, QByteArray& Body);

}  // namespace ostrel
