// Start at login: where the autostart entry goes, writing and removing it, the entry checked by the
// freedesktop validator, and program paths that only survive when quoted, started for real by GLib's
// desktop-entry launcher.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "QtApplication.h"
#include "TempDir.h"
#include "Unit_Autostart.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Points XDG_CONFIG_HOME somewhere else for one test.
class TConfigHome {
public:
    explicit TConfigHome(const std::string& Dir)
    {
        if (const char* Old = std::getenv("XDG_CONFIG_HOME"))
            Saved = Old;
        ::setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
    }
    ~TConfigHome()
    {
        if (Saved)
            ::setenv("XDG_CONFIG_HOME", Saved->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

private:
    std::optional<std::string> Saved;
};

// The value of Key in the file's text; nothing when the key is missing.
std::optional<std::string> KeyOf(const std::string& Text, const std::string& Key)
{
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);)
        if (Line.starts_with(Key + "="))
            return Line.substr(Key.size() + 1);
    return std::nullopt;
}

struct TRun {
    bool Started = false;
    int ExitCode = -1;
    std::string Output;
};

TRun RunTool(const QString& Program, const QStringList& Args)
{
    EnsureQtApplication();
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    TRun R;
    R.Started = P.waitForStarted(20000);
    if (!R.Started)
        return R;
    P.waitForFinished(60000);
    R.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    R.Output = P.readAll().toStdString();
    return R;
}

// Whatever was written into the FIFO by the time its writer closed it; nothing when no writer came and
// went within the time-out.
std::optional<std::string> ReadFifoUntilClosed(int Fd, std::chrono::seconds Timeout)
{
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    std::string Got;
    for (;;) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0)
            return std::nullopt;
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, int(Left.count())) <= 0)
            continue;
        char Buffer[4096];
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N == 0)
            return Got;
        if (N > 0)
            Got.append(Buffer, std::size_t(N));
    }
}

}  // namespace

