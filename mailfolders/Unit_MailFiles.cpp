// Reading a folder's mail for its headers: an mbox file streamed through the splitter, the message files
// of Maildir and MH folders each up to the end of its header. TReadStats::Bytes counts the folder's bytes
// gone through, as the progress reports them: all of an mbox, and the whole size of each message file
// although only its header is read.
#include "Unit_MailFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "Unit_MailDisk.h"

namespace ostrel {
namespace {

using namespace mailfiles;

// A link is not followed, and says so rather than "Too many levels of symbolic links".
std::string OpenError(const std::string& Path, int Errno)
{
    if ((Errno == ELOOP || Errno == ENOTDIR) && KindOf(Path) == TKind::Link)
        return LinkNotFollowed;
    return SystemError(Errno);
}

class TReader {
public:
    TReader(const std::function<void(std::string_view)>& S, const TReadProgress& P)
        : Sink(S), Progress(P), Buffer(new char[MailReadChunkBytes])
    {
    }

    // False when the user cancelled.
    bool Report()
    {
        Stats.Bytes = Done;
        if (Progress && !Progress(Done, std::max(Total, Done)))
            Stats.Cancelled = true;
        return !Stats.Cancelled;
    }

    // Reads Fd in bounded pieces to its end, or until Take returns false. False on a read error (errno).
    template <class TTake>
    bool ReadPieces(int Fd, TTake&& Take)
    {
        for (;;) {
            const ssize_t n = ::read(Fd, Buffer.get(), MailReadChunkBytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n == 0;
            if (!Take(std::string_view(Buffer.get(), static_cast<std::size_t>(n))))
                return true;
        }
    }

    void ReadMbox(const std::string& Path)
    {
        const TFd Fd = OpenFile(Path);
        struct stat St;
        if (!Fd || ::fstat(Fd.Get(), &St) != 0) {
            Stats.Error = OpenError(Path, errno);
            return;
        }
        Total = static_cast<std::uint64_t>(std::max<off_t>(St.st_size, 0));
        if (!Report())
            return;
        TMboxSplitter Splitter([this](std::string_view Block) {
            ++Stats.Messages;
            if (Sink)
                Sink(Block);
        });
        const bool Ok = ReadPieces(Fd.Get(), [&](std::string_view Piece) {
            Splitter.Feed(Piece);
            Done += Piece.size();
            return Report();
        });
        if (!Ok)
            Stats.Error = SystemError(errno);
        else if (!Stats.Cancelled)
            Splitter.Finish();
    }

    struct TMessageFile {
        int Folder;
        std::string Name;
        std::uint64_t Size;
    };

    // Maildir: cur/ and new/, each sorted by name (which begins with the delivery time); tmp/ holds
    // messages still being written.
    void ReadMaildir(const std::string& Path)
    {
        const TFd Root = OpenFolder(Path);
        if (!Root) {
            Stats.Error = OpenError(Path, errno);
            return;
        }
        TFd Subfolders[2];
        std::vector<TMessageFile> Files;
        std::vector<TEntry> Entries;
        for (int i = 0; i < 2; ++i) {
            const char* Name = i == 0 ? "cur" : "new";
            Subfolders[i] = OpenFolder(Name, Root.Get());
            if (!Subfolders[i] || !ListFolder(Subfolders[i].Get(), Entries)) {
                // A Maildir made by hand may lack one of them; anything else leaves the read incomplete.
                if (errno != ENOENT)
                    Stats.Error = OpenError(Path + '/' + Name, errno);
                continue;
            }
            for (TEntry& E : Entries)
                if (E.Kind == TKind::File && E.Name[0] != '.')
                    Files.push_back({Subfolders[i].Get(), std::move(E.Name), E.Size});
        }
        ReadFiles(Files);
    }

    // MH: the files named by numbers, in their numbers' order.
    void ReadMh(const std::string& Path)
    {
        const TFd Folder = OpenFolder(Path);
        std::vector<TEntry> Entries;
        if (!Folder || !ListFolder(Folder.Get(), Entries)) {
            Stats.Error = OpenError(Path, errno);
            return;
        }
        std::vector<TMessageFile> Files;
        for (TEntry& E : Entries)
            if (E.Kind == TKind::File && AllDigits(E.Name))
                Files.push_back({Folder.Get(), std::move(E.Name), E.Size});
        const auto Number = [](const std::string& Name) {
            return std::string_view(Name).substr(std::min(Name.find_first_not_of('0'), Name.size()));
        };
        std::sort(Files.begin(), Files.end(), [&](const TMessageFile& A, const TMessageFile& B) {
            const std::string_view a = Number(A.Name), b = Number(B.Name);
            return a.size() != b.size() ? a.size() < b.size() : a != b ? a < b : A.Name < B.Name;
        });
        ReadFiles(Files);
    }

    void ReadFiles(const std::vector<TMessageFile>& Files)
    {
        for (const TMessageFile& F : Files)
            Total += F.Size;
        if (!Report())
            return;
        for (const TMessageFile& F : Files) {
            ReadMessageFile(F);
            Done += F.Size;
            if (!Report())
                return;
        }
    }

    // Moved or deleted by the mail client since the listing, replaced by a link or unreadable: skipped.
    void ReadMessageFile(const TMessageFile& F)
    {
        const TFd Fd = OpenFile(F.Name, F.Folder);
        THeaderTaker Taker;
        if (!Fd || !ReadPieces(Fd.Get(), [&](std::string_view Piece) {
                Taker.Feed(Piece);
                return !Taker.Done();
            })) {
            ++Stats.Skipped;
            return;
        }
        ++Stats.Messages;
        if (Sink)
            Sink(Taker.Block());
    }

    TReadStats Stats;

private:
    const std::function<void(std::string_view)>& Sink;
    const TReadProgress& Progress;
    std::unique_ptr<char[]> Buffer;
    std::uint64_t Done = 0;
    std::uint64_t Total = 0;
};

}  // namespace

TReadStats ReadMailFolder(const TMailFolder& Folder, const std::function<void(std::string_view Block)>& Sink,
                          const TReadProgress& Progress)
{
    TReader Reader(Sink, Progress);
    switch (Folder.Format) {
    case TMailFormat::Mbox:
        Reader.ReadMbox(Folder.Path);
        break;
    case TMailFormat::Maildir:
        Reader.ReadMaildir(Folder.Path);
        break;
    case TMailFormat::Mh:
        Reader.ReadMh(Folder.Path);
        break;
    }
    return Reader.Stats;
}

std::optional<TMailFormat> DetectMailFormat(const std::string& Path)
{
    switch (KindOf(Path)) {
    case TKind::Folder:
        if (IsMaildir(Path))
            return TMailFormat::Maildir;
        if (IsMhFolder(ListFolder(Path)))
            return TMailFormat::Mh;
        return std::nullopt;
    case TKind::File:
        if (BeginsWithFrom(Path, true))
            return TMailFormat::Mbox;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

}  // namespace ostrel
