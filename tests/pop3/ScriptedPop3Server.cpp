/*
 * Runs a POP3 server for tests on one background thread, which accepts a connection, serves it to
 * its end and then takes the next. For each command the serving loop first asks the shared state
 * for an armed fault; if none strikes, the session object executes the command and returns a
 * reply, which the loop renders and sends. The test's setters and getters meet that thread only in
 * the shared state, under its mutex. A session keeps its own copy of the mailbox from login on and
 * changes the shared one only at QUIT. Destruction stops the listener first and then joins the
 * thread.
 */
#include "ScriptedPop3Server.h"

#include "LoopbackListener.h"
#include "TestConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace ostrel::test {

namespace {

// RFC 2449 allows 255 octets per command; far more than that is a client gone wrong, and the server
// must not buffer it without end.
constexpr std::size_t MaxLine = 8192;
// Once this many entries are recorded, Record drops further ones silently, so a client that loops
// cannot grow the log without end.
constexpr std::size_t MaxRecorded = 100000;
// 64 MiB, which SendEndlessLine reaches after 1024 chunks of 64 KiB. The shift is done in
// std::size_t.
constexpr std::size_t EndlessCap = std::size_t{64} << 20;

// Serve looks faults up by the upper-case first word of a line, so these names must be upper case
// too. NOOP, RSET and AUTH are not in the list and so cannot be given a fault.
constexpr std::string_view FaultCommands[] = {"GREETING", "CAPA", "STLS", "USER", "PASS", "STAT",
                                              "UIDL",     "LIST", "TOP",  "RETR", "DELE", "QUIT"};
// Without CR LF, like the texts a test sets: Serve adds the line end.
constexpr std::string_view DefaultErr = "-ERR failure";
// Differs from DefaultErr, so that without a text set for PASS a test can tell a refused password
// from an injected fault.
constexpr std::string_view WrongCredentials = "-ERR invalid user name or password";

// The cast to unsigned char is needed because std::toupper is undefined for negative values, and a
// client may send bytes above 127.
std::string Upper(std::string S)
{
    for (char& C : S)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return S;
}

// Turns a test's spelling into the key of the fault and error text maps, "retr" into "RETR". The
// setters call it before they take the lock, so a rejected name changes nothing.
std::string FaultCommand(const std::string& Command)
{
    std::string Name = Upper(Command);
    if (std::find(std::begin(FaultCommands), std::end(FaultCommands), Name) == std::end(FaultCommands))
        throw std::invalid_argument("no fault for command '" + Command + "'");
    return Name;
}

// Splits at spaces only and skips empty words: "TOP  1 0" with two blanks still gives three words,
// while a tab stays part of its word.
std::vector<std::string> Words(const std::string& Line)
{
    std::vector<std::string> W;
    std::size_t I = 0;
    while (I < Line.size()) {
        std::size_t J = Line.find(' ', I);
        if (J == std::string::npos)
            J = Line.size();
        if (J > I)
            W.push_back(Line.substr(I, J - I));
        I = J + 1;
    }
    return W;
}

// Splits text into lines without their line ends; Retr uses it for bodies as well. "A: 1\r\n\r\n"
// gives the single line "A: 1", and "a\n\nb\n" gives "a", "" and "b", since only empty lines at
// the end are dropped.
std::vector<std::string> HeaderLines(const std::string& Header)
{
    std::vector<std::string> Lines;
    std::size_t I = 0;
    while (I <= Header.size()) {
        std::size_t J = Header.find('\n', I);
        if (J == std::string::npos)
            J = Header.size();
        std::string L = Header.substr(I, J - I);
        if (!L.empty() && L.back() == '\r')
            L.pop_back();
        Lines.push_back(std::move(L));
        I = J + 1;
    }
    // TOP adds the separating empty line itself; a header written with a final line end must not
    // produce two.
    while (!Lines.empty() && Lines.back().empty())
        Lines.pop_back();
    return Lines;
}

// Hides secrets before a line is stored: "PASS a b" becomes "PASS ***" and "AUTH PLAIN abc"
// becomes "AUTH PLAIN ***". Other lines keep their exact spacing and case.
std::string Masked(const std::string& Line)
{
    const std::vector<std::string> W = Words(Line);
    if (W.empty())
        return Line;
    const std::string Name = Upper(W[0]);
    if (Name == "PASS" && W.size() > 1)
        return W[0] + " ***";
    if (Name == "AUTH" && W.size() > 2)
        return W[0] + " " + W[1] + " ***";
    return Line;
}

using TConnection = TTestConnection;


// What a command produces, and through Close and Stls what Serve does after sending it. Replies
// are built by position, as in {"+OK", {}, true, false}, so a new or moved field must keep that
// order intact.
struct TReply {
    std::string Status;
    std::vector<std::string> Body;
    bool MultiLine = false;
    bool Close = false;
    TStlsHandshake Stls = TStlsHandshake::None;  // what follows the reply instead of more commands

