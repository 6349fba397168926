// The two IMAP peers of the sync tests, checked with a tiny blocking client of their own: the scripted
// server whose faults a test chooses, and Dovecot's imapd beside its POP3 server. The sync tests rely on
// exactly what is shown here.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DovecotServer.h"
#include "ScriptedImapServer.h"
#include "StandInOAuthServer.h"
#include "TempDir.h"
#include "TestBase64.h"

// Tests drive the scripted IMAP server and Dovecot over real loopback sockets and compare the
// bytes that come back with exact transcripts. TClient turns what the socket delivers, silence and
// closing included, into plain strings, so Converse can compare a whole exchange, given as a list
// of TExchange, in one assertion. Most tests are tables of rows, each run against a fresh server,
// followed by a look at the server's mailboxes or command log. Before reading that state a test
// with the scripted server often closes its client and waits for the greeting of a second
// connection, which shows that the first has been dealt with.
extern char** environ;

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A blocking line client. Line() gives a line without CR LF (a literal's lines come as lines), or what
// happened instead: "<closed>", "<silence>" (nothing for Patience) or "<unterminated:TEXT>" (TEXT,
// then nothing).
class TClient {
public:
    // The constructor reports no failure itself: a refused connection leaves Connected false, and
    // the next Line() then gives a marker instead of text.
    explicit TClient(int Port, std::chrono::milliseconds Patience = 5s) : Fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // Splits Patience into whole seconds and the rest in microseconds, so 300ms becomes {0,
        // 300000} and the default 5s becomes {5, 0}.
        timeval Wait{static_cast<time_t>(Patience.count() / 1000),
                     static_cast<suseconds_t>(Patience.count() % 1000 * 1000)};
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(static_cast<std::uint16_t>(Port));
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes a connection as soon as it fits the listen queue, so success here
        // does not mean that the server has accepted it yet.
        Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
    }
    // Closing is how a test ends its session. Several tests put the client in an inner block for
    // this, so that the server can go on to the next connection.
    ~TClient() { ::close(Fd); }
    // The object owns Fd; a copy would close the same descriptor twice.
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    bool IsConnected() const { return Connected; }

    // Errors are ignored: the server may have gone on purpose, and the next Line() tells.
    void Send(const std::string& Bytes) { ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL); }
    // Adds the line end itself, so an empty Line sends a bare CR LF, which is what Converse relies
    // on for EmptyLine.
    void Command(const std::string& Line) { Send(Line + "\r\n"); }

    // Takes one line from Buffer and reads from the socket only while no complete line is there.
    // One recv may bring several lines or half of one; the rest stays in Buffer for the next call.
    std::string Line()
    {
        for (;;) {
            std::size_t End = Buffer.find("\r\n");
            if (End != std::string::npos) {
                std::string L = Buffer.substr(0, End);
                // Removes the line and its two end bytes, so that the next search starts at the
                // following line.
                Buffer.erase(0, End + 2);
                return L;
            }
            char Chunk[65536];
            ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
            if (N > 0) {
                Buffer.append(Chunk, static_cast<std::size_t>(N));
                continue;
            }
            // The receive timeout set in the constructor ends up here. Buffer is left as it is, so
            // a later call can still complete the line if more arrives.
            if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return Buffer.empty() ? "<silence>" : "<unterminated:" + Buffer + ">";
            // An orderly end and a reset connection give the same marker. Text without a line end
            // that came before the close is not reported.
            return "<closed>";
        }
    }

    // Lines up to and including the tagged answer to Tag, or up to a marker.
    std::vector<std::string> Until(const std::string& Tag)
    {
        // The tagged answer or marker is the last element, so the result is never empty and
        // callers may use back() without a check.
        std::vector<std::string> Lines;
        for (;;) {
            Lines.push_back(Line());
            const std::string& L = Lines.back();
            // The space after Tag keeps "a" from matching "a1 OK". With "*" as Tag the first
            // untagged line ends the loop, which is how a greeting is read. The second half stops
            // at markers such as "<closed>", which would otherwise repeat forever.
            if (L.rfind(Tag + " ", 0) == 0 || (L.size() > 1 && L.front() == '<' && L.back() == '>'))
                return Lines;
        }
    }

    // Reads and drops everything until the server closes: true, or falls silent: false.
    bool ClosedByServer()
    {
        // Reads past Buffer straight from the socket, since what was said no longer matters here.
        // Each arriving chunk restarts the timeout, so Patience limits a pause and not the whole
        // call.
        for (;;) {
            char Chunk[65536];
            ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
            // A reset counts as closed too, because a server that closes with unread input may
            // cause one instead of an orderly end. An interrupted call is simply tried again.
            if (N == 0 || (N < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return true;
            // What remains is the timeout: the connection is still open but nothing came for
            // Patience.
            if (N < 0 && errno != EINTR)
                return false;
        }
    }

private:
    int Fd;
    bool Connected = false;
    // Bytes received but not yet handed out by Line().
    std::string Buffer;
};

bool StartsWith(const std::string& S, const std::string& Prefix)
{
    // Searching backwards from position 0 can match at the very start alone, so a long S is not
    // scanned. An empty Prefix matches everything.
    return S.rfind(Prefix, 0) == 0;
}


std::string Plain(const std::string& User, const std::string& Password)
{
    // SASL PLAIN is an authorization name, the user and the password with a NUL between them, the
    // first left empty here. For "user" and "pass" that is 10 bytes before encoding. The NULs are
    // built with a count, because a literal "\0" converted to std::string would be empty.
    return Base64(std::string(1, '\0') + User + std::string(1, '\0') + Password);
}

std::string XOAuth2(const std::string& User, const std::string& Token)
{
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // the 'a' of "auth" is one. The two closing \x01 bytes end the last field and the message.
    return Base64("user=" + User + "\x01" "auth=Bearer " + Token + "\x01\x01");
}

std::string OAuthBearer(const std::string& User, const std::string& Token)
{
    // Differs from XOAuth2 in its opening, which is the header "n,a=USER," followed by \x01. The
    // literal is split there for the same reason.
    return Base64("n,a=" + User + ",\x01" "auth=Bearer " + Token + "\x01\x01");
}

// One step of a conversation. Either half may be left out: an empty Send reads without sending,
// and an empty Expect sends without reading, leaving the answer in the stream for the caller.
struct TExchange {
    std::string Send;  // a command line, EmptyLine, or empty for just reading
    // Compared exactly and in order. A marker of TClient::Line() counts as a line, so "<closed>"
    // or "<silence>" can be expected like any text.
    std::vector<std::string> Expect;
};

// The client's answer to a SASL error challenge.
const std::string EmptyLine = "<empty line>";

// Sends each command and reads exactly as many lines (or markers) as expected.
void Converse(TClient& C, const std::vector<TExchange>& Script, const std::string& Name)
{
    // A mismatch does not stop the script; the later steps still run and report, each with its own
    // command in the message.
    for (const TExchange& E : Script) {
        if (!E.Send.empty())
            C.Command(E.Send == EmptyLine ? "" : E.Send);
        std::vector<std::string> Seen;
        // Reads by count and not up to a tag. A missing line costs one Patience, and a surplus
        // line stays unread and shows up as a mismatch in the next step that reads.
        for (std::size_t I = 0; I < E.Expect.size(); ++I)
            Seen.push_back(C.Line());
        EXPECT_EQ(Seen, E.Expect) << Name << ": after '" << E.Send << "'";
    }
}

// Runs a program with stdin from a file and returns its exit status and everything it printed.
std::pair<int, std::string> RunProgram(std::vector<std::string> Argv, const std::string& Input, const TempDir& Dir)
{
    // Files are used instead of pipes: the program sees end of input after Input, and it cannot
    // block on a full pipe while the loop below merely polls.
    const std::string In = Dir / "stdin", Out = Dir / "stdout";
    TempDir::Write(In, Input);
    // The pointers refer to the strings in Argv, which is this function's own copy and outlives
    // the spawn.
    std::vector<char*> Args;
    for (std::string& A : Argv)
        Args.push_back(A.data());
    // The argument array must end in a null pointer.
    Args.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, In.c_str(), O_RDONLY, 0);
    // Truncates, so a second run with the same Dir does not show the output of the first.
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so standard output already is the file when
    // standard error is made a copy of it. Both then share one file offset and do not overwrite
    // each other.
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    pid_t Pid = 0;
    // The p variant searches PATH, and the child inherits this process's environment. The error
    // comes back as the return value, not in errno.
    const int Error = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // Callers recognize the "cannot start" text and may skip their test on it, so it must keep
    // this beginning.
    if (Error != 0)
        return {-1, "cannot start " + Argv[0]};
    int Status = 0;
    const auto Deadline = std::chrono::steady_clock::now() + 30s;
    // Polls without blocking, since waitpid has no timeout. It returns 0 while the child runs; the
    // call that returns something else has also filled Status.
    while (::waitpid(Pid, &Status, WNOHANG) == 0) {
        // A hung program is killed and then reaped, so that no zombie is left. Whatever it printed
        // goes into the result to show where it stopped.
        if (std::chrono::steady_clock::now() > Deadline) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, &Status, 0);
            return {-1, Argv[0] + " hung:\n" + TempDir::Read(Out)};
        }
        std::this_thread::sleep_for(10ms);
    }
    // A program ended by a signal has no exit status and gives -1, the same as one that did not
    // start or hung.
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, TempDir::Read(Out)};
}

