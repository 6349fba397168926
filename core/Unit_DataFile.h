// Reading and writing whole data files safely.
//
// Every write goes to a temporary file in the same folder, is flushed and synced and then renamed over
// the old file, so that a crash or power loss leaves the old file or the new one, never a torn one.
// A file that reads as damaged is moved aside under a new name before anything can overwrite it, and
// a file that cannot be read at all is never overwritten, so nothing the user had is lost.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

struct TSharedState;

// Files larger than this are not read into memory; they are left alone as unreadable.
inline constexpr std::size_t MaxDataFileBytes = std::size_t(1) << 30;

enum class TReadStatus { Missing, Read, Unreadable };

struct TFileBytes {
    TReadStatus Status = TReadStatus::Missing;
    std::string Bytes;
};

TFileBytes ReadWholeFile(const std::string& Path);

// Writes all of Bytes to Fd, through short writes and interruptions. False on an error.
bool WriteAll(int Fd, std::string_view Bytes) noexcept;

// Whether anything (a file, a folder, a dangling link) has that name.
bool FileExists(const std::string& Path) noexcept;

// Replaces Path with Bytes atomically; the file gets Mode (by default private to the user, as every
// data file holds mail headers, addresses or settings). False (and the old file untouched) on error.
bool WriteFileAtomic(const std::string& Path, std::string_view Bytes, mode_t Mode = 0600);
// The same for a file made of Pieces, one after another.
bool WriteFileAtomic(const std::string& Path, std::span<const std::string_view> Pieces, mode_t Mode = 0600);

// Removes the temporary files ("<name>.tmp-XXXXXX") that a save killed part-way left in Folder (which
// ends in '/'); one may hold sealed passwords. Links and folders of such names are left alone.
void RemoveLeftoverTemporaries(const std::string& Folder);

// Renames Path to "<Path>.damaged-YYYYMMDD-HHMMSS" (local time Now, a day count), with "-2", "-3", …
// added when that name is taken. Returns the new path, or "" when the file could not be moved.
std::string KeepDamagedAside(const std::string& Path, double Now);

enum class TLoadOutcome { Missing, Loaded, Damaged, Unreadable };

// Loads DataDir + Name: Decode gets the bytes and returns false when they were damaged (it keeps what
// it could read). A damaged file is moved aside; a file that is unreadable, or damaged and could not be
// moved aside, is entered in the state's FilesNotToWrite so that SaveDataFile leaves it alone.
TLoadOutcome LoadDataFile(TSharedState& S, std::string_view Name, const std::function<bool(std::string_view)>& Decode);

// The same for a file of lines, read in pieces so that a large one is never held whole: First gets the
// first line and returns false when the file is not one of its kind (damaged); Line then gets every
// further line that a line end closes, without it (a last line without one is no line). A read error
// part-way leaves what was given given, and the file unreadable.
TLoadOutcome LoadDataFileLines(TSharedState& S, std::string_view Name, const std::function<bool(std::string_view)>& First,
                               const std::function<void(std::string_view)>& Line);

// Whether a save may write DataDir + Name: false when the load protected it (FilesNotToWrite).
bool DataFileWritable(const TSharedState& S, std::string_view Name);
// Writes DataDir + Name atomically unless the load protected it. True when written.
bool SaveDataFile(TSharedState& S, std::string_view Name, std::string_view Bytes, mode_t Mode = 0600);

}  // namespace ostrel
