#include "DovecotServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace ostrel::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto WaitLimit = 10s;
constexpr auto ChildWait = 30s;
constexpr int StartAttempts = 3;

std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& Path, const std::string& Bytes, mode_t Mode)
{
    {
        std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        if (!Out.flush())
            throw std::runtime_error("cannot write " + Path);
    }
    // Explicit, so that a strict umask cannot lock Dovecot's unprivileged processes out.
    ::chmod(Path.c_str(), Mode);
}

bool IsExecutable(const std::string& Path)
{
    return !Path.empty() && ::access(Path.c_str(), X_OK) == 0 && !fs::is_directory(Path);
}

// /usr/sbin first: it is where Debian puts dovecot and it is not on a normal user's PATH.
std::string FindProgram(const std::string& Name)
{
    for (const char* Dir : {"/usr/sbin/", "/usr/bin/"}) {
        if (IsExecutable(Dir + Name))
            return Dir + Name;
    }
    const char* Path = std::getenv("PATH");
    std::string Rest = Path ? Path : "";
    std::size_t From = 0;
    while (From <= Rest.size()) {
        std::size_t To = Rest.find(':', From);
        if (To == std::string::npos)
            To = Rest.size();
        std::string Dir = Rest.substr(From, To - From);
        if (!Dir.empty() && IsExecutable(Dir + "/" + Name))
            return Dir + "/" + Name;
        From = To + 1;
    }
    return {};
}

// Output goes to a file rather than a pipe: dovecot daemonises, and a daemon holding our pipe open
// would keep a reader waiting for an end that never comes.
int Run(const std::vector<std::string>& Argv, const std::string& OutputFile)
{
    std::vector<char*> Args;
    for (const std::string& A : Argv)
        Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    pid_t Pid = 0;
    int Error = posix_spawn(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0)
        throw std::runtime_error("cannot start " + Argv[0] + ": " + std::strerror(Error));

    int Status = 0;
    const auto Deadline = Clock::now() + ChildWait;
    for (;;) {
        pid_t Done = ::waitpid(Pid, &Status, WNOHANG);
        if (Done == Pid)
            break;
        if (Done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed for " + Argv[0]);
        if (Clock::now() > Deadline) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, &Status, 0);
            throw std::runtime_error(Argv[0] + " did not finish:\n" + ReadFile(OutputFile));
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

class TSocket {
public:
    TSocket() : Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (Fd < 0)
            throw std::runtime_error("socket failed");
    }
    ~TSocket() { ::close(Fd); }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd;
};

sockaddr_in Loopback(int Port)
{
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<std::uint16_t>(Port));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return A;
}

