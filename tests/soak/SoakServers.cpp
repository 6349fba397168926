/*
 * Runs the mail servers of a soak: one Dovecot with several mailboxes and a number of scripted
 * POP3 servers with one mailbox each. The constructor creates the accounts and fills them; between
 * runs Arrive and RemoveSome change what the mailboxes hold, and ArmFaults and ClearFaults set and
 * lift faults on the scripted ones. Messages records each message by UID as it is added and keeps
 * the entry after the message has left its server, so that checks can still tell what a UID was.
 * Holdings reads back what is there now and belongs after a run has ended, since it waits for the
 * mailboxes to stop changing.
 */
#include "SoakServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "Unit_Coder.h"
#include "Unit_Headers.h"
#include "Unit_TAccount.h"

namespace ostrel::test {
namespace {

constexpr const char* DovecotPassword = "soak-pw";

// Every command a fault can be put on.
constexpr const char* FaultCommands[] = {"GREETING", "USER", "PASS", "STAT", "UIDL", "LIST", "TOP", "DELE", "QUIT"};

struct TFaultChoice {
    const char* Command;
    TFault Fault;
    // Upper bound for the number of strikes; ArmFaults draws from 1 up to this.
    int MaxTimes;
};

// The faults a soak injects. Each strikes a limited number of times, so that a run that is not canceled
// still ends: the worker retries a refused greeting and a refused UIDL without end, and a login refused
// once (a second refusal in a row is taken as wrong credentials and ends the session). A refused TOP is left
// out: it places the message without fields on purpose (SyncFaults covers it), which the soak's check of
// every message's subject would have to excuse.
constexpr TFaultChoice Menu[] = {
    {"GREETING", TFault::Err, 2},     {"GREETING", TFault::Drop, 2},  {"GREETING", TFault::Garbage, 1},
    {"USER", TFault::Err, 1},         {"PASS", TFault::Err, 1},       {"PASS", TFault::Drop, 1},
    {"STAT", TFault::Err, 1},         {"STAT", TFault::Drop, 1},      {"STAT", TFault::Stall, 1},
    {"STAT", TFault::Garbage, 1},     {"UIDL", TFault::Err, 2},       {"UIDL", TFault::Drop, 1},
    {"UIDL", TFault::Stall, 1},       {"UIDL", TFault::EndlessLine, 1}, {"UIDL", TFault::NoTerminator, 1},
    {"LIST", TFault::Err, 1},         {"LIST", TFault::Drop, 1},      {"LIST", TFault::Stall, 1},
    {"LIST", TFault::Garbage, 1},     {"TOP", TFault::Drop, 1},       {"TOP", TFault::Stall, 1},
    {"TOP", TFault::Garbage, 1},      {"TOP", TFault::NoTerminator, 1}, {"TOP", TFault::EndlessLine, 1},
    {"DELE", TFault::Err, 1},         {"DELE", TFault::Drop, 1},      {"DELE", TFault::Stall, 1},
    {"QUIT", TFault::Drop, 1},        {"QUIT", TFault::Stall, 1},     {"QUIT", TFault::Err, 1},
    {"QUIT", TFault::NoTerminator, 1},
};

const char* FaultName(TFault F)
{
    switch (F) {
    case TFault::Err: return "-ERR";
    case TFault::Drop: return "drop";
    case TFault::Stall: return "stall";
    case TFault::Garbage: return "garbage";
    case TFault::EndlessLine: return "endless line";
    case TFault::NoTerminator: return "no terminator";
    }
    // Reached only by a value that is no enumerator. Without a default label the compiler can
    // still warn when a new fault has no name here.
    return "?";
}

// Cuts after the CR LF that ends the last field, leaving out the empty line: "A: b\r\n\r\nbody"
// has End = 4 and gives the six characters "A: b\r\n". Text without an empty line comes back
// whole.
std::string HeaderOf(const std::string& Raw)
{
    const std::size_t End = Raw.find("\r\n\r\n");
    return End == std::string::npos ? Raw : Raw.substr(0, End + 2);
}

// The subject as the worker ends up with it: the header parsed, then its encoded words decoded.
std::string SubjectOf(const std::string& Raw)
{
    TMyMessage M;
    ParseHeaderBlock(HeaderOf(Raw), M);
    return DecodeHeaderText(M.Subject);
}

// A small blocking POP3 client, independent of the program's own, for looking into a mailbox.
// Failures come out as exceptions, so a caller needs no checks between its steps.
class TLineSocket {
public:
    explicit TLineSocket(int Port) : Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // After ten silent seconds recv fails, and Line turns that into an exception instead of
        // hanging the soak.
        timeval Wait{10, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(static_cast<std::uint16_t>(Port));
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (Fd < 0 || ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
            throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(Port));
    }
    ~TLineSocket() { ::close(Fd); }
    // A copy would close the same descriptor a second time.
    TLineSocket(const TLineSocket&) = delete;
    TLineSocket& operator=(const TLineSocket&) = delete;

