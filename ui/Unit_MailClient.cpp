/*
 * Finds the program registered for mail links and starts it. OpenDefaultEmailClient drives a chain
 * in which each step feeds the next: DefaultMailtoHandler gives an id, FindDesktopFile turns it
 * into a path, ReadSmallFile loads that file, DesktopEntryExec picks out the command and
 * SplitExecLine makes the launcher's arguments. A step that yields nothing ends the chain with
 * false. String escapes have to be undone before the line is split, since both layers use the
 * backslash. The runner, the folders and the launcher can each be replaced through
 * TMailClientDesktop.
 */
#include "Unit_MailClient.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ostrel {

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// Characters an argument may hold only inside quotes; space and tab separate arguments instead.
bool IsReserved(char C)
{
    return std::string_view("\n\"'\\><~|&;$*?#()`").find(C) != std::string_view::npos;
}

// Field codes that stand for files, URLs, the icon, the name or the entry's own location. The program
// hands over none of them, so each expands to nothing.
bool IsFieldCode(char C) { return std::string_view("fFuUickdDnNvm").find(C) != std::string_view::npos; }

// Carriage returns count as blanks here, so a file with CRLF line ends gives the same keys and
// values as one with LF.
std::string_view TrimBlanks(std::string_view S)
{
    while (!S.empty() && (IsBlank(S.front()) || S.front() == '\r'))
        S.remove_prefix(1);
    while (!S.empty() && (IsBlank(S.back()) || S.back() == '\r'))
        S.remove_suffix(1);
    return S;
}

// Undoes the escapes of a desktop file's string value; an unknown escape is kept as written, so that
// the Exec quoting (\" \` \$) reaches SplitExecLine intact.
std::string UnescapeString(std::string_view V)
{
    std::string Out;
    for (std::size_t I = 0; I < V.size(); ++I) {
        // A backslash at the very end has no partner to read and is kept as it is.
        if (V[I] != '\\' || I + 1 == V.size()) {
            Out += V[I];
            continue;
        }
        switch (V[I + 1]) {
        case 's': Out += ' '; break;
        case 'n': Out += '\n'; break;
        case 't': Out += '\t'; break;
        case 'r': Out += '\r'; break;
        case '\\': Out += '\\'; break;
        // Both characters stay. A file's \\$ becomes \$ here by way of the case above, and
        // SplitExecLine then makes it $ inside quotes.
        default: Out += V[I]; Out += V[I + 1]; break;
        }
        ++I;
    }
    return Out;
}

bool IsFile(const std::filesystem::path& P)
{
    // The error_code overload does not throw on a path that can't be examined; it simply counts as
    // no file.
    std::error_code Ignored;
    return std::filesystem::is_regular_file(P, Ignored);
}

bool IsFolder(const std::filesystem::path& P)
{
    std::error_code Ignored;
    return std::filesystem::is_directory(P, Ignored);
}

// Rest is found in Dir as it is, or with one of its '-' taken for a subfolder of Dir, and so on down.
std::string FindIn(const std::filesystem::path& Dir, const std::string& Rest)
{
    if (IsFile(Dir / Rest))
        return (Dir / Rest).string();
    // For "a-b-c.desktop" this tries folder "a" with "b-c.desktop", which may split again, and
    // then folder "a-b" with "c.desktop". Rest gets shorter with each call, so the recursion ends.
    for (std::size_t Dash = Rest.find('-'); Dash != std::string::npos; Dash = Rest.find('-', Dash + 1)) {
        const std::string Sub = Rest.substr(0, Dash);
        // An empty name or "." would search Dir itself again, and ".." would leave it.
        if (Sub.empty() || Sub == "." || Sub == ".." || !IsFolder(Dir / Sub))
            continue;
        std::string Found = FindIn(Dir / Sub, Rest.substr(Dash + 1));
        if (!Found.empty())
            return Found;
    }
    return {};
}

// A desktop file is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t MaxDesktopFileSize = 1 << 20;

std::optional<std::string> ReadSmallFile(const std::string& Name)
{
    std::error_code Error;
    // The size is checked before anything is read, so a huge file never reaches memory; a failed
    // size query gives nothing as well.
    const auto Size = std::filesystem::file_size(Name, Error);
    if (Error || Size > MaxDesktopFileSize)
        return std::nullopt;
    std::ifstream In(Name, std::ios::binary);
    if (!In)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

QStringList ToQt(const std::vector<std::string>& Args)
{
    QStringList L;
    for (const auto& A : Args)
        L << QString::fromUtf8(A);
    return L;
}

}  // namespace