// ---------------------------------------------------------------------------------------------------
// The scripted server

// BODY[] of the first is 37 bytes of header (with its empty line) and 10 of body.
const std::vector<TScriptedImapMessage> ThreeMessages = {
    {1, "Subject: one\r\nFrom: a@example.org\r\n", "Body one\n"},
    {5, "Subject: two\n", "", {"\\Seen"}},
    {9, "Subject: three\n", "x\n"},
};

// The scripted server's default greeting. It lists what is offered before login; after login the
// first test expects a different list from CAPABILITY.
const std::string Greeting = "* OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN ID] ready";

// The full answer to SELECT, or to EXAMINE when ReadOnly is set. Unseen is the sequence number,
// not the UID, of the first message without \Seen, so Junk with its first message seen and its
// second not has Unseen 2.
std::vector<std::string> SelectLines(const std::string& Tag, int Exists, int UidValidity, int UidNext,
                                     bool ReadOnly = false, int Unseen = 1)
{
    std::vector<std::string> L = {
        "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)",
        ReadOnly ? "* OK [PERMANENTFLAGS ()] Flags permitted."
                 : "* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)] Flags permitted.",
        "* " + std::to_string(Exists) + " EXISTS",
        "* 0 RECENT",
    };
    // Zero stands for no unseen message, as in an empty mailbox, and then the server sends no such
    // line at all.
    if (Unseen > 0)
        L.push_back("* OK [UNSEEN " + std::to_string(Unseen) + "] First unseen.");
    L.push_back("* OK [UIDVALIDITY " + std::to_string(UidValidity) + "] UIDs valid");
    L.push_back("* OK [UIDNEXT " + std::to_string(UidNext) + "] Predicted next UID");
    L.push_back(Tag + (ReadOnly ? " OK [READ-ONLY] Examine completed." : " OK [READ-WRITE] Select completed."));
    return L;
}

// Greeting, LOGIN as a1 and SELECT INBOX as a2 of the server with ThreeMessages.
const std::vector<TExchange> SelectedScript = {
    {"", {Greeting}},
    {"a1 LOGIN user pass", {"a1 OK Logged in"}},
    {"a2 SELECT INBOX", SelectLines("a2", 3, 1000, 10)},
};

// Keeps the mailbox order, so comparisons check the order of the messages as well as which ones
// are there.
std::vector<std::uint32_t> UidsOf(const std::vector<TScriptedImapMessage>& Messages)
{
    std::vector<std::uint32_t> Uids;
    for (const TScriptedImapMessage& M : Messages)
        Uids.push_back(M.Uid);
    return Uids;
}

// The usual starting state: UIDs 1, 5 and 9 have gaps, so a test notices when a UID and a sequence
// number are mixed up, and the message with UID 5 starts out seen.
void ThreeMessagesAndJunk(TScriptedImapServer& S)
{
    S.AddMailbox("Junk", {"\\HasNoChildren", "\\Junk"});
    S.SetMessages("INBOX", ThreeMessages);
}

// One long session in which each answer depends on what earlier commands left behind. Moving,
// adding or removing a command in the middle changes the numbers expected after it.
TEST(HarnessScriptedImap, AnswersLikeAPlainImapServer)
{
    TScriptedImapServer S;
    ThreeMessagesAndJunk(S);
    // The name contains the "/" delimiter, so LIST with "*" shows this mailbox and LIST with "%"
    // does not.
    S.AddMailbox("Archive/2024");
    TClient C(S.Port());
    // In b8 UIDs 1 and 9 get \Deleted, and c1 expunges UID 9 alone, as 1 lies outside 5:9. The
    // move in c2 reports "* 1 EXPUNGE" twice because the second message becomes number 1 once the
    // first is gone. The copies made in c5 get UIDs 10 and 11, not the freed 1 and 5, since UIDs
    // are not reused. In d2 message 1 matches as deleted and message 2 as UID 11, but the first is
    // seen, which leaves 2.
    Converse(C, {
        {"", {Greeting}},
        {"a1 CAPABILITY", {"* CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN ID", "a1 OK Capability completed."}},
        {"a2 SELECT INBOX", {"a2 BAD Not logged in"}},
        {"a3 LOGIN user wrong", {"a3 NO [AUTHENTICATIONFAILED] Authentication failed."}},
        {"a4 login user pass", {"a4 OK Logged in"}},
        {"a5 CAPABILITY", {"* CAPABILITY IMAP4rev1 MOVE UIDPLUS SPECIAL-USE IDLE ID", "a5 OK Capability completed."}},
        {"a6 ID (\"name\" \"harness\")", {"* ID NIL", "a6 OK ID completed."}},
        {"a7 LIST \"\" \"*\"",
         {"* LIST () \"/\" \"INBOX\"", "* LIST (\\HasNoChildren \\Junk) \"/\" \"Junk\"",
          "* LIST () \"/\" \"Archive/2024\"", "a7 OK List completed."}},
        {"a8 LIST \"\" \"%\" RETURN (SPECIAL-USE)",
         {"* LIST () \"/\" \"INBOX\"", "* LIST (\\HasNoChildren \\Junk) \"/\" \"Junk\"", "a8 OK List completed."}},
        {"a9 LIST (SPECIAL-USE) \"\" \"*\"",
         {"* LIST (\\HasNoChildren \\Junk) \"/\" \"Junk\"", "a9 OK List completed."}},
        {"b1 UID SEARCH ALL", {"b1 BAD No mailbox selected"}},
        {"b2 SELECT inbox", SelectLines("b2", 3, 1000, 10)},
        {"b3 UID SEARCH ALL", {"* SEARCH 1 5 9", "b3 OK Search completed."}},
        {"b4 UID FETCH 1:* (UID RFC822.SIZE BODY.PEEK[HEADER])",
         {"* 1 FETCH (UID 1 RFC822.SIZE 47 BODY[HEADER] {37}", "Subject: one", "From: a@example.org", "", ")",
          "* 2 FETCH (UID 5 RFC822.SIZE 16 BODY[HEADER] {16}", "Subject: two", "", ")",
          "* 3 FETCH (UID 9 RFC822.SIZE 21 BODY[HEADER] {18}", "Subject: three", "", ")",
          "b4 OK Fetch completed."}},
        // n:* names the last message even when n is past it.
        {"b5 UID FETCH 10:* (FLAGS)", {"* 3 FETCH (UID 9 FLAGS ())", "b5 OK Fetch completed."}},
        {"b6 UID FETCH 1 BODY[]",
         {"* 1 FETCH (UID 1 BODY[] {47}", "Subject: one", "From: a@example.org", "", "Body one", " FLAGS (\\Seen))",
          "b6 OK Fetch completed."}},
        {"b7 UID FETCH 1,9 (UID FLAGS)", {"* 1 FETCH (UID 1 FLAGS (\\Seen))", "* 3 FETCH (UID 9 FLAGS ())",
                                           "b7 OK Fetch completed."}},
        {"b8 UID STORE 1,9 +FLAGS.SILENT (\\Deleted)", {"b8 OK Store completed."}},
        {"b9 UID STORE 5 -FLAGS (\\Seen)", {"* 2 FETCH (UID 5 FLAGS ())", "b9 OK Store completed."}},
        {"c1 UID EXPUNGE 5:9", {"* 3 EXPUNGE", "c1 OK Expunge completed."}},
        {"c2 UID MOVE 1:5 Junk",
         {"* OK [COPYUID 2000 1,5 1:2] Moved UIDs.", "* 1 EXPUNGE", "* 1 EXPUNGE", "c2 OK Move completed."}},
        {"c3 UID COPY 1 Spam", {"c3 NO [TRYCREATE] Mailbox doesn't exist: Spam"}},
        {"c4 SELECT Junk", SelectLines("c4", 2, 2000, 3, false, 2)},
        {"c5 UID COPY 1:* INBOX", {"c5 OK [COPYUID 1000 1:2 10:11] Copy completed."}},
        {"c6 EXPUNGE", {"* 1 EXPUNGE", "c6 OK Expunge completed."}},
        {"c7 EXAMINE INBOX", SelectLines("c7", 2, 1000, 12, true, 2)},
        {"c8 UID STORE 11 +FLAGS (\\Seen)", {"c8 NO [READ-ONLY] Mailbox is read-only"}},
        {"c9 UID FETCH 11 BODY[HEADER.FIELDS (SUBJECT)]",
         {"* 2 FETCH (UID 11 BODY[HEADER.FIELDS (SUBJECT)] {16}", "Subject: two", "", ")", "c9 OK Fetch completed."}},
        {"d1 UID SEARCH UNSEEN", {"* SEARCH 11", "d1 OK Search completed."}},
        {"d2 SEARCH OR DELETED UID 11 NOT SEEN", {"* SEARCH 2", "d2 OK Search completed."}},
        {"d3 STATUS Junk (MESSAGES UIDNEXT UIDVALIDITY UNSEEN)",
         {"* STATUS \"Junk\" (MESSAGES 1 UIDNEXT 3 UIDVALIDITY 2000 UNSEEN 1)", "d3 OK Status completed."}},
        {"d4 CREATE Spam", {"d4 OK Create completed."}},
        {"d5 UID COPY 11 Spam", {"d5 OK [COPYUID 2002 11 1] Copy completed."}},
        {"d6 CLOSE", {"d6 OK Close completed."}},
        {"d7 UID FETCH 1 (UID)", {"d7 BAD No mailbox selected"}},
        {"e1 NOOP", {"e1 OK NOOP completed."}},
        {"e2 FROB", {"e2 BAD Unknown command"}},
        {"e3 LOGOUT", {"* BYE Logging out", "e3 OK Logout completed.", "<closed>"}},
    }, "normal session");

    // The COPY of c5 took the messages of Junk with their flags; EXAMINE set no \Seen, and its CLOSE
    // expunged nothing.
    const std::vector<TScriptedImapMessage> Inbox = S.Messages("INBOX"), Junk = S.Messages("Junk");
    // The original UIDs 1, 5 and 9 are all gone by now; these are the copies that came back from
    // Junk.
    EXPECT_EQ(UidsOf(Inbox), (std::vector<std::uint32_t>{10, 11}));
    // \Seen comes from the BODY[] fetch in b6 and \Deleted from b8. Both went along to Junk and
    // back.
    EXPECT_EQ(Inbox[0].Flags, (std::vector<std::string>{"\\Seen", "\\Deleted"}));
    // Its \Seen was taken away in b9, and c8 failed to set it again because the mailbox was opened
    // read-only.
    EXPECT_TRUE(Inbox[1].Flags.empty());
    // UID 1 of Junk carried \Deleted along from INBOX, so the EXPUNGE in c6 removed it.
    EXPECT_EQ(UidsOf(Junk), std::vector<std::uint32_t>{2});
    EXPECT_EQ(S.Messages("Archive/2024").size(), 0u);
    EXPECT_EQ(UidsOf(S.Messages("Spam")), std::vector<std::uint32_t>{1});
    EXPECT_EQ(S.Connections(), 1);
    // Entries 0 and 1 are CAPABILITY and the SELECT refused before login. The log drops the tag
    // and keeps the command as typed, in its own letter case, but masks the password whether it
    // was right or wrong.
    EXPECT_EQ(S.Commands()[2], "LOGIN user ***");
    EXPECT_EQ(S.Commands()[3], "login user ***");
    EXPECT_EQ(S.Commands().back(), "LOGOUT");
}

