/*
 * Keeps a copy of each stored message as its own file in cur/, with an index beside it, and serves
 * listing, restore marks, pruning and removal. OpenLocked opens the folders, clears tmp/, decodes
 * the index and hands it to RebuildFrom, which makes Items agree with the files. A new copy passes
 * through Stage, which writes it into tmp/, then Commit, which syncs it, moves it to cur/ and
 * enters it in Items, FromThisSession and Held. Lock guards this state and is not recursive:
 * members ending in Locked expect it held already. Until Open succeeds, Stage fails and SaveLocked
 * and Prune do nothing.
 */
#include "Unit_RecycleBin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <utility>

#include "Unit_TabFields.h"
#include "Unit_Coder.h"
#include "Unit_DataFile.h"
#include "Unit_DateTime.h"
#include "Unit_HeaderTokens.h"
#include "Unit_Headers.h"
#include "Unit_SubjectText.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

constexpr std::string_view IndexName = "Data/Deleted.dat";
// Version 1 lacks the IMAP place and the reason; it is still read.
constexpr std::string_view IndexMagic1 = "OstrelDeleted 1";
// The first line of the index must equal one of these two exactly; DecodeBinIndex takes the field
// count of every later line from it, so a new field needs a new version line.
constexpr std::string_view IndexMagic = "OstrelDeleted 2";
// A bin that says it holds more than this is not a bin of ours.
constexpr std::size_t MaxEntries = 1000000;
// Of a kept file only the header is read when its entry is rebuilt.
constexpr std::size_t MaxRebuildHeaderBytes = 1 << 20;
// Room a file name may take; the identifying parts are left out of longer names.
constexpr std::size_t MaxFileNameBytes = 250;

// The alphabet holds neither '.' nor '/': MakeBinFileName can join encoded parts with dots, and
// ParseBinFileName can split on them, whatever bytes the account or UID contains.
constexpr char B64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// No '=' padding is written, so the length alone tells how many bytes the last group held: "a"
// becomes "YQ" and "ab" becomes "YWI".
std::string Base64Url(std::string_view In)
{
    std::string Out;
    std::size_t i = 0;
    for (; i + 2 < In.size(); i += 3) {
        const unsigned V = (unsigned char)In[i] << 16 | (unsigned char)In[i + 1] << 8 | (unsigned char)In[i + 2];
        for (int Shift : {18, 12, 6, 0})
            Out += B64Chars[(V >> Shift) & 63];
    }
    // One byte left over gives two characters, two bytes give three; the unused low bits are zero.
    if (i + 1 == In.size()) {
        const unsigned V = (unsigned char)In[i] << 16;
        Out += B64Chars[(V >> 18) & 63];
        Out += B64Chars[(V >> 12) & 63];
    } else if (i + 2 == In.size()) {
        const unsigned V = (unsigned char)In[i] << 16 | (unsigned char)In[i + 1] << 8;
        for (int Shift : {18, 12, 6})
            Out += B64Chars[(V >> Shift) & 63];
    }
    return Out;
}

// Reverses Base64Url. Out may hold a partly decoded text when this returns false.
bool FromBase64Url(std::string_view In, std::string& Out)
{
    Out.clear();
    // A lone last character carries 6 bits, too few for a byte, so Base64Url never gives a length
    // of 4n+1.
    if (In.size() % 4 == 1)
        return false;
    unsigned Acc = 0;
    int Bits = 0;
    for (char C : In) {
        // The search length of 64 leaves out the array's closing NUL, which would otherwise be
        // taken for a digit of value 64.
        const char* P = std::char_traits<char>::find(B64Chars, 64, C);
        if (!P)
            return false;
        // Old bits run off the top of Acc harmlessly, because just the lowest Bits of it are still
        // waiting. For "YQ": 24 and 16 give 1552 with 12 bits, 1552 >> 4 is 97, 'a', and the 4
        // bits left are dropped.
        Acc = (Acc << 6) | static_cast<unsigned>(P - B64Chars);
        Bits += 6;
        if (Bits >= 8) {
            Bits -= 8;
            Out += static_cast<char>((Acc >> Bits) & 0xFF);
        }
    }
    return true;
}

// The day count as Unix seconds, in the machine's local time zone (the inverse of DateTimeFromUnix).
std::int64_t UnixFromDateTime(double DateTime)
{
    const TDateParts P = DecodeDateTime(DateTime);
    std::tm T{};
    T.tm_year = P.Year - 1900;
    T.tm_mon = P.Month - 1;
    T.tm_mday = P.Day;
    T.tm_hour = P.Hour;
    T.tm_min = P.Minute;
    T.tm_sec = P.Second;
    // A negative value makes mktime find out itself whether summer time was in force on that date;
    // 0 would shift summer times by the offset.
    T.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&T));
}

