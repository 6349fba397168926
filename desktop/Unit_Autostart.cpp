#include "Unit_Autostart.h"

#include <pwd.h>
#include <unistd.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Unit_DataFile.h"

namespace ostrel {
namespace {

bool IsSet(const char* V) { return V && *V; }

bool IsAbsolute(const char* V) { return IsSet(V) && V[0] == '/'; }

std::string HomeFolder()
{
    const char* Home = std::getenv("HOME");
    if (IsAbsolute(Home))
        return Home;
    const passwd* Pw = ::getpwuid(::getuid());
    return Pw && IsAbsolute(Pw->pw_dir) ? Pw->pw_dir : "";
}

// Characters an Exec argument may hold only inside double quotes.
bool NeedsQuotes(char C) { return std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(C) != std::string_view::npos; }

// One Exec argument as the Desktop Entry rules want it: quoted in whole when it holds a reserved
// character, with " ` $ \ escaped inside the quotes, and every % doubled so that it is not read as a
// field code.
std::string ExecArgument(std::string_view Arg)
{
    bool Quote = Arg.empty();
    for (const char C : Arg)
        Quote = Quote || NeedsQuotes(C);
    std::string Out = Quote ? "\"" : "";
    for (const char C : Arg) {
        if (Quote && std::string_view("\"`$\\").find(C) != std::string_view::npos)
            Out += '\\';
        Out += C;
        if (C == '%')
            Out += '%';
    }
    if (Quote)
        Out += '"';
    return Out;
}

// A value of string type: a backslash is itself an escape there, so it is doubled. The other escapes
// (\n \t \r, \s for a leading space) are never needed, since control characters are refused and
// every value here starts with '/' or a quote.
std::string StringValue(std::string_view V)
{
    std::string Out;
    for (const char C : V) {
        if (C == '\\')
            Out += '\\';
        Out += C;
    }
    return Out;
}

bool Usable(const std::string& Path)
{
    if (Path.empty() || Path[0] != '/')
        return false;
    for (const char C : Path)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7f)
            return false;
    // A desktop entry is UTF-8; bytes that are not would make the whole file invalid.
    return QString::fromStdString(Path).toStdString() == Path;
}

}  // namespace

std::string AutostartPathFrom(const char* ConfigHome, const char* Home)
{
    const std::string Base = IsAbsolute(ConfigHome) ? ConfigHome : std::string(IsSet(Home) ? Home : "") + "/.config";
    return Base + "/autostart/ostrel.desktop";
}

std::string AutostartPath()
{
    const std::string Home = HomeFolder();
    return AutostartPathFrom(std::getenv("XDG_CONFIG_HOME"), Home.c_str());
}

std::optional<std::string> AutostartEntry(const std::string& ProgramPath)
{
    if (!Usable(ProgramPath))
        return std::nullopt;
    std::string Folder = std::filesystem::path(ProgramPath).parent_path().string();
    if (Folder.empty())
        Folder.assign(1, '/');  // not = "/": GCC 12 misreads that one-byte copy (-Wrestrict)
    // TryExec lets the session skip the entry quietly once the program is gone, instead of failing
    // at every login.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ostrel\n"
           "Comment=Sort the headers in your POP3 mailboxes before your mail client downloads them\n"
           "Exec=" + StringValue(ExecArgument(ProgramPath)) + " --minimized\n"
           "TryExec=" + StringValue(ProgramPath) + "\n"
           "Path=" + StringValue(Folder) + "\n"
           "Icon=ostrel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SetStartAtLogin(bool On, const std::string& ProgramPath)
{
    const std::string Path = AutostartPath();
    std::error_code Error;
    if (!On) {
        std::filesystem::remove(Path, Error);
        return !Error;
    }
    const std::optional<std::string> Entry = AutostartEntry(ProgramPath);
    if (!Entry)
        return false;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Error);
    return !Error && WriteFileAtomic(Path, *Entry, 0644);
}

bool StartAtLogin()
{
    std::error_code Error;
    return std::filesystem::is_regular_file(AutostartPath(), Error);
}

}  // namespace ostrel