    // Without Terminated the last part is missing: the "." of a multi-line reply, else the CR LF.
    std::string Render(bool Terminated) const
    {
        std::string Out = Status;
        if (!MultiLine)
            return Terminated ? Out + "\r\n" : Out;
        Out += "\r\n";
        // Dot-stuffing: a body line ".sig" goes out as "..sig" and "." as "..", so the client
        // cannot mistake content for the end of the reply.
        for (const std::string& L : Body)
            Out += (!L.empty() && L[0] == '.' ? "." : "") + L + "\r\n";
        return Terminated ? Out + ".\r\n" : Out;
    }
};

TReply Single(std::string Status, bool Close = false)
{
    return {std::move(Status), {}, false, Close};
}

// What the serving thread shares with the test: all of it under Mutex.
struct TState {
    // Not recursive, so ErrText, Record and TakeFault must not be called while it is held. It is
    // mutable so that the const ErrText can lock it.
    mutable std::mutex Mutex;
    std::vector<TScriptedMessage> Mailbox;
    std::string User = "user";
    std::string Password = "pass";
    std::string Greeting = "+OK ready";
    // No value makes CAPA an unknown command; an empty vector is a value and gives a list with
    // nothing but its final ".".
    std::optional<std::vector<std::string>> Capabilities;
    // Used after login even when Capabilities has no value; without it the list above serves both
    // states.
    std::optional<std::vector<std::string>> CapabilitiesAfterLogin;
    TStlsHandshake Stls = TStlsHandshake::None;
    std::map<std::string, std::string> ErrTexts;
    // Times is -1 for no limit or the number of strikes left. It is never 0 in the map, because
    // SetFault and TakeFault erase the entry instead.
    struct TArmed {
        TFault Fault;
        int Times;
        int After;
    };
    std::map<std::string, TArmed> Faults;
    int FaultsServed = 0;
    bool UidlWithoutBlank = false;
    bool ListWithoutSize = false;
    std::string ListInstead;
    std::vector<std::string> Received;
    int Connections = 0;

    // Masking happens here, so passwords never reach Received whichever caller records the line.
    // Markers such as "<tls bytes>" pass through unchanged.
    void Record(const std::string& L)
    {
        std::lock_guard Lock(Mutex);
        if (Received.size() < MaxRecorded)
            Received.push_back(Masked(L));
    }

    std::string ErrText(const std::string& Command) const
    {
        std::lock_guard Lock(Mutex);
        auto It = ErrTexts.find(Command);
        return It == ErrTexts.end() ? std::string(DefaultErr) : It->second;
    }

    // Called once for each command and uses up the counts. With After 1 and Times 2, the first
    // command is answered normally, the second and third get the fault, and the third also erases
    // the entry, so the fourth is normal again.
    std::optional<TFault> TakeFault(const std::string& Command)
    {
        std::lock_guard Lock(Mutex);
        auto It = Faults.find(Command);
        if (It == Faults.end())
            return std::nullopt;
        TArmed& A = It->second;
        if (A.After > 0) {
            --A.After;
            return std::nullopt;
        }
        // Copied before the erase below, which would leave A referring to a destroyed entry.
        const TFault F = A.Fault;
        // A Times of -1 fails the first test, so it is not counted down and the fault stays armed.
        if (A.Times > 0 && --A.Times == 0)
            Faults.erase(It);
        ++FaultsServed;
        return F;
    }
};

// The state of one connection: RFC 1939's AUTHORIZATION and TRANSACTION states over a snapshot of the
// mailbox taken at login.
class TSession {
public:
    explicit TSession(TState& Server) : Server(Server) {}