// These letters are the values of TBinReason. The check comes before each cast from a file name or
// index line, so a new reason must be added here too, or its entries are refused when read back.
bool ValidReason(char C) noexcept { return C == 'S' || C == 'U' || C == 'F' || C == 'X'; }

// A name the bin made: no folder parts, no hidden files, the ".eml" end.
bool PlainName(std::string_view Name) noexcept
{
    // The names go to openat and unlinkat relative to cur/, where a slash would lead to another
    // folder and a NUL would cut the name short in c_str(). The ".eml" end is tested by
    // ParseBinFileName, not here.
    return !Name.empty() && Name.front() != '.' && Name.find('/') == std::string_view::npos &&
           Name.find('\0') == std::string_view::npos && Name.size() <= 255;
}

// A sub-folder opened without following a link; made (0700) when missing.
int OpenFolderAt(int Parent, const char* Name)
{
    // EEXIST is no failure yet: openat below decides, and it refuses whatever is there if it is a
    // link or not a folder.
    if (::mkdirat(Parent, Name, 0700) != 0 && errno != EEXIST)
        return -1;
    return ::openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<std::string> NamesIn(int Fd)
{
    std::vector<std::string> Names;
    // closedir also closes the descriptor it works on, so a duplicate is given away and Fd stays
    // open. The duplicate shares its read position with Fd, hence the rewind: without it a second
    // listing would begin where the first ended.
    const int Copy = ::dup(Fd);
    if (Copy < 0)
        return Names;
    DIR* D = ::fdopendir(Copy);
    if (!D) {
        ::close(Copy);
        return Names;
    }
    ::rewinddir(D);
    while (const dirent* E = ::readdir(D)) {
        const std::string_view N = E->d_name;
        if (N != "." && N != "..")
            Names.emplace_back(N);
    }
    ::closedir(D);
    return Names;
}

// The header of a kept file, for an entry rebuilt without its index line. Regular files only.
bool ReadHeaderAt(int Folder, const std::string& Name, std::string& Header, std::int64_t& Size)
{
    const int Fd = ::openat(Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return false;
    struct stat St;
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
        ::close(Fd);
        return false;
    }
    Size = St.st_size;
    Header.clear();
    char Buffer[16384];
    // The limit is tested before each read, so Header can pass it by less than one buffer. Without
    // a blank line, all that was read counts as header.
    while (Header.size() < MaxRebuildHeaderBytes) {
        const ssize_t n = ::read(Fd, Buffer, sizeof Buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        Header.append(Buffer, static_cast<std::size_t>(n));
        // The search covers all of Header, not just the new bytes, so a blank line split between
        // two reads is found. End + 2 keeps the CR LF of the last field: "A: b" CR LF CR LF
        // matches at 4 and is cut to 6 bytes.
        if (const auto End = Header.find("\r\n\r\n"); End != std::string::npos) {
            Header.resize(End + 2);
            break;
        }
    }
    ::close(Fd);
    return true;
}

// A kept copy's header, parsed and decoded as a run decodes a new message's; WithTokens also the
// tokens the second opinion learns from when the user takes it back (an index rebuild needs none).
bool ReadKeptHeader(int Folder, const std::string& Name, TMyMessage& Msg, std::int64_t& Size, bool WithTokens)
{
    std::string Header;
    if (!ReadHeaderAt(Folder, Name, Header, Size))
        return false;
    // Msg may come from an earlier use; the reset keeps fields absent from this header from
    // showing old values.
    Msg = TMyMessage{};
    ParseHeaderBlock(Header, Msg);
    DecodeHeaderFields(Msg);
    if (WithTokens) {
        Msg.SubjectText = MakeSubjectText(Msg.Subject);
        Msg.Tokens = HeaderTokens(Msg, Header);
    }
    return true;
}

}  // namespace

std::string FromAsShown(const TMyMessage& Msg) { return Msg.From.Name.empty() ? Msg.From.Address : Msg.From.Name; }

std::string_view ReasonText(TBinReason Reason) noexcept
{
    // There is no default case, so a compiler that checks enumerators can report a reason added
    // without its text. QT_TRANSLATE_NOOP marks the literal for the translation tools and leaves
    // it in English here.
    switch (Reason) {
    case TBinReason::Spam: return QT_TRANSLATE_NOOP("RecycleBin", "marked in the spam list");
    case TBinReason::Unsorted: return QT_TRANSLATE_NOOP("RecycleBin", "marked in the unsorted list");
    case TBinReason::Friends: return QT_TRANSLATE_NOOP("RecycleBin", "marked in the friends list");
    case TBinReason::Fiery: return QT_TRANSLATE_NOOP("RecycleBin", "fiery rule");
    }
    return "";
}

std::string ReasonText(TBinReason Reason, TTranslate Translate)
{
    const std::string_view English = ReasonText(Reason);
    // Every text above ends where its literal ends, so data() is the literal itself.
    return English.empty() ? std::string() : Translated(Translate, "RecycleBin", English.data());
}

// For time 1700000000, process 42, sequence 3, reason Spam, account "a", UID "ab" and server "a"
// the name is "1700000000.42_3.S.YQ.YWI.YQ.eml". The process id keeps two running programs apart,
// the sequence number two copies made in the same second.
std::string MakeBinFileName(const TBinEntry& E, std::int64_t UnixSeconds, unsigned Sequence)
{
    std::string Name = std::to_string(UnixSeconds) + "." + std::to_string(::getpid()) + "_" +
                       std::to_string(Sequence) + "." + static_cast<char>(E.Reason);
    // Appended piece by piece: GCC 12 takes "." + a temporary for an overlapping copy (-Wrestrict).
    std::string Who;
    for (const std::string* Part : {&E.Account, &E.UID, &E.Server}) {
        Who += '.';
        Who += Base64Url(*Part);
    }
    // The 4 is the length of ".eml". The three parts are left out together, which gives a
    // three-part name that ParseBinFileName still accepts, but an entry rebuilt from it has no
    // account, UID or server.
    if (Name.size() + Who.size() + 4 <= MaxFileNameBytes)
        Name += Who;
    return Name + ".eml";
}

bool ParseBinFileName(std::string_view Name, TBinEntry& E, std::int64_t& UnixSeconds)
{
    // The length is tested before substr, because Size() - 4 would wrap round for a shorter name.
    if (!PlainName(Name) || Name.size() < 4 || Name.substr(Name.size() - 4) != ".eml")
        return false;
    Name.remove_suffix(4);
    std::vector<std::string_view> Parts;
    for (std::size_t Start = 0;;) {
        // Empty parts are kept, since an empty account, UID or server encodes to nothing and must
        // still count towards the six.
        const std::size_t Dot = Name.find('.', Start);
        Parts.push_back(Name.substr(Start, Dot == std::string_view::npos ? Dot : Dot - Start));
        if (Dot == std::string_view::npos)
            break;
        Start = Dot + 1;
    }
    if (Parts.size() != 3 && Parts.size() != 6)
        return false;
    // The number must fill its whole part: from_chars alone would accept "12x" as 12. The process
    // and sequence part just has to be there; its contents are not read.
    const auto [End, Ec] = std::from_chars(Parts[0].data(), Parts[0].data() + Parts[0].size(), UnixSeconds);
    if (Ec != std::errc() || End != Parts[0].data() + Parts[0].size() || Parts[1].empty() || Parts[2].size() != 1 ||
        !ValidReason(Parts[2][0]))
        return false;
    // E is untouched when an earlier check fails, though UnixSeconds may already be set. From here
    // on it is cleared, so From, Subject, Place and Why are left at their defaults for the caller.
    E = TBinEntry{};
    E.File = std::string(Name) + ".eml";
    E.Reason = static_cast<TBinReason>(Parts[2][0]);
    if (Parts.size() == 6 && !(FromBase64Url(Parts[3], E.Account) && FromBase64Url(Parts[4], E.UID) &&
                               FromBase64Url(Parts[5], E.Server)))
        return false;
    return true;
}

// The order of the fields is the order of F[0] to F[13] in DecodeBinIndex; change both together.
// Free text is escaped because the reader splits at raw tabs and line ends before it unescapes
// anything.
std::string EncodeBinIndex(const std::vector<TBinEntry>& Entries)
{
    std::string Out(IndexMagic);
    Out += '\n';
    char Number[64];
    for (const TBinEntry& E : Entries) {
        for (const std::string* F : {&E.File, &E.Account, &E.UID, &E.Server}) {
            AppendEscapedField(Out, *F);
            Out += '\t';
        }
        // to_chars writes the shortest digits that from_chars reads back as the same double,
        // whatever the locale, so saving and loading never shifts a date.
        Out.append(Number, std::to_chars(Number, Number + sizeof Number, E.DeletedAt).ptr);
        Out += '\t';
        Out += static_cast<char>(E.Reason);
        Out += '\t';
        AppendEscapedField(Out, E.From);
        Out += '\t';
        AppendEscapedField(Out, E.Subject);
        Out += '\t';
        Out += std::to_string(E.Size);
        Out += '\t';
        AppendEscapedField(Out, E.Place.Folder);
        Out += '\t';
        Out += std::to_string(E.Place.UidValidity);
        Out += '\t';
        Out += std::to_string(E.Place.Uid);
        Out += '\t';
        Out += E.Place.Restore ? '1' : '0';
        Out += '\t';
        AppendEscapedField(Out, E.Why);
        Out += '\n';
    }
    return Out;
}

// Each line is built in a local entry and added once it has passed every check. On false, Entries
// therefore holds the whole lines before the bad one, and OpenLocked makes use of them.
bool DecodeBinIndex(std::string_view Bytes, std::vector<TBinEntry>& Entries)
{
    Entries.clear();
    const std::size_t First = Bytes.find('\n');
    if (First == std::string_view::npos)
        return false;
    const std::string_view Magic = Bytes.substr(0, First);
    if (Magic != IndexMagic && Magic != IndexMagic1)
        return false;
    // A version 1 line ends after Size; its Place and Why stay at their defaults.
    const std::size_t Fields = Magic == IndexMagic ? 14 : 9;
    Bytes.remove_prefix(First + 1);
    while (!Bytes.empty()) {
        const std::size_t Eol = Bytes.find('\n');
        if (Eol == std::string_view::npos || Entries.size() >= MaxEntries)
            return false;  // a torn last line, or no index of ours
        const std::string_view Line = Bytes.substr(0, Eol);
        Bytes.remove_prefix(Eol + 1);
        std::vector<std::string_view> F;
        for (std::size_t Start = 0;;) {
            const std::size_t Tab = Line.find('\t', Start);
            F.push_back(Line.substr(Start, Tab == std::string_view::npos ? Tab : Tab - Start));
            if (Tab == std::string_view::npos)
                break;
            Start = Tab + 1;
        }
        TBinEntry E;
        if (F.size() != Fields || !UnescapeField(F[0], E.File) || !PlainName(E.File) || !UnescapeField(F[1], E.Account) ||
            !UnescapeField(F[2], E.UID) || !UnescapeField(F[3], E.Server) || F[5].size() != 1 || !ValidReason(F[5][0]) ||
            !UnescapeField(F[6], E.From) || !UnescapeField(F[7], E.Subject))
            return false;
        const auto [DEnd, DEc] = std::from_chars(F[4].data(), F[4].data() + F[4].size(), E.DeletedAt);
        const auto [SEnd, SEc] = std::from_chars(F[8].data(), F[8].data() + F[8].size(), E.Size);
        // The last test refuses "nan", which from_chars accepts and which equals nothing, not even
        // itself: it would break the ordering that the sort by DeletedAt relies on.
        if (DEc != std::errc() || DEnd != F[4].data() + F[4].size() || SEc != std::errc() ||
            SEnd != F[8].data() + F[8].size() || E.Size < 0 || !(E.DeletedAt == E.DeletedAt))
            return false;
        E.Reason = static_cast<TBinReason>(F[5][0]);
        if (Fields == 14) {
            const auto Number = [](std::string_view T, std::uint32_t& N) {
                const auto [End, Ec] = std::from_chars(T.data(), T.data() + T.size(), N);
                return Ec == std::errc() && End == T.data() + T.size();
            };
            if (!UnescapeField(F[9], E.Place.Folder) || !Number(F[10], E.Place.UidValidity) ||
                !Number(F[11], E.Place.Uid) || (F[12] != "0" && F[12] != "1") || !UnescapeField(F[13], E.Why))
                return false;
            E.Place.Restore = F[12] == "1";
        }
        Entries.push_back(std::move(E));
    }
    return true;
}

TRecycleBin::TRecycleBin(std::string Dir, const TClock& C) : DataDir(std::move(Dir)), Clock(C) {}

TRecycleBin::~TRecycleBin()
{
    for (int Fd : {TmpFd, CurFd, DirFd})
        if (Fd >= 0)
            ::close(Fd);
}

bool TRecycleBin::Open()
{
    std::lock_guard L(Lock);
    return OpenLocked();
}

bool TRecycleBin::Usable() const
{
    std::lock_guard L(Lock);
    return Ready;
}

bool TRecycleBin::OpenLocked()
{
    // Opening again starts from nothing. Each descriptor is set to -1 as it is closed, so an early
    // return below leaves none for the destructor to close twice. Sequence is not reset, so names
    // go on from where they were.
    for (int* Fd : {&TmpFd, &CurFd, &DirFd})
        if (*Fd >= 0)
            ::close(std::exchange(*Fd, -1));
    Ready = false;
    Items.clear();
    Held.clear();
    FromThisSession.clear();
    const std::string Data = DataDir + "Data";
    // Data must exist already; just Deleted and the two folders in it are made here. The refusal
    // of links also begins at Deleted, so Data may itself be a link.
    const int DataFd = ::open(Data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DataFd < 0)
        return false;
    // A link here could send private mail anywhere the link points; it is refused, never followed.
    DirFd = OpenFolderAt(DataFd, "Deleted");
    ::close(DataFd);
    if (DirFd < 0)
        return false;
    ::fchmod(DirFd, 0700);
    CurFd = OpenFolderAt(DirFd, "cur");
    TmpFd = OpenFolderAt(DirFd, "tmp");
    if (CurFd < 0 || TmpFd < 0)
        return false;
    // What is in tmp/ was cut off before it was renamed into cur/: never a whole copy.
    for (const std::string& N : NamesIn(TmpFd))
        ::unlinkat(TmpFd, N.c_str(), 0);

    std::vector<TBinEntry> Indexed;
    const std::string IndexPath = DataDir + std::string(IndexName);
    const TFileBytes F = ReadWholeFile(IndexPath);
    // The lines decoded before the damage stay in Indexed and keep their Place and Why, which no
    // file name carries. An index that could not be read leaves Indexed empty, and every entry
    // then comes from the files.
    if (F.Status == TReadStatus::Read && !DecodeBinIndex(F.Bytes, Indexed))
        KeepDamagedAside(IndexPath, Clock.Now());  // what it held is rebuilt from the files below
    // Set before RebuildFrom, whose SaveLocked does nothing while Ready is false.
    Ready = true;
    RebuildFrom(std::move(Indexed));
    return true;
}

// With an index naming a and b and a folder holding b and c, a is dropped, b keeps its index data,
// c is entered from its name and header, and the index is saved again.
void TRecycleBin::RebuildFrom(std::vector<TBinEntry> Indexed)
{
    std::vector<std::string> Files = NamesIn(CurFd);
    std::sort(Files.begin(), Files.end());
    const auto Older = [](const TBinEntry& A, const TBinEntry& B) { return A.DeletedAt < B.DeletedAt; };
    // The index is written again only when it no longer says what the folder holds.
    bool Changed = !std::is_sorted(Indexed.begin(), Indexed.end(), Older);
    std::vector<TBinEntry> Found;
    for (TBinEntry& E : Indexed) {
        // Files is sorted, so each entry costs one binary search.
        const auto It = std::lower_bound(Files.begin(), Files.end(), E.File);
        struct stat St;
        if (It == Files.end() || *It != E.File ||
            ::fstatat(CurFd, E.File.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(St.st_mode)) {
            Changed = true;  // its file went
            continue;
        }
        // A matched name is taken out, which leaves in Files just those the index lacks. It also
        // means that a second index line for the same file finds nothing and is dropped.
        Files.erase(It);
        // The size on the disk wins over the one in the index, since TotalLocked and Prune add
        // these sizes up.
        Changed = Changed || E.Size != St.st_size;
        E.Size = St.st_size;
        Found.push_back(std::move(E));
    }
    for (const std::string& Name : Files) {
        TBinEntry E;
        std::int64_t Unix = 0;
        TMyMessage M;
        // The order matters: ParseBinFileName clears E, and ReadKeptHeader then fills in E.Size.
        if (!ParseBinFileName(Name, E, Unix) || !ReadKeptHeader(CurFd, Name, M, E.Size, false))
            continue;  // not a copy of ours: left alone
        E.DeletedAt = DateTimeFromUnix(static_cast<std::time_t>(Unix));
        E.From = FromAsShown(M);
        E.Subject = M.Subject;
        Found.push_back(std::move(E));
        Changed = true;
    }
    // Entries of the same time keep their index order, with those rebuilt from files after them.
    std::stable_sort(Found.begin(), Found.end(), Older);
    Items = std::move(Found);
    // Copies found at opening are not of this session, so Prune may remove them.
    FromThisSession.assign(Items.size(), false);
    RecountHeld();
    if (Changed)
        SaveLocked();
}

bool TRecycleBin::Contains(std::string_view Account, std::string_view UID) const
{
    std::lock_guard L(Lock);
    return HeldLocked(Account, UID);
}

namespace {

// The NUL between the parts keeps account "ab" with UID "c" apart from account "a" with UID "bc".
std::string HeldKey(std::string_view Account, std::string_view UID)
{
    std::string K(Account);
    K += '\0';
    K += UID;
    return K;
}

// Never replaces a file of the same name. One rename where the file system can refuse to replace; a
// link and an unlink where it cannot (linkat fails where a plain renameat would overwrite).
bool MoveWithoutReplacing(int FromFd, int ToFd, const std::string& Name)
{
    if (::renameat2(FromFd, Name.c_str(), ToFd, Name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call;
    // both fall through to the link. For other errors, such as a name already taken, the source is
    // unlinked, so a failed move leaves no copy behind in tmp/.
    if (errno != EINVAL && errno != ENOSYS) {
        ::unlinkat(FromFd, Name.c_str(), 0);
        return false;
    }
    const bool Ok = ::linkat(FromFd, Name.c_str(), ToFd, Name.c_str(), 0) == 0;
    ::unlinkat(FromFd, Name.c_str(), 0);
    return Ok;
}

}  // namespace

bool TRecycleBin::HeldLocked(std::string_view Account, std::string_view UID) const
{
    return Held.count(HeldKey(Account, UID)) > 0;
}

// A count is kept instead of a mark, because one UID can have several files: with two, removing
// one leaves 1 and the UID still held. At 0 the key is erased, since HeldLocked asks just whether
// it exists.
void TRecycleBin::CountHeld(const TBinEntry& E, int By)
{
    const auto It = Held.try_emplace(HeldKey(E.Account, E.UID), 0).first;
    if ((It->second += By) <= 0)
        Held.erase(It);
}

void TRecycleBin::RecountHeld()
{
    Held.clear();
    for (const TBinEntry& E : Items)
        CountHeld(E, 1);
}

TKeepResult TRecycleBin::Keep(TBinEntry Meta, std::string_view Message)
{
    // Keep must not take Lock itself: Stage, Commit and the batch's destructor each do. When Stage
    // gives Failed, the destructor finds an empty batch; otherwise the batch holds one copy, so
    // front() has a value.
    TBinBatch Batch(*this);
    const TKeepResult R = Stage(Batch, std::move(Meta), Message);
    if (R == TKeepResult::Failed)
        return R;
    return Commit(Batch).front() ? R : TKeepResult::Failed;
}

TKeepResult TRecycleBin::Stage(TBinBatch& Batch, TBinEntry Meta, std::string_view Message)
{
    std::lock_guard L(Lock);
    if (!Ready || Message.size() > MaxKeptMessageBytes)
        return TKeepResult::Failed;
    if (HeldLocked(Meta.Account, Meta.UID)) {
        // The entry holds a place in the batch so that Commit's answers line up with the staged
        // order. Fd -1 tells Commit that the copy is held, and an empty File that there is nothing
        // to enter, so Meta must arrive with File empty.
        Batch.Staged.push_back({std::move(Meta), -1});
        return TKeepResult::AlreadyKept;
    }
    // Twice in one window: the second would be kept only if the first is; it waits for the next run.
    const auto Same = [&](const TBinBatch::TStaged& T) { return T.Meta.Account == Meta.Account && T.Meta.UID == Meta.UID; };
    // HeldLocked knows committed copies alone, so the batch has to be searched as well.
    if (std::any_of(Batch.Staged.begin(), Batch.Staged.end(), Same))
        return TKeepResult::Failed;
    Meta.DeletedAt = Clock.Now();
    const std::int64_t Unix = UnixFromDateTime(Meta.DeletedAt);
    std::string Name;
    int Fd = -1;
    // Each try takes a new sequence number, and O_EXCL refuses a name already in tmp/. Just that
    // clash is tried again; other errors, such as a full disk, end the loop at once.
    for (int Attempt = 0; Attempt < 100 && Fd < 0; ++Attempt) {
        Name = MakeBinFileName(Meta, Unix, ++Sequence);
        Fd = ::openat(TmpFd, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Fd < 0 && errno != EEXIST)
            return TKeepResult::Failed;
    }
    if (Fd < 0)
        return TKeepResult::Failed;
    // The umask can take bits away from the mode given to openat; fchmod sets exactly 0600.
    if (::fchmod(Fd, 0600) != 0 || !WriteAll(Fd, Message)) {
        ::close(Fd);
        ::unlinkat(TmpFd, Name.c_str(), 0);
        return TKeepResult::Failed;
    }
    Meta.File = std::move(Name);
    Meta.Size = static_cast<std::int64_t>(Message.size());
    // The descriptor now belongs to the batch, open and unsynced, until Commit or DiscardLocked
    // closes it.
    Batch.Staged.push_back({std::move(Meta), Fd});
    return TKeepResult::Kept;
}

std::vector<bool> TRecycleBin::Commit(TBinBatch& Batch)
{
    std::lock_guard L(Lock);
    std::vector<bool> Kept(Batch.Staged.size(), false);
    // Only a synced file goes into cur/: whatever a crash leaves in tmp/ is removed at the next start,
    // so a file in cur/ is always a whole copy. One syncfs makes the whole window's files durable at
    // the cost of one journal commit, where a sync per file waits for one each; where it fails, each
    // file is synced on its own.
    const bool Synced = std::any_of(Batch.Staged.begin(), Batch.Staged.end(), [](const auto& T) { return T.Fd >= 0; }) &&
                        ::syncfs(TmpFd) == 0;
    bool Linked = false;
    for (std::size_t i = 0; i < Batch.Staged.size(); ++i) {
        TBinBatch::TStaged& T = Batch.Staged[i];
        if (T.Fd < 0) {
            Kept[i] = true;  // held already
            continue;
        }
        bool Ok = Synced || ::fsync(T.Fd) == 0;
        // close stands first so that it runs even when the sync failed; an error reported by it
        // also makes the copy fail.
        Ok = ::close(T.Fd) == 0 && Ok;
        T.Fd = -1;
        // The move comes last: nothing unsynced gets a name in cur/. A copy that failed its sync
        // stays in tmp/, which the next Open clears.
        Ok = Ready && Ok && MoveWithoutReplacing(TmpFd, CurFd, T.Meta.File);
        Kept[i] = Ok;
        Linked = Linked || Ok;
    }
    // Syncing a file does not secure its name; that takes a sync of the folder, done once here for
    // the whole batch.
    if (Linked && ::fsync(CurFd) != 0) {
        // The names may not be on the disk: none of these copies counts.
        for (std::size_t i = 0; i < Batch.Staged.size(); ++i)
            if (Kept[i] && !Batch.Staged[i].Meta.File.empty()) {
                ::unlinkat(CurFd, Batch.Staged[i].Meta.File.c_str(), 0);
                Kept[i] = false;
            }
    }
    for (std::size_t i = 0; i < Batch.Staged.size(); ++i) {
        TBinBatch::TStaged& T = Batch.Staged[i];
        if (!Kept[i] || T.Meta.File.empty())
            continue;
        // Counted before the move in the next line, which empties the account and UID that make up
        // the key.
        CountHeld(T.Meta, 1);
        Items.push_back(std::move(T.Meta));
        // FromThisSession must grow and shrink together with Items, since Prune reads both by the
        // same index.
        FromThisSession.push_back(true);
    }
    Batch.Staged.clear();
    return Kept;
}

void TRecycleBin::DiscardLocked(TBinBatch& Batch)
{
    for (TBinBatch::TStaged& T : Batch.Staged)
        if (T.Fd >= 0) {
            ::close(T.Fd);
            ::unlinkat(TmpFd, T.Meta.File.c_str(), 0);
        }
    Batch.Staged.clear();
}

TBinBatch::~TBinBatch()
{
    // Takes Lock, so a batch must not end while its thread holds it, and the bin must outlive the
    // batch. After Commit the batch is empty and nothing is discarded.
    std::lock_guard L(Bin.Lock);
    Bin.DiscardLocked(*this);
}

// Needed after Keep, Commit and SetPlace, which change entries without saving. Without it the next
// Open finds the new files again, but their Why and Place are lost.
bool TRecycleBin::SaveIndex()
{
    std::lock_guard L(Lock);
    return SaveLocked();
}

bool TRecycleBin::SaveLocked()
{
    // The Ready test keeps a bin that failed to open from replacing a good index with an empty
    // list.
    return Ready && WriteFileAtomic(DataDir + std::string(IndexName), EncodeBinIndex(Items), 0600);
}

std::vector<TBinEntry> TRecycleBin::Entries() const
{
    std::lock_guard L(Lock);
    return Items;
}

std::int64_t TRecycleBin::TotalLocked() const
{
    std::int64_t Total = 0;
    for (const TBinEntry& E : Items)
        Total += E.Size;
    return Total;
}

std::int64_t TRecycleBin::TotalBytes() const
{
    std::lock_guard L(Lock);
    return TotalLocked();
}

bool TRecycleBin::ReadHeader(std::string_view File, TMyMessage& Msg) const
{
    std::lock_guard L(Lock);
    std::int64_t Size = 0;
    // File is compared with the held names and never used as a path itself, so a name from outside
    // the bin opens nothing.
    for (const TBinEntry& E : Items)
        if (E.File == File)
            return ReadKeptHeader(CurFd, E.File, Msg, Size, true);
    return false;
}

// Changes the first matching entry and does not save the index; the caller does that with
// SaveIndex.
bool TRecycleBin::SetPlace(std::string_view Account, std::string_view UID, TBinPlace Place)
{
    std::lock_guard L(Lock);
    for (TBinEntry& E : Items)
        if (E.Account == Account && E.UID == UID) {
            E.Place = std::move(Place);
            return true;
        }
    return false;
}

std::size_t TRecycleBin::RequestRestore(const std::vector<std::string>& Files)
{
    std::lock_guard L(Lock);
    std::size_t Asked = 0;
    // Entries already asked for are passed over, so a second request for the same files returns 0
    // and writes nothing.
    for (TBinEntry& E : Items)
        if (E.Place.Known() && !E.Place.Restore && std::find(Files.begin(), Files.end(), E.File) != Files.end()) {
            E.Place.Restore = true;
            ++Asked;
        }
    if (Asked)
        SaveLocked();
    return Asked;
}

std::vector<TBinEntry> TRecycleBin::PendingRestores(std::string_view Account) const
{
    std::lock_guard L(Lock);
    // The entries are copies and their Restore mark stays set, so the same ones come back on the
    // next call until they are removed or RestoreFailed clears them.
    std::vector<TBinEntry> Pending;
    for (const TBinEntry& E : Items)
        if (E.Account == Account && E.Place.Restore && E.Place.Known())
            Pending.push_back(E);
    return Pending;
}

void TRecycleBin::RestoreFailed(const std::vector<std::string>& Files)
{
    std::lock_guard L(Lock);
    bool Changed = false;
    for (TBinEntry& E : Items)
        if (std::find(Files.begin(), Files.end(), E.File) != Files.end()) {
            // Clearing the whole place also clears Restore, so the entry no longer shows up in
            // PendingRestores.
            E.Place = TBinPlace{};
            Changed = true;
        }
    if (Changed)
        SaveLocked();
}

std::string TRecycleBin::PathOf(std::string_view File) const
{
    std::lock_guard L(Lock);
    for (const TBinEntry& E : Items)
        if (E.File == File)
            return DataDir + "Data/Deleted/cur/" + E.File;
    return {};
}

// Saving is left to the callers, which do it once for many removals. The later entries move down
// by one, so a caller's loop has to allow for that.
bool TRecycleBin::RemoveLocked(std::size_t Index)
{
    // A file already gone counts as removed, so its entry can go too. On other errors the entry
    // stays, because the copy is still there.
    if (::unlinkat(CurFd, Items[Index].File.c_str(), 0) != 0 && errno != ENOENT)
        return false;
    CountHeld(Items[Index], -1);
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(Index));
    FromThisSession.erase(FromThisSession.begin() + static_cast<std::ptrdiff_t>(Index));
    return true;
}

bool TRecycleBin::Remove(std::string_view File) { return Remove(std::vector<std::string>{std::string(File)}) == 1; }

std::size_t TRecycleBin::Remove(const std::vector<std::string>& Files)
{
    std::lock_guard L(Lock);
    std::size_t Gone = 0;
    for (const std::string& File : Files)
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (Items[i].File == File) {
                Gone += RemoveLocked(i);
                // The erase has shifted the items behind i, so this search ends here and the next
                // name starts from the front.
                break;
            }
    if (Gone)
        SaveLocked();
    return Gone;
}

void TRecycleBin::Empty()
{
    std::lock_guard L(Lock);
    // Going from the back, a removal never shifts an item still to be visited; for three items i
    // runs 2, 1, 0. Files that cannot be unlinked keep their entries.
    for (std::size_t i = Items.size(); i-- > 0;)
        RemoveLocked(i);
    SaveLocked();
}

std::size_t TRecycleBin::Prune(const TBinSettings& Settings)
{
    std::lock_guard L(Lock);
    if (!Ready)
        return 0;
    // Times are day counts, so the days to keep can be subtracted as they are.
    const double Oldest = Clock.Now() - Settings.KeepDays;
    std::int64_t Total = TotalLocked();
    // Widened before the shift: the largest setting, 1048576, gives 2^40 bytes, too much for a
    // 32-bit int. The default of 500 gives 524288000.
    const std::int64_t Limit = std::int64_t(Settings.MaxMegabytes) << 20;
    std::size_t Gone = 0;
    // Items are oldest first, so age and size both take from the front.
    for (std::size_t i = 0; i < Items.size();) {
        // With a limit of 1048576 and three older copies of 400000 bytes, the total of 1200000
        // costs the oldest its place; 800000 fits, and the others stay if young enough. This
        // session's copies count in Total but are passed over, so the bin can end above the limit.
        if (FromThisSession[i] || (Items[i].DeletedAt >= Oldest && Total <= Limit)) {
            ++i;
            continue;
        }
        const std::int64_t Size = Items[i].Size;
        // After a removal i stays, because the next item has moved into its place; after a failure
        // i goes on and the size still counts.
        if (!RemoveLocked(i)) {
            ++i;
            continue;
        }
        Total -= Size;
        ++Gone;
    }
    if (Gone)
        SaveLocked();
    return Gone;
}

}  // namespace ostrel
