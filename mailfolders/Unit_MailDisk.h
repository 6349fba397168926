// What the readers and the folder search share about files on disk: opening and listing that never
// follows a symbolic link and never blocks on a pipe, and the signs that tell a mail folder.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::mailfiles {

class TFd {
public:
    explicit TFd(int F = -1) noexcept : Fd(F) {}
    ~TFd();
    TFd(TFd&& Other) noexcept : Fd(std::exchange(Other.Fd, -1)) {}
    TFd& operator=(TFd&& Other) noexcept;
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const noexcept { return Fd; }
    explicit operator bool() const noexcept { return Fd >= 0; }

private:
    int Fd;
};

// The system's words for an errno value ("Permission denied").
std::string SystemError(int Errno);

enum class TKind : std::uint8_t { Missing, File, Folder, Link, Other };

struct TEntry {
    std::string Name;
    TKind Kind = TKind::Other;
    std::uint64_t Size = 0;
};

// What Name (a path, or a name in the folder open as At) is itself, a link not followed.
TKind KindOf(const std::string& Name, std::uint64_t* Size = nullptr, int At = AT_FDCWD);

// Opens a folder for listing; not a symbolic link. errno is set when it fails.
TFd OpenFolder(const std::string& Name, int At = AT_FDCWD);
// Opens a regular file for reading, without following a link, blocking on a pipe or (where the user may)
// touching the access time, which mail clients read as "no new mail here". errno is set when it fails;
// EINVAL for anything but a regular file.
TFd OpenFile(const std::string& Name, int At = AT_FDCWD);

// The entries of the folder open as Fd, "." and ".." left out, sorted by name. False (errno set) when
// the folder could not be listed. The descriptor stays open and usable.
bool ListFolder(int Fd, std::vector<TEntry>& Entries);
// The same for a path; an empty list when it cannot be listed.
std::vector<TEntry> ListFolder(const std::string& Path);

// A small file (metadata of the mail clients) read whole, or nothing when it is missing, a link, not a
// regular file or larger than Limit.
std::optional<std::string> ReadSmallFile(const std::string& Path, std::size_t Limit = 16 << 20);

bool AllDigits(std::string_view Name) noexcept;
// Whether the regular file Path begins with "From " (and, with AlsoEmpty, whether it is empty).
bool BeginsWithFrom(const std::string& Path, bool AlsoEmpty);
// A folder with cur/ or new/ below it (neither of them a link).
bool IsMaildir(const std::string& Path);
// A folder with message files named by numbers, or one of the files MH programs keep in an MH folder
// (which tell an empty MH folder from any other empty folder).
bool IsMhFolder(const std::vector<TEntry>& Entries);

}  // namespace ostrel::mailfiles
