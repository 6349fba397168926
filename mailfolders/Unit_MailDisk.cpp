/*
 * Reads folders and files through raw descriptors, so that a check and the reading after it
 * concern the same object. TFd owns each descriptor handed out and closes it when it goes. Listing
 * by path opens the folder, then passes its descriptor to the other ListFolder, which looks up
 * each entry relative to it. ReadSmallFile and BeginsWithFrom both go through OpenFile and so
 * inherit its refusal of links and of anything but regular files.
 */
#include "Unit_MailDisk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace ostrel::mailfiles {
namespace {

TKind KindOfMode(mode_t Mode) noexcept
{
    return S_ISREG(Mode) ? TKind::File : S_ISDIR(Mode) ? TKind::Folder : S_ISLNK(Mode) ? TKind::Link : TKind::Other;
}

}  // namespace

TFd::~TFd()
{
    if (Fd >= 0)
        ::close(Fd);
}

TFd& TFd::operator=(TFd&& Other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &Other) {
        if (Fd >= 0)
            ::close(Fd);
        Fd = std::exchange(Other.Fd, -1);
    }
    return *this;
}

std::string SystemError(int Errno)
{
    return std::generic_category().message(Errno);
}

// A failed lookup of whatever cause, a denied parent folder included, counts as Missing and leaves
// Size untouched.
TKind KindOf(const std::string& Name, std::uint64_t* Size, int At)
{
    struct stat St;
    if (::fstatat(At, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0)
        return TKind::Missing;
    if (Size)
        *Size = St.st_size > 0 ? static_cast<std::uint64_t>(St.st_size) : 0;
    return KindOfMode(St.st_mode);
}

TFd OpenFolder(const std::string& Name, int At)
{
    return TFd(::openat(At, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

TFd OpenFile(const std::string& Name, int At)
{
    // O_NONBLOCK lets the open of a pipe return at once instead of waiting for a writer; the check
    // of the type below then turns it away.
    constexpr int Flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int Fd = ::openat(At, Name.c_str(), Flags | O_NOATIME);
    // Only the file's owner (or root) may leave the access time alone.
    if (Fd < 0 && errno == EPERM)
        Fd = ::openat(At, Name.c_str(), Flags);
    if (Fd < 0)
        return TFd();
    struct stat St;
    int Error = 0;
    if (::fstat(Fd, &St) != 0)
        Error = errno;
    else if (!S_ISREG(St.st_mode))
        Error = S_ISDIR(St.st_mode) ? EISDIR : EINVAL;
    if (Error) {
        ::close(Fd);
        // Set after close, which may itself change errno.
        errno = Error;
        return TFd();
    }
    return TFd(Fd);
}

bool ListFolder(int Fd, std::vector<TEntry>& Entries)
{
    Entries.clear();
    // closedir closes the descriptor it was given: it gets a copy of its own.
    const int Copy = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    if (Copy < 0)
        return false;
    // The copy shares its read position with Fd, so without the rewind below a second listing of
    // the same descriptor would start where the first one ended.
    DIR* D = ::fdopendir(Copy);
    if (!D) {
        const int Saved = errno;
        ::close(Copy);
        errno = Saved;
        return false;
    }
    ::rewinddir(D);
    bool Ok = true;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared in each round because KindOf may have left a value in it.
        errno = 0;
        const dirent* E = ::readdir(D);
        if (!E) {
            Ok = errno == 0;
            break;
        }
        const std::string_view Name = E->d_name;
        if (Name == "." || Name == "..")
            continue;
        TEntry Entry{std::string(Name)};
        Entry.Kind = KindOf(Entry.Name, &Entry.Size, Fd);
        // Gone between the listing and the look: the mail client moved it.
        if (Entry.Kind != TKind::Missing)
            Entries.push_back(std::move(Entry));
    }
    const int Saved = errno;
    ::closedir(D);
    errno = Saved;
    // The folder tree's Find searches this list by halves and depends on this order.
    std::sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) { return A.Name < B.Name; });
    return Ok;
}

std::vector<TEntry> ListFolder(const std::string& Path)
{
    std::vector<TEntry> Entries;
    const TFd Fd = OpenFolder(Path);
    // A listing that broke off halfway is dropped whole.
    if (!Fd || !ListFolder(Fd.Get(), Entries))
        Entries.clear();
    return Entries;
}

std::optional<std::string> ReadSmallFile(const std::string& Path, std::size_t Limit)
{
    const TFd Fd = OpenFile(Path);
    struct stat St;
    if (!Fd || ::fstat(Fd.Get(), &St) != 0 || St.st_size < 0 || static_cast<std::uint64_t>(St.st_size) > Limit)
        return std::nullopt;
    std::string Bytes;
    std::array<char, 16384> Buffer;
    for (;;) {
        const ssize_t n = ::read(Fd.Get(), Buffer.data(), Buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return Bytes;
        // The file may have grown since fstat, so the limit is checked again before each append;
        // exactly Limit bytes still pass.
        if (Bytes.size() + static_cast<std::size_t>(n) > Limit)
            return std::nullopt;
        Bytes.append(Buffer.data(), static_cast<std::size_t>(n));
    }
}

bool AllDigits(std::string_view Name) noexcept
{
    return !Name.empty() && std::all_of(Name.begin(), Name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool BeginsWithFrom(const std::string& Path, bool AlsoEmpty)
{
    const TFd Fd = OpenFile(Path);
    if (!Fd)
        return false;
    char Lead[5];
    std::size_t Got = 0;
    // One read may deliver fewer bytes than asked for, so it goes on until five have come or the
    // file ends. A file holding just "Fro" stops at three and does not match.
    while (Got < sizeof Lead) {
        const ssize_t n = ::read(Fd.Get(), Lead + Got, sizeof Lead - Got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        Got += static_cast<std::size_t>(n);
    }
    return Got == 0 ? AlsoEmpty : std::string_view(Lead, Got) == "From ";
}

bool IsMaildir(const std::string& Path)
{
    return KindOf(Path + "/cur") == TKind::Folder || KindOf(Path + "/new") == TKind::Folder;
}

bool IsMhFolder(const std::vector<TEntry>& Entries)
{
    // nmh keeps its sequences in .mh_sequences; Claws Mail and Sylpheed their caches and marks.
    static constexpr std::string_view Markers[] = {".mh_sequences", ".claws_cache", ".claws_mark", ".sylpheed_cache",
                                                   ".sylpheed_mark"};
    // The kind counts as well as the name: a file "12" marks an MH folder, a subfolder "2023" does
    // not.
    return std::any_of(Entries.begin(), Entries.end(), [](const TEntry& E) {
        return E.Kind == TKind::File &&
               (AllDigits(E.Name) || std::find(std::begin(Markers), std::end(Markers), E.Name) != std::end(Markers));
    });
}

}  // namespace ostrel::mailfiles
