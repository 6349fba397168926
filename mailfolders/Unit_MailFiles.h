// Mail on disk that the user's mail client keeps: mbox files, Maildir and MH folders, read for their
// header blocks only. Read-only in every way: files are opened O_RDONLY | O_NOFOLLOW, nothing is
// locked, written, indexed or created beside them (the mail client may have them open).
//
// Threads: everything here is safe on a worker thread; nothing touches shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Unit_Translatable.h"

namespace ostrel {

enum class TMailFormat { Mbox, Maildir, Mh };

// What a folder's mail tells Ostrel: wanted mail (an inbox, an archive), the user's own sent mail, spam,
// or nothing (trash, drafts, outbox, templates).
enum class TFolderRole { Wanted, Sent, Spam, Skip };

// At most this much of one message's header section is delivered; the rest of an endless header is
// skipped up to the message's end.
inline constexpr std::size_t MaxMailHeaderBytes = 256 * 1024;

// Files are read in pieces of at most this size, whatever their length.
inline constexpr std::size_t MailReadChunkBytes = 64 * 1024;

// Splits an mbox stream, fed in chunks of any size, into the header blocks of its messages. A message
// starts at a line "From " at the very start or after an empty line; its header section ends at the
// first empty line. CR LF, LF and a lone CR all end a line. Each block is delivered with every line
// ended by CR LF and without the "From " line and the empty line; NUL and 8-bit bytes are passed on
// as they are. Memory stays bounded by MaxMailHeaderBytes whatever the input.
class TMboxSplitter {
public:
    using TSink = std::function<void(std::string_view Block)>;
    explicit TMboxSplitter(TSink Sink);
    void Feed(std::string_view Chunk);
    // The end of the stream: a last message cut short still delivers what it has of its header.
    void Finish();
    std::uint64_t Messages() const noexcept;
    // The memory the splitter holds for a header; never more than MaxMailHeaderBytes.
    std::size_t HeldBytes() const noexcept;

private:
    enum class TState : std::uint8_t { Between, FromLine, Header };
    bool TakePart(std::string_view Part);
    bool EndLine();
    void Deliver();

    TSink Sink;
    std::string Block;  // the header's whole lines, each ended by CR LF, then the current line so far
    std::size_t LineStart = 0;
    std::uint64_t Count = 0;
    TState State = TState::Between;
    bool SkipLf = false;     // the last line ended with a CR: an LF next is part of that line end
    bool LineEmpty = true;   // nothing of the current line seen yet
    bool MayBeFrom = true;   // the current line follows an empty line (or starts the stream)
    std::uint8_t LeadSize = 0;
    char Lead[5] = {};       // the first bytes of such a line, to tell a "From " line
};

// The header block of one message file (Maildir, MH) fed in chunks: the same line ends, bound and
// output form as TMboxSplitter, without any "From " handling. Done() says the header has ended (the
// caller may stop reading); Block() is valid after Done() or after the last chunk.
class THeaderTaker {
public:
    void Feed(std::string_view Chunk);
    bool Done() const noexcept;
    const std::string& Block() const noexcept;

private:
    bool TakePart(std::string_view Part);
    bool EndLine();