// Every socket stays bound until all numbers are known, so the ports differ. Another process may still
// take a port before Dovecot binds it; Start() tries again then.
std::vector<int> FreePorts(std::size_t Count)
{
    std::vector<std::unique_ptr<TSocket>> Held;
    std::vector<int> Ports;
    while (Ports.size() < Count) {
        Held.push_back(std::make_unique<TSocket>());
        sockaddr_in Addr = Loopback(0);
        socklen_t Len = sizeof Addr;
        if (::bind(Held.back()->Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0
            || ::getsockname(Held.back()->Fd, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0)
            throw std::runtime_error("cannot find a free port");
        Ports.push_back(ntohs(Addr.sin_port));
    }
    return Ports;
}

bool Connects(const TSocket& S, int Port)
{
    sockaddr_in Addr = Loopback(Port);
    return ::connect(S.Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) == 0;
}

// A greeting, not just an accepted connection: the master listens before its login processes run.
bool Greets(int Port, const std::string& Greeting, const std::string& Bye)
{
    TSocket S;
    timeval Wait{1, 0};
    ::setsockopt(S.Fd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
    if (!Connects(S, Port))
        return false;
    char Buf[64];
    ssize_t N = ::recv(S.Fd, Buf, sizeof Buf, 0);
    if (N < static_cast<ssize_t>(Greeting.size()) || std::string(Buf, Greeting.size()) != Greeting)
        return false;
    ::send(S.Fd, Bye.data(), Bye.size(), MSG_NOSIGNAL);
    return true;
}

bool Accepts(int Port)
{
    TSocket S;
    return Connects(S, Port);
}

// A zombie counts as gone: whoever adopted the daemon may reap it late.
bool ProcessGone(pid_t Pid)
{
    if (::kill(Pid, 0) != 0 && errno == ESRCH)
        return true;
    std::string Stat = ReadFile("/proc/" + std::to_string(Pid) + "/stat");
    std::size_t Paren = Stat.rfind(')');
    return Paren != std::string::npos && Paren + 2 < Stat.size() && Stat[Paren + 2] == 'Z';
}

void CheckName(const std::string& What, const std::string& Value, bool MayBeEmpty)
{
    if ((!MayBeEmpty && Value.empty()) || Value.find_first_of(":/\r\n") != std::string::npos)
        throw std::invalid_argument(What + " unusable in a passwd-file: '" + Value + "'");
}

struct TAccount {
    std::string User;
    std::string Group;
    uid_t Uid;
    gid_t Gid;
};

TAccount AccountOf(uid_t Uid, gid_t Gid)
{
    TAccount A{std::to_string(Uid), std::to_string(Gid), Uid, Gid};
    if (const passwd* P = ::getpwuid(Uid))
        A.User = P->pw_name;
    if (const group* G = ::getgrgid(Gid))
        A.Group = G->gr_name;
    return A;
}

// Dovecot refuses uid 0 for mail processes, so as root the mail belongs to Debian's `mail` account;
// as a normal user every process runs as that user, since Dovecot cannot switch to anyone else.
TAccount MailAccount()
{
    if (::geteuid() != 0)
        return AccountOf(::geteuid(), ::getegid());
    const passwd* P = ::getpwnam("mail");
    if (!P)
        throw std::runtime_error("running as root but there is no 'mail' user for Dovecot's mail processes");
    return AccountOf(P->pw_uid, P->pw_gid);
}

// Maildir++ keeps each folder in a ".Name" subdirectory of the maildir, so INBOX, the folder POP3 sees,
// stays the maildir itself whatever the layout. Dovecot creates the folders at a user's first IMAP
// login; the hierarchy separator stays Maildir++'s ".".
std::string ImapNamespace(TImapLayout Layout)
{
    std::string C = "namespace inbox {\n"
                    "  inbox = yes\n";
    const auto Folder = [&](const std::string& Name, const std::string& SpecialUse) {
        C += "  mailbox \"" + Name + "\" {\n"
             "    auto = create\n"
             + (SpecialUse.empty() ? "" : "    special_use = " + SpecialUse + "\n") +
             "  }\n";
    };
    switch (Layout) {
    case TImapLayout::SpecialUse:
        Folder("Junk", "\\Junk");
        Folder("Trash", "\\Trash");
        break;
    case TImapLayout::NamesOnly:
        Folder("Spam", "");
        Folder("Deleted Items", "");
        break;
    case TImapLayout::NoJunk: break;
    }
    return C + "}\n";
}

}  // namespace

std::string WithCrLf(const std::string& Text)
{
    std::string Out;
    Out.reserve(Text.size() + Text.size() / 32);
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\n' && (I == 0 || Text[I - 1] != '\r'))
            Out += '\r';
        Out += Text[I];
    }
    return Out;
}

bool TDovecot::Available()
{
    return !FindProgram("dovecot").empty() && !FindProgram("openssl").empty();
}

// Debian's dovecot-imapd is a package of its own; a machine with only dovecot-pop3d must still run the
// POP3 tests, so IMAP is switched on only where its programs are.
bool TDovecot::ImapAvailable()
{
    if (!Available())
        return false;
    for (const char* Dir : {"/usr/lib/dovecot/", "/usr/libexec/dovecot/"}) {
        if (IsExecutable(std::string(Dir) + "imap") && IsExecutable(std::string(Dir) + "imap-login"))
            return true;
    }
    return false;
}

TDovecot::TDovecot(bool Tls) : TDovecot(Tls, 0) {}

TDovecot::TDovecot(bool Tls, int IntrospectionPort) : TDovecot(Tls, IntrospectionPort, TImapLayout::SpecialUse) {}

TDovecot::TDovecot(bool Tls, int IntrospectionPort, TImapLayout ImapLayout)
    : WithTls(Tls), Introspection(IntrospectionPort), WithImap(ImapAvailable()), Layout(ImapLayout)
{
    std::string Pattern = (fs::temp_directory_path() / "ostrel-dovecot-XXXXXX").string();
    std::vector<char> Name(Pattern.begin(), Pattern.end());
    Name.push_back('\0');
    if (!::mkdtemp(Name.data()))
        throw std::runtime_error("mkdtemp failed");
    Dir = Name.data();
    try {
        // Dovecot's mail and auth processes run as other users and must reach their files in here.
        ::chmod(Dir.c_str(), 0755);
        for (const char* Sub : {"/run", "/state", "/mail", "/users"}) {
            fs::create_directory(Dir + Sub);
            ::chmod((Dir + Sub).c_str(), 0755);
        }
        const TAccount Mail = MailAccount();
        MailUid = Mail.Uid;
        MailGid = Mail.Gid;

        const std::string Output = Dir + "/openssl.out";
        if (WithTls) {
            int Status = Run({FindProgram("openssl"), "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                              "-keyout", Dir + "/key.pem", "-out", Dir + "/cert.pem", "-days", "3650",
                              "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                             Output);
            if (Status != 0)
                throw std::runtime_error("openssl req failed:\n" + ReadFile(Output));
            CaPem = ReadFile(Dir + "/cert.pem");
        }
        Start();
    } catch (...) {
        Stop();
        std::error_code Ignored;
        fs::remove_all(Dir, Ignored);
        throw;
    }
}

TDovecot::~TDovecot()
{
    Stop();
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
}

void TDovecot::WriteConfig() const
{
    const bool Root = ::geteuid() == 0;
    const TAccount Mail = AccountOf(MailUid, MailGid);
    const TAccount Self = AccountOf(::geteuid(), ::getegid());
    const std::string& D = Dir;
    std::string C;
    C += std::string(WithImap ? "protocols = pop3 imap\n" : "protocols = pop3\n") +
         "listen = 127.0.0.1\n"
         "base_dir = " + D + "/run\n"
         "state_dir = " + D + "/state\n"
         "log_path = " + D + "/dovecot.log\n"
         + (WithTls ? "ssl = yes\n"
                      "ssl_cert = <" + D + "/cert.pem\n"
                      "ssl_key = <" + D + "/key.pem\n"
                    : "ssl = no\n") +
         "disable_plaintext_auth = no\n"
         + (Introspection > 0 ? "auth_mechanisms = plain xoauth2 oauthbearer\n"
                                // Each introspection and its verdict in Log().
                                "auth_debug = yes\n"
                              : "auth_mechanisms = plain\n") +
         // A wrong password in one test must not slow every later login of the run from 127.0.0.1.
         "auth_failure_delay = 0\n"
         "auth_verbose = yes\n"
         "mail_location = maildir:" + D + "/mail/%u\n"
         "first_valid_uid = 1\n"
         // The maildir file name, unique across the users of one instance. Dovecot's default
         // (uid and uidvalidity) repeats across mailboxes made in the same second, and the program
         // takes equal UIDs of different accounts for one message.
         "pop3_uidl_format = %f\n";
    if (WithImap)
        C += ImapNamespace(Layout);
    if (Root) {
        C += "default_internal_user = dovecot\n"
             "default_login_user = dovenull\n";
    } else {
        C += "default_internal_user = " + Self.User + "\n"
             "default_internal_group = " + Self.Group + "\n"
             "default_login_user = " + Self.User + "\n";
    }
    if (Introspection > 0) {
        // First, and only for the token mechanisms: without the mechanisms line a password would be
        // sent to the introspection URL as if it were a token.
        C += "passdb {\n"
             "  driver = oauth2\n"
             "  mechanisms = xoauth2 oauthbearer\n"
             "  args = " + D + "/dovecot-oauth2.conf.ext\n"
             "}\n";
        WriteFile(D + "/dovecot-oauth2.conf.ext",
                  "introspection_mode = post\n"
                  "introspection_url = http://127.0.0.1:" + std::to_string(Introspection) + "/introspect\n"
                  "username_attribute = username\n"
                  "active_attribute = active\n"
                  "active_value = true\n",
                  0644);
    }
    C += "passdb {\n"
         "  driver = passwd-file\n";
    // USER and PASS count as PLAIN. Without this line a bearer token would also be tried as a password.
    if (Introspection > 0)
        C += "  mechanisms = plain\n";
    C += "  args = scheme=PLAIN username_format=%u " + D + "/users/%u\n"
         "}\n"
         "userdb {\n"
         "  driver = static\n"
         "  args = uid=" + Mail.User + " gid=" + Mail.Group + " home=" + D + "/mail/%u\n"
         "}\n"
         "service pop3-login {\n"
         // No chroot: a normal user cannot chroot, and the test gains nothing from it.
         "  chroot =\n"
         "  inet_listener pop3 {\n"
         "    address = 127.0.0.1\n"
         "    port = " + std::to_string(Plain) + "\n"
         "  }\n";
    if (WithTls)
        C += "  inet_listener pop3s {\n"
             "    address = 127.0.0.1\n"
             "    port = " + std::to_string(Tls) + "\n"
             "    ssl = yes\n"
             "  }\n";
    C += "}\n";
    if (WithImap) {
        C += "service imap-login {\n"
             "  chroot =\n"
             "  inet_listener imap {\n"
             "    address = 127.0.0.1\n"
             "    port = " + std::to_string(ImapPlain) + "\n"
             "  }\n"
             "  inet_listener imaps {\n"
             "    address = 127.0.0.1\n"
             // Port 0 switches off the listener Dovecot has built in, which would take port 993.
             "    port = " + std::to_string(ImapTls) + "\n"
             + (WithTls ? "    ssl = yes\n" : "") +
             "  }\n"
             "}\n";
    }
    C += "service anvil {\n"
         "  chroot =\n"
         "  unix_listener anvil-auth-penalty {\n"
         "    mode = 0\n"
         "  }\n"
         "}\n";
    WriteFile(D + "/dovecot.conf", C, 0644);
}

void TDovecot::Start()
{
    const std::string Output = Dir + "/dovecot.out";
    for (int Attempt = 1;; ++Attempt) {
        const std::vector<int> Ports = FreePorts(4);
        Plain = Ports[0];
        Tls = Ports[1];
        ImapPlain = WithImap ? Ports[2] : 0;
        ImapTls = WithImap && WithTls ? Ports[3] : 0;
        WriteConfig();
        int Status = Run({FindProgram("dovecot"), "-c", Dir + "/dovecot.conf"}, Output);
        if (Status == 0)
            break;
        std::string Why = ReadFile(Output) + Log();
        if (Attempt < StartAttempts && Why.find("Address already in use") != std::string::npos)
            continue;
        throw std::runtime_error("dovecot exited with status " + std::to_string(Status) + ":\n" + Why);
    }
    const auto Deadline = Clock::now() + WaitLimit;
    bool PlainUp = false, TlsUp = false, ImapUp = false, ImapTlsUp = false;
    while (Clock::now() < Deadline) {
        PlainUp = PlainUp || Greets(Plain, "+OK", "QUIT\r\n");
        TlsUp = TlsUp || !WithTls || Accepts(Tls);
        ImapUp = ImapUp || !WithImap || Greets(ImapPlain, "* OK", "a LOGOUT\r\n");
        ImapTlsUp = ImapTlsUp || ImapTls == 0 || Accepts(ImapTls);
        if (PlainUp && TlsUp && ImapUp && ImapTlsUp && fs::exists(Dir + "/run/master.pid"))
            return;
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error(std::string("dovecot did not come up (") + (PlainUp ? "" : "no greeting on plain POP3 ")
                             + (TlsUp ? "" : "TLS port closed ") + (ImapUp ? "" : "no greeting on plain IMAP ")
                             + (ImapTlsUp ? "" : "IMAP TLS port closed") + "):\n" + ReadFile(Output) + Log());
}

// SIGKILL to the whole process group: a polite SIGTERM costs Dovecot about two seconds per fixture,
// and nothing it could still write survives the folder's removal anyway. The master calls setsid(),
// so its group holds Dovecot's processes and nothing of ours.
void TDovecot::Stop() noexcept
{
    std::string PidText = ReadFile(Dir + "/run/master.pid");
    pid_t Pid = static_cast<pid_t>(std::atol(PidText.c_str()));
    if (Pid <= 1)
        return;
    const std::string Comm = ReadFile("/proc/" + std::to_string(Pid) + "/comm");
    if (!Comm.empty() && Comm.rfind("dovecot", 0) != 0)
        return;  // gone long ago, and the number now belongs to someone else
    if (::getpgid(Pid) == Pid && Pid != ::getpgrp())
        ::kill(-Pid, SIGKILL);
    else
        ::kill(Pid, SIGKILL);
    const auto Deadline = Clock::now() + WaitLimit;
    while (!ProcessGone(Pid) && Clock::now() < Deadline)
        std::this_thread::sleep_for(10ms);
}

std::string TDovecot::MaildirOf(const std::string& User) const
{
    CheckName("user name", User, false);
    return Dir + "/mail/" + User;
}

void TDovecot::HandToMailUser(const std::string& Path) const
{
    if (::geteuid() == 0 && ::chown(Path.c_str(), MailUid, MailGid) != 0)
        throw std::runtime_error("cannot chown " + Path);
}

void TDovecot::MakeMaildir(const std::string& User)
{
    const std::string Maildir = MaildirOf(User);
    if (fs::exists(Maildir))
        throw std::invalid_argument("user '" + User + "' exists already");
    fs::create_directory(Maildir);
    HandToMailUser(Maildir);
    for (const char* Sub : {"/new", "/cur", "/tmp"}) {
        fs::create_directory(Maildir + Sub);
        HandToMailUser(Maildir + Sub);
    }
}

void TDovecot::AddUser(const std::string& User, const std::string& Password)
{
    CheckName("password", Password, true);
    MakeMaildir(User);
    // One passwd-file per user: Dovecot looks at a file it has read again only when the clock has moved
    // to another second, so a user added to a shared file could stay unknown for up to a second, while
    // a file it has never seen is read at once. Renamed into place, so it is never read half written.
    const std::string File = Dir + "/users/" + User;
    WriteFile(File + ".new", User + ":{PLAIN}" + Password + "\n", 0644);
    fs::rename(File + ".new", File);
}

void TDovecot::AddTokenUser(const std::string& User)
{
    MakeMaildir(User);
}

std::string TDovecot::AddMessage(const std::string& User, const std::string& RawMessage)
{
    const std::string Maildir = MaildirOf(User);
    if (!fs::is_directory(Maildir + "/new"))
        throw std::invalid_argument("AddMessage for unknown user '" + User + "'");
    // Maildir's "time.M<microseconds>P<pid>.host" form with made-up numbers: Dovecot gives new files
    // their UIDs in the order of the time in the name, so one second per message keeps the order of
    // AddMessage calls, and the names come out the same on every run.
    char Name[64];
    ++NextMessage;
    std::snprintf(Name, sizeof Name, "%u.M%06uP1.ostrel", 1'700'000'000u + NextMessage, NextMessage);
    // Written in tmp/ and renamed into new/, as maildir wants: Dovecot never sees a partial file.
    const std::string Temp = Maildir + "/tmp/" + Name;
    WriteFile(Temp, WithCrLf(RawMessage), 0600);
    HandToMailUser(Temp);
    fs::rename(Temp, Maildir + "/new/" + Name);
    return Name;
}

std::size_t TDovecot::MessageCount(const std::string& User) const
{
    const std::string Maildir = MaildirOf(User);
    std::size_t N = 0;
    for (const char* Sub : {"/new", "/cur"}) {
        for (const auto& E : fs::directory_iterator(Maildir + Sub))
            N += E.is_regular_file() ? 1 : 0;
    }
    return N;
}

std::string TDovecot::FolderOf(const std::string& User, const std::string& Folder) const
{
    if (Folder.empty() || Folder.find_first_of("/\r\n") != std::string::npos || Folder[0] == '.')
        throw std::invalid_argument("folder name unusable: '" + Folder + "'");
    if (Folder == "INBOX")
        return MaildirOf(User);
    return MaildirOf(User) + "/." + Folder;
}

std::size_t TDovecot::MessageCountIn(const std::string& User, const std::string& Folder) const
{
    const std::string Path = FolderOf(User, Folder);
    std::size_t N = 0;
    for (const char* Sub : {"/new", "/cur"}) {
        std::error_code Missing;
        for (const auto& E : fs::directory_iterator(Path + Sub, Missing))
            N += E.is_regular_file() ? 1 : 0;
    }
    return N;
}

std::vector<std::string> TDovecot::FlagsOf(const std::string& User, const std::string& FileName) const
{
    // Maildir's info suffix ":2,<letters>" in ASCII order, one letter per system flag.
    const std::string Name = fs::path(MessagePath(User, FileName)).filename().string();
    const std::size_t Info = Name.rfind(":2,");
    std::vector<std::string> Flags;
    if (Info == std::string::npos)
        return Flags;
    for (char Letter : Name.substr(Info + 3)) {
        switch (Letter) {
        case 'D': Flags.push_back("\\Draft"); break;
        case 'F': Flags.push_back("\\Flagged"); break;
        case 'R': Flags.push_back("\\Answered"); break;
        case 'S': Flags.push_back("\\Seen"); break;
        case 'T': Flags.push_back("\\Deleted"); break;
        default: break;
        }
    }
    std::sort(Flags.begin(), Flags.end());
    return Flags;
}

std::string TDovecot::MessagePath(const std::string& User, const std::string& FileName) const
{
    const std::string Maildir = MaildirOf(User);
    // Once seen, Dovecot moves the file to cur/ and appends ":2,<flags>" to its name.
    for (const char* Sub : {"/new", "/cur"}) {
        for (const auto& E : fs::directory_iterator(Maildir + Sub)) {
            const std::string N = E.path().filename().string();
            if (N == FileName || N.rfind(FileName + ":", 0) == 0)
                return E.path().string();
        }
    }
    throw std::invalid_argument("no message '" + FileName + "' for user '" + User + "'");
}

std::string TDovecot::ReadMessage(const std::string& User, const std::string& FileName) const
{
    return ReadFile(MessagePath(User, FileName));
}

void TDovecot::RemoveMessage(const std::string& User, const std::string& FileName)
{
    fs::remove(MessagePath(User, FileName));
}

std::string TDovecot::Log() const
{
    return ReadFile(Dir + "/dovecot.log");
}

}  // namespace ostrel::test