    // Command is the upper-case first word, CommandLine the line as received. QUIT, CAPA and STLS
    // come first because they are handled both before and after login; the methods look at
    // LoggedIn themselves.
    TReply Execute(const std::string& Command, const std::string& CommandLine)
    {
        const std::vector<std::string> W = Words(CommandLine);
        // An empty line has no words, and begin() + 1 would then lie past the end.
        const std::vector<std::string> Args(W.begin() + (W.empty() ? 0 : 1), W.end());
        if (Command == "QUIT")
            return Quit();
        if (Command == "CAPA")
            return Capa();
        if (Command == "STLS")
            return Stls();
        if (Command == "NOOP" || Command == "RSET") {
            if (!LoggedIn)
                return Single("-ERR not logged in");
            // Only the session's marks are cleared; nothing has left the shared mailbox before
            // QUIT.
            if (Command == "RSET")
                std::fill(Deleted.begin(), Deleted.end(), false);
            return Single("+OK");
        }
        if (Command == "USER" || Command == "PASS") {
            if (LoggedIn)
                return Single("-ERR already logged in");
            // PASS gets the whole line, because splitting it into words would lose blanks inside
            // the password.
            return Command == "USER" ? UserCommand(Args) : PassCommand(CommandLine);
        }
        // Tested before the login check, so a word the server does not know is "unknown command"
        // in either state.
        if (Command != "STAT" && Command != "UIDL" && Command != "LIST" && Command != "TOP"
            && Command != "RETR" && Command != "DELE")
            return Single("-ERR unknown command");
        if (!LoggedIn)
            return Single("-ERR not logged in");
        if (Command == "STAT")
            return Stat();
        if (Command == "UIDL" || Command == "LIST")
            return Listing(Command == "UIDL", Args);
        if (Command == "TOP")
            return Top(Args);
        if (Command == "RETR")
            return Retr(Args);
        return Dele(Args);
    }

private:
    TState& Server;
    bool LoggedIn = false;
    // Set by USER and used up by the next PASS, right or wrong, so a client must send USER again
    // after a failed login.
    std::optional<std::string> PendingUser;
    std::vector<TScriptedMessage> Box;
    // Runs parallel to Box. Messages are marked rather than removed, so the numbers of the others
    // do not shift during a session.
    std::vector<bool> Deleted;

    // The 0-based index of a live message, from the client's 1-based number.
    std::optional<std::size_t> Message(const std::vector<std::string>& Args, std::size_t Count) const
    {
        // Count is the number of arguments the command takes, the message number included: 1 for
        // RETR, 2 for TOP. At most nine digits keep the value within even a 32-bit unsigned long,
        // so std::stoul cannot throw.
        if (Args.size() != Count || Args[0].empty() || Args[0].size() > 9
            || !std::all_of(Args[0].begin(), Args[0].end(), [](char C) { return C >= '0' && C <= '9'; }))
            return std::nullopt;
        std::size_t N = std::stoul(Args[0]);
        // Zero must be ruled out before Deleted[N - 1] is read. A message marked as deleted counts
        // as missing, so a second DELE for it fails.
        if (N < 1 || N > Box.size() || Deleted[N - 1])
            return std::nullopt;
        return N - 1;
    }

    TReply Capa() const
    {
        // Held until the list has been copied into the reply, since the test may replace it at any
        // time.
        std::lock_guard Lock(Server.Mutex);
        if (LoggedIn && Server.CapabilitiesAfterLogin)
            return {"+OK Capability list follows", *Server.CapabilitiesAfterLogin, true, false};
        if (!Server.Capabilities)
            return Single("-ERR unknown command");
        return {"+OK Capability list follows", *Server.Capabilities, true, false};
    }

