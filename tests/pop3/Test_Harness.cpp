// The two POP3 peers of the sync tests, checked with a tiny blocking client of their own: a real Dovecot
// and the scripted server whose faults a test chooses; and the proxy that puts a network's delay
// between them and a client. The sync tests rely on exactly what is shown here.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "DovecotServer.h"
#include "ScriptedPop3Server.h"
#include "TcpProxy.h"
#include "TempDir.h"

// Runs gtest cases that talk to each peer over loopback sockets and compare what arrives, line by
// line or byte by byte, with what a row or script expects. TClient turns closing, silence and
// endless lines into marker strings, so Converse can check faults as if they were replies. TSocket
// and TRawServer play both ends around the proxy, and RunProgram brings in openssl as an
// independent TLS client. Most cases are tables whose rows each build a new peer, so nothing leaks
// from row to row. Where a server log is checked, the client must be gone first; a further
// connection's greeting shows that the earlier session has ended.
extern char** environ;

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A blocking line client. Line() gives a reply line without CR LF, or what happened instead:
// "<closed>", "<silence>" (nothing for Patience), "<unterminated:TEXT>" (TEXT, then nothing), or
// "<endless:FIRST 8 BYTES>" (a megabyte without a line end).
class TClient {
public:
    // Patience limits each wait for bytes, not a whole reply: the clock starts anew with every
    // recv, so a peer that trickles bytes can hold a caller longer than this.
    explicit TClient(int Port, std::chrono::milliseconds Patience = 5s) : Fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // Splits milliseconds into the two fields the socket option wants: 300 ms gives 0 s and
        // 300000 us, 2 s gives 2 and 0. A value of zero in both would switch the timeout off, and
        // a stalled server would then hang the test.
        timeval Wait{static_cast<time_t>(Patience.count() / 1000),
                     static_cast<suseconds_t>(Patience.count() % 1000 * 1000)};
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(static_cast<std::uint16_t>(Port));
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is only remembered here. A test that does not ask IsConnected() sees it
        // at its first Line(), which gives "<closed>" because reading from an unconnected socket
        // fails.
        Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
    }
    ~TClient() { ::close(Fd); }
    // The object owns its descriptor, so a copy would close the same number twice, possibly after
    // another socket has been given it.
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    bool IsConnected() const { return Connected; }

    // Errors are ignored: the server may have gone on purpose, and the next Line() tells.
    void Send(const std::string& Bytes) { ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL); }
    void Command(const std::string& Line) { Send(Line + "\r\n"); }

    // One recv may bring several lines or part of one. Whole lines are served from Buffer first
    // and the socket is read only when none is left: after "+OK\r\n1 u1\r\n" arrives in one piece,
    // the first call returns "+OK" and the second "1 u1" without touching the socket.
    std::string Line()
    {
        for (;;) {
            std::size_t End = Buffer.find("\r\n");
            if (End != std::string::npos) {
                std::string L = Buffer.substr(0, End);
                Buffer.erase(0, End + 2);
                return L;
            }
            // Checked after the search for a line end, so it applies only while the pending line
            // is unfinished. Buffer is kept, so a further call gives the same marker again instead
            // of reading on. An endless "+OK xxxx..." shows as "<endless:+OK xxxx>".
            if (Buffer.size() >= (1u << 20))
                return "<endless:" + Buffer.substr(0, 8) + ">";
            char Chunk[65536];
            ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
            if (N > 0) {
                Buffer.append(Chunk, static_cast<std::size_t>(N));
                continue;
            }
            // The receive timeout reports itself as EAGAIN or EWOULDBLOCK. Buffer is not cleared,
            // so if the rest of the line arrives later, the next call can still return it whole.
            if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return Buffer.empty() ? "<silence>" : "<unterminated:" + Buffer + ">";
            // An orderly end and a reset both come out here, since tests care only that the
            // session is over. An unfinished line received before the end is not shown.
            return "<closed>";
        }
    }

    // Lines up to and including the "." of a multi-line reply, or up to a marker; dot-stuffing kept.
    std::vector<std::string> Block()
    {
        // The status line is the first element, so callers can check front() for "+OK" and back()
        // for the dot. After a one-line "-ERR" the loop waits for more, and the block then ends
        // with "<silence>" or "<closed>".
        std::vector<std::string> Lines;
        for (;;) {
            Lines.push_back(Line());
            const std::string& L = Lines.back();
            // Stopping at markers keeps the loop finite: Line() would return "<closed>" or
            // "<endless:...>" again and again. A reply line that itself starts with '<' and ends
            // with '>' would also end the block, so test messages must not contain one.
            if (L == "." || (L.size() > 1 && L.front() == '<' && L.back() == '>'))
                return Lines;
        }
    }

    // Reads and drops everything until the server closes: true, or falls silent: false.
    bool ClosedByServer()
    {
        // Reads the socket directly and leaves Buffer alone, so it suits the end of a test rather
        // than a place where more lines are wanted.
        for (;;) {
            char Chunk[65536];
            ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
            // A reset counts as closed as well. A server that closes while bytes from the client
            // are still unread usually causes a reset rather than a plain end of data.
            if (N == 0 || (N < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return true;
            // Only the timeout reaches this return. An interrupted call falls through and the loop
            // reads again.
            if (N < 0 && errno != EINTR)
                return false;
        }
    }

private:
    int Fd;
    bool Connected = false;
    // Bytes received but not yet handed out by Line(); it may hold several whole lines and the
    // start of another.
    std::string Buffer;
};

// Searching backwards from position 0 allows a match at index 0 only, so the rest of a long string
// is not scanned.
bool StartsWith(const std::string& S, const std::string& Prefix)
{
    return S.rfind(Prefix, 0) == 0;
}

// Runs a program with stdin from a file and returns its exit status and everything it printed.
std::pair<int, std::string> RunProgram(std::vector<std::string> Argv, const std::string& Input, const TempDir& Dir)
{
    // Both files live in the caller's directory and are reused by the next call with the same Dir:
    // the input is written anew and the output file is truncated when it is opened.
    const std::string In = Dir / "stdin", Out = Dir / "stdout";
    TempDir::Write(In, Input);
    std::vector<char*> Args;
    // The pointers refer to the strings of Argv, which is this function's own copy, so they stay
    // valid and writable until the program has been started.
    for (std::string& A : Argv)
        Args.push_back(A.data());
    // The argument array has no length of its own; the null pointer marks its end for the spawned
    // program.
    Args.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, In.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added. Standard output already points at the file
    // here, so errors land in it too, mixed with normal output; done before the open, they would
    // go to the test's own output.
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    pid_t Pid = 0;
    // Looks the program up in PATH and hands on the test's environment. The result is an error
    // number returned directly, not through errno.
    const int Error = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // The text starts with "cannot start" so that a caller can tell a program that is not
    // installed from one that ran and failed; OpensslFailsThePretendedHandshake skips on it.
    if (Error != 0)
        return {-1, "cannot start " + Argv[0]};
    int Status = 0;
    const auto Deadline = std::chrono::steady_clock::now() + 30s;
    // With WNOHANG, waitpid gives 0 while the child still runs, so the loop polls every 10 ms and
    // can give up after 30 s. A hung child is killed and then waited for, so that no zombie is
    // left, and what it had printed so far is returned.
    while (::waitpid(Pid, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > Deadline) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, &Status, 0);
            return {-1, Argv[0] + " hung:\n" + TempDir::Read(Out)};
        }
        std::this_thread::sleep_for(10ms);
    }
    // A program ended by a signal has no exit status and gives -1, which fails a check for 0 just
    // like an ordinary error code.
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, TempDir::Read(Out)};
}

// ---------------------------------------------------------------------------------------------------
// Dovecot