    void Send(const std::string& Line)
    {
        const std::string Bytes = Line + "\r\n";
        // MSG_NOSIGNAL makes a closed connection an error return rather than a SIGPIPE that ends
        // the process. A partial send counts as a failure too; the commands are a few bytes long.
        if (::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Bytes.size()))
            throw std::runtime_error("send failed");
    }
    // One recv may bring several lines or part of one. Whatever follows the first CR LF stays in
    // Buffer for the next call: after "+OK\r\n1 a\r\n.\r\n" arrives, three calls return "+OK", "1
    // a" and "." with a single recv.
    std::string Line()
    {
        for (;;) {
            const std::size_t End = Buffer.find("\r\n");
            if (End != std::string::npos) {
                std::string L = Buffer.substr(0, End);
                Buffer.erase(0, End + 2);
                return L;
            }
            char Chunk[65536];
            const ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
            if (N < 0 && errno == EINTR)
                continue;
            // Zero is an orderly close; a negative result here includes the receive timeout.
            if (N <= 0)
                throw std::runtime_error("the server closed or fell silent");
            Buffer.append(Chunk, static_cast<std::size_t>(N));
        }
    }
    std::string Ok()
    {
        std::string L = Line();
        if (L.rfind("+OK", 0) != 0)
            throw std::runtime_error("unexpected reply: " + L);
        return L;
    }

private:
    int Fd;
    std::string Buffer;
};

}  // namespace

// Lists a mailbox in a session of its own and deletes nothing. The first Ok takes the greeting,
// which comes before any command. The listing ends at the line "."; from "1 abc" the part after
// the space, "abc", is kept.
std::vector<std::string> UidlOf(int Port, const std::string& User, const std::string& Password)
{
    TLineSocket C(Port);
    C.Ok();
    C.Send("USER " + User);
    C.Ok();
    C.Send("PASS " + Password);
    C.Ok();
    C.Send("UIDL");
    C.Ok();
    std::vector<std::string> Uids;
    for (std::string L = C.Line(); L != "."; L = C.Line()) {
        const std::size_t Space = L.find(' ');
        if (Space == std::string::npos)
            throw std::runtime_error("UIDL line without a UID: " + L);
        Uids.push_back(L.substr(Space + 1));
    }
    C.Send("QUIT");
    C.Ok();
    return Uids;
}