// What a client sees of the HugeLiteral fault: the announcement, 4096 bytes of filler, then
// nothing more although the literal is far from complete.
std::vector<std::string> HugeLiteralLines()
{
    std::vector<std::string> L = {"* 1 FETCH (UID 1 BODY[HEADER] {4294967296000}"};
    // 10 characters and 68 times 'x' make 78, and with CR LF each filler line takes 80 bytes.
    const std::string Filler = "X-Filler: " + std::string(68, 'x');
    // Adds the filler lines that fit completely: 51 of them, which is 4080 bytes.
    for (std::size_t Sent = 0; Sent + Filler.size() + 2 <= 4096; Sent += Filler.size() + 2)
        L.push_back(Filler);
    // The 16 bytes left over, 4096 % 80, are "X-Filler: " and six 'x'. With no line end and no
    // further data they come back as an unterminated line.
    L.push_back("<unterminated:" + Filler.substr(0, 4096 % (Filler.size() + 2)) + ">");
    return L;
}

// Each row breaks one point of the same conversation and checks three things: what the client
// reads, that the fault counted once, and what is left in INBOX.
TEST(HarnessScriptedImap, FaultsAsTheClientSeesThem)
{
    // The normal conversation up to the faulted command; the answers before it are read up to their tag.
    struct Step { const char* Command; const char* Line; };
    // Command is the name under which a fault is set, and Line is what the client sends. The
    // greeting has no line, since the server speaks first. Steps run in this order, so a row's
    // fault is met with all earlier steps done.
    const Step Steps[] = {
        {"GREETING", ""}, {"LOGIN", "a1 LOGIN user pass"}, {"SELECT", "a2 SELECT INBOX"},
        {"UID SEARCH", "a3 UID SEARCH ALL"}, {"UID FETCH", "a4 UID FETCH 1:* (UID BODY.PEEK[HEADER])"},
        {"UID MOVE", "a5 UID MOVE 5 Junk"}, {"LOGOUT", "a6 LOGOUT"},
    };
    // The undisturbed answer to the UID FETCH step. The first message takes five lines and the
    // other two take four each.
    const std::vector<std::string> Fetched = {
        "* 1 FETCH (UID 1 BODY[HEADER] {37}", "Subject: one", "From: a@example.org", "", ")",
        "* 2 FETCH (UID 5 BODY[HEADER] {16}", "Subject: two", "", ")",
        "* 3 FETCH (UID 9 BODY[HEADER] {18}", "Subject: three", "", ")", "a4 OK Fetch completed."};
    // Keeps the first Keep lines and appends More. With Fetched and 5 this gives message 1
    // complete, then the fault; with "HELLO?" and 1 it puts the garbage ahead of the normal
    // answer. The parameters are copies, so Fetched stays intact for the other rows.
    const auto Then = [](std::vector<std::string> Lines, std::vector<std::string> More, std::size_t Keep) {
        Lines.resize(Keep);
        Lines.insert(Lines.end(), More.begin(), More.end());
        return Lines;
    };
    struct Row {
        const char* Name;
        const char* Command;
        TImapFault Fault;
        std::vector<std::string> Seen;
        std::vector<std::uint32_t> Inbox;  // INBOX afterwards
        // Empty leaves the server's own wording for the fault; the default lets most rows omit it.
        std::string Line{};                // SetFaultLine
    };
    const std::vector<std::uint32_t> All = {1, 5, 9};
    // INBOX tells whether a faulted command took effect: a refused or dropped UID MOVE leaves all
    // three messages. In the LOGOUT row the move was carried out normally before, so UID 5 is
    // missing there.
    const Row Rows[] = {
        {"greeting NO", "GREETING", TImapFault::No, {"* NO failure"}, All},
        {"greeting BYE", "GREETING", TImapFault::Bye, {"* BYE going away", "<closed>"}, All},
        {"greeting after garbage", "GREETING", TImapFault::Garbage, {"HELLO?", Greeting}, All},
        {"greeting stalls", "GREETING", TImapFault::Stall, {"<silence>"}, All},
        {"LOGIN refused with a line of its own", "LOGIN", TImapFault::No, {"a1 NO [UNAVAILABLE] try later"}, All,
         "NO [UNAVAILABLE] try later"},
        {"LOGIN stalls", "LOGIN", TImapFault::Stall, {"<silence>"}, All},
        {"SELECT BAD", "SELECT", TImapFault::Bad, {"a2 BAD failure"}, All},
        {"SELECT dropped", "SELECT", TImapFault::Drop, {"<closed>"}, All},
        {"UID SEARCH BYE", "UID SEARCH", TImapFault::Bye, {"* BYE going away", "<closed>"}, All},
        {"UID FETCH BYE after the first response", "UID FETCH", TImapFault::Bye,
         Then(Fetched, {"* BYE going away", "<closed>"}, 5), All},
        {"UID FETCH with a huge literal", "UID FETCH", TImapFault::HugeLiteral, HugeLiteralLines(), All},
        {"UID FETCH after garbage", "UID FETCH", TImapFault::Garbage, Then({"HELLO?"}, Fetched, 1), All},
        {"UID FETCH with the first message expunged", "UID FETCH", TImapFault::ExpungeFirst,
         {"* 1 EXPUNGE", "* 1 FETCH (UID 5 BODY[HEADER] {16}", "Subject: two", "", ")",
          "* 2 FETCH (UID 9 BODY[HEADER] {18}", "Subject: three", "", ")", "a4 OK Fetch completed."},
         {5, 9}},
        {"UID MOVE refused", "UID MOVE", TImapFault::No, {"a5 NO failure"}, All},
        {"UID MOVE dropped", "UID MOVE", TImapFault::Drop, {"<closed>"}, All},
        {"LOGOUT stalls", "LOGOUT", TImapFault::Stall, {"<silence>"}, {1, 9}},
    };
    for (const Row& R : Rows) {
        TScriptedImapServer S;
        ThreeMessagesAndJunk(S);
        // The 1 limits the fault to a single use, so the second connection further down gets a
        // normal greeting even in the rows that fault the greeting.
        S.SetFault(R.Command, R.Fault, 1);
        if (!R.Line.empty())
            S.SetFaultLine(R.Command, R.Line);
        {
            // Short patience: a stall is only ever seen as nothing arriving.
            TClient C(S.Port(), 300ms);
            for (const Step& St : Steps) {
                if (*St.Line)
                    C.Command(St.Line);
                // Compares through std::string because both sides are const char*, and == on those
                // would compare addresses.
                if (St.Command == std::string(R.Command)) {
                    // The command has been sent already, so the script has an empty Send and just
                    // reads. The remaining steps are left out.
                    Converse(C, {{"", R.Seen}}, R.Name);
                    break;
                }
                // The tags in Steps are two characters long. The greeting is untagged, and "*"
                // makes Until stop at its first line.
                const std::string Tag = *St.Line ? std::string(St.Line).substr(0, 2) : "*";
                const std::vector<std::string> Answer = C.Until(Tag);
                // The steps before the fault must succeed, or the row would be testing some other
                // state than its name says.
                EXPECT_TRUE(StartsWith(Answer.back(), Tag + " OK")) << R.Name << ": " << St.Line;
            }
        }
        // Guards against a row that passes although its fault was never triggered.
        EXPECT_EQ(S.FaultsServed(), 1) << R.Name;
        // The next connection is served only after the last one ended, so its greeting marks that.
        TClient Next(S.Port());
        EXPECT_EQ(Next.Line(), Greeting) << R.Name;
        EXPECT_EQ(UidsOf(S.Messages("INBOX")), R.Inbox) << R.Name;
    }
}