class HarnessDovecot : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so the tests can use Server without
    // checking it for null.
    void SetUp() override
    {
        if (!TDovecot::Available())
            GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d and openssl)";
        Server = std::make_unique<TDovecot>();
        Server->AddUser("alice", "secret");
    }

    // A session of alice's that has passed PASS.
    std::unique_ptr<TClient> Login(const TDovecot& D, const std::string& User = "alice",
                                   const std::string& Password = "secret")
    {
        // The checks are EXPECT and not ASSERT because ASSERT returns without a value and needs a
        // void function. A session is therefore returned even when login failed, and the caller's
        // next commands fail as well.
        auto C = std::make_unique<TClient>(D.PlainPort());
        EXPECT_TRUE(StartsWith(C->Line(), "+OK"));
        C->Command("USER " + User);
        EXPECT_TRUE(StartsWith(C->Line(), "+OK"));
        C->Command("PASS " + Password);
        const std::string Reply = C->Line();
        // Prints the server's log along with the refusal, since the reply alone seldom says why
        // Dovecot turned a login down.
        EXPECT_TRUE(StartsWith(Reply, "+OK")) << Reply << "\n" << D.Log();
        return C;
    }
    std::unique_ptr<TClient> Login() { return Login(*Server); }

    // The uids of a session's UIDL, in message order.
    static std::vector<std::string> Uids(TClient& C)
    {
        C.Command("UIDL");
        std::vector<std::string> Lines = C.Block();
        EXPECT_TRUE(StartsWith(Lines.front(), "+OK"));
        EXPECT_EQ(Lines.back(), ".");
        std::vector<std::string> Uids;
        for (std::size_t I = 1; I + 1 < Lines.size(); ++I) {
            const std::string Number = std::to_string(I) + " ";
            EXPECT_TRUE(StartsWith(Lines[I], Number)) << Lines[I];
            Uids.push_back(Lines[I].substr(Number.size()));
        }
        return Uids;
    }

    // Made anew for each test by SetUp, so users and messages of one test never show in another.
    std::unique_ptr<TDovecot> Server;
};

// Adds messages with different line ends and checks that sizes count each line end as two bytes.
// The first row is 39 bytes as written and 43 with CR LF; with 41 and 5030 for the others, STAT
// must say "+OK 3 5114".
TEST_F(HarnessDovecot, ListsAddedMessagesAndTheirHeaders)
{
    // Raw is what is put into the mailbox, CrLf the form whose length STAT and LIST must report,
    // and Header the lines TOP must return.
    struct Row { const char* Name; std::string Raw; std::string CrLf; std::vector<std::string> Header; };
    const std::vector<Row> Rows = {
        {"bare LF", "Subject: one\nFrom: a@example.org\n\nbody\n",
         "Subject: one\r\nFrom: a@example.org\r\n\r\nbody\r\n", {"Subject: one", "From: a@example.org"}},
        {"CR LF already", "Subject: two\r\nTo: b@example.org\r\n\r\nbody\r\n",
         "Subject: two\r\nTo: b@example.org\r\n\r\nbody\r\n", {"Subject: two", "To: b@example.org"}},
        {"folded header, long body", "Subject: three\n  folded\n\n" + std::string(5000, 'b') + "\n",
         "Subject: three\r\n  folded\r\n\r\n" + std::string(5000, 'b') + "\r\n", {"Subject: three", "  folded"}},
    };
    std::size_t Octets = 0;
    std::vector<std::string> Names;
    for (const Row& R : Rows) {
        Names.push_back(Server->AddMessage("alice", R.Raw));
        Octets += R.CrLf.size();
    }
    EXPECT_EQ(Server->MessageCount("alice"), Rows.size());

    auto C = Login();
    C->Command("STAT");
    EXPECT_EQ(C->Line(), "+OK " + std::to_string(Rows.size()) + " " + std::to_string(Octets));
    // The UIDs are the maildir file names AddMessage gave, in the order they were added.
    const std::vector<std::string> U = Uids(*C);
    // Must stop the test on a mismatch, because the loop below uses the same index for Names.
    ASSERT_EQ(U.size(), Rows.size());
    for (std::size_t I = 0; I < U.size(); ++I)
        EXPECT_EQ(U[I], Names[I]);
    for (std::size_t I = 0; I < Rows.size(); ++I) {
        const std::string N = std::to_string(I + 1);
        C->Command("LIST " + N);
        EXPECT_EQ(C->Line(), "+OK " + N + " " + std::to_string(Rows[I].CrLf.size())) << Rows[I].Name;
        C->Command("TOP " + N + " 0");
        std::vector<std::string> Expected = {"+OK"};
        Expected.insert(Expected.end(), Rows[I].Header.begin(), Rows[I].Header.end());
        // TOP with 0 body lines still sends the blank line that ends the header, so it comes
        // before the dot.
        Expected.insert(Expected.end(), {"", "."});
        EXPECT_EQ(C->Block(), Expected) << Rows[I].Name;
    }
}

// Marks the same message in two sessions: the first just closes and must leave both messages in
// place, the second sends QUIT and must remove one. A third login checks that the survivor is the
// right one and kept its uid.
TEST_F(HarnessDovecot, DeleteTakesEffectOnlyAtQuit)
{
    Server->AddMessage("alice", "Subject: keep\n\nx\n");
    Server->AddMessage("alice", "Subject: go\n\nx\n");
    std::vector<std::string> Before;
    {
        auto C = Login();
        Before = Uids(*C);
        C->Command("DELE 2");
        EXPECT_TRUE(StartsWith(C->Line(), "+OK"));
    }  // closed without QUIT
    EXPECT_EQ(Server->MessageCount("alice"), 2u);
    {
        auto C = Login();
        // Both the count and the uids must be as before; a message that had been removed and added
        // again would show as a new uid.
        EXPECT_EQ(Uids(*C), Before);
        C->Command("DELE 2");
        EXPECT_TRUE(StartsWith(C->Line(), "+OK"));
        C->Command("QUIT");
        EXPECT_TRUE(StartsWith(C->Line(), "+OK"));
    }
    EXPECT_EQ(Server->MessageCount("alice"), 1u);
    auto C = Login();
    EXPECT_EQ(Uids(*C), std::vector<std::string>{Before[0]});
}

TEST_F(HarnessDovecot, RemovedAndAddedMessagesShowAtTheNextSession)
{
    const std::string First = Server->AddMessage("alice", "Subject: 1\n\nx\n");
    Server->AddMessage("alice", "Subject: 2\n\nx\n");
    std::vector<std::string> Before;
    {
        auto C = Login();
        Before = Uids(*C);
        C->Command("QUIT");
        // Waits for the answer to QUIT, so that the mailbox is not changed while the session is
        // still being ended.
        C->Line();
    }
    ASSERT_EQ(Before.size(), 2u);
    // After the session Dovecot has moved the files to cur/ under a longer name; RemoveMessage still
    // finds them by the name AddMessage gave.
    Server->RemoveMessage("alice", First);
    Server->AddMessage("alice", "Subject: 3\n\nx\n");
    // A name is good for one removal; the second call must report that the file is gone instead of
    // quietly doing nothing.
    EXPECT_THROW(Server->RemoveMessage("alice", First), std::invalid_argument);

    auto C = Login();
    const std::vector<std::string> After = Uids(*C);
    ASSERT_EQ(After.size(), 2u);
    EXPECT_EQ(After[0], Before[1]) << "a message keeps its uid";
    EXPECT_NE(After[1], Before[0]) << "a new message never reuses a vanished one's uid";
    EXPECT_NE(After[1], Before[1]);
}

// The wrong rows cover different case, an unknown user and a password cut at its space. The last
// matters because a PASS argument runs to the end of the line: "two" must fail where "two words"
// passes.
TEST_F(HarnessDovecot, LogsInOnlyWithTheRightPassword)
{
    Server->AddUser("bob", "two words");
    struct Row { const char* User; const char* Password; const char* Reply; };
    const Row Rows[] = {
        {"alice", "secret", "+OK"},
        {"alice", "Secret", "-ERR"},
        {"carol", "secret", "-ERR"},
        {"bob", "two words", "+OK"},
        {"bob", "two", "-ERR"},
    };
    for (const Row& R : Rows) {
        TClient C(Server->PlainPort());
        // The greeting and the reply to USER are read but not judged, so that the line checked
        // below is the one for PASS. An unknown user such as carol is expected to be refused only
        // there.
        C.Line();
        C.Command(std::string("USER ") + R.User);
        C.Line();
        C.Command(std::string("PASS ") + R.Password);
        EXPECT_TRUE(StartsWith(C.Line(), R.Reply)) << R.User << " / " << R.Password;
    }
    // Added while Dovecot runs, after a login has already read the passwd-file.
    Server->AddUser("dave", "pw");
    Server->AddMessage("dave", "Subject: d\n\nx\n");
    auto C = Login(*Server, "dave", "pw");
    EXPECT_EQ(Uids(*C).size(), 1u);
}