TEST(Autostart, PathFollowsTheBaseDirectoryRules)
{
    const struct {
        const char* ConfigHome;
        const char* Home;
        const char* Expected;
    } Cases[] = {
        {"/home/ann/.cfg", "/home/ann", "/home/ann/.cfg/autostart/ostrel.desktop"},
        {nullptr, "/home/ann", "/home/ann/.config/autostart/ostrel.desktop"},
        {"", "/home/ann", "/home/ann/.config/autostart/ostrel.desktop"},
        {"relative/cfg", "/home/ann", "/home/ann/.config/autostart/ostrel.desktop"},
        {"/x", nullptr, "/x/autostart/ostrel.desktop"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(AutostartPathFrom(C.ConfigHome, C.Home), C.Expected)
            << (C.ConfigHome ? C.ConfigHome : "(unset)") << " " << (C.Home ? C.Home : "(unset)");
}

TEST(Autostart, WrittenValidAndRemoved)
{
    TempDir D;
    TConfigHome Env(D / "config");
    const std::string File = D / "config/autostart/ostrel.desktop";
    ASSERT_EQ(AutostartPath(), File);
    EXPECT_FALSE(StartAtLogin());

    ASSERT_TRUE(SetStartAtLogin(true, "/opt/ostrel/ostrel"));
    EXPECT_TRUE(StartAtLogin());
    const std::string Text = TempDir::Read(File);
    EXPECT_EQ(KeyOf(Text, "Type"), "Application");
    EXPECT_EQ(KeyOf(Text, "Name"), "Ostrel");
    EXPECT_EQ(KeyOf(Text, "Exec"), "/opt/ostrel/ostrel --minimized");
    EXPECT_EQ(KeyOf(Text, "Path"), "/opt/ostrel") << "the sound and the help page are found beside the program";
    EXPECT_EQ(KeyOf(Text, "Icon"), "ostrel");
    EXPECT_EQ(KeyOf(Text, "Terminal"), "false");
    EXPECT_EQ(KeyOf(Text, "X-GNOME-Autostart-enabled"), "true");
    EXPECT_EQ(D.List("config/autostart"), std::vector<std::string>{"ostrel.desktop"}) << "no temporary file left";

    const TRun Check = RunTool("desktop-file-validate", {QString::fromStdString(File)});
    if (!Check.Started)
        GTEST_SKIP() << "desktop-file-validate is missing (scripts/setup installs desktop-file-utils)";
    EXPECT_EQ(Check.ExitCode, 0) << Check.Output;
    EXPECT_EQ(Check.Output, "") << "not even a hint";

    // Turning it on again rewrites the entry for a program that moved.
    ASSERT_TRUE(SetStartAtLogin(true, "/usr/lib/ostrel/ostrel"));
    EXPECT_EQ(KeyOf(TempDir::Read(File), "Exec"), "/usr/lib/ostrel/ostrel --minimized");

    ASSERT_TRUE(SetStartAtLogin(false, ""));
    EXPECT_FALSE(StartAtLogin());
    EXPECT_FALSE(std::filesystem::exists(File));
    EXPECT_TRUE(SetStartAtLogin(false, "")) << "off when already off is no failure";
}

TEST(Autostart, UnusableProgramPathsAndFoldersFailAndWriteNothing)
{
    TempDir D;
    TConfigHome Env(D / "config");
    for (const char* Path : {"", "ostrel", "bin/ostrel", "/opt/a\nb/ostrel", "/opt/tab\there/ostrel", "/opt/\xff\xfe/ostrel"}) {
        EXPECT_FALSE(AutostartEntry(Path).has_value()) << Path;
        EXPECT_FALSE(SetStartAtLogin(true, Path)) << Path;
        EXPECT_FALSE(StartAtLogin()) << Path;
    }

    // The autostart folder cannot be made where a file stands in its way.
    TempDir::Write(D / "blocked", "");
    TConfigHome Blocked(D / "blocked");
    EXPECT_FALSE(SetStartAtLogin(true, "/opt/ostrel/ostrel"));
    EXPECT_FALSE(StartAtLogin());
}

TEST(Autostart, ProgramPathsAreQuotedForTheExecLine)
{
    // As the values stand in the file: the Exec quoting (\" \` \$ \\ inside double quotes, %% for %)
    // and then the file's own escaping of every backslash.
    const struct {
        const char* Program;
        const char* Exec;
    } Cases[] = {
        {"/opt/ostrel/ostrel", "/opt/ostrel/ostrel --minimized"},
        {"/home/ann/My Programs/ostrel", R"("/home/ann/My Programs/ostrel" --minimized)"},
        {R"(/home/ann/it's "new"/ostrel)", R"("/home/ann/it's \\"new\\"/ostrel" --minimized)"},
        {"/opt/$HOME/ostrel", R"("/opt/\\$HOME/ostrel" --minimized)"},
        {R"(/opt/back\slash/ostrel)", R"("/opt/back\\\\slash/ostrel" --minimized)"},
        {"/opt/`id`/ostrel", R"("/opt/\\`id\\`/ostrel" --minimized)"},
        {"/opt/a;b&c|d/ostrel", R"("/opt/a;b&c|d/ostrel" --minimized)"},
        {"/opt/100%/ostrel", "/opt/100%%/ostrel --minimized"},
        {"/opt/50% off/ostrel", R"("/opt/50%% off/ostrel" --minimized)"},
        {"/opt/Почта/a=b/ostrel", "/opt/Почта/a=b/ostrel --minimized"},
    };
    TempDir D;
    for (const auto& C : Cases) {
        const std::optional<std::string> Entry = AutostartEntry(C.Program);
        ASSERT_TRUE(Entry.has_value()) << C.Program;
        EXPECT_EQ(KeyOf(*Entry, "Exec"), C.Exec) << C.Program;
        const std::string File = D / "entry.desktop";
        TempDir::Write(File, *Entry);
        const TRun Check = RunTool("desktop-file-validate", {QString::fromStdString(File)});
        if (!Check.Started)
            continue;
        EXPECT_EQ(Check.ExitCode, 0) << C.Program << "\n" << Check.Output;
        EXPECT_EQ(Check.Output, "") << C.Program;
    }
}

TEST(Autostart, TheDesktopStartsAProgramWhosePathNeedsQuoting)
{
    // What a session does at login, done by GLib's launcher (the one GNOME's session uses): a program
    // in a folder whose name holds every character the Exec rules treat specially (but %, which GLib
    // does not undo before looking for the program) must start, with --minimized, in its own folder.
    const std::string Gio = QStandardPaths::findExecutable("gio").toStdString();
    if (Gio.empty())
        GTEST_SKIP() << "gio is missing (scripts/setup installs libglib2.0-bin)";
    TempDir D;
    TConfigHome Env(D / "config");
    const std::string Folder = D / R"(My "new" it's $HOME \back `id` a;b&c (1) Почта)";
    const std::string Program = Folder + "/ostrel";
    const std::string Fifo = D / "started";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    TempDir::Write(Program, "#!/bin/sh\nprintf '%s\\n' \"$(pwd)\" \"$@\" > '" + Fifo + "'\n");
    ASSERT_EQ(::chmod(Program.c_str(), 0755), 0);
    const int Fd = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Fd, 0);

    ASSERT_TRUE(SetStartAtLogin(true, Program));
    const TRun Launch = RunTool(QString::fromStdString(Gio), {"launch", QString::fromStdString(AutostartPath())});
    EXPECT_EQ(Launch.ExitCode, 0) << Launch.Output;
    const std::optional<std::string> Said = ReadFifoUntilClosed(Fd, std::chrono::seconds(30));
    ::close(Fd);
    ASSERT_TRUE(Said.has_value()) << "the program did not start";
    EXPECT_EQ(*Said, Folder + "\n--minimized\n");
}