// Shows that the count of a fault belongs to the server and not to a connection, so a client that
// reconnects meets the rest of it.
TEST(HarnessScriptedImap, FaultCountsSpanConnections)
{
    TScriptedImapServer S;
    ThreeMessagesAndJunk(S);
    // The second and third UID FETCH are refused, whichever connection sends them.
    S.SetFault("uid fetch", TImapFault::No, 2, 1);
    // Set and then cleared at once by the next call; the NOOP in the loop below checks that
    // nothing of it remains.
    S.SetFault("NOOP", TImapFault::Bad);
    S.SetFault("NOOP", TImapFault::Bad, 0);
    // The four fetches over two connections are numbered 1 to 4. One is let through, two are
    // refused and the fourth works again, so the refusals fall on "c" of the first connection and
    // "b" of the second.
    const std::vector<std::string> Answers[] = {{"b OK Fetch completed.", "c NO failure"},
                                                {"b NO failure", "c OK Fetch completed."}};
    for (const std::vector<std::string>& Expected : Answers) {
        TClient C(S.Port());
        Converse(C, SelectedScript, "login");
        std::vector<std::string> Seen;
        for (const std::string Tag : {"b", "c"}) {
            C.Command(Tag + " UID FETCH 9 (UID)");
            Seen.push_back(C.Until(Tag).back());
        }
        EXPECT_EQ(Seen, Expected);
        C.Command("d NOOP");
        EXPECT_EQ(C.Line(), "d OK NOOP completed.") << "Times 0 clears a fault";
    }
    // Two refused fetches; the cleared NOOP fault adds nothing.
    EXPECT_EQ(S.FaultsServed(), 2);
    EXPECT_EQ(S.Connections(), 2);

    // A wrong setup throws in the test thread instead of leaving a fault that never fires.
    // Rejected are an unknown command, a fault that does not fit its command, a count of -2, a
    // command that takes no fault line, a UID used twice and a mailbox that was not added.
    EXPECT_THROW(S.SetFault("XYZZY", TImapFault::No), std::invalid_argument);
    EXPECT_THROW(S.SetFault("SELECT", TImapFault::HugeLiteral), std::invalid_argument);
    EXPECT_THROW(S.SetFault("FETCH", TImapFault::ExpungeFirst), std::invalid_argument);
    EXPECT_THROW(S.SetFault("NOOP", TImapFault::No, -2), std::invalid_argument);
    EXPECT_THROW(S.SetFaultLine("DONE", "NO"), std::invalid_argument);
    EXPECT_THROW(S.SetMessages("INBOX", {{2, "a: b\n"}, {2, "a: b\n"}}), std::invalid_argument);
    EXPECT_THROW(S.SetMessages("Spam", {}), std::invalid_argument);
}

