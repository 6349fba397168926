// The client's side of a POP3 conversation, against a scripted transport: the server says..., the
// client sends..., the server says....
#include <gtest/gtest.h>

#include <deque>

#include "Unit_Pop3.h"

using namespace ostrel;

namespace {

// Replies are queued lines; a queued error stands for what the connection does instead of a line.
class TScript final : public TPop3Transport {
public:
    std::deque<std::pair<TPop3Error, std::string>> Replies;
    std::vector<std::string> Sent;
    bool Open = false;
    TPop3Error ConnectResult = TPop3Error::None;
    bool TlsAsked = false;

    TScript& Says(std::string Line) { Replies.emplace_back(TPop3Error::None, std::move(Line)); return *this; }
    TScript& Fails(TPop3Error E) { Replies.emplace_back(E, ""); return *this; }

    TPop3Error Connect(const std::string&, int, bool Tls) override
    {
        TlsAsked = Tls;
        Open = ConnectResult == TPop3Error::None;
        return ConnectResult;
    }
    TPop3Error Send(std::string_view Bytes) override
    {
        if (!Open)
            return TPop3Error::Closed;
        Sent.emplace_back(Bytes);
        return TPop3Error::None;
    }
    TPop3Error ReadLine(std::string& Line) override
    {
        if (Replies.empty())
            return TPop3Error::Timeout;
        auto [E, L] = Replies.front();
        Replies.pop_front();
        if (E != TPop3Error::None)
            Open = false;
        Line = L;
        return E;
    }
    bool IsOpen() const override { return Open; }
    void Close() override { Open = false; }
};

struct Fixture {
    TScript T;
    TPop3Options O;
    TPop3Client C{T, O};
    TPop3Error LoggedIn()
    {
        T.Says("+OK ready").Says("+OK").Says("+OK logged in");
        return C.Login("pop.example.org", 110, "alice", "s3cret");
    }
};

}  // namespace

TEST(Pop3Client, LoginSendsUserThenPassNeverApop)
{
    Fixture F;
    // A greeting with an APOP timestamp must not tempt the client into APOP.
    F.T.Says("+OK POP3 ready <1896.697170952@dbc.mtview.ca.us>").Says("+OK").Says("+OK");
    EXPECT_EQ(F.C.Login("h", 110, "alice", "s3cret"), TPop3Error::None);
    EXPECT_EQ(F.T.Sent, (std::vector<std::string>{"USER alice\r\n", "PASS s3cret\r\n"}));
    EXPECT_FALSE(F.T.TlsAsked);
}

TEST(Pop3Client, LoginFailures)
{
    struct Row {
        const char* Name;
        std::vector<const char*> Server;  // nullptr: the connection drops
        TPop3Error Expected;
        std::size_t Sent;
    };
    const Row Rows[] = {
        {"greeting refused", {"-ERR busy"}, TPop3Error::ServerErr, 0},
        {"greeting garbage", {"HELLO?"}, TPop3Error::BadReply, 0},
        {"user refused", {"+OK", "-ERR unknown"}, TPop3Error::ServerErr, 1},
        {"password refused", {"+OK", "+OK", "-ERR wrong"}, TPop3Error::ServerErr, 2},
        {"drop after user", {"+OK", nullptr}, TPop3Error::Closed, 1},
        {"stall after pass", {"+OK", "+OK"}, TPop3Error::Timeout, 2},
    };
    for (const Row& r : Rows) {
        Fixture F;
        for (const char* L : r.Server)
            L ? F.T.Says(L) : F.T.Fails(TPop3Error::Closed);
        EXPECT_EQ(F.C.Login("h", 110, "u", "p"), r.Expected) << r.Name;
        EXPECT_EQ(F.T.Sent.size(), r.Sent) << r.Name;
        EXPECT_FALSE(F.C.Connected()) << r.Name << ": a failed login closes the connection";
    }
    Fixture F;
    F.T.ConnectResult = TPop3Error::Connect;
    EXPECT_EQ(F.C.Login("h", 110, "u", "p"), TPop3Error::Connect);
    EXPECT_TRUE(F.T.Sent.empty());

    Fixture G;
    G.T.Says("+OK").Says("+OK");
    EXPECT_EQ(G.C.Login("h", 110, "u", "p\r\nDELE 1"), TPop3Error::BadArgument);
    EXPECT_EQ(G.T.Sent, (std::vector<std::string>{"USER u\r\n"}));
}

