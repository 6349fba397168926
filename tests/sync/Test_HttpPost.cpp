// The token refresh's HTTP POST against a one-shot server that answers with canned bytes: the framings
// a token endpoint may use, and the ways an answer can go wrong.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "LoopbackListener.h"
#include "QtApplication.h"
#include "Unit_HttpPost.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Accepts one connection, reads the request up to its body, sends Answer, then closes (or, with
// Hold, keeps the connection open until the client goes).
struct TOneShotServer {
    TLoopbackListener Listener{"the one-shot HTTP server", 1};
    // Filled by the server thread without a lock. The last append comes before the first send, so
    // a test may read it once PostForm has returned an answer's contents.
    std::string Request;
    std::thread Thread;
    TOneShotServer(std::string Answer, bool Hold = false)
    {
        Thread = std::thread([this, Answer = std::move(Answer), Hold] {
            const int Fd = Listener.Accept(0);
            if (Fd < 0)
                return;
            char Buf[4096];
            // The end of the body is recognised by its text instead of by Content-Length, so a
            // body posted here must end with "x=1"; otherwise the server keeps reading until the
            // client goes.
            while (Request.find("\r\n\r\n") == std::string::npos || !Request.ends_with("x=1")) {
                const ssize_t N = ::recv(Fd, Buf, sizeof Buf, 0);
                if (N <= 0)
                    break;
                Request.append(Buf, static_cast<std::size_t>(N));
            }
            for (std::size_t At = 0; At < Answer.size();) {
                // One send may take only part of the answer, hence the loop. MSG_NOSIGNAL turns a
                // client that has already closed into an error return instead of a SIGPIPE that
                // would end the test program.
                const ssize_t N = ::send(Fd, Answer.data() + At, Answer.size() - At, MSG_NOSIGNAL);
                if (N <= 0)
                    break;
                At += static_cast<std::size_t>(N);
            }
            // With the connection held, the client cannot take the close as the end of the answer
            // and must go by the framing or its time limit.
            if (Hold)
                while (::recv(Fd, Buf, sizeof Buf, 0) > 0) {
                }
            ::close(Fd);
        });
    }
    ~TOneShotServer()
    {
        // Stop precedes join because the thread may still be waiting in Accept if no client came.
        // With Hold, join also waits until the client's socket has closed.
        Listener.Stop();
        Thread.join();
    }
    QUrl Url(const char* Scheme = "http") const { return QUrl(QString("%1://127.0.0.1:%2/token").arg(Scheme).arg(Listener.Port())); }
};

}  // namespace

