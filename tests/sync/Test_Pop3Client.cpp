// The client's side of a POP3 conversation, against a scripted transport: the server says..., the
// client sends..., the server says....
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "Unit_Pop3.h"
#include "Unit_Sasl.h"

using namespace ostrel;

namespace {

// Replies are queued lines; a queued error stands for what the connection does instead of a line.
class TScript final : public TPop3Transport {
public:
    // ReadLine takes from the front, one entry per call, so the order of Says and Fails is the
    // order of the conversation.
    std::deque<std::pair<TPop3Error, std::string>> Replies;
    std::vector<std::string> Sent;
    // Send checks this flag but ReadLine does not, so queued replies can still be read after the
    // transport has closed.
    bool Open = false;
    TPop3Error ConnectResult = TPop3Error::None;
    TPop3Error StartTlsResult = TPop3Error::None;
    bool TlsAsked = false;
    bool Tls = false;
    std::size_t UpgradedAfter = 0;  // commands sent before the upgrade; 0: none

    // Returns the script itself so that a whole conversation can be queued as one chained
    // expression.
    TScript& Says(std::string Line) { Replies.emplace_back(TPop3Error::None, std::move(Line)); return *this; }
    TScript& Fails(TPop3Error E) { Replies.emplace_back(E, ""); return *this; }