TEST(Pop3Client, TlsOnTheListedPorts)
{
    Fixture F;
    F.O.TlsPorts = {995, 11995};
    F.T.Says("+OK").Says("+OK").Says("+OK");
    F.C.Login("h", 11995, "u", "p");
    EXPECT_TRUE(F.T.TlsAsked);
}

TEST(Pop3Client, UidlListTopDeleQuit)
{
    Fixture F;
    ASSERT_EQ(F.LoggedIn(), TPop3Error::None);
    F.T.Says("+OK 2 messages").Says("1 aaa").Says("2 b b").Says("3").Says(".");
    std::vector<std::string> Uids;
    EXPECT_EQ(F.C.Uidl(Uids), TPop3Error::None);
    EXPECT_EQ(Uids, (std::vector<std::string>{"aaa", "b b", "3"}));

    F.T.Says("+OK 2 4096");
    std::int32_t Size = 0;
    EXPECT_EQ(F.C.List(2, Size), TPop3Error::None);
    EXPECT_EQ(Size, 4096);
    F.T.Says("+OK");
    EXPECT_EQ(F.C.List(3, Size), TPop3Error::None);
    EXPECT_EQ(Size, -1);

    F.T.Says("+OK").Says("Subject: hi").Says("..dotted").Says("").Says(".");
    std::string Header;
    EXPECT_EQ(F.C.Top(1, Header), TPop3Error::None);
    EXPECT_EQ(Header, "Subject: hi\r\n.dotted\r\n\r\n");

    F.T.Says("+OK deleted");
    EXPECT_EQ(F.C.Dele(2), TPop3Error::None);
    F.T.Says("+OK bye");
    F.C.Quit();
    EXPECT_FALSE(F.C.Connected());
    EXPECT_EQ(std::vector<std::string>(F.T.Sent.begin() + 2, F.T.Sent.end()),
              (std::vector<std::string>{"UIDL\r\n", "LIST 2\r\n", "LIST 3\r\n", "TOP 1 0\r\n", "DELE 2\r\n",
                                        "QUIT\r\n"}));
}

TEST(Pop3Client, RepliesPastTheLimits)
{
    Fixture F;
    F.O.Limits.MaxUidlEntries = 2;
    F.O.Limits.MaxHeaderBytes = 16;
    ASSERT_EQ(F.LoggedIn(), TPop3Error::None);
    F.T.Says("+OK").Says("1 a").Says("2 b").Says("3 c").Says(".");
    std::vector<std::string> Uids;
    EXPECT_EQ(F.C.Uidl(Uids), TPop3Error::TooLarge);
    EXPECT_TRUE(Uids.empty());
    EXPECT_TRUE(F.T.Replies.empty()) << "the whole reply was read";

    // An oversized header keeps what fits and the session goes on.
    F.T.Says("+OK").Says("Subject: 12345").Says("To: someone@example.org").Says(".");
    std::string Header;
    EXPECT_EQ(F.C.Top(1, Header), TPop3Error::None);
    EXPECT_EQ(Header, "Subject: 12345\r\n");

    F.T.Says("-ERR no such message");
    EXPECT_EQ(F.C.Top(9, Header), TPop3Error::ServerErr);
    F.T.Says("+OK").Says("1 a").Fails(TPop3Error::Closed);
    EXPECT_EQ(F.C.Uidl(Uids), TPop3Error::Closed);
    EXPECT_TRUE(Uids.empty());
}

TEST(Pop3Client, QuitOnlyWhileOpen)
{
    Fixture F;
    F.C.Quit();
    EXPECT_TRUE(F.T.Sent.empty());
}