// Runs each way to log in and then compares the complete command log, which must show what was
// tried without showing passwords or tokens.
TEST(HarnessScriptedImap, LoginsAndWhatTheCommandLogShowsOfThem)
{
    const std::vector<std::string> Tokens = {"AUTH=PLAIN", "AUTH=XOAUTH2", "AUTH=OAUTHBEARER"};
    // Offers all three mechanisms before login and makes "at-1" valid for alice alone, so the same
    // token sent for "user" must fail.
    const auto WithTokens = [&](TScriptedImapServer& S) {
        std::vector<std::string> Before = {"IMAP4rev1", "SASL-IR"};
        Before.insert(Before.end(), Tokens.begin(), Tokens.end());
        S.SetCapabilities(Before, {"IMAP4rev1"});
        S.SetAccessToken("alice", "at-1");
    };
    // Leaves the server at its defaults, where the password login is user and pass.
    const auto Nothing = [](TScriptedImapServer&) {};
    const std::string Failed = "NO [AUTHENTICATIONFAILED] Authentication failed.";
    // A refused token gets a continuation with an encoded error first. The tagged NO follows after
    // the client has answered it, so those rows have one more exchange.
    const std::string GmailError =
        "+ " + Base64("{\"status\":\"400\",\"schemes\":\"Bearer\",\"scope\":\"https://mail.google.com/\"}");
    const std::string BearerError = "+ " + Base64("{\"status\":\"invalid_token\",\"scope\":\"mail\"}");
    // A probe for the login state: LIST works after login and is answered BAD before it. That
    // shows more than the tagged answer to the login command does.
    const TExchange LoggedIn = {"z LIST \"\" INBOX", {"* LIST () \"/\" \"INBOX\"", "z OK List completed."}};
    const TExchange NotLoggedIn = {"z LIST \"\" INBOX", {"z BAD Not logged in"}};
    struct Row {
        const char* Name;
        std::function<void(TScriptedImapServer&)> Setup;
        std::vector<TExchange> Script;  // after the greeting
        // The expected log. A SASL answer is an entry of its own: "***" for data, "" for an empty
        // line and "*" for a cancelled exchange.
        std::vector<std::string> Commands;
    };
    // A command with literals is a single log entry even though it takes several lines: "LOGIN {4}
    // ***" stops at the first literal's size, so neither the user name nor the password appears.
    // With {4+} the client sends on without waiting, so there are no go-ahead lines to expect.
    const Row Rows[] = {
        {"LOGIN with quoted strings", Nothing,
         {{"a LOGIN \"user\" \"pass\"", {"a OK Logged in"}}, LoggedIn}, {"LOGIN \"user\" ***", "LIST \"\" INBOX"}},
        {"LOGIN with literals", Nothing,
         {{"a LOGIN {4}", {"+ Ready for literal data"}}, {"user {4}", {"+ Ready for literal data"}},
          {"pass", {"a OK Logged in"}}, LoggedIn},
         {"LOGIN {4} ***", "LIST \"\" INBOX"}},
        {"LOGIN with non-synchronizing literals", Nothing,
         {{"a LOGIN {4+}\r\nuser {4+}\r\npass", {"a OK Logged in"}}, LoggedIn}, {"LOGIN {4+} ***", "LIST \"\" INBOX"}},
        {"LOGIN with a wrong password", Nothing, {{"a LOGIN user secret", {"a " + Failed}}, NotLoggedIn},
         {"LOGIN user ***", "LIST \"\" INBOX"}},
        {"LOGIN where it is disabled",
         [](TScriptedImapServer& S) { S.SetCapabilities({"IMAP4rev1", "LOGINDISABLED"}, {"IMAP4rev1"}); },
         {{"a LOGIN user pass", {"a NO [PRIVACYREQUIRED] LOGIN is disabled"}}, NotLoggedIn},
         {"LOGIN user ***", "LIST \"\" INBOX"}},
        {"PLAIN with an initial response", Nothing,
         {{"a AUTHENTICATE PLAIN " + Plain("user", "pass"), {"a OK Logged in"}}, LoggedIn},
         {"AUTHENTICATE PLAIN ***", "LIST \"\" INBOX"}},
        {"PLAIN after the server's go-ahead", Nothing,
         {{"a AUTHENTICATE PLAIN", {"+ "}}, {Plain("user", "pass"), {"a OK Logged in"}}, LoggedIn},
         {"AUTHENTICATE PLAIN", "***", "LIST \"\" INBOX"}},
        {"PLAIN with an empty initial response", Nothing, {{"a AUTHENTICATE PLAIN =", {"a " + Failed}}, NotLoggedIn},
         {"AUTHENTICATE PLAIN ***", "LIST \"\" INBOX"}},
        {"PLAIN cancelled", Nothing,
         {{"a AUTHENTICATE PLAIN", {"+ "}}, {"*", {"a BAD Authentication aborted"}}, NotLoggedIn},
         {"AUTHENTICATE PLAIN", "*", "LIST \"\" INBOX"}},
        {"PLAIN with a wrong password", Nothing, {{"a AUTHENTICATE PLAIN " + Plain("user", "x"), {"a " + Failed}}},
         {"AUTHENTICATE PLAIN ***"}},
        {"initial response without SASL-IR",
         [](TScriptedImapServer& S) { S.SetCapabilities({"IMAP4rev1", "AUTH=PLAIN"}, {"IMAP4rev1"}); },
         {{"a AUTHENTICATE PLAIN " + Plain("user", "pass"), {"a BAD Initial response without SASL-IR"}}},
         {"AUTHENTICATE PLAIN ***"}},
        {"XOAUTH2 not offered", Nothing,
         {{"a AUTHENTICATE XOAUTH2 " + XOAuth2("user", "at-1"), {"a NO Unsupported authentication mechanism."}}},
         {"AUTHENTICATE XOAUTH2 ***"}},
        {"XOAUTH2", WithTokens, {{"a AUTHENTICATE XOAUTH2 " + XOAuth2("alice", "at-1"), {"a OK Logged in"}}, LoggedIn},
         {"AUTHENTICATE XOAUTH2 ***", "LIST \"\" INBOX"}},
        {"XOAUTH2 with a wrong token", WithTokens,
         {{"a AUTHENTICATE XOAUTH2 " + XOAuth2("alice", "at-2"), {GmailError}}, {EmptyLine, {"a " + Failed}},
          NotLoggedIn},
         {"AUTHENTICATE XOAUTH2 ***", "", "LIST \"\" INBOX"}},
        {"XOAUTH2 with another user's token", WithTokens,
         {{"a AUTHENTICATE XOAUTH2", {"+ "}}, {XOAuth2("user", "at-1"), {GmailError}}, {EmptyLine, {"a " + Failed}}},
         {"AUTHENTICATE XOAUTH2", "***", ""}},
        {"OAUTHBEARER", WithTokens,
         {{"a AUTHENTICATE OAUTHBEARER " + OAuthBearer("alice", "at-1"), {"a OK Logged in"}}, LoggedIn},
         {"AUTHENTICATE OAUTHBEARER ***", "LIST \"\" INBOX"}},
        {"OAUTHBEARER with a wrong token", WithTokens,
         {{"a AUTHENTICATE OAUTHBEARER " + OAuthBearer("alice", "at-2"), {BearerError}}, {"AQ==", {"a " + Failed}}},
         {"AUTHENTICATE OAUTHBEARER ***", "***"}},
        {"PREAUTH greeting", [](TScriptedImapServer& S) { S.SetGreeting("* PREAUTH welcome"); }, {LoggedIn},
         {"LIST \"\" INBOX"}},
        {"a second login", Nothing,
         {{"a LOGIN user pass", {"a OK Logged in"}}, {"b AUTHENTICATE PLAIN", {"b BAD Already logged in"}}},
         {"LOGIN user ***", "AUTHENTICATE PLAIN"}},
    };
    for (const Row& R : Rows) {
        TScriptedImapServer S;
        R.Setup(S);
        {
            TClient C(S.Port());
            // Any greeting will do, since the rows use different ones; just the markers for
            // silence and closing are ruled out.
            EXPECT_FALSE(StartsWith(C.Line(), "<")) << R.Name;
            Converse(C, R.Script, R.Name);
        }
        TClient Next(S.Port());
        // Waits until the earlier connection has ended, so the log is complete when it is read.
        // The text is not checked because the greeting depends on Setup, and this connection sends
        // no command that would add to the log.
        Next.Line();
        EXPECT_EQ(S.Commands(), R.Commands) << R.Name;
    }
}

// What the server does follows from what it announces: an extension missing from the list is
// refused, and its traces disappear from the other answers too.
TEST(HarnessScriptedImap, CapabilitiesDecideWhatIsRefused)
{
    const std::vector<std::string> Before = {"IMAP4rev1", "AUTH=PLAIN"};
    struct Row {
        const char* Name;
        std::vector<std::string> After;
        std::vector<TExchange> Script;  // after login and SELECT INBOX
    };
    // Without UIDPLUS the copy and the move still work but report no COPYUID, so a client cannot
    // learn the new UIDs from them. Without SPECIAL-USE the \Junk attribute is gone from LIST
    // while \HasNoChildren stays.
    const Row Rows[] = {
        {"no MOVE", {"IMAP4rev1", "UIDPLUS"},
         {{"b UID MOVE 1 Junk", {"b BAD Unknown command"}},
          {"c UID COPY 1 Junk", {"c OK [COPYUID 2000 1 1] Copy completed."}}}},
        {"no UIDPLUS", {"IMAP4rev1", "MOVE"},
         {{"b UID EXPUNGE 1", {"b BAD Unknown command"}}, {"c UID COPY 1 Junk", {"c OK Copy completed."}},
          {"d UID MOVE 1 Junk", {"* 1 EXPUNGE", "d OK Move completed."}}}},
        {"no SPECIAL-USE", {"IMAP4rev1"},
         {{"b LIST \"\" \"*\"",
           {"* LIST () \"/\" \"INBOX\"", "* LIST (\\HasNoChildren) \"/\" \"Junk\"", "b OK List completed."}},
          {"c LIST (SPECIAL-USE) \"\" \"*\"", {"c BAD SPECIAL-USE is not supported"}},
          {"d LIST \"\" \"*\" RETURN (SPECIAL-USE)", {"d BAD SPECIAL-USE is not supported"}}}},
        {"no IDLE or ID", {"IMAP4rev1"},
         {{"b IDLE", {"b BAD Unknown command"}}, {"c ID NIL", {"c BAD Unknown command"}}}},
    };
    for (const Row& R : Rows) {
        TScriptedImapServer S;
        ThreeMessagesAndJunk(S);
        S.SetCapabilities(Before, R.After);
        TClient C(S.Port());
        // Before holds for the greeting, whichever list a row uses after login. STARTTLS is in
        // neither list and is therefore an unknown command.
        Converse(C, {{"", {"* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready"}},
                     {"a0 STARTTLS", {"a0 BAD Unknown command"}},
                     {"a1 LOGIN user pass", {"a1 OK Logged in"}},
                     {"a2 SELECT INBOX", SelectLines("a2", 3, 1000, 10)}},
                 R.Name);
        Converse(C, R.Script, R.Name);
    }

    TScriptedImapServer S;
    S.SetGreeting("* BYE not today");
    TClient C(S.Port());
    // A BYE greeting ends the connection with no command sent.
    Converse(C, {{"", {"* BYE not today", "<closed>"}}}, "BYE greeting");
}

// A TLS record of Type whose body holds every byte value, line ends and NULs included.
std::string TlsRecord(char Type, std::size_t Length)
{
    // The five header bytes of a TLS record: type, version 3.1 and the body length with the high
    // byte first. A length of 517 gives 2 and 5.
    std::string R = {Type, '\x03', '\x01', static_cast<char>(Length >> 8), static_cast<char>(Length & 0xff)};
    // Counts up and starts again after 255, so 517 bytes go through every value twice. The bytes
    // of the two-byte record are just 0 and 1.
    for (std::size_t I = 0; I < Length; ++I)
        R += static_cast<char>(I % 256);
    return R;
}