    std::string Lines;  // as Block() gives it; a line cut off by the chunk's end is closed provisionally
    std::size_t LineStart = 0;
    bool SkipLf = false;
    bool Ended = false;
    bool Provisional = false;  // Lines ends with a CR LF of our own after a line the next chunk may go on
};

struct TMailFolder {
    std::string Path;   // the mbox file or the folder, as found (absolute)
    std::string Label;  // what the user sees: "Thunderbird: Local Folders/Sent"
    TMailFormat Format = TMailFormat::Mbox;
    TFolderRole Role = TFolderRole::Wanted;
    bool operator==(const TMailFolder&) const = default;
};

struct TReadStats {
    // Header blocks delivered: one a message, also for a message whose header is empty.
    std::uint64_t Messages = 0;
    // The folder's bytes gone through, as Progress last reported them: all of an mbox read, and the whole
    // size of each message file read although only its header is.
    std::uint64_t Bytes = 0;
    // Message files that vanished (the mail client moved them) or could not be read.
    std::uint64_t Skipped = 0;
    bool Cancelled = false;
    // Why the folder could not be read at all ("Permission denied", the system's words, or
    // LinkNotFollowed), or empty.
    std::string Error;
};

// The Error of a folder that is a symbolic link. English as the system's own words are; the summary
// tells it in the user's language (MailImportSummaryText).
inline constexpr const char* LinkNotFollowed =
    QT_TRANSLATE_NOOP("MailFiles", "It is a symbolic link, which is not followed");

// Called with the bytes read so far and the folder's total (sum of its files' sizes); returning false
// cancels the read. Called at least once per chunk of mbox and once per message file.
using TReadProgress = std::function<bool(std::uint64_t Done, std::uint64_t Total)>;

// Delivers the header block of every message of Folder (Maildir: new/ and cur/, not tmp/; MH: the files
// whose names are all digits, in numeric order) to Sink, in a stream with a bounded buffer. A folder or
// file that is a symbolic link is not followed. A file that vanishes or cannot be read is counted in
// Skipped; a folder that cannot be read at all sets Error (so does a Maildir's cur/ or new/ that cannot be
// listed, while the other is still read). Maildir files come cur/ first, then new/, each in name order.
TReadStats ReadMailFolder(const TMailFolder& Folder, const std::function<void(std::string_view Block)>& Sink,
                          const TReadProgress& Progress = {});

// What Path is: a directory with cur/ or new/ is a Maildir, one with message files named by numbers an MH
// folder, a regular file that is empty or begins with "From " an mbox. Nothing for anything else
// (a symbolic link included).
std::optional<TMailFormat> DetectMailFormat(const std::string& Path);

// A folder's role from its name alone (the last part of its path, without ".sbd", leading dots of
// Maildir++ and the like): Sent, Sent Items, Sent Mail, Sent Messages, Gesendet, Envoyés, Enviados,
// Отправленные, sent-mail ... -> Sent; Junk, Spam, Junk E-mail, Bulk Mail, Спам ... -> Spam; Trash,
// Deleted Items, Drafts, Outbox, Queue, Templates, Корзина, Черновики ... -> Skip; anything else ->
// Wanted. Without regard to case.
TFolderRole RoleFromName(std::string_view Name);

// The mail folders under Path (a folder the user picked, or a client's mail root), depth first, symbolic
// links not followed: mbox files (a file beside its ".msf", or one that begins with "From "),
// Thunderbird's ".sbd" subfolders, Maildir folders and Maildir++ subfolders, MH folders. Roles from the
// names; Label is Prefix followed by the path below Path.
// An empty mbox beside its ".msf" is listed (it is one of Thunderbird's folders); an MH folder without
// messages only when it holds an MH program's own file (.mh_sequences, Claws Mail's .claws_mark or
// .claws_cache). A subfolder whose own name gives no role takes its parent's: mail kept below Sent is sent
// mail, below Trash trash. Path itself, when it is a mail folder, is labelled with its own name.
std::vector<TMailFolder> FindFoldersUnder(const std::string& Path, const std::string& Prefix);

// The mail at a path the user gave: the one mbox file, Maildir or MH folder it is (labelled with the
// path, its role from its own name), or else the mail folders under it (labelled "Path/..."). Nothing
// when it holds no mail.
std::vector<TMailFolder> MailFoldersAt(const std::string& Path);

struct TFoundMail {
    std::vector<TMailFolder> Folders;
    // The user's own addresses as the mail clients know them (identities), lower-case, without repeats.
    std::vector<std::string> OwnAddresses;
};

// The folders of the mail clients installed for the user whose home is Home: Thunderbird (also its snap
// and flatpak profiles; Mail/ and ImapMail/ of every profile), Evolution's local Maildir, KMail's
// Maildir, Claws Mail's MH folders. A client's own metadata decides a folder's role where it has one
// (Thunderbird: folderCache.json flags and the identities' fcc/draft/template folders in prefs.js;
// Claws Mail: folderlist.xml types); otherwise the name does.
TFoundMail FindMailFolders(const std::string& Home);

}  // namespace ostrel