// Runs the same openssl command with and without the server's certificate as CA. Only the pair
// proves anything: the success shows that the certificate fits, the failure that the check was
// really made.
TEST_F(HarnessDovecot, TlsPortHandshakesWithTheCertificateAsCa)
{
    TempDir Dir;
    TempDir::Write(Dir / "ca.pem", Server->CaCertificatePem());
    const std::string Port = "127.0.0.1:" + std::to_string(Server->TlsPort());
    // Without -verify_return_error, s_client carries on after a failed verification and could
    // still exit with 0. The host name and the address are both checked, so the certificate must
    // name both. With -quiet, s_client keeps reading after its input ends, so the reply to QUIT
    // still reaches the output.
    const std::vector<std::string> Check = {"openssl", "s_client", "-connect", Port, "-verify_return_error",
                                            "-verify_hostname", "localhost", "-verify_ip", "127.0.0.1",
                                            "-quiet"};

    std::vector<std::string> Trusting = Check;
    Trusting.insert(Trusting.end(), {"-CAfile", Dir / "ca.pem"});
    const auto [Status, Output] = RunProgram(Trusting, "QUIT\r\n", Dir);
    EXPECT_EQ(Status, 0) << Output << Server->Log();
    EXPECT_NE(Output.find("+OK Dovecot"), std::string::npos) << "greeting over TLS:\n" << Output;
    EXPECT_NE(Output.find("+OK Logging out"), std::string::npos) << Output;

    // The system's own CAs do not vouch for it: a client has to add the certificate itself.
    const auto [Refused, Why] = RunProgram(Check, "QUIT\r\n", Dir);
    EXPECT_NE(Refused, 0) << Why;
}

// Uses the same user name in both instances with different passwords and message counts, so a
// shared mailbox, user file or certificate would show as a wrong login, a wrong number of uids or
// equal PEM texts.
TEST_F(HarnessDovecot, InstancesRunSideBySide)
{
    TDovecot Other;
    Other.AddUser("alice", "other");
    // A set drops duplicates, so a size of 4 means that no two of the ports are equal.
    const std::set<int> Ports = {Server->PlainPort(), Server->TlsPort(), Other.PlainPort(), Other.TlsPort()};
    EXPECT_EQ(Ports.size(), 4u);

    Server->AddMessage("alice", "Subject: here\n\nx\n");
    Other.AddMessage("alice", "Subject: there 1\n\nx\n");
    Other.AddMessage("alice", "Subject: there 2\n\nx\n");
    auto Here = Login();
    auto There = Login(Other, "alice", "other");
    EXPECT_EQ(Uids(*Here).size(), 1u);
    EXPECT_EQ(Uids(*There).size(), 2u);
    EXPECT_NE(Server->CaCertificatePem(), Other.CaCertificatePem());
    EXPECT_NE(Other.Log().find("starting up"), std::string::npos) << Other.Log();
}

// ---------------------------------------------------------------------------------------------------
// The scripted server

const std::vector<TScriptedMessage> TwoMessages = {
    {"u1", "Subject: one\r\nFrom: a@example.org\r\n", 100, {}},
    {"u2", "Subject: two\n.dotted: yes\n", 200, "Body line\n.starts with a dot\n"},
};

// One step of a scripted conversation. Expect may end in a TClient marker such as "<closed>" or
// "<silence>", so faults are written down like replies.
struct TExchange {
    std::string Send;  // a command line, or empty for just reading
    std::vector<std::string> Expect;
};

// Sends each command and reads exactly as many lines (or markers) as expected.
void Converse(TClient& C, const std::vector<TExchange>& Script, const std::string& Name)
{
    // Lines beyond those expected stay unread and show up as a mismatch at the next step. After
    // the last step they go unnoticed, so a script that must prove the end of a session lists
    // "<closed>" itself. A mismatch does not stop the conversation.
    for (const TExchange& E : Script) {
        if (!E.Send.empty())
            C.Command(E.Send);
        std::vector<std::string> Seen;
        for (std::size_t I = 0; I < E.Expect.size(); ++I)
            Seen.push_back(C.Line());
        EXPECT_EQ(Seen, E.Expect) << Name << ": after '" << E.Send << "'";
    }
}

// The first step only reads the greeting, so this must be the first thing run on a new connection.
// Other tables pick its steps by index to put commands between greeting, USER and PASS.
const std::vector<TExchange> LoginScript = {
    {"", {"+OK ready"}},
    {"USER user", {"+OK"}},
    {"PASS pass", {"+OK logged in"}},
};

// Walks one session through refusals before login, a wrong password, commands in either case and
// message numbers out of range. Sizes are the figures set with the messages, 100 and 200, not the
// lengths of their texts, so STAT gives 300. A line starting with a dot arrives with a second one.
TEST(HarnessScripted, AnswersLikeAPlainPop3Server)
{
    TScriptedPop3Server S;
    S.SetMessages(TwoMessages);
    TClient C(S.Port());
    Converse(C, {
        {"", {"+OK ready"}},
        {"STAT", {"-ERR not logged in"}},
        {"PASS pass", {"-ERR USER first"}},
        {"USER user", {"+OK"}},
        {"PASS wrong", {"-ERR invalid user name or password"}},
        {"user user", {"+OK"}},
        {"pass pass", {"+OK logged in"}},
        {"STAT", {"+OK 2 300"}},
        {"UIDL", {"+OK", "1 u1", "2 u2", "."}},
        {"UIDL 2", {"+OK 2 u2"}},
        {"LIST", {"+OK", "1 100", "2 200", "."}},
        {"LIST 2", {"+OK 2 200"}},
        {"LIST 3", {"-ERR no such message"}},
        {"TOP 1 0", {"+OK", "Subject: one", "From: a@example.org", "", "."}},
        {"TOP 2 0", {"+OK", "Subject: two", "..dotted: yes", "", "."}},
        {"TOP 0 0", {"-ERR no such message"}},
        {"TOP 1", {"-ERR no such message"}},
        {"NOOP", {"+OK"}},
        {"RETR 2", {"+OK", "Subject: two", "..dotted: yes", "", "Body line", "..starts with a dot", "."}},
        {"RETR 3", {"-ERR no such message"}},
        {"CAPA", {"-ERR unknown command"}},
        {"QUIT", {"+OK bye", "<closed>"}},
    }, "normal session");
}

TEST(HarnessScripted, FaultsAsTheClientSeesThem)
{
    // The normal conversation up to the faulted command; each step's reply is checked only by its start.
    struct Step { const char* Command; const char* Line; bool MultiLine; };
    // Command is the name SetFault knows and Line is what goes over the wire; the two differ
    // because LIST, for example, is sent with an argument. The greeting has no line since it comes
    // unasked. The order matters: the commands after PASS need a login.
    const Step Steps[] = {
        {"GREETING", "", false}, {"USER", "USER user", false}, {"PASS", "PASS pass", false},
        {"STAT", "STAT", false}, {"UIDL", "UIDL", true},       {"LIST", "LIST 1", false},
        {"TOP", "TOP 2 0", true}, {"DELE", "DELE 1", false},   {"QUIT", "QUIT", false},
    };
    struct Row { const char* Name; const char* Command; TFault Fault; std::vector<std::string> Seen; };
    const Row Rows[] = {
        {"greeting -ERR", "GREETING", TFault::Err, {"-ERR failure"}},
        {"greeting stalls", "GREETING", TFault::Stall, {"<silence>"}},
        {"greeting without line end", "GREETING", TFault::NoTerminator, {"<unterminated:+OK ready>"}},
        {"USER dropped", "USER", TFault::Drop, {"<closed>"}},
        {"PASS answered with garbage", "PASS", TFault::Garbage, {"HELLO?"}},
        {"STAT stalls", "STAT", TFault::Stall, {"<silence>"}},
        {"UIDL without its dot", "UIDL", TFault::NoTerminator, {"+OK", "1 u1", "2 u2", "<silence>"}},
        {"UIDL endless line", "UIDL", TFault::EndlessLine, {"<endless:+OK xxxx>"}},
        {"LIST endless line", "LIST", TFault::EndlessLine, {"<endless:+OK xxxx>"}},
        {"TOP -ERR", "TOP", TFault::Err, {"-ERR failure"}},
        {"TOP without its dot", "TOP", TFault::NoTerminator,
         {"+OK", "Subject: two", "..dotted: yes", "", "<silence>"}},
        {"DELE without line end", "DELE", TFault::NoTerminator, {"<unterminated:+OK deleted>"}},
        {"DELE dropped", "DELE", TFault::Drop, {"<closed>"}},
        {"QUIT answered with garbage", "QUIT", TFault::Garbage, {"HELLO?"}},
        {"QUIT stalls", "QUIT", TFault::Stall, {"<silence>"}},
    };
    // Each row replays the steps up to its own command. For "UIDL without its dot", the greeting,
    // USER, PASS and STAT must be answered normally; then UIDL is sent, its lines are read, and
    // 300 ms without the dot give "<silence>".
    for (const Row& R : Rows) {
        TScriptedPop3Server S;
        S.SetMessages(TwoMessages);
        S.SetFault(R.Command, R.Fault);
        // Short patience: a stall is only ever seen as nothing arriving.
        TClient C(S.Port(), 300ms);
        for (const Step& St : Steps) {
            if (*St.Line)
                C.Command(St.Line);
            // Converting one side to std::string compares the texts; two plain pointers would be
            // compared by address.
            if (St.Command == std::string(R.Command)) {
                // The command has already gone out above, so the step has an empty Send and only
                // reads. The row ends here, since most faults leave no session to go on with.
                Converse(C, {{"", R.Seen}}, R.Name);
                break;
            }
            // A multi-line reply must be read to its dot, or its remaining lines would be taken
            // for the replies to the next commands.
            const std::vector<std::string> Reply = St.MultiLine ? C.Block() : std::vector<std::string>{C.Line()};
            ASSERT_TRUE(StartsWith(Reply.front(), "+OK")) << R.Name << ": " << St.Command << " -> " << Reply.front();
        }
    }
}