TSoakServers::TSoakServers(const TSoakConfig& Cfg, const TSoakCorpus& Source, std::mt19937_64& Random)
    : Config(Cfg), Corpus(Source), Rng(Random)
{
    Dovecot = std::make_unique<TDovecot>();
    for (int i = 1; i <= Config.DovecotAccounts; ++i) {
        TSoakAccount A;
        A.Name = "Dovecot " + std::to_string(i);
        // For Dovecot accounts Index only counts from 1. For scripted ones it is the position in
        // Scripted, from 0, and is used to reach the server, so the two must not be mixed.
        A.Index = i;
        A.User = "d" + std::to_string(i);
        A.Password = DovecotPassword;
        // One mailbox over TLS: handshakes and certificate checks run beside the plain sessions.
        const bool Tls = i == Config.DovecotAccounts && i > 1;
        A.Host = Tls ? "localhost" : "127.0.0.1";
        A.Port = Tls ? Dovecot->TlsPort() : Dovecot->PlainPort();
        Dovecot->AddUser(A.User, A.Password);
        All.push_back(A);
    }
    for (int i = 1; i <= Config.ScriptedAccounts; ++i) {
        Scripted.push_back(std::make_unique<TScriptedPop3Server>());
        // Every other one pipelines: faults strike in the middle of a window of commands there.
        if (i % 2 == 1)
            Scripted.back()->SetCapabilities({"TOP", "UIDL", "PIPELINING"});
        TSoakAccount A;
        A.Name = "Scripted " + std::to_string(i);
        A.Scripted = true;
        A.Index = i - 1;
        A.User = "user";
        A.Password = "pass";
        A.Host = "127.0.0.1";
        A.Port = Scripted.back()->Port();
        All.push_back(A);
    }
    for (const TSoakAccount& A : All) {
        const int Count = A.Scripted ? Config.ScriptedMessages : Config.DovecotMessages;
        if (A.Scripted) {
            std::vector<std::string> Uids;
            for (int n = 0; n < Count; ++n) {
                bool Fiery = false;
                const std::string Raw = NextRaw(Fiery);
                // Made must be read after NextRaw, which raises it for each message: with Index 1
                // and Made 1101 the UID is "s2-1101". As Made is shared by all accounts, no number
                // comes twice.
                const std::string Uid = "s" + std::to_string(A.Index + 1) + "-" + std::to_string(Made);
                // The server gets the header block alone, but the size of the whole message, the
                // same size that Messages records.
                ScriptedMessages[Uid] = {Uid, HeaderOf(Raw), static_cast<long>(Raw.size())};
                Messages[Uid] = {A.Name, static_cast<std::int32_t>(Raw.size()), SubjectOf(Raw), Fiery};
                Uids.push_back(Uid);
            }
            SetScripted(A, Uids);
        } else {
            for (int n = 0; n < Count; ++n) {
                bool Fiery = false;
                const std::string Raw = NextRaw(Fiery);
                AddToDovecot(A, Raw, Fiery);
            }
        }
    }
}

TSoakServers::~TSoakServers() = default;

// Null when no account has this name.
const TSoakAccount* TSoakServers::Find(const std::string& Name) const
{
    for (const TSoakAccount& A : All)
        if (A.Name == Name)
            return &A;
    return nullptr;
}

void TSoakServers::AddAccountsTo(TSharedState& S) const
{
    for (const TSoakAccount& A : All) {
        auto Acc = std::make_unique<TAccount>();
        Acc->Name = A.Name;
        Acc->Server = A.Host;
        Acc->Port = A.Port;
        Acc->User = A.User;
        Acc->Password = A.Password;
        S.AccountList.push_back(std::move(Acc));
    }
}

TPop3Options TSoakServers::Options() const
{
    TPop3Options O;
    O.ConnectTimeoutMs = 3000;
    // Long enough that Dovecot, busy with eight sessions on a shared machine, is never taken for a
    // stalled server; short enough that a scripted stall costs a run only a few seconds.
    O.ReadTimeoutMs = 4000;
    O.CanceledReadTimeoutMs = 500;
    // The TLS account needs both: its port marked as TLS, and the CA its server certificate is to
    // be checked against.
    O.TlsPorts = {Dovecot->TlsPort()};
    O.ExtraCaPem = {Dovecot->CaCertificatePem()};
    // An endless line is given up on after a megabyte, not after the default sixteen.
    O.Limits.MaxLineRunBytes = 1 << 20;
    return O;
}

// Kind is 0 to 99: 0 to 2 gives a fiery message (3 %), 3 to 6 one from a friend (4 %), the rest
// comes from the corpus at the cost of a second random number. Fiery is set on every path.
std::string TSoakServers::NextRaw(bool& Fiery)
{
    ++Made;
    const unsigned Kind = static_cast<unsigned>(Rng() % 100);
    Fiery = Kind < 3;
    if (Fiery)
        return FieryMessage(Made);
    if (Kind < 7)
        return FriendMessage(Made);
    return Corpus.Pick(Rng);
}