TEST(HttpPost, FramingsAndFailures)
{
    EnsureQtApplication();
    using R = THttpAnswer::TResult;
    const std::string Big(3000, 'x');
    // Rows with Hold and Ok prove that the framing alone ends the answer. In "chunked", sizes 3
    // and 4 join into the 7 bytes {"a":1} and the extension ";x=y" is dropped. The length 2049 is
    // one over the 2048 passed below and is refused without any body being sent. Failures expect
    // status 0 and an empty body.
    const struct {
        const char* Name;
        std::string Answer;
        bool Hold;
        R Result;
        int Status;
        std::string Body;
    } Cases[] = {
        {"content-length", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}", false, R::Ok, 200, "{\"a\":1}"},
        {"content-length, held open", "HTTP/1.1 400 Bad\r\ncontent-length: 2\r\n\r\n{}", true, R::Ok, 400, "{}"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\n{\"a\r\n4\r\n\":1}\r\n0\r\n\r\n", true,
         R::Ok, 200, "{\"a\":1}"},
        {"up to the close", "HTTP/1.0 200 OK\r\n\r\nhello", false, R::Ok, 200, "hello"},
        {"closed before its length", "HTTP/1.1 200 OK\r\nContent-Length: 70\r\n\r\nshort", false, R::Unreachable, 0, ""},
        {"length past the limit", "HTTP/1.1 200 OK\r\nContent-Length: 2049\r\n\r\n", true, R::TooLarge, 0, ""},
        {"unlimited past the limit", "HTTP/1.1 200 OK\r\n\r\n" + Big, false, R::TooLarge, 0, ""},
        {"broken chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", false, R::BadAnswer,
         0, ""},
        {"no HTTP at all", "+OK POP3 ready\r\n\r\n", false, R::BadAnswer, 0, ""},
        {"nothing, then the close", "", false, R::Unreachable, 0, ""},
        {"silence", "", true, R::Unreachable, 0, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TOneShotServer Server(C.Answer, C.Hold);
        const THttpAnswer A = PostForm(Server.Url(), "grant_type=refresh_token&x=1", 2048, 1500, nullptr);
        EXPECT_EQ(A.Result, C.Result);
        EXPECT_EQ(A.Status, C.Status);
        EXPECT_EQ(A.Body.toStdString(), C.Body);
        if (C.Result == R::Ok) {
            // What the server read: a form POST to the path, for this host, asking it to close.
            EXPECT_EQ(Server.Request.rfind("POST /token HTTP/1.1\r\n", 0), 0u) << Server.Request;
            EXPECT_NE(Server.Request.find("\r\nHost: 127.0.0.1:"), std::string::npos);
            // "grant_type=refresh_token" is 24 bytes and "&x=1" adds 4.
            EXPECT_NE(Server.Request.find("\r\nContent-Length: 28\r\n"), std::string::npos);
            EXPECT_NE(Server.Request.find("\r\nConnection: close\r\n"), std::string::npos);
            EXPECT_TRUE(Server.Request.ends_with("\r\n\r\ngrant_type=refresh_token&x=1"));
        }
    }
}

TEST(HttpPost, TlsToAPlainServerAndACancelEndAtOnce)
{
    EnsureQtApplication();
    {
        // The server waits for a plain request, so the TLS greeting gets no reply and the
        // handshake cannot complete.
        TOneShotServer Server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        EXPECT_EQ(PostForm(Server.Url("https"), "x=1", 2048, 1000, nullptr).Result, THttpAnswer::TResult::Unreachable);
    }
    {
        TOneShotServer Server("", true);
        // Set before the call, so the result must be Canceled even though the silent server would
        // otherwise keep the client waiting towards its 60000 ms limit.
        const std::atomic<bool> Cancel{true};
        EXPECT_EQ(PostForm(Server.Url(), "x=1", 2048, 60000, &Cancel).Result, THttpAnswer::TResult::Canceled);
    }
    EXPECT_EQ(PostForm(QUrl("ftp://127.0.0.1/token"), "x=1", 2048, 1000, nullptr).Result, THttpAnswer::TResult::Unreachable);
}

TEST(HttpPost, ChunkedFraming)
{
    // Sizes are hexadecimal, so "A" covers ten bytes. "5" without a closing zero chunk is
    // incomplete; "6" swallows the carriage return after hello, leaving no line end where one is
    // due; and ffffffffffff claims far more bytes than follow.
    for (const auto& [Raw, Ok, Body] : {std::tuple<const char*, bool, const char*>{"0\r\n\r\n", true, ""},
                                        {"5\r\nhello\r\n0\r\n\r\n", true, "hello"},
                                        {"A\r\n0123456789\r\n0\r\n\r\n", true, "0123456789"},
                                        {"5\r\nhello\r\n", false, ""},
                                        {"6\r\nhello\r\n0\r\n\r\n", false, ""},
                                        {"-1\r\nx\r\n0\r\n\r\n", false, ""},
                                        {"ffffffffffff\r\nx\r\n", false, ""},
                                        {"", false, ""}}) {
        QByteArray Out;
        EXPECT_EQ(DecodeChunked(Raw, Out), Ok) << Raw;
        // Out is compared only on success; what a failed decode leaves in it is not pinned down
        // here.
        if (Ok) {
            EXPECT_EQ(Out.toStdString(), Body);
        }
    }
}