TEST(HarnessScripted, GarbageLeavesTheSessionGoing)
{
    TScriptedPop3Server S;
    S.SetFault("STAT", TFault::Garbage);
    TClient C(S.Port());
    Converse(C, LoginScript, "login");
    Converse(C, {{"STAT", {"HELLO?"}}, {"UIDL", {"+OK", "."}}}, "after garbage");
}

// A deleted message vanishes from listings at once while the others keep their numbers: after DELE
// 1, UIDL still says "2 u2" and STAT "+OK 1 200". The store itself changes only when QUIT is
// carried out, so a dropped QUIT leaves both messages.
TEST(HarnessScripted, DeletionsTakeEffectOnlyAtQuit)
{
    struct Row {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Setup;
        std::vector<TExchange> Script;
        std::vector<std::string> Remaining;
    };
    const auto None = [](TScriptedPop3Server&) {};
    const Row Rows[] = {
        {"closed without QUIT", None,
         {{"DELE 1", {"+OK deleted"}},
          {"UIDL", {"+OK", "2 u2", "."}},
          {"STAT", {"+OK 1 200"}},
          {"LIST 1", {"-ERR no such message"}},
          {"TOP 1 0", {"-ERR no such message"}},
          {"DELE 1", {"-ERR no such message"}}},
         {"u1", "u2"}},
        {"RSET undoes", None,
         {{"DELE 1", {"+OK deleted"}}, {"RSET", {"+OK"}}, {"QUIT", {"+OK bye"}}},
         {"u1", "u2"}},
        {"QUIT applies", None,
         {{"DELE 2", {"+OK deleted"}}, {"QUIT", {"+OK bye"}}},
         {"u1"}},
        {"QUIT dropped", [](TScriptedPop3Server& S) { S.SetFault("QUIT", TFault::Drop); },
         {{"DELE 1", {"+OK deleted"}}, {"QUIT", {"<closed>"}}},
         {"u1", "u2"}},
        {"refused DELE", [](TScriptedPop3Server& S) { S.SetFault("DELE", TFault::Err); },
         {{"DELE 1", {"-ERR failure"}}, {"QUIT", {"+OK bye"}}},
         {"u1", "u2"}},
    };
    for (const Row& R : Rows) {
        TScriptedPop3Server S;
        S.SetMessages(TwoMessages);
        R.Setup(S);
        {
            // The client lives in its own block so that it is closed before the next one connects;
            // held open, it would keep the server busy and After would get no greeting.
            TClient C(S.Port());
            Converse(C, LoginScript, R.Name);
            Converse(C, R.Script, R.Name);
        }
        // The next connection is served only after the last one ended, so its greeting marks that.
        TClient After(S.Port());
        EXPECT_EQ(After.Line(), "+OK ready");
        EXPECT_EQ(S.RemainingUids(), R.Remaining) << R.Name;
    }
}

// The password holds a space, so its first word alone must be refused. The log keeps the command
// and, for AUTH, the mechanism, and masks the rest for right and wrong passwords alike.
TEST(HarnessScripted, PasswordsNeverShowInTheCommandLog)
{
    TScriptedPop3Server S;
    S.SetCredentials("alice", "s3cret words");
    TClient C(S.Port());
    Converse(C, {
        {"", {"+OK ready"}},
        {"USER alice", {"+OK"}},
        {"PASS s3cret", {"-ERR invalid user name or password"}},
        {"AUTH PLAIN czNjcmV0", {"-ERR unknown command"}},
        {"USER alice", {"+OK"}},
        {"PASS s3cret words", {"+OK logged in"}},
        {"QUIT", {"+OK bye"}},
    }, "login with a password holding a space");
    const std::vector<std::string> Expected = {"USER alice", "PASS ***", "AUTH PLAIN ***",
                                               "USER alice", "PASS ***", "QUIT"};
    EXPECT_EQ(S.Commands(), Expected);
}

// PASS is dropped once, on the first connection; the second connection finds that count used up
// and logs in. UIDL fails twice and then works, which shows that the count falls with each use.
TEST(HarnessScripted, FaultCountsSpanConnections)
{
    TScriptedPop3Server S;
    S.SetMessages(TwoMessages);
    S.SetFault("pass", TFault::Drop, 1);
    S.SetFault("UIDL", TFault::Err, 2);
    S.SetFault("STAT", TFault::Err);
    // A count of 0 takes back the fault set just before, so STAT answers normally at the end. The
    // lower-case "pass" above shows that names are matched in either case.
    S.SetFault("STAT", TFault::Err, 0);
    EXPECT_THROW(S.SetFault("XTND", TFault::Err), std::invalid_argument);
    {
        TClient First(S.Port());
        Converse(First, {{"", {"+OK ready"}}, {"USER user", {"+OK"}}, {"PASS pass", {"<closed>"}}}, "first attempt");
    }
    TClient Second(S.Port());
    Converse(Second, LoginScript, "reconnected");
    Converse(Second, {
        {"UIDL", {"-ERR failure"}},
        {"UIDL", {"-ERR failure"}},
        {"UIDL", {"+OK", "1 u1", "2 u2", "."}},
        {"STAT", {"+OK 2 300"}},
    }, "counted faults");
    EXPECT_EQ(S.Connections(), 2);
    // The log runs on across connections and includes commands whose reply was a fault, such as
    // the first PASS.
    const std::vector<std::string> Expected = {"USER user", "PASS ***", "USER user", "PASS ***",
                                               "UIDL",      "UIDL",     "UIDL",      "STAT"};
    EXPECT_EQ(S.Commands(), Expected);
}

TEST(HarnessScripted, RepliesTheClientMustCopeWith)
{
    struct Row {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Setup;
        std::vector<TExchange> Script;
    };
    // Each setup changes the form of a reply while the session stays usable. Both the listing and
    // the single-message form are covered where a row has them: without the number, "UIDL 2" gives
    // "+OK u2" and the list gives "u1", "u2".
    const Row Rows[] = {
        {"own greeting", [](TScriptedPop3Server& S) { S.SetGreeting("+OK POP3 server <1896.697170952@dbc.mit.edu>"); },
         {{"", {"+OK POP3 server <1896.697170952@dbc.mit.edu>"}}}},
        {"UIDL without number", [](TScriptedPop3Server& S) { S.SetUidlLineWithoutBlank(true); },
         {LoginScript[0], LoginScript[1], LoginScript[2], {"UIDL", {"+OK", "u1", "u2", "."}}, {"UIDL 2", {"+OK u2"}}}},
        {"LIST without size", [](TScriptedPop3Server& S) { S.SetListWithoutSize(true); },
         {LoginScript[0], LoginScript[1], LoginScript[2], {"LIST 1", {"+OK"}}, {"LIST", {"+OK", "1", "2", "."}}}},
        {"LIST with a word for a size", [](TScriptedPop3Server& S) { S.SetListWithoutSize(true, "many"); },
         {LoginScript[0], LoginScript[1], LoginScript[2], {"LIST 1", {"+OK 1 many"}}}},
    };
    for (const Row& R : Rows) {
        TScriptedPop3Server S;
        S.SetMessages(TwoMessages);
        R.Setup(S);
        TClient C(S.Port());
        Converse(C, R.Script, R.Name);
    }
}