void TSoakServers::AddToDovecot(const TSoakAccount& A, const std::string& Raw, bool Fiery)
{
    // The maildir file name is the UID Dovecot lists (pop3_uidl_format=%f in the harness), unique across
    // the mailboxes of one server.
    const std::string Uid = Dovecot->AddMessage(A.User, Raw);
    Messages[Uid] = {A.Name, static_cast<std::int32_t>(Raw.size()), SubjectOf(Raw), Fiery};
}

// Gives the server its whole mailbox, in the order of Uids. Each UID must be in ScriptedMessages
// already, otherwise at() throws; entries stay there after a deletion, so remaining messages can
// be looked up again.
void TSoakServers::SetScripted(const TSoakAccount& A, const std::vector<std::string>& Uids)
{
    std::vector<TScriptedMessage> Box;
    for (const std::string& U : Uids)
        Box.push_back(ScriptedMessages.at(U));
    Scripted[static_cast<std::size_t>(A.Index)]->SetMessages(std::move(Box));
}

// Adds Count messages to each account. A scripted mailbox is set as a whole, so the list starts
// from what remains on the server; starting from all UIDs ever made would bring deleted messages
// back. A deletion between that reading and SetScripted would be undone, so no run may be active.
void TSoakServers::Arrive(int Count)
{
    for (const TSoakAccount& A : All) {
        std::vector<std::string> Uids;
        if (A.Scripted)
            Uids = Scripted[static_cast<std::size_t>(A.Index)]->RemainingUids();
        for (int n = 0; n < Count; ++n) {
            bool Fiery = false;
            const std::string Raw = NextRaw(Fiery);
            if (!A.Scripted) {
                AddToDovecot(A, Raw, Fiery);
                continue;
            }
            const std::string Uid = "s" + std::to_string(A.Index + 1) + "-" + std::to_string(Made);
            ScriptedMessages[Uid] = {Uid, HeaderOf(Raw), static_cast<long>(Raw.size())};
            Messages[Uid] = {A.Name, static_cast<std::int32_t>(Raw.size()), SubjectOf(Raw), Fiery};
            Uids.push_back(Uid);
        }
        if (A.Scripted)
            SetScripted(A, Uids);
    }
}

// Count is an upper limit: a draw that hits an empty account or a UID already taken is skipped,
// not repeated, so four draws may remove only three messages. The result is what
// CheckAgainstServers takes as TakenAway.
std::set<std::string> TSoakServers::RemoveSome(int Count, const THoldings& Holdings)
{
    std::set<std::string> Removed;
    for (int n = 0; n < Count; ++n) {
        const TSoakAccount& A = All[static_cast<std::size_t>(Rng() % All.size())];
        const auto It = Holdings.find(A.Name);
        if (It == Holdings.end() || It->second.empty())
            continue;
        auto Pick = It->second.begin();
        std::advance(Pick, static_cast<long>(Rng() % It->second.size()));
        // Holdings is the caller's snapshot and does not shrink as messages go, so the same UID
        // can be drawn again.
        if (!Removed.insert(*Pick).second)
            continue;
        if (A.Scripted) {
            std::vector<std::string> Uids = Scripted[static_cast<std::size_t>(A.Index)]->RemainingUids();
            std::erase(Uids, *Pick);
            SetScripted(A, Uids);
        } else {
            Dovecot->RemoveMessage(A.User, *Pick);
        }
    }
    return Removed;
}

