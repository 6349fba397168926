/*
 * Moves whole data files between disk and memory so that a save replaces a file in one step and a
 * failed load protects what is there. Loads hand bytes or lines to callbacks and turn the result
 * into an outcome; on the way, a damaged file is renamed aside, and one that could not be read or
 * moved is entered in FilesNotToWrite. SaveDataFile consults that set before it writes, so a file
 * has to be loaded before it is first saved for the protection to work.
 */
#include "Unit_DataFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "Unit_DateTime.h"
#include "Unit_SharedState.h"

namespace ostrel {
namespace {

// A first line longer than this is no first line of a file of lines of ours.
constexpr std::size_t MaxFirstLineBytes = 4096;


// Owns one descriptor and closes it on every return path. A negative value means none, so the
// result of a failed open can be wrapped first and tested afterwards.
class TFd {
public:
    explicit TFd(int F) noexcept : Fd(F) {}
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const noexcept { return Fd; }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor will not close it
    // a second time.
    int Release() noexcept { return std::exchange(Fd, -1); }

private:
    int Fd;
};

// "/a.dat" gives "/", "a.dat" gives "." and "d/a.dat" gives "d", without a trailing slash.
std::string FolderOf(const std::string& Path)
{
    const auto Slash = Path.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// Makes a rename or link in the folder itself durable. It is best effort: the file's bytes are
// already in place, so a failure is not reported.
void SyncFolder(const std::string& Folder) noexcept
{
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd >= 0) {
        ::fsync(Fd);
        ::close(Fd);
    }
}

}  // namespace

bool WriteAll(int Fd, std::string_view Bytes) noexcept
{
    while (!Bytes.empty()) {
        const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write is no error: the loop goes on with the bytes still left.
        Bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Also false when lstat fails for another reason, such as a folder that may not be searched, so
// false does not prove the name is free.
bool FileExists(const std::string& Path) noexcept
{
    struct stat St;
    return ::lstat(Path.c_str(), &St) == 0;
}

TFileBytes ReadWholeFile(const std::string& Path)
{
    TFileBytes R;
    TFd Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (Fd.Get() < 0) {
        R.Status = errno == ENOENT ? TReadStatus::Missing : TReadStatus::Unreadable;
        return R;
    }
    struct stat St;
    // Checks the open descriptor, not the path, so the file examined is the one that is read.
    if (::fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode) || static_cast<std::size_t>(St.st_size) > MaxDataFileBytes) {
        R.Status = TReadStatus::Unreadable;
        return R;
    }
    R.Bytes.reserve(static_cast<std::size_t>(St.st_size));
    char Buffer[65536];
    for (;;) {
        const ssize_t n = ::read(Fd.Get(), Buffer, sizeof Buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            R.Status = TReadStatus::Unreadable;
            R.Bytes.clear();
            return R;
        }
        if (n == 0)
            break;
        // The size from fstat was only a snapshot, so the limit is tested again before each
        // append.
        if (R.Bytes.size() + static_cast<std::size_t>(n) > MaxDataFileBytes) {
            R.Status = TReadStatus::Unreadable;  // grew while we read it
            R.Bytes.clear();
            return R;
        }
        R.Bytes.append(Buffer, static_cast<std::size_t>(n));
    }
    R.Status = TReadStatus::Read;
    return R;
}

bool WriteFileAtomic(const std::string& Path, std::string_view Bytes, mode_t Mode)
{
    const std::string_view One[] = {Bytes};
    return WriteFileAtomic(Path, One, Mode);
}

bool WriteFileAtomic(const std::string& Path, std::span<const std::string_view> Pieces, mode_t Mode)
{
    // The temporary file sits beside the target because rename cannot cross file systems.
    std::string Temp = Path + ".tmp-XXXXXX";
    std::vector<char> Name(Temp.begin(), Temp.end());
    Name.push_back('\0');
    TFd Fd(::mkostemp(Name.data(), O_CLOEXEC));
    if (Fd.Get() < 0)
        return false;
    Temp.assign(Name.data());
    // mkostemp creates the file with mode 0600; fchmod then sets Mode exactly, untouched by the
    // umask.
    bool Ok = ::fchmod(Fd.Get(), Mode) == 0;
    for (const std::string_view Piece : Pieces)
        Ok = Ok && WriteAll(Fd.Get(), Piece);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents. If an earlier step failed, Release is not reached and the destructor
    // closes the file.
    Ok = Ok && ::fsync(Fd.Get()) == 0 && ::close(Fd.Release()) == 0;
    if (!Ok || ::rename(Temp.c_str(), Path.c_str()) != 0) {
        ::unlink(Temp.c_str());
        return false;
    }
    SyncFolder(FolderOf(Path));
    return true;
}

void RemoveLeftoverTemporaries(const std::string& Folder)
{
    DIR* D = ::opendir(Folder.c_str());
    if (!D)
        return;
    // Names are copied, as an entry may not outlive the next readdir, and removed only after the
    // scan, so the folder does not change under it.
    std::vector<std::string> Leftovers;
    constexpr std::string_view Mark = ".tmp-";
    while (const dirent* E = ::readdir(D)) {
        // "a.dat.tmp-Ab12Cd" has 16 characters, so the mark is looked for at 16 - 6 - 5 = 5. A
        // name made of the mark and six characters alone does not match.
        const std::string_view Name = E->d_name;
        // mkostemp's six characters after the mark, and nothing after them.
        if (Name.size() > Mark.size() + 6 && Name.substr(Name.size() - 6 - Mark.size(), Mark.size()) == Mark)
            Leftovers.emplace_back(Name);
    }
    ::closedir(D);
    for (const std::string& Name : Leftovers) {
        struct stat St;
        const std::string Path = Folder + Name;
        if (::lstat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode))
            ::unlink(Path.c_str());
    }
}

std::string KeepDamagedAside(const std::string& Path, double Now)
{
    const TDateParts P = DecodeDateTime(Now);
    char Stamp[32];
    std::snprintf(Stamp, sizeof Stamp, "%04d%02d%02d-%02d%02d%02d", P.Year, P.Month, P.Day, P.Hour, P.Minute,
                  P.Second);
    const std::string Base = Path + ".damaged-" + Stamp;
    // The first try is the bare stamp, the next ends in "-2", and the last in "-999"; after that
    // the file stays where it is.
    for (int i = 1; i < 1000; ++i) {
        const std::string Target = i == 1 ? Base : Base + "-" + std::to_string(i);
        if (FileExists(Target))
            continue;
        // link + unlink instead of rename: rename would silently replace a file that appeared meanwhile.
        if (::link(Path.c_str(), Target.c_str()) != 0) {
            // The name was taken after the FileExists test, so the next number is tried. Any other
            // error leaves the original in place.
            if (errno == EEXIST)
                continue;
            return {};
        }
        ::unlink(Path.c_str());
        // Kept for the user to look into, not for everyone on the machine.
        struct stat St;
        // Drops group and other rights and keeps the owner's: 0644 becomes 0600.
        if (::lstat(Target.c_str(), &St) == 0 && S_ISREG(St.st_mode) && (St.st_mode & 077) != 0)
            ::chmod(Target.c_str(), St.st_mode & 0700);
        SyncFolder(FolderOf(Path));
        return Target;
    }
    return {};
}

namespace {

// A file the load found unreadable is never written over.
TLoadOutcome Unreadable(TSharedState& S, std::string_view Name)
{
    S.FilesNotToWrite.insert(std::string(Name));
    return TLoadOutcome::Unreadable;
}

// A damaged file is kept aside; one that cannot be is never written over.
TLoadOutcome Damaged(TSharedState& S, std::string_view Name, const std::string& Path)
{
    if (KeepDamagedAside(Path, S.Clock.Now()).empty())
        S.FilesNotToWrite.insert(std::string(Name));
    return TLoadOutcome::Damaged;
}

}  // namespace

// A missing file is not protected, so a later save can create it. An empty one counts as read, and
// Decode judges it.
TLoadOutcome LoadDataFile(TSharedState& S, std::string_view Name, const std::function<bool(std::string_view)>& Decode)
{
    const std::string Path = S.DataDir + std::string(Name);
    const TFileBytes F = ReadWholeFile(Path);
    if (F.Status == TReadStatus::Missing)
        return TLoadOutcome::Missing;
    if (F.Status == TReadStatus::Unreadable)
        return Unreadable(S, Name);
    return Decode(F.Bytes) ? TLoadOutcome::Loaded : Damaged(S, Name, Path);
}

// Cuts each block at its line ends and carries the unfinished rest over in Pending. Blocks
// "ab\ncd" and "ef\n" give the lines "ab" and "cdef".
TLoadOutcome LoadDataFileLines(TSharedState& S, std::string_view Name, const std::function<bool(std::string_view)>& First,
                               const std::function<void(std::string_view)>& Line)
{
    const std::string Path = S.DataDir + std::string(Name);
    TFd Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (Fd.Get() < 0)
        return errno == ENOENT ? TLoadOutcome::Missing : Unreadable(S, Name);
    struct stat St;
    if (::fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode) || static_cast<std::size_t>(St.st_size) > MaxDataFileBytes)
        return Unreadable(S, Name);
    std::string Pending;  // the start of a line whose end has not come yet
    std::vector<char> Buffer(std::size_t(1) << 18);
    std::size_t Total = 0;
    bool FirstSeen = false;
    for (;;) {
        const ssize_t n = ::read(Fd.Get(), Buffer.data(), Buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Unreadable(S, Name);
        if (n == 0)
            break;
        Total += static_cast<std::size_t>(n);
        if (Total > MaxDataFileBytes)
            return Unreadable(S, Name);  // grew while we read it
        std::string_view Chunk(Buffer.data(), static_cast<std::size_t>(n));
        for (auto End = Chunk.find('\n'); End != std::string_view::npos; End = Chunk.find('\n')) {
            std::string_view L = Chunk.substr(0, End);
            if (!Pending.empty()) {
                Pending.append(L);
                L = Pending;
            }
            if (!FirstSeen) {
                FirstSeen = true;
                if (!First(L))
                    return Damaged(S, Name, Path);
            } else {
                Line(L);
            }
            // L may be a view of Pending, so this waits until the callback has returned. Callbacks
            // must copy what they want to keep.
            Pending.clear();
            Chunk.remove_prefix(End + 1);
        }
        // Every line end in the block has been used up here, so FirstSeen still false means none
        // has come yet. This stops a large file without line ends from piling up in Pending.
        if (!FirstSeen && Pending.size() + Chunk.size() > MaxFirstLineBytes)
            return Damaged(S, Name, Path);  // no first line of ours is this long: the file is not one
        Pending.append(Chunk);
    }
    // Empty, or a first line without its end: not a file of this kind.
    return FirstSeen ? TLoadOutcome::Loaded : Damaged(S, Name, Path);
}

bool DataFileWritable(const TSharedState& S, std::string_view Name)
{
    return !S.FilesNotToWrite.count(std::string(Name));
}

bool SaveDataFile(TSharedState& S, std::string_view Name, std::string_view Bytes, mode_t Mode)
{
    return DataFileWritable(S, Name) && WriteFileAtomic(S.DataDir + std::string(Name), Bytes, Mode);
}

}  // namespace ostrel