// Sends a megabyte without a line end, which the server must refuse by closing. The next client
// still gets its greeting, so the accepting side survives, and the log holds a placeholder instead
// of the bytes.
TEST(HarnessScripted, OverlongCommandLineEndsOnlyThatConnection)
{
    TScriptedPop3Server S;
    {
        TClient C(S.Port());
        EXPECT_EQ(C.Line(), "+OK ready");
        C.Send(std::string(1 << 20, 'A'));
        // Line() would do less well here: what counts is that the connection ends, whether by end
        // of data or by a reset.
        EXPECT_TRUE(C.ClosedByServer());
    }
    TClient Next(S.Port());
    EXPECT_EQ(Next.Line(), "+OK ready");
    EXPECT_EQ(S.Commands(), std::vector<std::string>{"<overlong line>"});
}

// Leaves the server in different waiting states and destroys it while two clients are connected.
// If the destructor waited for a client to leave, the test would hang, since both clients outlive
// it.
TEST(HarnessScripted, DestructorReturnsWhileAClientHoldsOn)
{
    struct Row { const char* Name; const char* Command; TFault Fault; std::string Line; };
    const Row Rows[] = {
        {"stalled at TOP", "TOP", TFault::Stall, "TOP 1 0"},
        {"UIDL reply without end", "UIDL", TFault::NoTerminator, "UIDL"},
        {"endless line nobody reads", "LIST", TFault::EndlessLine, "LIST 1"},
        {"idle after login", nullptr, TFault::Err, ""},
    };
    for (const Row& R : Rows) {
        auto S = std::make_unique<TScriptedPop3Server>();
        S->SetMessages(TwoMessages);
        // The idle row has no command, so no fault is set and its Fault value is not used.
        if (R.Command)
            S->SetFault(R.Command, R.Fault);
        TClient C(S->Port(), 2s);
        Converse(C, LoginScript, R.Name);
        if (!R.Line.empty())
            C.Command(R.Line);
        // A second client waiting in the listen queue must not hold the destructor up either.
        TClient Queued(S->Port());
        // The kernel completes the connection from the listen queue, so this succeeds although the
        // server is still busy with the first client.
        ASSERT_TRUE(Queued.IsConnected());
        S.reset();
        // Whatever was already on its way, such as part of an endless line, is read and dropped
        // first; then the end must come within the 2 s patience.
        EXPECT_TRUE(C.ClosedByServer()) << R.Name;
    }
}

TEST(HarnessScripted, CapabilitiesStlsAndErrorTexts)
{
    const std::vector<std::string> Capabilities = {"TOP", "UIDL", "PIPELINING", "STLS", ".odd"};
    const std::vector<std::string> CapaReply = {"+OK Capability list follows", "TOP", "UIDL", "PIPELINING",
                                                "STLS", "..odd", "."};
    // The same reply short of its last element, for the row in which the terminating dot is held
    // back.
    const std::vector<std::string> CapaWithoutDot(CapaReply.begin(), CapaReply.end() - 1);
    const auto WithCapa = [&](TScriptedPop3Server& S) { S.SetCapabilities(Capabilities); };
    // Takes the lines by value, so adding the last one leaves the shared expected reply unchanged.
    const auto Then = [](std::vector<std::string> Lines, const std::string& Last) {
        Lines.push_back(Last);
        return Lines;
    };
    struct Row {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Setup;
        std::vector<TExchange> Script;
    };
    // Rows are run against a fresh server each, with Setup called before the client connects
    // because the greeting may already depend on it. LoginScript's steps are mixed with CAPA and
    // STLS to show what is answered before and after login.
    const Row Rows[] = {
        {"CAPA unknown until set", [](TScriptedPop3Server&) {},
         {LoginScript[0], {"CAPA", {"-ERR unknown command"}}, LoginScript[1], LoginScript[2],
          {"CAPA", {"-ERR unknown command"}}}},
        {"CAPA before and after login", WithCapa,
         {LoginScript[0], {"CAPA", CapaReply}, LoginScript[1], LoginScript[2], {"capa", CapaReply}}},
        {"STLS unknown until set up", [](TScriptedPop3Server&) {},
         {LoginScript[0], {"STLS", {"-ERR unknown command"}}, {"USER user", {"+OK"}}}},
        {"STLS after login", [](TScriptedPop3Server& S) { S.SetStlsHandshake(TStlsHandshake::Garbage); },
         {LoginScript[0], LoginScript[1], LoginScript[2], {"STLS", {"-ERR already logged in"}},
          {"STAT", {"+OK 2 300"}}}},
        {"own text for wrong credentials",
         [](TScriptedPop3Server& S) { S.SetErrText("PASS", "-ERR [AUTH] Authentication failed."); },
         {LoginScript[0], {"USER user", {"+OK"}}, {"PASS wrong", {"-ERR [AUTH] Authentication failed."}},
          LoginScript[1], LoginScript[2]}},
        {"own text for a refused PASS",
         [](TScriptedPop3Server& S) {
             S.SetErrText("pass", "-ERR [IN-USE] Mailbox locked");
             // Refused once only, so the repeated USER and PASS log in. Here the text is set
             // before the fault, in the DELE row after it; both orders must work.
             S.SetFault("PASS", TFault::Err, 1);
         },
         {LoginScript[0], LoginScript[1], {"PASS pass", {"-ERR [IN-USE] Mailbox locked"}}, LoginScript[1],
          LoginScript[2]}},
        {"own text for a refused DELE, the default for others",
         [](TScriptedPop3Server& S) {
             S.SetFault("DELE", TFault::Err);
             S.SetErrText("DELE", "-ERR [SYS/TEMP] try later");
             // The text belongs to one command: STAT, refused without a text of its own, gives the
             // default "-ERR failure" and then recovers.
             S.SetFault("STAT", TFault::Err, 1);
         },
         {LoginScript[0], LoginScript[1], LoginScript[2], {"DELE 1", {"-ERR [SYS/TEMP] try later"}},
          {"STAT", {"-ERR failure"}}, {"STAT", {"+OK 2 300"}}}},
        {"own text taken back",
         [](TScriptedPop3Server& S) {
             S.SetFault("DELE", TFault::Err);
             S.SetErrText("DELE", "-ERR [SYS/TEMP] try later");
             S.SetErrText("DELE", "");
         },
         {LoginScript[0], LoginScript[1], LoginScript[2], {"DELE 1", {"-ERR failure"}}}},
        {"CAPA refused once",
         [&](TScriptedPop3Server& S) {
             WithCapa(S);
             S.SetFault("CAPA", TFault::Err, 1);
         },
         {LoginScript[0], {"CAPA", {"-ERR failure"}}, {"CAPA", CapaReply}}},
        {"CAPA answered with garbage", [](TScriptedPop3Server& S) { S.SetFault("CAPA", TFault::Garbage, 1); },
         {LoginScript[0], {"CAPA", {"HELLO?"}}, {"CAPA", {"-ERR unknown command"}}}},
        {"CAPA without its dot",
         [&](TScriptedPop3Server& S) {
             WithCapa(S);
             S.SetFault("CAPA", TFault::NoTerminator);
         },
         {LoginScript[0], {"CAPA", Then(CapaWithoutDot, "<silence>")}}},
        {"CAPA dropped", [](TScriptedPop3Server& S) { S.SetFault("CAPA", TFault::Drop); },
         {LoginScript[0], {"CAPA", {"<closed>"}}}},
        {"STLS refused although set up",
         [](TScriptedPop3Server& S) {
             S.SetStlsHandshake(TStlsHandshake::Close);
             // The fault takes precedence over the prepared handshake, so the client gets a
             // refusal in the clear and can still log in on the same connection.
             S.SetFault("STLS", TFault::Err, 1);
             S.SetErrText("STLS", "-ERR [SYS/TEMP] no TLS now");
         },
         {LoginScript[0], {"STLS", {"-ERR [SYS/TEMP] no TLS now"}}, LoginScript[1], LoginScript[2]}},
        {"STLS stalls", [](TScriptedPop3Server& S) {
             S.SetStlsHandshake(TStlsHandshake::Garbage);
             S.SetFault("stls", TFault::Stall);
         },
         {LoginScript[0], {"STLS", {"<silence>"}}}},
    };
    for (const Row& R : Rows) {
        TScriptedPop3Server S;
        S.SetMessages(TwoMessages);
        R.Setup(S);
        // Short patience: a stall is only ever seen as nothing arriving.
        TClient C(S.Port(), 300ms);
        Converse(C, R.Script, R.Name);
    }
    TScriptedPop3Server S;
    EXPECT_THROW(S.SetErrText("XTND", "-ERR no"), std::invalid_argument);
}