// The server agrees to STARTTLS and then does not speak TLS. Checked are what the client reads and
// what the log keeps of the bytes it sends, which tells whether a client carried on in the clear.
TEST(HarnessScriptedImap, PretendedStartTlsHandshakes)
{
    // In TLS, type 0x16 is a handshake record and 0x15 is an alert.
    const std::string Hello = TlsRecord('\x16', 517), Alert = TlsRecord('\x15', 2);
    // Choosing a pretended handshake is enough to have STARTTLS added to the offered capabilities.
    const std::string Offering = "* OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN ID STARTTLS] ready";
    const std::vector<std::string> Garbage = {"a OK Begin TLS negotiation now", "* OK not really TLS",
                                              "* OK not really TLS", "* OK not really TLS", "<closed>"};
    const std::vector<std::string> Closed = {"a OK Begin TLS negotiation now", "<closed>"};
    struct Row {
        const char* Name;
        TStartTlsHandshake Mode;
        std::string WithStartTls;  // sent in the same write as STARTTLS
        std::string Later;         // sent once the server has closed its side
        std::vector<std::string> Seen;
        std::vector<std::string> Commands;
    };
    // However many TLS records arrive, the log holds one "<tls bytes>" entry for them. The last
    // row shows that a clear command directly after such a record is still recognized and logged,
    // with its password masked.
    const Row Rows[] = {
        {"garbage, then the client gives up", TStartTlsHandshake::Garbage, "", Hello + Alert, Garbage,
         {"STARTTLS", "<tls bytes>"}},
        {"closed, then the client gives up", TStartTlsHandshake::Close, "", Hello, Closed, {"STARTTLS", "<tls bytes>"}},
        {"ClientHello sent along with STARTTLS", TStartTlsHandshake::Garbage, Hello, Alert, Garbage,
         {"STARTTLS", "<tls bytes>"}},
        {"a client that goes on in the clear is on record", TStartTlsHandshake::Close, "",
         Hello + "b LOGIN user pass\r\n", Closed, {"STARTTLS", "<tls bytes>", "LOGIN user ***"}},
    };
    for (const Row& R : Rows) {
        TScriptedImapServer S;
        S.SetStartTlsHandshake(R.Mode);
        {
            TClient C(S.Port());
            EXPECT_EQ(C.Line(), Offering);
            // Send and not Command, so that a ClientHello can follow the line end within the same
            // write and reach the server together with the command.
            C.Send("a STARTTLS\r\n" + R.WithStartTls);
            Converse(C, {{"", R.Seen}}, R.Name);
            // The client has read "<closed>" by now, but that is the server's sending side. The
            // server goes on reading, which is why these bytes can still appear in the log.
            C.Send(R.Later);
        }
        TClient Next(S.Port());
        EXPECT_EQ(Next.Line(), Offering) << R.Name;
        EXPECT_EQ(S.Commands(), R.Commands) << R.Name;
    }

    // After login STARTTLS is refused and the session goes on.
    TScriptedImapServer S;
    S.SetStartTlsHandshake(TStartTlsHandshake::Close);
    TClient C(S.Port());
    Converse(C, {{"", {Offering}}, {"a LOGIN user pass", {"a OK Logged in"}},
                 {"b STARTTLS", {"b BAD Already logged in"}}, {"c NOOP", {"c OK NOOP completed."}}},
             "STARTTLS after login");

    // Repeats both modes with a real TLS client, so the result does not rest on the handmade
    // records alone.
    for (TStartTlsHandshake Mode : {TStartTlsHandshake::Garbage, TStartTlsHandshake::Close}) {
        TScriptedImapServer O;
        O.SetStartTlsHandshake(Mode);
        TempDir Dir;
        const std::string Address = "127.0.0.1:" + std::to_string(O.Port());
        const auto [Status, Output] = RunProgram(
            {"openssl", "s_client", "-connect", Address, "-starttls", "imap", "-quiet"}, "a LOGIN user pass\r\n", Dir);
        // The skip leaves the test here. The table and the check after login have already run by
        // then.
        if (StartsWith(Output, "cannot start"))
            GTEST_SKIP() << "openssl is not installed";
        // openssl must report a failed handshake; exit status 0 would mean that it took the
        // pretended one for real.
        EXPECT_NE(Status, 0) << Output;
        TClient Next(O.Port());
        EXPECT_EQ(Next.Line(), Offering);
        // openssl asks for the capabilities first, as a careful client does.
        EXPECT_EQ(O.Commands(), (std::vector<std::string>{"CAPABILITY", "STARTTLS", "<tls bytes>"})) << Output;
    }
}

// New mail is announced without a request, but just to a client that has the mailbox selected.
TEST(HarnessScriptedImap, NewMailReachesAnIdlingOrWaitingClient)
{
    TScriptedImapServer S;
    ThreeMessagesAndJunk(S);
    TClient C(S.Port());
    Converse(C, SelectedScript, "login");
    C.Command("b IDLE");
    EXPECT_EQ(C.Line(), "+ idling");
    // UID 0 lets the server choose the next one. UIDNEXT was 10, so this message gets 10, as the
    // search further down shows.
    S.NewMail({0, "Subject: four\n", "x\n"});
    EXPECT_EQ(C.Line(), "* 4 EXISTS");
    C.Command("DONE");
    EXPECT_EQ(C.Line(), "b OK Idle completed.");

    // Between commands too, without any command that would fetch it.
    S.NewMail({20, "Subject: five\n"});
    EXPECT_EQ(C.Line(), "* 5 EXISTS");
    // The message before it had the explicit UID 20, so this one becomes 21 and not 11.
    S.NewMail({0, "Subject: six\n"});
    Converse(C, {{"", {"* 6 EXISTS"}},
                 {"c UID SEARCH ALL", {"* SEARCH 1 5 9 10 20 21", "c OK Search completed."}},
                 {"d UID FETCH 21 (UID BODY.PEEK[HEADER])",
                  {"* 6 FETCH (UID 21 BODY[HEADER] {16}", "Subject: six", "", ")", "d OK Fetch completed."}},
                 {"e SELECT Junk", SelectLines("e", 0, 2000, 1, false, 0)}},
             "new mail between commands");
    // Not for a client that looks at another mailbox.
    S.NewMail({0, "Subject: seven\n"});
    // NOOP must be answered by its own line alone. Had the new mail been announced here, "* 7
    // EXISTS" would have come first and caused a mismatch.
    Converse(C, {{"f NOOP", {"f OK NOOP completed."}}}, "another mailbox");
    // The seventh message did arrive in INBOX with UID 22, although the client was not told.
    EXPECT_EQ(UidsOf(S.Messages("INBOX")), (std::vector<std::uint32_t>{1, 5, 9, 10, 20, 21, 22}));
    EXPECT_EQ(S.Commands(), (std::vector<std::string>{"LOGIN user ***", "SELECT INBOX", "IDLE", "DONE",
                                                      "UID SEARCH ALL", "UID FETCH 21 (UID BODY.PEEK[HEADER])",
                                                      "SELECT Junk", "NOOP"}));
    // A UID below ones already given out is refused, since UIDs in a mailbox must grow.
    EXPECT_THROW(S.NewMail({3, "Subject: old\n"}), std::invalid_argument);
}

// Several commands arrive in one write, and each must be answered in turn, also when one in the
// middle is faulted.
TEST(HarnessScriptedImap, PipelinedCommandsAreAnsweredInOrder)
{
    // The last two commands change the mailbox, so INBOX shows afterwards whether the server got
    // that far.
    const std::string Together = "b UID FETCH 1 (UID)\r\nc UID FETCH 5 (UID)\r\n"
                                 "d UID STORE 9 +FLAGS.SILENT (\\Deleted)\r\ne UID EXPUNGE 9\r\n";
    const std::vector<std::string> First = {"* 1 FETCH (UID 1)", "b OK Fetch completed."};
    // Puts the lines common to all rows in front of More: the first fetch succeeds in each of
    // them.
    const auto Then = [&](std::vector<std::string> More) {
        std::vector<std::string> Lines = First;
        Lines.insert(Lines.end(), More.begin(), More.end());
        return Lines;
    };
    struct Row {
        const char* Name;
        std::function<void(TScriptedImapServer&)> Setup;
        std::vector<std::string> Seen;
        std::vector<std::uint32_t> Inbox;
    };
    // Both faults let one UID FETCH pass and hit the next. A drop ends the connection, so the
    // STORE and EXPUNGE already sent are not carried out and UID 9 stays; after a refusal they
    // are, and it goes.
    const Row Rows[] = {
        {"every answer in order", [](TScriptedImapServer&) {},
         Then({"* 2 FETCH (UID 5)", "c OK Fetch completed.", "d OK Store completed.", "* 3 EXPUNGE",
               "e OK Expunge completed."}),
         {1, 5}},
        {"second UID FETCH dropped", [](TScriptedImapServer& S) { S.SetFault("UID FETCH", TImapFault::Drop, 1, 1); },
         Then({"<closed>"}), {1, 5, 9}},
        {"second UID FETCH refused, the rest answered",
         [](TScriptedImapServer& S) { S.SetFault("UID FETCH", TImapFault::No, 1, 1); },
         Then({"c NO failure", "d OK Store completed.", "* 3 EXPUNGE", "e OK Expunge completed."}), {1, 5}},
    };
    for (const Row& R : Rows) {
        TScriptedImapServer S;
        ThreeMessagesAndJunk(S);
        R.Setup(S);
        {
            TClient C(S.Port());
            // Login, SELECT and the rest in one write: nothing more follows, so a server that waits for
            // more input before it answers shows as silence.
            C.Send("a1 LOGIN user pass\r\na2 SELECT INBOX\r\n" + Together);
            // Split into three reads so that a mismatch names the part that went wrong; nothing is
            // sent here.
            Converse(C, {{"", {Greeting, "a1 OK Logged in"}}, {"", SelectLines("a2", 3, 1000, 10)}, {"", R.Seen}},
                     R.Name);
        }
        TClient Next(S.Port());
        EXPECT_EQ(Next.Line(), Greeting) << R.Name;
        EXPECT_EQ(UidsOf(S.Messages("INBOX")), R.Inbox) << R.Name;
    }
}

