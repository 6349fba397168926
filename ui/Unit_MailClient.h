// The hand-off to the user's default mail client at exit: the freedesktop handler of "mailto" links,
// its desktop entry's Exec line split into arguments, started on its own without a shell.
//
// Threads: UI thread (the close of the main window).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_SharedState.h"

namespace ostrel {

// The arguments of a desktop entry's Exec value (after the value's own string escapes were undone).
// Arguments are separated by spaces or tabs; a double-quoted argument may hold any character, with \",
// \`, \$ and \\ standing for the escaped character. The field codes are dropped (%f %F %u %U %i %c %k
// and the old %d %D %n %N %v %m): an argument that held nothing but field codes disappears, one that
// held more keeps its other characters. %% gives %. A reserved character outside quotes (' \ > < ~ |
// & ; $ * ? # ( ) ` or a newline), an unknown field code, a stray backslash or an unescaped $ or `
// inside quotes, or an unclosed quote make the line invalid: Ok false and no arguments. An empty line
// is valid and has no arguments.
std::vector<std::string> SplitExecLine(std::string_view Exec, bool* Ok = nullptr);

// The Exec value of the [Desktop Entry] group of a desktop file, with the escapes of a string value
// (\s \n \t \r \\) undone; other groups, comments and localised Exec[xx] keys are ignored. Nothing when
// the group or the key is missing.
std::optional<std::string> DesktopEntryExec(const std::string& DesktopFileText);

// The file of the desktop entry with this id: the first <dir>/applications/<id> over DataDirs in order,
// where a '-' of the id may also stand for a subfolder ("kde4-kmail.desktop" is also
// "kde4/kmail.desktop"). Empty when there is none or the id is not a plain desktop file name.
std::string FindDesktopFile(const std::string& Id, const std::vector<std::string>& DataDirs);

// The folders desktop entries are looked for in, most important first, from the XDG variables as
// given (null or empty: unset): the data home (default Home/.local/share), then the data dirs (default
// /usr/local/share:/usr/share). Relative entries are ignored, as the base-directory rules say.
std::vector<std::string> XdgDataDirsFrom(const char* DataHome, const char* DataDirs, const char* Home);
// The same from this process's environment.
std::vector<std::string> XdgDataDirs();

// Runs a program (no shell) and gives its standard output, or nothing when it could not start, failed
// or took too long.
using TCommandRunner =
    std::function<std::optional<std::string>(const std::string& Program, const std::vector<std::string>& Args)>;
// Starts a program on its own (no shell) and does not wait for it; false when it could not start.
using TLauncher = std::function<bool(const std::string& Program, const std::vector<std::string>& Args)>;

// The real ones: QProcess with a short time-out and no output shown, and QProcess::startDetached.
std::optional<std::string> RunCommand(const std::string& Program, const std::vector<std::string>& Args);
bool StartDetached(const std::string& Program, const std::vector<std::string>& Args);

// The desktop id of the default "mailto" handler as `xdg-mime query default x-scheme-handler/mailto`
// prints it; empty on any failure.
std::string DefaultMailtoHandler(const TCommandRunner& Run = RunCommand);

// Where OpenDefaultEmailClient looks and how it starts; an empty member means the real one.
struct TMailClientDesktop {
    TCommandRunner Run;
    std::vector<std::string> DataDirs;
    TLauncher Launch;
};

// At exit: when LaunchMailClient is on and the three current lists hold at least one message together,
// starts the default mail client's Exec command once. Nothing found, nothing started and nothing shown;
// true only when the client was started.
bool OpenDefaultEmailClient(const TSharedState& S, const TMailClientDesktop& Desktop = {});

}  // namespace ostrel