// A TLS record of Type whose body holds every byte value, line ends and NULs included.
std::string TlsRecord(char Type, std::size_t Length)
{
    // The header is five bytes: the type, two version bytes and the length with its high byte
    // first. A length of 517 is 0x0205, so it is written as 2 and 5, and the whole record is 522
    // bytes. Length must fit into 16 bits.
    std::string R = {Type, '\x03', '\x01', static_cast<char>(Length >> 8), static_cast<char>(Length & 0xff)};
    // Line ends inside the body matter: a server that cut these bytes into lines, instead of
    // skipping the record by its length, would log pieces of it as commands.
    for (std::size_t I = 0; I < Length; ++I)
        R += static_cast<char>(I % 256);
    return R;
}

// The pretended handshake ends the server's side while the client may still write. What the client
// sends then is logged, with TLS records noted as "<tls bytes>" and not copied. That is how a test
// can tell a client that gave up from one that went on to send its password in the clear.
TEST(HarnessScripted, PretendedTlsHandshakes)
{
    // The numbers are the TLS record types for a handshake and an alert. Sent one after the other
    // they must leave a single log entry, as the first row expects.
    const std::string Hello = TlsRecord('\x16', 517), Alert = TlsRecord('\x15', 2);
    const std::vector<std::string> Garbage = {"+OK Begin TLS negotiation", "+OK not really TLS",
                                              "+OK not really TLS", "+OK not really TLS", "<closed>"};
    const std::vector<std::string> Closed = {"+OK Begin TLS negotiation", "<closed>"};
    struct Row {
        const char* Name;
        TStlsHandshake Mode;
        std::string WithStls;  // sent in the same write as STLS
        std::string Later;     // sent once the server has closed its side
        std::vector<std::string> Seen;
        std::vector<std::string> Commands;
    };
    const Row Rows[] = {
        {"garbage, then the client gives up", TStlsHandshake::Garbage, "", Hello + Alert, Garbage,
         {"STLS", "<tls bytes>"}},
        {"closed, then the client gives up", TStlsHandshake::Close, "", Hello, Closed,
         {"STLS", "<tls bytes>"}},
        {"ClientHello sent along with STLS", TStlsHandshake::Garbage, Hello, Alert, Garbage,
         {"STLS", "<tls bytes>"}},
        {"a client that goes on in the clear is on record", TStlsHandshake::Close, "",
         Hello + "USER user\r\nPASS pass\r\n", Closed, {"STLS", "<tls bytes>", "USER user", "PASS ***"}},
        {"nothing after STLS", TStlsHandshake::Close, "", "", Closed, {"STLS"}},
    };
    for (const Row& R : Rows) {
        TScriptedPop3Server S;
        S.SetStlsHandshake(R.Mode);
        {
            TClient C(S.Port());
            EXPECT_EQ(C.Line(), "+OK ready");
            // One write puts both into the socket together, so the server may read the start of
            // the handshake along with the command line and must not lose it or take it for a
            // command.
            C.Send("STLS\r\n" + R.WithStls);
            Converse(C, {{"", R.Seen}}, R.Name);
            // Converse has read "<closed>" by now, yet the client's own side is still open, so
            // these bytes can still reach the server.
            C.Send(R.Later);
        }
        // The next connection is served only after the last one ended, so its greeting marks that.
        TClient Next(S.Port());
        EXPECT_EQ(Next.Line(), "+OK ready") << R.Name;
        EXPECT_EQ(S.Commands(), R.Commands) << R.Name;
    }
}

// Puts a real TLS client in place of the invented records. It must fail its handshake, and the
// USER and PASS lines on its standard input must not appear in the server's log.
TEST(HarnessScripted, OpensslFailsThePretendedHandshake)
{
    for (TStlsHandshake Mode : {TStlsHandshake::Garbage, TStlsHandshake::Close}) {
        TScriptedPop3Server S;
        S.SetStlsHandshake(Mode);
        TempDir Dir;
        const std::string Address = "127.0.0.1:" + std::to_string(S.Port());
        const auto [Status, Output] = RunProgram(
            {"openssl", "s_client", "-connect", Address, "-starttls", "pop3", "-quiet"},
            "USER user\r\nPASS pass\r\n", Dir);
        if (StartsWith(Output, "cannot start"))
            GTEST_SKIP() << "openssl is not installed";
        EXPECT_NE(Status, 0) << Output;
        TClient Next(S.Port());
        EXPECT_EQ(Next.Line(), "+OK ready");
        const std::vector<std::string> Expected = {"STLS", "<tls bytes>"};
        EXPECT_EQ(S.Commands(), Expected) << Output;
    }
}

// Sends five commands in one write and expects the replies in the same order. A fault on the
// second TOP shows the difference between a refusal, after which DELE is still answered, and a
// drop, after which DELE is not even logged.
TEST(HarnessScripted, PipelinedCommandsAreAnsweredInOrder)
{
    const std::string Together = "LIST 1\r\nTOP 1 0\r\nLIST 2\r\nTOP 2 0\r\nDELE 1\r\n";
    // The replies to the first three commands, the same in each row because the faults start only
    // at the second TOP.
    const std::vector<std::string> UpToSecondTop = {"+OK 1 100", "+OK", "Subject: one", "From: a@example.org",
                                                    "", ".", "+OK 2 200"};
    const auto Then = [&](std::vector<std::string> More) {
        std::vector<std::string> Lines = UpToSecondTop;
        Lines.insert(Lines.end(), More.begin(), More.end());
        return Lines;
    };
    const std::vector<std::string> Login = {"USER user", "PASS ***"};
    // The login plus the first Count pipelined commands as logged: Sent(4) ends with "TOP 2 0",
    // since a dropped command is still logged but the one after it is not.
    const auto Sent = [&](std::size_t Count) {
        const std::vector<std::string> All = {"LIST 1", "TOP 1 0", "LIST 2", "TOP 2 0", "DELE 1"};
        std::vector<std::string> Lines = Login;
        Lines.insert(Lines.end(), All.begin(), All.begin() + static_cast<long>(Count));
        return Lines;
    };
    struct Row {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Setup;
        std::vector<std::string> Seen;
        std::vector<std::string> Commands;
    };
    const Row Rows[] = {
        {"every reply in order", [](TScriptedPop3Server&) {},
         Then({"+OK", "Subject: two", "..dotted: yes", "", ".", "+OK deleted"}), Sent(5)},
        {"second TOP dropped", [](TScriptedPop3Server& S) { S.SetFault("TOP", TFault::Drop, 1, 1); },
         Then({"<closed>"}), Sent(4)},
        {"second TOP refused, the rest answered",
         [](TScriptedPop3Server& S) { S.SetFault("TOP", TFault::Err, 1, 1); },
         Then({"-ERR failure", "+OK deleted"}), Sent(5)},
    };
    for (const Row& R : Rows) {
        TScriptedPop3Server S;
        S.SetMessages(TwoMessages);
        R.Setup(S);
        {
            TClient C(S.Port());
            Converse(C, LoginScript, R.Name);
            // Nothing more follows: a server waiting for more input before it answers shows as silence.
            C.Send(Together);
            Converse(C, {{"", R.Seen}}, R.Name);
        }
        TClient Next(S.Port());
        EXPECT_EQ(Next.Line(), "+OK ready") << R.Name;
        EXPECT_EQ(S.Commands(), R.Commands) << R.Name;
    }
}

// ---------------------------------------------------------------------------------------------------
// The delaying proxy

// A blocking TCP end for the proxy's tests; its timeouts only turn a hang into a failure.
class TSocket {
public:
    // Takes over the descriptor. -1 is allowed and stands for no connection: setting the options
    // then merely fails, and Valid() says false.
    explicit TSocket(int Socket) : Fd(Socket)
    {
        SetPatience(SO_RCVTIMEO, 10s);
        SetPatience(SO_SNDTIMEO, 10s);
        // Small writes must leave as they are written, or a burst would be one write.
        const int On = 1;
        ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
    }
    // Leaves -1 behind, so that the moved-from object does not close the descriptor that now
    // belongs to this one.
    TSocket(TSocket&& Other) noexcept : Fd(std::exchange(Other.Fd, -1)) {}
    TSocket& operator=(TSocket&&) = delete;
    ~TSocket() { Close(); }