// Input that is too long must not grow the server's buffer without end, and must not stop it from
// serving the next client.
TEST(HarnessScriptedImap, OverlongCommandsEndOnlyThatConnection)
{
    struct Row {
        const char* Name;
        std::string Send;
        std::vector<std::string> Seen;
        std::vector<std::string> Commands;
    };
    // With {100000+} the client sends the data unasked, so the server cannot decline it and
    // closes. With {100000} the client has to wait for a go-ahead, so a BAD is enough, and the
    // NOOP behind it is read as a new command.
    const Row Rows[] = {
        {"a line without end", std::string(1 << 20, 'A'), {"<closed>"}, {"<overlong line>"}},
        {"a huge non-synchronizing literal", "a LOGIN {100000+}\r\n" + std::string(100000, 'u'), {"<closed>"},
         {"<overlong line>"}},
        {"a huge synchronizing literal is refused", "a LOGIN {100000}\r\nb NOOP\r\n",
         {"a BAD Literal too big", "b OK NOOP completed."}, {"LOGIN {100000}", "NOOP"}},
    };
    for (const Row& R : Rows) {
        TScriptedImapServer S;
        {
            TClient C(S.Port());
            EXPECT_EQ(C.Line(), Greeting);
            // The server may close while this is still being written. Send ignores the error, and
            // Line() then reports the close whether it came as an end or a reset.
            C.Send(R.Send);
            Converse(C, {{"", R.Seen}}, R.Name);
        }
        TClient Next(S.Port());
        EXPECT_EQ(Next.Line(), Greeting) << R.Name;
        EXPECT_EQ(S.Commands(), R.Commands) << R.Name;
    }
}

// Destroying the server must end a session in any state. If the destructor waited for the client
// instead, this test would hang, because the client stays open throughout.
TEST(HarnessScriptedImap, DestructorReturnsWhileAClientHoldsOn)
{
    struct Row {
        const char* Name;
        // Null means that no fault is set, and the Fault of that row is then unused.
        const char* Command;
        TImapFault Fault;
        std::string Line;
        std::string Answer;  // the start of what the server says to Line, empty for nothing
    };
    const Row Rows[] = {
        {"stalled at UID FETCH", "UID FETCH", TImapFault::Stall, "b UID FETCH 1 (UID)", ""},
        {"a huge literal nobody reads to its end", "UID FETCH", TImapFault::HugeLiteral, "b UID FETCH 1 BODY.PEEK[]",
         "* 1 FETCH (UID 1 BODY[] {4294967296000}"},
        {"idling", nullptr, TImapFault::No, "b IDLE", "+ idling"},
        {"waiting for a literal", nullptr, TImapFault::No, "b SELECT {5}", "+ Ready for literal data"},
        {"idle after login", nullptr, TImapFault::No, "", ""},
    };
    for (const Row& R : Rows) {
        // Held by pointer so that the server can be destroyed at a chosen moment, while both
        // clients still exist.
        auto S = std::make_unique<TScriptedImapServer>();
        ThreeMessagesAndJunk(*S);
        if (R.Command)
            S->SetFault(R.Command, R.Fault);
        TClient C(S->Port(), 2s);
        Converse(C, SelectedScript, R.Name);
        if (!R.Line.empty())
            C.Command(R.Line);
        // An empty Answer is not read for, as waiting for silence would just use up the client's
        // two seconds.
        if (!R.Answer.empty()) {
            EXPECT_EQ(C.Line(), R.Answer) << R.Name;
        }
        // A second client waiting in the listen queue must not hold the destructor up either.
        TClient Queued(S->Port());
        // Connected by the kernel alone: the server is still busy with the first client and has
        // not greeted this one.
        ASSERT_TRUE(Queued.IsConnected());
        S.reset();
        // Reads away what is left of the filler first, then expects the close within the patience
        // of C.
        EXPECT_TRUE(C.ClosedByServer()) << R.Name;
    }
}

// ---------------------------------------------------------------------------------------------------
// Dovecot's imapd

const char* const NoImap = "Dovecot's imapd is not installed (scripts/setup installs dovecot-imapd and openssl)";

// Sorted, since Dovecot lists in the order of its own index.
std::multiset<std::string> Listed(const std::vector<std::string>& Lines)
{
    // A multiset, so a mailbox listed twice is a mismatch and not silently merged.
    std::multiset<std::string> L;
    for (const std::string& X : Lines) {
        if (StartsWith(X, "* LIST "))
            L.insert(X);
    }
    return L;
}