    TReply Stls() const
    {
        TStlsHandshake Mode;
        {
            std::lock_guard Lock(Server.Mutex);
            Mode = Server.Stls;
        }
        if (Mode == TStlsHandshake::None)
            return Single("-ERR unknown command");
        // RFC 2595 allows STLS only in the AUTHORIZATION state.
        if (LoggedIn)
            return Single("-ERR already logged in");
        TReply R = Single("+OK Begin TLS negotiation");
        // Makes Serve hand the connection to PretendTls after the reply instead of reading another
        // command.
        R.Stls = Mode;
        return R;
    }

    TReply UserCommand(const std::vector<std::string>& Args)
    {
        if (Args.size() != 1)
            return Single("-ERR user name expected");
        // Any name is accepted here; a wrong one shows only as a failed PASS, so USER does not
        // reveal which names exist. A second USER replaces the first.
        PendingUser = Args[0];
        return Single("+OK");
    }

    // The password is the rest of the line, spaces and all.
    TReply PassCommand(const std::string& CommandLine)
    {
        if (!PendingUser)
            return Single("-ERR USER first");
        const std::size_t Space = CommandLine.find(' ');
        // "PASS a b" gives the password "a b", and a bare "PASS" an empty one.
        const std::string Given = Space == std::string::npos ? "" : CommandLine.substr(Space + 1);
        std::lock_guard Lock(Server.Mutex);
        const bool Match = *PendingUser == Server.User && Given == Server.Password;
        PendingUser.reset();
        if (!Match) {
            // Looked up directly because the mutex is already held; ErrText would lock it a second
            // time.
            auto Text = Server.ErrTexts.find("PASS");
            return Single(Text == Server.ErrTexts.end() ? std::string(WrongCredentials) : Text->second);
        }
        LoggedIn = true;
        // Copied under the same lock as the credential check. A later SetMessages does not change
        // what this session lists or retrieves.
        Box = Server.Mailbox;
        Deleted.assign(Box.size(), false);
        return Single("+OK logged in");
    }

    // Counts only messages not marked as deleted: with sizes 100, 200 and 300 and the second one
    // deleted, the answer is "+OK 2 400". The sizes are those the test gave, not the length of the
    // text RETR sends.
    TReply Stat() const
    {
        long Count = 0, Octets = 0;
        for (std::size_t I = 0; I < Box.size(); ++I) {
            if (!Deleted[I]) {
                ++Count;
                Octets += Box[I].Size;
            }
        }
        return Single("+OK " + std::to_string(Count) + " " + std::to_string(Octets));
    }

    TReply Listing(bool Uidl, const std::vector<std::string>& Args) const
    {
        bool WithoutBlank, WithoutSize;
        std::string Instead;
        {
            // The switches are copied out so that the entries below can be built without the lock.
            std::lock_guard Lock(Server.Mutex);
            WithoutBlank = Server.UidlWithoutBlank;
            WithoutSize = Server.ListWithoutSize;
            Instead = Server.ListInstead;
        }
        // For message 2, UIDL gives "2 abc" or just "abc"; LIST gives "2 120", or with the size
        // left out "2" or "2 many". The number is the place in the snapshot, so after deleting
        // message 2 of three the list shows 1 and 3.
        auto Entry = [&](std::size_t I) -> std::string {
            const std::string N = std::to_string(I + 1);
            if (Uidl)
                return WithoutBlank ? Box[I].Uid : N + " " + Box[I].Uid;
            if (!WithoutSize)
                return N + " " + std::to_string(Box[I].Size);
            return Instead.empty() ? N : N + " " + Instead;
        };
        if (Args.empty()) {
            TReply R{"+OK", {}, true, false};
            for (std::size_t I = 0; I < Box.size(); ++I) {
                if (!Deleted[I])
                    R.Body.push_back(Entry(I));
            }
            return R;
        }
        std::optional<std::size_t> I = Message(Args, 1);
        if (!I)
            return Single("-ERR no such message");
        // The one-message form loses its number as well, whereas a full listing in this mode still
        // shows "n".
        if (!Uidl && WithoutSize && Instead.empty())
            return Single("+OK");
        return Single("+OK " + Entry(*I));
    }