std::vector<std::string> SplitExecLine(std::string_view Exec, bool* Ok)
{
    std::vector<std::string> Args;
    // Every error leaves through here, so the arguments gathered so far are dropped and never
    // returned as a partial command. Ok may be null.
    auto Fail = [&] {
        if (Ok)
            *Ok = false;
        return std::vector<std::string>{};
    };

    std::size_t I = 0;
    // One pass per argument: skip the blanks, then collect characters up to the next blank outside
    // quotes.
    while (true) {
        while (I < Exec.size() && IsBlank(Exec[I]))
            ++I;
        if (I == Exec.size())
            break;

        std::string Arg;
        // "" is an empty argument, while an argument of nothing but field codes is no argument at all.
        bool HadFieldCode = false;
        bool InQuotes = false;
        // Quotes may open and close in mid-argument: a"b c"d gives the single argument ab cd.
        for (; I < Exec.size() && (InQuotes || !IsBlank(Exec[I])); ++I) {
            const char C = Exec[I];
            // Tested before the quotes, so field codes and %% work the same inside and outside
            // them. A lone % at the end of the line is an error.
            if (C == '%') {
                if (++I == Exec.size())
                    return Fail();
                if (Exec[I] == '%')
                    Arg += '%';
                else if (IsFieldCode(Exec[I]))
                    HadFieldCode = true;
                else
                    return Fail();
            } else if (InQuotes) {
                if (C == '"') {
                    InQuotes = false;
                } else if (C == '\\') {
                    // The increment steps onto the escaped character, and the end test must come
                    // first so that nothing past the line is read.
                    if (++I == Exec.size() || std::string_view("\"`$\\").find(Exec[I]) == std::string_view::npos)
                        return Fail();
                    Arg += Exec[I];
                } else if (C == '`' || C == '$') {
                    return Fail();
                } else {
                    Arg += C;
                }
            } else if (C == '"') {
                InQuotes = true;
            } else if (IsReserved(C)) {
                return Fail();
            } else {
                Arg += C;
            }
        }
        if (InQuotes)
            return Fail();
        // Thus "kmail %u" gives only "kmail", "--url=%u" gives "--url=", and a pair of quotes with
        // nothing inside gives an empty argument.
        if (!Arg.empty() || !HadFieldCode)
            Args.push_back(std::move(Arg));
    }
    if (Ok)
        *Ok = true;
    return Args;
}

std::optional<std::string> DesktopEntryExec(const std::string& DesktopFileText)
{
    std::string_view Text = DesktopFileText;
    bool InEntry = false;
    while (!Text.empty()) {
        const std::size_t End = Text.find('\n');
        std::string_view Line = TrimBlanks(Text.substr(0, End));
        // A last line without a newline takes all that is left, which empties Text and ends the
        // loop.
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);

        if (Line.empty() || Line.front() == '#')
            continue;
        if (Line.front() == '[') {
            // Any other group header switches this off again, so an Exec line in a later group is
            // not taken for the entry's own.
            InEntry = Line == "[Desktop Entry]";
            continue;
        }
        if (!InEntry)
            continue;
        const std::size_t Eq = Line.find('=');
        if (Eq == std::string_view::npos)
            continue;
        // The whole key is compared, so "TryExec" does not match, and the first match wins. Only
        // the first '=' splits the line, so the value may hold more of them.
        if (TrimBlanks(Line.substr(0, Eq)) == "Exec")
            return UnescapeString(TrimBlanks(Line.substr(Eq + 1)));
    }
    return std::nullopt;
}

