// Starting Ostrel at login: a desktop entry in the user's XDG autostart folder, which every desktop
// that follows the freedesktop autostart rules starts when the user logs in. The program then starts
// with --minimized, straight into the notification area.
//
// Threads: any; the functions touch only the file system.
#pragma once

#include <optional>
#include <string>

namespace ostrel {

// "<config home>/autostart/ostrel.desktop" from the variables as given (null or empty: unset). The
// config home is ConfigHome when that is absolute (the base-directory rules ignore a relative one),
// else Home + "/.config".
std::string AutostartPathFrom(const char* ConfigHome, const char* Home);
// The same from this process's environment ($XDG_CONFIG_HOME, $HOME, else the password database).
std::string AutostartPath();

// The autostart entry for the program at ProgramPath: Exec runs it with --minimized, quoted so that
// any path survives the desktop's parsing; Path is its folder, where it finds its sound and help page.
// Nothing when the path cannot be written into a desktop entry: not absolute, not UTF-8, or holding a
// control character.
std::optional<std::string> AutostartEntry(const std::string& ProgramPath);

// On: writes the entry (atomically, making the folder); off: removes it. False when that failed or
// ProgramPath is unusable (see AutostartEntry); the file is then as it was.
bool SetStartAtLogin(bool On, const std::string& ProgramPath);

// Whether the autostart entry is there.
bool StartAtLogin();

}  // namespace ostrel