// Runs one session against a real imapd for each folder layout, then checks the stored mail
// directly and through POP3. It shows that all three layouts support what the sync tests do.
TEST(HarnessDovecotImap, EachLayoutAsTheClientSeesIt)
{
    if (!TDovecot::ImapAvailable())
        GTEST_SKIP() << NoImap;
    struct Row {
        const char* Name;
        TImapLayout Layout;
        std::multiset<std::string> List;
        // Also decides how many messages INBOX holds at the end.
        std::string JunkFolder;  // where UID MOVE goes; empty: it does not exist
    };
    const Row Rows[] = {
        {"special-use", TImapLayout::SpecialUse,
         {"* LIST (\\HasNoChildren) \".\" INBOX", "* LIST (\\HasNoChildren \\Junk) \".\" Junk",
          "* LIST (\\HasNoChildren \\Trash) \".\" Trash"},
         "Junk"},
        {"names only", TImapLayout::NamesOnly,
         {"* LIST (\\HasNoChildren) \".\" INBOX", "* LIST (\\HasNoChildren) \".\" Spam",
          "* LIST (\\HasNoChildren) \".\" \"Deleted Items\""},
         "Spam"},
        {"no junk folder", TImapLayout::NoJunk, {"* LIST (\\HasNoChildren) \".\" INBOX"}, ""},
    };
    for (const Row& R : Rows) {
        // Without TLS and without a token provider.
        TDovecot D(false, 0, R.Layout);
        D.AddUser("alice", "secret");
        // The first and third message are remembered for the flag checks at the end. The second is
        // the one that gets moved.
        const std::string First = D.AddMessage("alice", "Subject: one\nFrom: a@example.org\n\nbody one\n");
        D.AddMessage("alice", "Subject: two\n\nbody two\n");
        const std::string Third = D.AddMessage("alice", "Subject: three\n\nbody three\n");
        EXPECT_EQ(D.ImapTlsPort(), 0) << R.Name;

        TClient C(D.ImapPlainPort());
        const std::string Greeting = C.Line();
        EXPECT_TRUE(StartsWith(Greeting, "* OK [CAPABILITY IMAP4rev1")) << R.Name << ": " << Greeting;
        EXPECT_EQ(Greeting.find("STARTTLS"), std::string::npos) << "no TLS, no STARTTLS: " << Greeting;
        C.Command("a LOGIN alice secret");
        EXPECT_TRUE(StartsWith(C.Until("a").back(), "a OK")) << R.Name << "\n" << D.Log();
        C.Command("b LIST \"\" \"*\"");
        EXPECT_EQ(Listed(C.Until("b")), R.List) << R.Name;
        C.Command("c SELECT INBOX");
        const std::vector<std::string> Selected = C.Until("c");
        // Looks for the one line that matters, as the rest of Dovecot's SELECT answer is not fixed
        // here.
        EXPECT_NE(std::find(Selected.begin(), Selected.end(), "* 3 EXISTS"), Selected.end()) << R.Name;
        C.Command("d UID SEARCH ALL");
        const std::vector<std::string> Searched = C.Until("d");
        EXPECT_EQ(Searched.front(), "* SEARCH 1 2 3") << R.Name;
        EXPECT_TRUE(StartsWith(Searched.back(), "d OK")) << R.Name;
        C.Command("e UID FETCH 1 (UID BODY.PEEK[HEADER])");
        std::vector<std::string> Fetched = C.Until("e");
        EXPECT_TRUE(StartsWith(Fetched.back(), "e OK")) << R.Name;
        // The tagged line was checked by its beginning and is removed, so that the remaining lines
        // can be compared exactly. They match the scripted server's answer for the same header.
        Fetched.pop_back();
        EXPECT_EQ(Fetched, (std::vector<std::string>{"* 1 FETCH (UID 1 BODY[HEADER] {37}", "Subject: one",
                                                     "From: a@example.org", "", ")"}))
            << R.Name;

        // Without a junk folder the move is still tried, into a "Junk" that does not exist.
        C.Command("f UID MOVE 2 " + (R.JunkFolder.empty() ? std::string("Junk") : R.JunkFolder));
        const std::vector<std::string> Moved = C.Until("f");
        if (R.JunkFolder.empty()) {
            // The refusal must come alone. An untagged EXPUNGE beside it would mean that the
            // message had gone anyway.
            ASSERT_EQ(Moved.size(), 1u) << R.Name;
            EXPECT_TRUE(StartsWith(Moved.front(), "f NO [TRYCREATE] Mailbox doesn't exist: Junk")) << Moved.front();
        } else {
            EXPECT_TRUE(StartsWith(Moved.front(), "* OK [COPYUID ")) << R.Name << ": " << Moved.front();
            // Source UID 2 became UID 1 in the target folder. The UIDVALIDITY before them is
            // chosen by Dovecot and is left out of the comparison.
            EXPECT_NE(Moved.front().find(" 2 1] Moved UIDs."), std::string::npos) << Moved.front();
            EXPECT_NE(std::find(Moved.begin(), Moved.end(), "* 2 EXPUNGE"), Moved.end()) << R.Name;
            EXPECT_TRUE(StartsWith(Moved.back(), "f OK Move completed")) << R.Name;
            EXPECT_EQ(D.MessageCountIn("alice", R.JunkFolder), 1u) << R.Name;
        }
        // Three commands go out before an answer is read; Until("i") reads past the answers to g
        // and h. Their effect is checked through the stored flags below.
        C.Command("g UID STORE 1 +FLAGS.SILENT (\\Deleted)");
        C.Command("h UID FETCH 3 BODY[]");
        C.Command("i LOGOUT");
        EXPECT_TRUE(StartsWith(C.Until("i").back(), "i OK")) << R.Name;
        EXPECT_TRUE(C.ClosedByServer());

        // The refused move leaves all three messages in INBOX. Otherwise one has gone to the junk
        // folder; the message flagged \Deleted still counts, since nothing expunged it.
        const std::size_t Left = R.JunkFolder.empty() ? 3 : 2;
        EXPECT_EQ(D.MessageCountIn("alice", "INBOX"), Left) << R.Name;
        EXPECT_EQ(D.MessageCount("alice"), Left) << R.Name;
        // No \Seen here, because this message was fetched with BODY.PEEK alone. The third was read
        // with BODY[], which sets it.
        EXPECT_EQ(D.FlagsOf("alice", First), std::vector<std::string>{"\\Deleted"}) << R.Name;
        EXPECT_EQ(D.FlagsOf("alice", Third), std::vector<std::string>{"\\Seen"}) << R.Name;
        EXPECT_EQ(D.MessageCountIn("alice", "Nowhere"), 0u);

        // POP3 sees INBOX alone, the message flagged \Deleted included.
        TClient Pop(D.PlainPort());
        EXPECT_TRUE(StartsWith(Pop.Line(), "+OK"));
        Converse(Pop, {{"USER alice", {"+OK"}}, {"PASS secret", {"+OK Logged in."}}}, R.Name);
        Pop.Command("STAT");
        // The space after the number keeps "+OK 2" from also matching 20 or more messages.
        EXPECT_TRUE(StartsWith(Pop.Line(), "+OK " + std::to_string(Left) + " ")) << R.Name;
    }
}

// Dovecot with TLS and a token provider: the two encrypted ways in are tried with openssl, the
// login mechanisms over the plain port with TClient.
TEST(HarnessDovecotImap, TlsAndBearerTokens)
{
    if (!TDovecot::ImapAvailable())
        GTEST_SKIP() << NoImap;
    // Created before Dovecot, which needs its port, and therefore destroyed after it.
    TStandInOAuthServer Provider;
    TDovecot D(true, Provider.Port());
    D.AddTokenUser("alice");
    D.AddUser("bob", "secret");
    // A set drops duplicates, so four elements prove four different ports.
    const std::set<int> Ports = {D.PlainPort(), D.TlsPort(), D.ImapPlainPort(), D.ImapTlsPort()};
    EXPECT_EQ(Ports.size(), 4u);

    // Both TLS ways in, each trusting the certificate as its CA.
    TempDir Dir;
    TempDir::Write(Dir / "ca.pem", D.CaCertificatePem());
    const std::vector<std::string> Trusting = {"-CAfile", Dir / "ca.pem", "-verify_return_error", "-verify_hostname",
                                               "localhost", "-quiet"};
    struct Way { const char* Name; int Port; std::vector<std::string> Extra; };
    const Way Ways[] = {{"STARTTLS", D.ImapPlainPort(), {"-starttls", "imap"}}, {"implicit TLS", D.ImapTlsPort(), {}}};
    for (const Way& W : Ways) {
        std::vector<std::string> Argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(W.Port)};
        Argv.insert(Argv.end(), W.Extra.begin(), W.Extra.end());
        Argv.insert(Argv.end(), Trusting.begin(), Trusting.end());
        // All three commands are in the input from the start, and the LOGOUT is what lets openssl
        // finish before the deadline.
        const auto [Status, Output] = RunProgram(Argv, "a LOGIN bob secret\r\nb SELECT INBOX\r\nc LOGOUT\r\n", Dir);
        EXPECT_EQ(Status, 0) << W.Name << ": " << Output << D.Log();
        // The leading line end ties the match to the start of a line, so that the text is not
        // found inside another answer.
        EXPECT_NE(Output.find("\na OK "), std::string::npos) << W.Name << ": " << Output;
        EXPECT_NE(Output.find("b OK [READ-WRITE]"), std::string::npos) << W.Name << ": " << Output;
        EXPECT_NE(Output.find("c OK Logout completed"), std::string::npos) << W.Name << ": " << Output;
    }

    const std::string Token = Provider.IssueTokens("alice", nullptr);
    const std::string Failed = "a NO [AUTHENTICATIONFAILED] Authentication failed.";
    // Dovecot's XOAUTH2 refusal, as in the POP3 harness.
    const std::string Denied = "+ " + Base64("{\"status\":\"401\",\"schemes\":\"bearer\",\"scope\":\"mail\"}");
    struct Row { const char* Name; std::vector<TExchange> Script; };
    // An empty Expect marks a login that must succeed: Converse sends it and leaves the answer
    // unread, since Dovecot's wording of success is not fixed here. Refusals are compared exactly.
    // The last row shows that a valid token is not accepted as a password.
    const Row Rows[] = {
        {"XOAUTH2", {{"a AUTHENTICATE XOAUTH2 " + XOAuth2("alice", Token), {}}}},
        {"OAUTHBEARER", {{"a AUTHENTICATE OAUTHBEARER " + OAuthBearer("alice", Token), {}}}},
        {"a password", {{"a LOGIN bob secret", {}}}},
        {"XOAUTH2 with a bad token",
         {{"a AUTHENTICATE XOAUTH2 " + XOAuth2("alice", "at-bad"), {Denied}}, {EmptyLine, {Failed}}}},
        {"the token as a password", {{"a LOGIN alice " + Token, {Failed}}}},
    };
    for (const Row& R : Rows) {
        TClient C(D.ImapPlainPort());
        const std::string Greeting = C.Line();
        EXPECT_NE(Greeting.find("STARTTLS AUTH=PLAIN AUTH=XOAUTH2 AUTH=OAUTHBEARER]"), std::string::npos) << Greeting;
        Converse(C, R.Script, R.Name);
        // Picks out the rows that expect success and reads the answer that Converse left behind.
        if (R.Script.back().Expect.empty()) {
            EXPECT_TRUE(StartsWith(C.Until("a").back(), "a OK")) << R.Name << "\n" << D.Log();
            C.Command("b SELECT INBOX");
            // Opening INBOX shows that the login led to a usable mailbox and not just to an OK.
            EXPECT_TRUE(StartsWith(C.Until("b").back(), "b OK [READ-WRITE]")) << R.Name;
        }
    }
}

}  // namespace