    // The line count must consist of digits, but its value is not used: "TOP 1 5" sends the same
    // header and empty line as "TOP 1 0". As it is never converted, its length needs no limit.
    TReply Top(const std::vector<std::string>& Args) const
    {
        std::optional<std::size_t> I = Message(Args, 2);
        if (!I || Args[1].empty()
            || !std::all_of(Args[1].begin(), Args[1].end(), [](char C) { return C >= '0' && C <= '9'; }))
            return Single("-ERR no such message");
        TReply R{"+OK", HeaderLines(Box[*I].Header), true, false};
        R.Body.push_back("");
        return R;
    }

    TReply Retr(const std::vector<std::string>& Args) const
    {
        std::optional<std::size_t> I = Message(Args, 1);
        if (!I)
            return Single("-ERR no such message");
        TReply R{"+OK", HeaderLines(Box[*I].Header), true, false};
        R.Body.push_back("");
        // Empty lines at the end of the body are dropped by HeaderLines, those inside it are kept.
        // The temporary vector lives as long as the loop, so its strings can be moved out.
        for (std::string& L : HeaderLines(Box[*I].Body))
            R.Body.push_back(std::move(L));
        return R;
    }

    TReply Dele(const std::vector<std::string>& Args)
    {
        std::optional<std::size_t> I = Message(Args, 1);
        if (!I)
            return Single("-ERR no such message");
        Deleted[*I] = true;
        return Single("+OK deleted");
    }