// Puts at most one new fault on each scripted account and returns how many were armed, not how
// many struck. It does not lift earlier faults: one on another command would stay active while
// Armed names only the newest, so ClearFaults belongs before the next call.
int TSoakServers::ArmFaults(double Chance, const std::map<std::string, int>& NewOnServer,
                            const std::map<std::string, int>& Marked)
{
    int Count = 0;
    // Draws are from 0 up to but not including 1, so a Chance of 0 arms nothing and 1 arms every
    // scripted account.
    std::uniform_real_distribution<double> Coin(0.0, 1.0);
    for (const TSoakAccount& A : All) {
        if (!A.Scripted || Coin(Rng) >= Chance)
            continue;
        // Each entry is equally likely, not each command: UIDL has 5 of the 31 entries, USER has
        // 1.
        const TFaultChoice& F = Menu[Rng() % std::size(Menu)];
        const int Times = 1 + static_cast<int>(Rng() % static_cast<unsigned>(F.MaxTimes));
        // LIST and TOP go out once per new message, DELE once per marked one: a fault after a random
        // share of them strikes in the middle of the mailbox, where a resumed or repeated session has
        // the most to get wrong.
        int Span = 0;
        const std::string Cmd = F.Command;
        if (Cmd == "LIST" || Cmd == "TOP")
            Span = NewOnServer.count(A.Name) ? NewOnServer.at(A.Name) : 0;
        else if (Cmd == "DELE")
            Span = Marked.count(A.Name) ? Marked.at(A.Name) : 0;
        // A Span of 12 gives 0 to 11, so at least one expected command is left for the fault to
        // strike. With a Span of 0 it strikes from the first command on.
        const int After = Span > 0 ? static_cast<int>(Rng() % static_cast<unsigned>(Span)) : 0;
        Scripted[static_cast<std::size_t>(A.Index)]->SetFault(Cmd, F.Fault, Times, After);
        this->Armed[A.Name] = Cmd;
        ArmedText[A.Name] = Cmd + " " + FaultName(F.Fault) + " x" + std::to_string(Times) + " after " + std::to_string(After);
        ++Count;
    }
    return Count;
}

// Zero times disarms a command, whatever fault is named with it. This reaches only the commands in
// FaultCommands, so a command new to Menu must be added there as well.
void TSoakServers::ClearFaults()
{
    Armed.clear();
    ArmedText.clear();
    for (auto& S : Scripted)
        for (const char* C : FaultCommands)
            S->SetFault(C, TFault::Err, 0);
}

std::string TSoakServers::ArmedCommand(const std::string& Account) const
{
    const auto It = Armed.find(Account);
    return It == Armed.end() ? "" : It->second;
}

std::string TSoakServers::ArmedDescription(const std::string& Account) const
{
    const auto It = ArmedText.find(Account);
    return It == ArmedText.end() ? "" : It->second;
}

// Zero for a Dovecot account and for an unknown name, as faults exist only on scripted servers.
int TSoakServers::FaultsServed(const std::string& Account) const
{
    const TSoakAccount* A = Find(Account);
    return A && A->Scripted ? Scripted[static_cast<std::size_t>(A->Index)]->FaultsServed() : 0;
}

int TSoakServers::FaultsServed() const
{
    int N = 0;
    for (const auto& S : Scripted)
        N += S->FaultsServed();
    return N;
}

// Scripted servers are asked directly, Dovecot through a POP3 session on the plain port, also for
// the account that the program reaches over TLS. Each account gets an entry, if only an empty set.
THoldings TSoakServers::ReadOnce()
{
    THoldings H;
    for (const TSoakAccount& A : All) {
        std::vector<std::string> Uids = A.Scripted ? Scripted[static_cast<std::size_t>(A.Index)]->RemainingUids()
                                                   : UidlOf(Dovecot->PlainPort(), A.User, A.Password);
        H[A.Name] = std::set<std::string>(Uids.begin(), Uids.end());
    }
    return H;
}

// A server may still be carrying out deletions when the client's session is over, so one reading
// is not enough: two in a row, 300 ms apart, must agree. If a mailbox shows 120, then 118, then
// 118 messages, the third reading is returned. After 50 tries, at least 15 seconds, it throws.
THoldings TSoakServers::Holdings()
{
    THoldings Last = ReadOnce();
    for (int Attempt = 0; Attempt < 50; ++Attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        THoldings Now = ReadOnce();
        if (Now == Last)
            return Now;
        Last = std::move(Now);
    }
    throw std::runtime_error("the servers' mailboxes kept changing after the run had ended");
}

}  // namespace ostrel::test