std::string FindDesktopFile(const std::string& Id, const std::vector<std::string>& DataDirs)
{
    // The id comes from another program's output: it must name a file, never a path.
    const std::string_view Suffix = ".desktop";
    // The length test comes first: it keeps front() valid and the subtraction below from wrapping
    // around.
    if (Id.size() <= Suffix.size() || Id.front() == '.' || Id.find('/') != std::string::npos ||
        Id.compare(Id.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        return {};
    // The order of folders decides: a match in a subfolder of an earlier one beats a direct match
    // in a later one.
    for (const auto& Dir : DataDirs) {
        std::string Found = FindIn(std::filesystem::path(Dir) / "applications", Id);
        if (!Found.empty())
            return Found;
    }
    return {};
}

std::vector<std::string> XdgDataDirsFrom(const char* DataHome, const char* DataDirs, const char* Home)
{
    std::vector<std::string> Dirs;
    const std::string HomeVar = DataHome ? DataHome : "";
    // A relative data home is treated like an unset one and falls back to the folder under Home.
    if (!HomeVar.empty() && HomeVar.front() == '/')
        Dirs.push_back(HomeVar);
    else if (Home && *Home)
        Dirs.push_back(std::string(Home) + "/.local/share");

    std::string_view List = DataDirs && *DataDirs ? DataDirs : "/usr/local/share:/usr/share";
    while (true) {
        const std::size_t Colon = List.find(':');
        const std::string_view Entry = List.substr(0, Colon);
        // Empty entries are skipped along with relative ones: "/a::b:/c" gives "/a" and "/c".
        if (!Entry.empty() && Entry.front() == '/')
            Dirs.emplace_back(Entry);
        if (Colon == std::string_view::npos)
            break;
        List.remove_prefix(Colon + 1);
    }
    return Dirs;
}

std::vector<std::string> XdgDataDirs()
{
    return XdgDataDirsFrom(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"), std::getenv("HOME"));
}

std::optional<std::string> RunCommand(const std::string& Program, const std::vector<std::string>& Args)
{
    // The program is closing: a helper that hangs must not keep it from ending.
    constexpr int StartMs = 2000;
    constexpr int FinishMs = 3000;
    QProcess P;
    // With the null device as input, a helper that reads from it sees the end at once instead of
    // waiting for a user.
    P.setStandardInputFile(QProcess::nullDevice());
    P.setStandardErrorFile(QProcess::nullDevice());
    P.start(QString::fromUtf8(Program), ToQt(Args));
    if (!P.waitForStarted(StartMs))
        return std::nullopt;
    if (!P.waitForFinished(FinishMs)) {
        // The second wait lets the killed process end before P is destroyed. At worst the call
        // blocks for about 2 + 3 + 3 seconds.
        P.kill();
        P.waitForFinished(FinishMs);
        return std::nullopt;
    }
    // Output of a crashed or failing program is discarded, even if it printed something usable
    // first.
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        return std::nullopt;
    return P.readAllStandardOutput().toStdString();
}

bool StartDetached(const std::string& Program, const std::vector<std::string>& Args)
{
    return QProcess::startDetached(QString::fromUtf8(Program), ToQt(Args));
}

std::string DefaultMailtoHandler(const TCommandRunner& Run)
{
    const auto Out = Run("xdg-mime", {"query", "default", "x-scheme-handler/mailto"});
    if (!Out)
        return {};
    std::string_view Text = *Out;
    // Only the first line is the id; empty output gives an empty id, which the caller takes as no
    // handler.
    return std::string(TrimBlanks(Text.substr(0, Text.find('\n'))));
}

bool OpenDefaultEmailClient(const TSharedState& S, const TMailClientDesktop& Desktop)
{
    // These tests come first so that no helper process is started when there is nothing to do.
    if (!S.OptionsRecord.LaunchMailClient ||
        (S.MesListUnsorted.empty() && S.MesListSpam.empty() && S.MesListFriends.empty()))
        return false;

    const std::string Id = DefaultMailtoHandler(Desktop.Run ? Desktop.Run : TCommandRunner(RunCommand));
    if (Id.empty())
        return false;
    const std::string File = FindDesktopFile(Id, Desktop.DataDirs.empty() ? XdgDataDirs() : Desktop.DataDirs);
    if (File.empty())
        return false;
    const auto Text = ReadSmallFile(File);
    if (!Text)
        return false;
    const auto Exec = DesktopEntryExec(*Text);
    if (!Exec)
        return false;
    bool Ok = false;
    const auto Args = SplitExecLine(*Exec, &Ok);
    // A blank Exec line is valid but has no arguments, so Ok alone does not make front() below
    // legal.
    if (!Ok || Args.empty())
        return false;
    // The conditional yields a temporary, which the const reference keeps alive until the function
    // returns.
    const TLauncher& Launch = Desktop.Launch ? Desktop.Launch : TLauncher(StartDetached);
    // The first argument is the program itself, and the rest are passed on without it.
    return Launch(Args.front(), std::vector<std::string>(Args.begin() + 1, Args.end()));
}

}  // namespace ostrel