    // Deletions happen here and only here, as RFC 1939's UPDATE state has it: a session that breaks
    // off without QUIT leaves the mailbox as it was.
    TReply Quit()
    {
        if (LoggedIn) {
            std::lock_guard Lock(Server.Mutex);
            for (std::size_t I = 0; I < Box.size(); ++I) {
                if (!Deleted[I])
                    continue;
                auto& M = Server.Mailbox;
                // Found by uid and not by index, because the test may have replaced the mailbox
                // since login. A message that is no longer there is skipped.
                auto It = std::find_if(M.begin(), M.end(),
                                       [&](const TScriptedMessage& X) { return X.Uid == Box[I].Uid; });
                if (It != M.end())
                    M.erase(It);
            }
        }
        // The mailbox is already updated when this reply goes out, so a client that has read "+OK
        // bye" can rely on RemainingUids().
        return Single("+OK bye", true);
    }
};

// Keeps the connection open without answering: reads (and records) whatever the client still sends
// until it closes or the server stops. After STLS, a run of TLS records counts as one entry.
void Hold(TConnection& C, TState& Server, bool AfterStls = false)
{
    // True while TLS records follow each other; a plain line ends the run, and records after it
    // get a new entry.
    bool InTls = false;
    std::string L;
    for (;;) {
        switch (AfterStls ? C.ReadLineOrTlsRecord(L) : C.ReadLine(L)) {
        case TConnection::TRead::TlsRecord:
            if (!InTls)
                Server.Record("<tls bytes>");
            InTls = true;
            break;
        case TConnection::TRead::Line:
            Server.Record(L);
            InTls = false;
            break;
        // Reading goes on after an overlong line, unlike in Serve, where it ends the connection.
        case TConnection::TRead::Overlong: Server.Record("<overlong line>"); break;
        case TConnection::TRead::NewMail: break;  // this server has no mail pipe
        case TConnection::TRead::Closed: return;
        }
    }
}

// The server's side of a TLS handshake that cannot succeed. It then only listens, so that whatever the
// client does after its failure, a command in the clear above all, is on record.
void PretendTls(TConnection& C, TState& Server, TStlsHandshake Mode)
{
    if (Mode == TStlsHandshake::Garbage
        && !C.Send("+OK not really TLS\r\n+OK not really TLS\r\n+OK not really TLS\r\n"))
        return;
    // Only the sending side: a full close with the client's ClientHello unread would answer with a
    // reset, and a reset can cost the client the bytes above before it reads them.
    C.ShutdownSending();
    Hold(C, Server, true);
}

void SendEndlessLine(TConnection& C)
{
    if (!C.Send("+OK "))
        return;
    // One chunk is built once and sent again and again, so the client's patience is tested without
    // holding the whole line in memory.
    const std::string Chunk(64 * 1024, 'x');
    for (std::size_t Sent = 0; Sent < EndlessCap; Sent += Chunk.size()) {
        if (!C.Send(Chunk))
            return;
    }
}

// Returns when the connection is to be closed.
void Serve(TConnection& C, TState& State)
{
    TSession Session(State);
    // The greeting is treated as a first command that needs no input, so its faults take the same
    // path as all others.
    std::string Command = "GREETING";
    std::string L;
    for (;;) {
        // Taken before the command is executed or checked, so a command that would have been
        // refused anyway uses up a strike too.
        const std::optional<TFault> Fault = State.TakeFault(Command);
        // NoTerminator goes to the other branch because its command must really run; only the end
        // of its reply is missing.
        if (Fault && *Fault != TFault::NoTerminator) {
            switch (*Fault) {
            case TFault::Err:
                if (!C.Send(State.ErrText(Command) + "\r\n"))
                    return;
                break;
            case TFault::Garbage:
                if (!C.Send("HELLO?\r\n"))
                    return;
                break;
            case TFault::Drop: return;
            case TFault::Stall: Hold(C, State); return;
            case TFault::EndlessLine: SendEndlessLine(C); return;
            // Excluded by the condition above; the case is here so that the switch names every
            // TFault.
            case TFault::NoTerminator: break;
            }
        } else {
            TReply Reply;
            if (Command == "GREETING") {
                // Only the greeting is read under the lock here. Session.Execute locks for itself
                // and would deadlock if called with the mutex held.
                std::lock_guard Lock(State.Mutex);
                Reply = Single(State.Greeting);
            } else {
                Reply = Session.Execute(Command, L);
            }
            // A fault that gets this far can only be NoTerminator, so its presence means rendering
            // without the end.
            if (!C.Send(Reply.Render(!Fault)))
                return;
            if (Fault) {
                // The client is still waiting for the end of the reply. What it sends now is
                // recorded but not answered.
                Hold(C, State);
                return;
            }
            if (Reply.Stls != TStlsHandshake::None) {
                PretendTls(C, State, Reply.Stls);
                return;
            }
            if (Reply.Close)
                return;
        }

        const TConnection::TRead Got = C.ReadLine(L);
        if (Got == TConnection::TRead::Overlong)
            State.Record("<overlong line>");
        // An overlong line ends the connection, because its remainder could otherwise be read as
        // further commands.
        if (Got != TConnection::TRead::Line)
            return;
        State.Record(L);
        const std::vector<std::string> W = Words(L);
        // An empty line gives an empty command, which has no fault and is answered as unknown.
        Command = W.empty() ? "" : Upper(W[0]);
    }
}

void Run(TState& State, const TLoopbackListener& Listener)
{
    // Connections are served strictly in turn; a second client waits until Serve has returned for
    // the first. SOCK_CLOEXEC keeps the descriptor out of programs the test process may exec.
    for (int Fd; (Fd = Listener.Accept(SOCK_CLOEXEC)) >= 0;) {
        {
            std::lock_guard Lock(State.Mutex);
            // Counted before the greeting is sent, so a client that has read it is already
            // included in Connections().
            ++State.Connections;
        }
        TConnection C(Fd, Listener.WakeFd(), MaxLine);
        // An exception leaving the thread's function would end the whole test program. Caught
        // here, it still lets the descriptor be closed below.
        try {
            Serve(C, State);
        } catch (const std::exception&) {
            // Only allocation can throw in here; the connection ends and the server carries on.
        }
        ::close(Fd);
    }
}

}  // namespace