    // Gives an invalid socket when connecting fails, so a test must check Valid() before using it.
    static TSocket Connect(int Port)
    {
        TSocket S(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(static_cast<std::uint16_t>(Port));
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(S.Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
            S.Close();
        return S;
    }

    bool Valid() const { return Fd >= 0; }

    // A send that makes no progress for this long fails.
    void SetSendPatience(std::chrono::milliseconds Patience) { SetPatience(SO_SNDTIMEO, Patience); }

    // A send may take only part of the bytes, so the rest is offered again until none is left. An
    // error or a timeout gives false, and part of the data may have gone out by then.
    bool SendAll(std::string_view Bytes)
    {
        while (!Bytes.empty()) {
            const ssize_t N = ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                return false;
            Bytes.remove_prefix(static_cast<std::size_t>(N));
        }
        return true;
    }

    // Count bytes, or fewer when the peer ended or fell silent first.
    std::string Read(std::size_t Count)
    {
        std::string Got;
        while (Got.size() < Count) {
            char Chunk[65536];
            // Asks for no more than is still missing, so later bytes stay in the socket for the
            // next read.
            const ssize_t N = ::recv(Fd, Chunk, std::min(sizeof Chunk, Count - Got.size()), 0);
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                break;
            Got.append(Chunk, static_cast<std::size_t>(N));
        }
        return Got;
    }

    // Everything until the peer ends, with end of data or a reset: true; false when it fell silent.
    bool ReadToEnd(std::string& Got)
    {
        // Got keeps what arrived even when the result is false. A reset counts as an end too,
        // because a peer that closes with unread data may cause one.
        Got.clear();
        for (;;) {
            char Chunk[65536];
            const ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
            if (N > 0)
                Got.append(Chunk, static_cast<std::size_t>(N));
            else if (N == 0)
                return true;
            else if (errno != EINTR)
                return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }

    // Sends back whatever arrives until the peer ends, then ends too.
    void Echo()
    {
        for (;;) {
            char Chunk[65536];
            const ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0 || !SendAll({Chunk, static_cast<std::size_t>(N)}))
                break;
        }
        // Ends only the sending side, so the echoed bytes still in flight are delivered before the
        // peer sees the end.
        ShutdownWrite();
    }

    void ShutdownWrite() { ::shutdown(Fd, SHUT_WR); }
    void Close()
    {
        // The descriptor is set to -1 before it is closed, so calling this again, or running the
        // destructor afterwards, does nothing.
        if (Fd >= 0)
            ::close(std::exchange(Fd, -1));
    }

private:
    int Fd;

    void SetPatience(int Option, std::chrono::milliseconds Patience)
    {
        timeval Wait{static_cast<time_t>(Patience.count() / 1000),
                     static_cast<suseconds_t>(Patience.count() % 1000 * 1000)};
        ::setsockopt(Fd, SOL_SOCKET, Option, &Wait, sizeof Wait);
    }
};

// The far end of the proxy when it is not a POP3 server: accepts only when asked to.
class TRawServer {
public:
    // The port is left at 0, so the kernel picks a free one and getsockname tells which. Clients
    // can connect as soon as listen has succeeded, even if Accept() is never called; the row with
    // a server that reads nothing relies on that.
    TRawServer() : Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Len = sizeof A;
        if (::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || ::listen(Fd, 16) != 0
            || ::getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        ListenPort = ntohs(A.sin_port);
    }
    ~TRawServer() { ::close(Fd); }
    TRawServer(const TRawServer&) = delete;
    TRawServer& operator=(const TRawServer&) = delete;

    int Port() const { return ListenPort; }

    // The next connection; not Valid() when none came within 10 s.
    TSocket Accept()
    {
        // Waiting with poll first puts a limit on accept, which would otherwise block for as long
        // as nobody connects.
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 10000) <= 0)
            return TSocket(-1);
        return TSocket(::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int Fd;
    int ListenPort = 0;
};

// Bytes in which a lost, doubled or swapped piece shows.
std::string Pattern(std::size_t Size, std::uint32_t Seed)
{
    std::string S(Size, '\0');
    // The same size and seed give the same bytes, so both ends can be compared with one string.
    // The mixing steps below would keep a zero state at zero forever; the seeds 1, 2 and 3 used
    // here do not start there.
    std::uint32_t X = Seed * 2654435761u + 1;
    for (std::size_t I = 0; I < Size; I += sizeof X) {
        X ^= X << 13;
        X ^= X >> 17;
        X ^= X << 5;
        // The last step may be short: with a size of 5, the first round copies 4 bytes and the
        // second only 1.
        std::memcpy(S.data() + I, &X, std::min(sizeof X, Size - I));
    }
    return S;
}

// Checks the condition before looking at the clock, so one that already holds returns at once. The
// condition runs on the calling thread, again every 5 ms for about 10 s.
bool WaitUntil(const std::function<bool()>& Condition)
{
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(TcpProxy, LargeTransfersBothWaysAtOnce)
{
    // Each way more than sockets hold, so that a proxy that blocks on one way while the other is full
    // would deadlock.
    const std::string Up = Pattern(std::size_t{8} << 20, 1), Down = Pattern(std::size_t{8} << 20, 2);
    for (int Delay : {0, 20}) {
        TRawServer Target;
        TTcpProxy Proxy(Target.Port(), Delay);
        TSocket Client = TSocket::Connect(Proxy.Port());
        ASSERT_TRUE(Client.Valid());
        TSocket Server = Target.Accept();
        ASSERT_TRUE(Server.Valid());
        std::string ServerGot;
        bool ServerEnded = false;
        // Started only after the ASSERTs above, since leaving the test with a running thread
        // object would end the program. It writes in a second thread while it reads, because doing
        // one after the other on this side could itself cause the deadlock being looked for.
        std::thread Peer([&] {
            std::thread Writer([&] {
                Server.SendAll(Down);
                Server.ShutdownWrite();
            });
            ServerEnded = Server.ReadToEnd(ServerGot);
            Writer.join();
        });
        // The way back fills up first, so that the client's writing meets it full: a pipelining client
        // sends everything before it reads a byte.
        EXPECT_TRUE(WaitUntil([&] { return Proxy.ServerToClient().size() >= (std::size_t{4} << 20); }));
        EXPECT_TRUE(Client.SendAll(Up)) << "delay " << Delay;
        Client.ShutdownWrite();
        std::string ClientGot;
        EXPECT_TRUE(Client.ReadToEnd(ClientGot)) << "delay " << Delay;
        // ServerGot and ServerEnded are written by the other thread and may be read only after
        // this join.
        Peer.join();
        EXPECT_TRUE(ServerEnded);
        EXPECT_EQ(ClientGot.size(), Down.size()) << "delay " << Delay;
        EXPECT_EQ(ServerGot.size(), Up.size()) << "delay " << Delay;
        // Compared inside EXPECT_TRUE so that a failure does not print 8 MiB of data; the sizes
        // above tell whether bytes were lost or merely changed.
        EXPECT_TRUE(ClientGot == Down) << "delay " << Delay;
        EXPECT_TRUE(ServerGot == Up) << "delay " << Delay;
        EXPECT_TRUE(Proxy.ClientToServer() == Up) << "delay " << Delay;
        EXPECT_TRUE(Proxy.ServerToClient() == Down) << "delay " << Delay;
        EXPECT_EQ(Proxy.Connections(), 1);
    }
}

// The two sessions follow each other, and the proxy's records simply join them: the two QUITs
// stand side by side. The proxy keeps raw bytes with their line ends, so the password appears here
// although the server's own log masks it.
TEST(TcpProxy, RecordsEveryConnectionInOrder)
{
    TScriptedPop3Server S;
    S.SetMessages(TwoMessages);
    TTcpProxy Proxy(S.Port(), 5);
    {
        TClient C(Proxy.Port());
        Converse(C, LoginScript, "first session");
        Converse(C, {{"STAT", {"+OK 2 300"}}, {"QUIT", {"+OK bye", "<closed>"}}}, "first session");
    }
    {
        TClient C(Proxy.Port());
        Converse(C, {{"", {"+OK ready"}}, {"QUIT", {"+OK bye", "<closed>"}}}, "second session");
    }
    EXPECT_EQ(Proxy.Connections(), 2);
    EXPECT_EQ(S.Connections(), 2);
    EXPECT_EQ(Proxy.ClientToServer(), "USER user\r\nPASS pass\r\nSTAT\r\nQUIT\r\nQUIT\r\n");
    EXPECT_EQ(Proxy.ServerToClient(),
              "+OK ready\r\n+OK\r\n+OK logged in\r\n+OK 2 300\r\n+OK bye\r\n+OK ready\r\n+OK bye\r\n");
}

TEST(TcpProxy, DelayIsLatencyThatDoesNotAddUpPerChunk)
{
    constexpr int DelayMs = 50;
    constexpr auto Delay = std::chrono::milliseconds(DelayMs);
    TRawServer Target;
    TTcpProxy Proxy(Target.Port(), DelayMs);
    TSocket Client = TSocket::Connect(Proxy.Port());
    ASSERT_TRUE(Client.Valid());
    TSocket Server = Target.Accept();
    ASSERT_TRUE(Server.Valid());
    std::thread Echo([&] { Server.Echo(); });

    auto Start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Client.SendAll("ping"));
    EXPECT_EQ(Client.Read(4), "ping");
    // The echo has no delay of its own, so 50 ms each way gives at least 100 ms. There is no upper
    // limit here, as a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - Start, 2 * Delay) << "a round trip is the delay each way";

    // Spaced a little, so that the proxy reads them one by one, yet all in flight at once: delays
    // that added up per chunk would take about 100 times the delay.
    std::string Burst;
    Start = std::chrono::steady_clock::now();
    for (int I = 0; I < 100; ++I) {
        // Counting from 100 keeps each piece at 10 bytes, so the burst is 1000 bytes, and the
        // numbers show any swap or loss.
        const std::string Piece = "piece " + std::to_string(100 + I) + "\n";
        Burst += Piece;
        ASSERT_TRUE(Client.SendAll(Piece));
        std::this_thread::sleep_for(500us);
    }
    EXPECT_EQ(Client.Read(Burst.size()), Burst);
    const auto Took = std::chrono::steady_clock::now() - Start;
    EXPECT_GE(Took, 2 * Delay);
    // The sends are spread over about 50 ms and the delays add 100 ms, so some 150 ms are
    // expected. The limit of 1000 ms leaves room for a slow machine and is still far below the
    // 5000 ms of delays added up.
    EXPECT_LT(Took, 20 * Delay);

    // Ends the echo: it sees the end of data, ends its own side, and ReadToEnd returns with
    // nothing left over. Only then can the thread be joined.
    Client.ShutdownWrite();
    std::string Rest;
    EXPECT_TRUE(Client.ReadToEnd(Rest));
    EXPECT_EQ(Rest, "");
    Echo.join();
    EXPECT_EQ(Proxy.ClientToServer(), "ping" + Burst);
    EXPECT_EQ(Proxy.ServerToClient(), "ping" + Burst);
}

// The steps of a row run one after the other on this thread, so a read to the end must come after
// the step that ends the other side. The half-close row shows that each direction ends by itself:
// the client has seen the end and can still send "after".
TEST(TcpProxy, EndOfDataIsPassedOnAfterPendingBytes)
{
    enum class TSide { Client, Server };
    enum class TDo { Send, HalfClose, Close, ReadToEnd };
    struct TStep {
        TSide Side;
        TDo Do;
        // For a step that ends a side this stays empty and is not looked at.
        std::string Bytes{};  // sent, or expected before the end
    };
    using enum TSide;
    using enum TDo;
    struct Row { const char* Name; std::vector<TStep> Steps; };
    const Row Rows[] = {
        {"server closes right after its last reply",
         {{Server, Send, "+OK bye\r\n"}, {Server, Close}, {Client, ReadToEnd, "+OK bye\r\n"}}},
        {"server half-closes and still hears the client",
         {{Server, Send, "last\r\n"}, {Server, HalfClose}, {Client, ReadToEnd, "last\r\n"},
          {Client, Send, "after\r\n"}, {Client, HalfClose}, {Server, ReadToEnd, "after\r\n"}}},
        {"client half-closes first",
         {{Client, Send, "QUIT\r\n"}, {Client, HalfClose}, {Server, ReadToEnd, "QUIT\r\n"},
          {Server, Send, "+OK bye\r\n"}, {Server, Close}, {Client, ReadToEnd, "+OK bye\r\n"}}},
    };
    for (const Row& R : Rows) {
        TRawServer Target;
        // Long enough that the end of data, read right after the bytes, would overtake them if it
        // were passed on at once.
        TTcpProxy Proxy(Target.Port(), 50);
        TSocket ClientEnd = TSocket::Connect(Proxy.Port());
        TSocket ServerEnd = Target.Accept();
        ASSERT_TRUE(ClientEnd.Valid() && ServerEnd.Valid()) << R.Name;
        // What each side sent over the whole row, the client first; the proxy's records must match
        // it exactly, with the end of data adding nothing.
        std::string Sent[2];
        for (const TStep& S : R.Steps) {
            TSocket& Who = S.Side == Client ? ClientEnd : ServerEnd;
            std::string Got;
            switch (S.Do) {
            case Send:
                EXPECT_TRUE(Who.SendAll(S.Bytes)) << R.Name;
                Sent[S.Side == Client ? 0 : 1] += S.Bytes;
                break;
            case HalfClose: Who.ShutdownWrite(); break;
            case Close: Who.Close(); break;
            case ReadToEnd:
                EXPECT_TRUE(Who.ReadToEnd(Got)) << R.Name;
                EXPECT_EQ(Got, S.Bytes) << R.Name;
                break;
            }
        }
        EXPECT_EQ(Proxy.ClientToServer(), Sent[0]) << R.Name;
        EXPECT_EQ(Proxy.ServerToClient(), Sent[1]) << R.Name;
    }
}

TEST(TcpProxy, ClientIsClosedWhenTheServerCannotBeReached)
{
    int Port = 0;
    {
        // Binding and letting go again gives a port that was free a moment ago, so nothing should
        // be listening on it when the proxy connects.
        TRawServer Gone;
        Port = Gone.Port();
    }
    EXPECT_THROW(TTcpProxy(Port, -1), std::invalid_argument);
    TTcpProxy Proxy(Port);
    TSocket Client = TSocket::Connect(Proxy.Port());
    // The proxy accepts before it knows whether the target answers, so connecting succeeds. The
    // failure shows only as an end without a byte, and the connection is still counted.
    ASSERT_TRUE(Client.Valid());
    std::string Got;
    EXPECT_TRUE(Client.ReadToEnd(Got));
    EXPECT_EQ(Got, "");
    EXPECT_EQ(Proxy.Connections(), 1);
}

TEST(TcpProxy, DestructorReturnsWhileAConnectionHoldsOn)
{
    // ServerAccepts decides whether the far end ever takes the connection, and ClientSends how
    // many bytes are on the way when the proxy is destroyed.
    struct Row {
        const char* Name;
        int DelayMs;
        bool ServerAccepts;
        std::size_t ClientSends;
    };
    const Row Rows[] = {
        {"idle connection", 0, true, 0},
        {"bytes waiting out a long delay", 60000, true, 5},
        {"server reads nothing", 0, false, std::size_t{32} << 20},
    };
    for (const Row& R : Rows) {
        TRawServer Target;
        auto Proxy = std::make_unique<TTcpProxy>(Target.Port(), R.DelayMs);
        TSocket Client = TSocket::Connect(Proxy->Port());
        ASSERT_TRUE(Client.Valid()) << R.Name;
        TSocket Server = R.ServerAccepts ? Target.Accept() : TSocket(-1);
        ASSERT_EQ(Server.Valid(), R.ServerAccepts) << R.Name;
        if (R.ServerAccepts && R.ClientSends > 0) {
            ASSERT_TRUE(Client.SendAll(Pattern(R.ClientSends, 3))) << R.Name;
            // Waits until the proxy has read the bytes, so that they really are waiting out the 60
            // s delay when it is destroyed, and not still in the client's socket.
            ASSERT_TRUE(WaitUntil([&] { return Proxy->ClientToServer().size() == R.ClientSends; })) << R.Name;
        } else if (R.ClientSends > 0) {
            // Stuck once the proxy stops reading; a proxy that buffers without bound takes it all.
            Client.SetSendPatience(300ms);
            EXPECT_FALSE(Client.SendAll(Pattern(R.ClientSends, 3))) << R.Name;
            // Less than 16 of the 32 MiB may have been taken in, which shows that the proxy stops
            // reading when it cannot pass data on.
            EXPECT_LT(Proxy->ClientToServer().size(), R.ClientSends / 2) << R.Name;
        }
        const auto Start = std::chrono::steady_clock::now();
        Proxy.reset();
        // Only a guard against a hang; it returns at once.
        EXPECT_LT(std::chrono::steady_clock::now() - Start, 5s) << R.Name;
        std::string Got;
        // Destroying the proxy must end both of its connections; a client left open would fall
        // silent and give false after 10 s.
        EXPECT_TRUE(Client.ReadToEnd(Got)) << R.Name;
        EXPECT_EQ(Got, "") << R.Name;
        if (Server.Valid()) {
            EXPECT_TRUE(Server.ReadToEnd(Got)) << R.Name;
            EXPECT_EQ(Got, "") << R.Name << ": bytes still waiting are dropped";
        }
    }
}

}  // namespace