    TPop3Error Connect(const std::string&, int, bool WithTls) override
    {
        // TlsAsked keeps what Connect was asked for, while Tls may change later in StartTls. That
        // tells a connection encrypted from the start from an upgraded one.
        TlsAsked = Tls = WithTls;
        Open = ConnectResult == TPop3Error::None;
        return ConnectResult;
    }
    TPop3Error StartTls(const std::string&) override
    {
        // Counted before the outcome is known, so a failed handshake records it too. After CAPA
        // and STLS the value is 2.
        UpgradedAfter = Sent.size();
        Tls = StartTlsResult == TPop3Error::None;
        // A failed handshake also closes the transport, so a client that carried on in plain text
        // would get Closed from Send.
        Open = Open && Tls;
        return StartTlsResult;
    }
    bool Encrypted() const override { return Open && Tls; }
    TCertificateCheck RefusedCertificate() const override { return {}; }
    TPop3Error Send(std::string_view Bytes) override
    {
        // A refused command is not recorded: Sent holds only what went out over an open
        // connection.
        if (!Open)
            return TPop3Error::Closed;
        Sent.emplace_back(Bytes);
        return TPop3Error::None;
    }
    TPop3Error ReadLine(std::string& Line) override
    {
        // An exhausted script plays a silent server. The transport stays open here, unlike after a
        // queued error, so hanging up is left to the client.
        if (Replies.empty())
            return TPop3Error::Timeout;
        // The pair is copied, not bound by reference, because pop_front destroys the queued one
        // before E and L are used.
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

// C is built from T and O, so both must be declared before it: members are initialised in the
// order of declaration.
struct Fixture {
    TScript T;
    TPop3Options O;
    TPop3Client C{T, O};
    // Queues the greeting, a refused CAPA, the answers to USER and PASS, and a refused second
    // CAPA. A successful login uses up all five replies and leaves four commands in Sent, which
    // later checks have to skip.
    TPop3Error LoggedIn()
    {
        T.Says("+OK ready").Says("-ERR unknown command").Says("+OK").Says("+OK logged in").Says("-ERR unknown command");
        return C.Login("pop.example.org", 110, "alice", "s3cret");
    }
};

}  // namespace

TEST(Pop3Client, LoginSendsUserThenPassNeverApop)
{
    Fixture F;
    // A greeting with an APOP timestamp must not tempt the client into APOP.
    F.T.Says("+OK POP3 ready <1896.697170952@dbc.mtview.ca.us>").Says("-ERR").Says("+OK").Says("+OK").Says("-ERR");
    EXPECT_EQ(F.C.Login("h", 110, "alice", "s3cret"), TPop3Error::None);
    // The whole list is compared, so an extra command anywhere, APOP included, fails the test. The
    // second CAPA is there because the client asks again once it is logged in.
    EXPECT_EQ(F.T.Sent, (std::vector<std::string>{"CAPA\r\n", "USER alice\r\n", "PASS s3cret\r\n", "CAPA\r\n"}));
    EXPECT_FALSE(F.T.TlsAsked);
    EXPECT_FALSE(F.C.Encrypted());
}

TEST(Pop3Client, LoginFailures)
{
    struct Row {
        const char* Name;
        std::vector<const char*> Server;  // nullptr: the connection drops
        TPop3Error Expected;
        // CAPA is the first command, USER the second, PASS the third. A count of 2 for a refused
        // user therefore shows that the password was never sent.
        std::size_t Sent;
        // The bracketed code from the refusal in upper case, so "[in-use]" is expected as
        // "IN-USE". It stays empty where the server gave none.
        const char* Code = "";
    };
    // The rows move through the conversation from the greeting to the answer to PASS. The "-ERR"
    // that follows a "+OK" greeting answers CAPA and does not stop the login, but a dropped
    // connection at that same point does.
    const Row Rows[] = {
        {"greeting refused", {"-ERR busy"}, TPop3Error::ServerErr, 0},
        {"greeting garbage", {"HELLO?"}, TPop3Error::BadReply, 0},
        {"drop at CAPA", {"+OK", nullptr}, TPop3Error::Closed, 1},
        {"user refused", {"+OK", "-ERR", "-ERR unknown"}, TPop3Error::LoginRefused, 2},
        {"password refused", {"+OK", "-ERR", "+OK", "-ERR wrong"}, TPop3Error::LoginRefused, 3},
        {"password refused for good", {"+OK", "-ERR", "+OK", "-ERR [AUTH] Authentication failed."},
         TPop3Error::LoginRefused, 3, "AUTH"},
        {"mailbox in use", {"+OK", "-ERR", "+OK", "-ERR [in-use] locked"}, TPop3Error::LoginRefused, 3, "IN-USE"},
        {"drop after user", {"+OK", "-ERR", "+OK", nullptr}, TPop3Error::Closed, 3},
        {"stall after pass", {"+OK", "-ERR", "+OK"}, TPop3Error::Timeout, 3},
    };
    for (const Row& r : Rows) {
        Fixture F;
        // A row that merely runs out of lines, such as the stall after PASS, ends in Timeout from
        // the empty queue; only nullptr queues a drop.
        for (const char* L : r.Server)
            L ? F.T.Says(L) : F.T.Fails(TPop3Error::Closed);
        EXPECT_EQ(F.C.Login("h", 110, "u", "p"), r.Expected) << r.Name;
        EXPECT_EQ(F.T.Sent.size(), r.Sent) << r.Name;
        EXPECT_EQ(F.C.LoginCode(), r.Code) << r.Name;
        // After an "-ERR" or a timeout the script leaves the transport open, so here the client
        // has to hang up by itself.
        EXPECT_FALSE(F.C.Connected()) << r.Name << ": a failed login closes the connection";
    }
    // Without a connection there is no greeting to wait for and no command to send.
    Fixture F;
    F.T.ConnectResult = TPop3Error::Connect;
    EXPECT_EQ(F.C.Login("h", 110, "u", "p"), TPop3Error::Connect);
    EXPECT_TRUE(F.T.Sent.empty());

    Fixture G;
    G.T.Says("+OK").Says("-ERR").Says("+OK");
    // The line break is caught when the PASS line is due, after USER has been accepted. CAPA and
    // USER are therefore in Sent, while the DELE hidden in the password never reaches the server.
    EXPECT_EQ(G.C.Login("h", 110, "u", "p\r\nDELE 1"), TPop3Error::BadArgument);
    EXPECT_EQ(G.T.Sent, (std::vector<std::string>{"CAPA\r\n", "USER u\r\n"}));
}

TEST(Pop3Client, CapabilitiesAndTheUpgradeBeforeThePassword)
{
    // The closing "." belongs to the reply: without it the client would read the following replies
    // as further capabilities.
    const std::vector<const char*> Stls = {"+OK Capability list follows", "TOP", "UIDL", "STLS", "PIPELINING", "."};
    struct Row {
        const char* Name;
        // On 995 the connection is encrypted from the start, so STLS is not sent even if the
        // server offers it; 110 starts in plain text.
        int Port;
        std::vector<const char*> Capa;          // the reply to the first CAPA
        const char* StlsReply;                  // nullptr: STLS is not expected
        TPop3Error Upgrade;                     // what the handshake gives
        TPop3Error Expected;
        // The exact commands in order. Rows that fail at STLS or in the handshake end with
        // "STLS\r\n", which shows that neither the user name nor the password went out
        // unencrypted.
        std::vector<std::string> Sent;
        bool Encrypted;
        // The reply to the CAPA after the login; "-ERR" keeps what was said before it.
        std::vector<const char*> CapaAfter = {"-ERR not now"};
        // Expected after the login. A second listing replaces the first, so pipelining can appear
        // or disappear there, while a refused CAPA leaves the earlier answer in force.
        bool Pipelining = false;
    };
    const std::vector<std::string> Plain = {"CAPA\r\n", "USER u\r\n", "PASS p\r\n", "CAPA\r\n"};
    // A refused or senseless answer to CAPA counts as no capabilities, and the login goes on in
    // plain text. Once STLS has been offered, a refusal or a failed handshake ends the login
    // instead of falling back.
    const Row Rows[] = {
        {"no CAPA", 110, {"-ERR unknown command"}, nullptr, TPop3Error::None, TPop3Error::None, Plain, false},
        {"CAPA answered with nonsense", 110, {"HELLO?"}, nullptr, TPop3Error::None, TPop3Error::None, Plain, false},
        {"no STLS offered", 110, {"+OK", "USER", "PIPELINING", "."}, nullptr, TPop3Error::None, TPop3Error::None,
         Plain, false, {"-ERR not now"}, true},
        {"STLS offered", 110, Stls, "+OK Begin TLS", TPop3Error::None, TPop3Error::None,
         {"CAPA\r\n", "STLS\r\n", "CAPA\r\n", "USER u\r\n", "PASS p\r\n", "CAPA\r\n"}, true, {"-ERR not now"}, true},
        {"STLS refused", 110, Stls, "-ERR not now", TPop3Error::None, TPop3Error::TlsRefused,
         {"CAPA\r\n", "STLS\r\n"}, false},
        {"handshake fails", 110, Stls, "+OK", TPop3Error::Tls, TPop3Error::Tls, {"CAPA\r\n", "STLS\r\n"}, false},
        {"TLS port needs no upgrade", 995, Stls, nullptr, TPop3Error::None, TPop3Error::None, Plain, true,
         {"-ERR not now"}, true},
        {"pipelining named only after the login", 110, {"+OK", "USER", "."}, nullptr, TPop3Error::None,
         TPop3Error::None, Plain, false, {"+OK", "USER", "PIPELINING", "."}, true},
        {"pipelining taken back after the login", 110, {"+OK", "USER", "PIPELINING", "."}, nullptr, TPop3Error::None,
         TPop3Error::None, Plain, false, {"+OK", "USER", "."}, false},
    };
    for (const Row& r : Rows) {
        Fixture F;
        F.T.StartTlsResult = r.Upgrade;
        F.T.Says("+OK ready");
        for (const char* L : r.Capa)
            F.T.Says(L);
        // Also queued for the rows whose upgrade fails. There the login stops earlier and these
        // lines stay unread, which is harmless because the leftover queue is not checked.
        if (r.StlsReply)
            F.T.Says(r.StlsReply).Says("+OK").Says("PIPELINING").Says(".");  // the second CAPA, encrypted
        // The answers to USER and PASS.
        F.T.Says("+OK").Says("+OK");
        for (const char* L : r.CapaAfter)
            F.T.Says(L);
        EXPECT_EQ(F.C.Login("h", r.Port, "u", "p"), r.Expected) << r.Name;
        EXPECT_EQ(F.T.Sent, r.Sent) << r.Name;
        // After a failed login the connection is gone, so its encryption and capabilities say
        // nothing worth checking.
        if (r.Expected == TPop3Error::None) {
            EXPECT_EQ(F.C.Encrypted(), r.Encrypted) << r.Name;
            EXPECT_EQ(F.C.Capabilities().Pipelining, r.Pipelining) << r.Name;
        }
        if (r.StlsReply && r.Expected == TPop3Error::None) {
            // CAPA and STLS make two. A higher count would mean that a command slipped out between
            // STLS and the handshake.
            EXPECT_EQ(F.T.UpgradedAfter, 2u) << r.Name << ": upgraded right after STLS";
        }
    }
}

TEST(Pop3Client, QuitSaysWhetherTheServerConfirmed)
{
    struct Row {
        const char* Name;
        // Run only after the login has used up its own replies, so what it queues is the answer to
        // QUIT.
        std::function<void(TScript&)> Server;
        TPop3Error Expected;
    };
    // Only "+OK" counts as confirmation. The other three results stay distinct, so a caller can
    // tell a server that refused from one that vanished or kept silent.
    const Row Rows[] = {
        {"confirmed", [](TScript& T) { T.Says("+OK bye"); }, TPop3Error::None},
        {"refused", [](TScript& T) { T.Says("-ERR some deleted messages not removed"); }, TPop3Error::ServerErr},
        {"dropped", [](TScript& T) { T.Fails(TPop3Error::Closed); }, TPop3Error::Closed},
        {"unanswered", [](TScript&) {}, TPop3Error::Timeout},
    };
    for (const Row& r : Rows) {
        Fixture F;
        ASSERT_EQ(F.LoggedIn(), TPop3Error::None);
        r.Server(F.T);
        EXPECT_EQ(F.C.Quit(), r.Expected) << r.Name;
        // Holds for the unanswered row too, where the script itself leaves the transport open.
        EXPECT_FALSE(F.C.Connected()) << r.Name;
    }
}

TEST(Pop3Client, UidlListTopDeleQuit)
{
    Fixture F;
    ASSERT_EQ(F.LoggedIn(), TPop3Error::None);
    // The message number is cut off at the first blank, so "2 b b" gives "b b". The line "3" has
    // no blank and is taken whole as the identifier.
    F.T.Says("+OK 2 messages").Says("1 aaa").Says("2 b b").Says("3").Says(".");
    std::vector<std::string> Uids;
    EXPECT_EQ(F.C.Uidl(Uids), TPop3Error::None);
    EXPECT_EQ(Uids, (std::vector<std::string>{"aaa", "b b", "3"}));

    F.T.Says("+OK 2 4096");
    std::int32_t Size = 0;
    EXPECT_EQ(F.C.List(2, Size), TPop3Error::None);
    EXPECT_EQ(Size, 4096);
    // A "+OK" without a size is still a success, but Size must become -1 and not keep the 4096 of
    // the call before.
    F.T.Says("+OK");
    EXPECT_EQ(F.C.List(3, Size), TPop3Error::None);
    EXPECT_EQ(Size, -1);

    // A doubled leading dot loses one dot, the empty line is kept as the end of the header, and
    // the single dot ends the reply without becoming part of it.
    F.T.Says("+OK").Says("Subject: hi").Says("..dotted").Says("").Says(".");
    std::string Header;
    EXPECT_EQ(F.C.Top(1, Header), TPop3Error::None);
    EXPECT_EQ(Header, "Subject: hi\r\n.dotted\r\n\r\n");

    F.T.Says("+OK deleted");
    EXPECT_EQ(F.C.Dele(2), TPop3Error::None);
    F.T.Says("+OK bye");
    // The result is left unchecked here; QuitSaysWhetherTheServerConfirmed covers it.
    F.C.Quit();
    EXPECT_FALSE(F.C.Connected());
    // Skips the four commands of LoggedIn. "TOP 1 0" asks for the header of message 1 and no lines
    // of its body.
    EXPECT_EQ(std::vector<std::string>(F.T.Sent.begin() + 4, F.T.Sent.end()),
              (std::vector<std::string>{"UIDL\r\n", "LIST 2\r\n", "LIST 3\r\n", "TOP 1 0\r\n", "DELE 2\r\n",
                                        "QUIT\r\n"}));
}

TEST(Pop3Client, RepliesPastTheLimits)
{
    Fixture F;
    // Set after C was built, so the test passes only if the client reads the limits from this O
    // and not from a copy made at construction.
    F.O.Limits.MaxUidlEntries = 2;
    F.O.Limits.MaxHeaderBytes = 16;
    ASSERT_EQ(F.LoggedIn(), TPop3Error::None);
    F.T.Says("+OK").Says("1 a").Says("2 b").Says("3 c").Says(".");
    std::vector<std::string> Uids;
    // The third entry exceeds the limit of two. The list comes back empty, not cut to "a" and "b",
    // so a caller cannot take a partial list for the whole mailbox.
    EXPECT_EQ(F.C.Uidl(Uids), TPop3Error::TooLarge);
    EXPECT_TRUE(Uids.empty());
    // Lines left unread would be taken for the answer to the next command.
    EXPECT_TRUE(F.T.Replies.empty()) << "the whole reply was read";

    // An oversized header keeps what fits and the session goes on.
    F.T.Says("+OK").Says("Subject: 12345").Says("To: someone@example.org").Says(".");
    std::string Header;
    EXPECT_EQ(F.C.Top(1, Header), TPop3Error::None);
    // The first line is 14 characters plus CR LF, exactly the 16 bytes allowed. The next would
    // pass the limit, so it is dropped while the call still succeeds.
    EXPECT_EQ(Header, "Subject: 12345\r\n");

    F.T.Says("-ERR no such message");
    EXPECT_EQ(F.C.Top(9, Header), TPop3Error::ServerErr);
    // The drop comes after one good entry, which must not be handed out as if the list were
    // complete.
    F.T.Says("+OK").Says("1 a").Fails(TPop3Error::Closed);
    EXPECT_EQ(F.C.Uidl(Uids), TPop3Error::Closed);
    EXPECT_TRUE(Uids.empty());
}

TEST(Pop3Client, QuitOnlyWhileOpen)
{
    Fixture F;
    EXPECT_EQ(F.C.Quit(), TPop3Error::Closed);
    EXPECT_TRUE(F.T.Sent.empty());
}

// OAuth2 bearer tokens: the mechanism the server lists, the two-step form, and a refusal that comes
// as a challenge. The session stays open after a refusal, for a fresh token.
TEST(Pop3Client, BearerTokenLogin)
{
    // The expected responses come from the Unit_Sasl builders, so the cases check which response
    // is sent and when, not how it is encoded.
    const std::string XOAuth2 = *XOAuth2Response("alice", "tok-1");
    const std::string Bearer = *OAuthBearerResponse("alice", "tok-1");
    const struct {
        const char* Name;
        // An empty list makes the server refuse CAPA itself; otherwise the lines are framed by
        // "+OK" and ".".
        std::vector<std::string> Capa;  // lines of the CAPA listing
        // In the successful cases the last "-ERR" answers the CAPA that follows the login.
        std::vector<std::string> Replies;  // to AUTH and what follows
        TPop3Error Result;
        // A challenge after the token carries the error and needs one more line before the server
        // gives its final "-ERR". For XOAUTH2 that line is empty; for OAUTHBEARER it is "AQ==",
        // the Base64 form of the single byte 0x01.
        std::vector<std::string> Sent;  // after CAPA
        std::string Code;
        // True after success and after a plain "-ERR". It is false if no usable mechanism was
        // listed or the reply made no sense, since the client can then no longer tell where the
        // conversation stands.
        bool OpenAfter;
    } Cases[] = {
        {"XOAUTH2 listed", {"SASL PLAIN XOAUTH2"}, {"+ ", "+OK Logged in.", "-ERR"}, TPop3Error::None,
         {"AUTH XOAUTH2\r\n", XOAuth2 + "\r\n", "CAPA\r\n"}, "", true},
        {"both listed: XOAUTH2", {"SASL OAUTHBEARER XOAUTH2"}, {"+", "+OK", "-ERR"}, TPop3Error::None,
         {"AUTH XOAUTH2\r\n", XOAuth2 + "\r\n", "CAPA\r\n"}, "", true},
        {"only OAUTHBEARER", {"SASL PLAIN OAUTHBEARER"}, {"+ ", "+OK", "-ERR"}, TPop3Error::None,
         {"AUTH OAUTHBEARER\r\n", Bearer + "\r\n", "CAPA\r\n"}, "", true},
        {"refused with a JSON challenge", {"SASL XOAUTH2"},
         {"+ ", "+ eyJzdGF0dXMiOiI0MDEifQ==", "-ERR [AUTH] Authentication failed."}, TPop3Error::LoginRefused,
         {"AUTH XOAUTH2\r\n", XOAuth2 + "\r\n", "\r\n"}, "AUTH", true},
        {"OAUTHBEARER acknowledges with 0x01", {"SASL OAUTHBEARER"},
         {"+ ", "+ eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0=", "-ERR [AUTH] Authentication failed."},
         TPop3Error::LoginRefused, {"AUTH OAUTHBEARER\r\n", Bearer + "\r\n", "AQ==\r\n"}, "AUTH", true},
        {"refused at once", {"SASL XOAUTH2"}, {"+ ", "-ERR [SYS/TEMP] try later"}, TPop3Error::LoginRefused,
         {"AUTH XOAUTH2\r\n", XOAuth2 + "\r\n"}, "SYS/TEMP", true},
        {"AUTH itself refused", {"SASL XOAUTH2"}, {"-ERR [AUTH] no"}, TPop3Error::LoginRefused,
         {"AUTH XOAUTH2\r\n"}, "AUTH", true},
        {"neither listed: nothing sent", {"SASL PLAIN", "USER"}, {}, TPop3Error::NoMechanism, {}, "", false},
        {"no CAPA at all", {}, {}, TPop3Error::NoMechanism, {}, "", false},
        {"a challenge answered by neither", {"SASL XOAUTH2"}, {"+ ", "+ e30=", "+OK?"}, TPop3Error::BadReply,
         {"AUTH XOAUTH2\r\n", XOAuth2 + "\r\n", "\r\n"}, "", false},
        {"garbage instead of the first challenge", {"SASL XOAUTH2"}, {"HELLO?"}, TPop3Error::BadReply,
         {"AUTH XOAUTH2\r\n"}, "", false},
    };
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Name);
        Fixture F;
        F.T.Says("+OK ready");
        if (K.Capa.empty()) {
            F.T.Says("-ERR unknown command");
        } else {
            F.T.Says("+OK");
            for (const std::string& L : K.Capa)
                F.T.Says(L);
            F.T.Says(".");
        }
        for (const std::string& L : K.Replies)
            F.T.Says(L);
        // Open reads the greeting and the CAPA listing, so the mechanism is already known when
        // LoginBearer starts.
        ASSERT_EQ(F.C.Open("pop.example.org", 995), TPop3Error::None);
        // Marks the end of what Open sent, so the comparison below covers the login alone.
        const std::size_t Before = F.T.Sent.size();
        EXPECT_EQ(F.C.LoginBearer("alice", "tok-1"), K.Result);
        EXPECT_EQ(std::vector<std::string>(F.T.Sent.begin() + static_cast<long>(Before), F.T.Sent.end()), K.Sent);
        EXPECT_EQ(F.C.LoginCode(), K.Code);
        EXPECT_EQ(F.C.Connected(), K.OpenAfter);
    }
}

// A token or user name that would change what the server reads is never sent.
TEST(Pop3Client, BearerTokenThatWouldBreakTheLineIsRefused)
{
    // XOAUTH2 separates its fields with the byte 0x01, so one inside a name or token would shift
    // them. The other pairs hold a blank in the token, a line break with a second command, and an
    // empty token.
    for (const auto& [User, Token] : {std::pair<std::string, std::string>{"alice", "tok 1"}, {"alice", "tok\x01"},
                                      {"al\x01ice", "tok"}, {"alice\r\nDELE 1", "tok"}, {"alice", ""}}) {
        Fixture F;
        F.T.Says("+OK ready").Says("+OK").Says("SASL XOAUTH2").Says(".");
        ASSERT_EQ(F.C.Open("pop.example.org", 995), TPop3Error::None);
        const std::size_t Before = F.T.Sent.size();
        EXPECT_EQ(F.C.LoginBearer(User, Token), TPop3Error::BadArgument);
        // Not even AUTH goes out: the arguments are checked before the exchange begins.
        EXPECT_EQ(F.T.Sent.size(), Before);
    }
}