// The serving thread uses State and Listener through a plain pointer, so it must have been joined
// before this object is destroyed.
struct TScriptedPop3Server::TImpl {
    TState State;
    TLoopbackListener Listener{"the scripted POP3 server", 16};
    std::thread Thread;
};

TScriptedPop3Server::TScriptedPop3Server() : Impl(std::make_unique<TImpl>())
{
    // Started only once TImpl is complete. The pointer stays valid because the object is on the
    // heap and is not replaced.
    Impl->Thread = std::thread([I = Impl.get()] { Run(I->State, I->Listener); });
}

TScriptedPop3Server::~TScriptedPop3Server()
{
    // Must come before the join: the thread may be waiting for a connection or for input, and the
    // join would then not return.
    Impl->Listener.Stop();
    Impl->Thread.join();
}

int TScriptedPop3Server::Port() const
{
    return Impl->Listener.Port();
}

void TScriptedPop3Server::SetMessages(std::vector<TScriptedMessage> Messages)
{
    // Takes effect at the next login. A session already logged in keeps its snapshot, but its QUIT
    // deletes matching uids from this new list.
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Mailbox = std::move(Messages);
}

void TScriptedPop3Server::SetCredentials(std::string User, std::string Password)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.User = std::move(User);
    Impl->State.Password = std::move(Password);
}

void TScriptedPop3Server::SetGreeting(std::string L)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Greeting = std::move(L);
}

void TScriptedPop3Server::SetFault(const std::string& Command, TFault Fault, int Times, int After)
{
    const std::string Name = FaultCommand(Command);
    // Checked before the lock is taken, so a rejected call leaves the fault armed earlier as it
    // was.
    if (Times < -1)
        throw std::invalid_argument("fault count below -1");
    if (After < 0)
        throw std::invalid_argument("negative count of commands before a fault");
    std::lock_guard Lock(Impl->State.Mutex);
    // Erasing keeps a count of 0 out of the map, where TakeFault would treat it as unlimited.
    // Otherwise a new fault replaces the old one for that command, counts included.
    if (Times == 0)
        Impl->State.Faults.erase(Name);
    else
        Impl->State.Faults[Name] = {Fault, Times, After};
}

void TScriptedPop3Server::SetErrText(const std::string& Command, std::string Line)
{
    const std::string Name = FaultCommand(Command);
    std::lock_guard Lock(Impl->State.Mutex);
    if (Line.empty())
        Impl->State.ErrTexts.erase(Name);
    else
        Impl->State.ErrTexts[Name] = std::move(Line);
}

void TScriptedPop3Server::SetCapabilities(std::vector<std::string> Lines)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Capabilities = std::move(Lines);
}

void TScriptedPop3Server::SetCapabilitiesAfterLogin(std::vector<std::string> Lines)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.CapabilitiesAfterLogin = std::move(Lines);
}

void TScriptedPop3Server::SetStlsHandshake(TStlsHandshake Mode)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Stls = Mode;
}

void TScriptedPop3Server::SetUidlLineWithoutBlank(bool On)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.UidlWithoutBlank = On;
}

void TScriptedPop3Server::SetListWithoutSize(bool On, std::string Instead)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.ListWithoutSize = On;
    // Stored even when On is false, but Listing looks at it only while sizes are left out.
    Impl->State.ListInstead = std::move(Instead);
}

std::vector<std::string> TScriptedPop3Server::Commands() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.Received;
}

int TScriptedPop3Server::Connections() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.Connections;
}

int TScriptedPop3Server::FaultsServed() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    // Counted when a fault is taken, before its effect reaches the client.
    return Impl->State.FaultsServed;
}

std::vector<std::string> TScriptedPop3Server::RemainingUids() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    std::vector<std::string> Uids;
    // Messages a session has marked with DELE still appear here until its QUIT.
    for (const TScriptedMessage& M : Impl->State.Mailbox)
        Uids.push_back(M.Uid);
    return Uids;
}

}  // namespace ostrel::test
