// The recycle bin: a copy of every message before the server is told to delete it, so that no
// deletion is final.
//
// Layout under the data folder:
//   Data/Deleted/            mode 0700, Maildir style: a copy is written in tmp/ and renamed into cur/
//   Data/Deleted/cur/*.eml   one message each, mode 0600, exactly the bytes RETR delivered (dot-unstuffed,
//                            CR LF line ends); mail clients open them as they are
//   Data/Deleted.dat         the index: who, what, when and why, for the window (TRecycleBin::Entries),
//                            and where on an IMAP server the message went (TBinPlace)
//
// A copy's file name carries its account, UID, server, reason and time (base64url), so that a damaged
// or lost index is rebuilt from the files and a copy made just before a crash is still known: the
// file alone is what makes a deletion safe, the index only describes it. Message files are never
// written through a symbolic link: a bin folder that is one is refused, and the bin is then unusable
// (every deletion is put off).
//
// Threads: every member takes the bin's own lock, so workers of several accounts and the UI thread use
// one bin at once. The lock is never held together with MessagesLock or StatusLock by the bin itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Unit_Clock.h"
#include "Unit_MyMessage.h"
#include "Unit_Translatable.h"

namespace ostrel {

// Why a message was deleted: marked in one of the three lists, or deleted at once by a fiery rule.
enum class TBinReason : char { Spam = 'S', Unsorted = 'U', Friends = 'F', Fiery = 'X' };

// "marked in the spam list", …, "fiery rule".
std::string_view ReasonText(TBinReason Reason) noexcept;
// The same for the deleted-messages window, in the user's language through Translate (null: English).
std::string ReasonText(TBinReason Reason, TTranslate Translate);

// Where an IMAP account's message went when it was deleted: the folder it was moved to and its UID
// there (the server's COPYUID answer), so that it can be moved back. Restore: the user asked for that,
// and the account's next session does it. A POP3 copy, or a move the server did not number, has none.
struct TBinPlace {
    std::string Folder;  // as the server spells it (modified UTF-7)
    std::uint32_t UidValidity = 0;
    std::uint32_t Uid = 0;
    bool Restore = false;
    bool Known() const { return Uid != 0 && UidValidity != 0 && !Folder.empty(); }
    bool operator==(const TBinPlace&) const = default;
};

struct TBinEntry {
    std::string File;     // name in cur/
    std::string Account;  // the account's Name
    std::string UID;
    std::string Server;
    double DeletedAt = 0;  // local day count, as the data files hold dates
    TBinReason Reason = TBinReason::Spam;
    std::string From;     // as the views show it (name, or the address when there is no name)
    std::string Subject;  // decoded, as the views show it
    std::int64_t Size = 0;  // bytes of the file
    TBinPlace Place;        // only in the index: a rebuilt entry has none
    std::string Why;        // the message's reason, as its list told it (only in the index)
    bool operator==(const TBinEntry&) const = default;
};

// Ostrel's own settings for the bin (Data/Ostrel.ini), with their defaults.
struct TBinSettings {
    bool Enabled = true;
    int KeepDays = 30;       // 1 .. 3650
    int MaxMegabytes = 500;  // 1 .. 1048576
    bool operator==(const TBinSettings&) const = default;
};

// A message larger than this is not copied and therefore not deleted while the bin is on: RETR would
// hold it whole in memory, and no mail server accepts messages near this size anyway.
inline constexpr std::size_t MaxKeptMessageBytes = std::size_t(64) << 20;

enum class TKeepResult {
    Kept,         // the copy is durably on disk (file and folder synced)
    AlreadyKept,  // a copy of this account's UID is in the bin already; nothing written
    Failed,       // nothing kept (bin unusable, disk full, no permission, too large)
};

class TRecycleBin;

// Copies for a window of deletions, made durable together (TRecycleBin::Stage and Commit), so that a
// run deleting thousands waits for the disk once per window instead of twice per message. Copies
// staged and never committed are removed when the batch goes; until Commit says a copy is kept, no
// deletion may rely on it.
class TBinBatch {
public:
    explicit TBinBatch(TRecycleBin& Bin) : Bin(Bin) {}
    ~TBinBatch();
    TBinBatch(const TBinBatch&) = delete;
    TBinBatch& operator=(const TBinBatch&) = delete;
    std::size_t size() const noexcept { return Staged.size(); }
    bool empty() const noexcept { return Staged.empty(); }

private:
    friend class TRecycleBin;
    struct TStaged {
        TBinEntry Meta;
        int Fd = -1;  // the unsynced file in tmp/; -1 for a copy the bin held already
    };
    TRecycleBin& Bin;
    std::vector<TStaged> Staged;
};

class TRecycleBin {
public:
    // DataDir as TSharedState holds it (with a trailing '/'); Clock stamps DeletedAt and drives the
    // retention.
    TRecycleBin(std::string DataDir, const TClock& Clock);
    ~TRecycleBin();
    TRecycleBin(const TRecycleBin&) = delete;
    TRecycleBin& operator=(const TRecycleBin&) = delete;

    // Makes the folders where missing and loads the index, reconciled with the files: entries whose
    // file is gone are dropped, files the index lacks are entered from their names and headers, and
    // half-written copies in tmp/ are removed. A damaged or foreign index is kept aside and rebuilt.
    // False when the bin cannot be used (a symbolic link, not a folder, no permission).
    bool Open();
    bool Usable() const;

    // Whether a copy of Account's UID is kept.
    bool Contains(std::string_view Account, std::string_view UID) const;
    // Stores Message (the whole RETR reply) durably and enters it; Meta gives everything but File,
    // DeletedAt and Size. The index is written later (SaveIndex): the file alone suffices to rebuild it.
    // The same as a batch of one.
    TKeepResult Keep(TBinEntry Meta, std::string_view Message);
    // Writes Message into tmp/ for Batch, unsynced and not yet entered. Kept: staged; AlreadyKept: a
    // copy of the account's UID is held already (it stays in the batch, and Commit says it is kept);
    // Failed: nothing staged.
    TKeepResult Stage(TBinBatch& Batch, TBinEntry Meta, std::string_view Message);
    // Makes Batch's copies durable: the files synced (one syncfs for them all, or each on its own),
    // moved into cur/, then cur/ synced once; only then are they entered. Returns, in the order staged, whether each copy is kept; the batch
    // is empty afterwards.
    std::vector<bool> Commit(TBinBatch& Batch);
    // Writes the index atomically (mode 0600). False on error or when the bin is unusable.
    bool SaveIndex();

    // A copy of the entries, oldest first.
    std::vector<TBinEntry> Entries() const;
    std::int64_t TotalBytes() const;
    // The header of a kept copy, parsed and decoded as a run decodes a new message's, with its SubjectText
    // and second-opinion tokens. False when File is not held or cannot be read.
    bool ReadHeader(std::string_view File, TMyMessage& Msg) const;
    // Where the server put Account's UID (after the copy was kept). False when no copy is kept.
    bool SetPlace(std::string_view Account, std::string_view UID, TBinPlace Place);
    // "Restore to inbox": the entries of Files whose place is known are to be moved back by their
    // account's next session; the index is saved. Returns how many were.
    std::size_t RequestRestore(const std::vector<std::string>& Files);
    // The entries of Account waiting to be moved back.
    std::vector<TBinEntry> PendingRestores(std::string_view Account) const;
    // A message that could not be moved back (its folder or it is gone): the copy stays, and the place,
    // no longer true, goes. The index is saved.
    void RestoreFailed(const std::vector<std::string>& Files);
    // The full path of a kept file ("" for a name the bin does not hold).
    std::string PathOf(std::string_view File) const;
    // "Delete now": the file and its entry go; the index is saved. False when File is not held.
    bool Remove(std::string_view File);
    // The same for several at once, with one save of the index. Returns how many went.
    std::size_t Remove(const std::vector<std::string>& Files);
    // "Empty": every file and entry goes, including this session's; the index is saved.
    void Empty();
    // Retention: entries older than KeepDays go, then the oldest until the bin holds at most
    // MaxMegabytes; copies made since this object was opened are never pruned. The index is saved
    // when anything went. Returns how many went.
    std::size_t Prune(const TBinSettings& Settings);

private:
    friend class TBinBatch;
    void DiscardLocked(TBinBatch& Batch);
    bool HeldLocked(std::string_view Account, std::string_view UID) const;
    void CountHeld(const TBinEntry& E, int By);
    void RecountHeld();
    bool OpenLocked();
    void RebuildFrom(std::vector<TBinEntry> Indexed);
    bool RemoveLocked(std::size_t Index);
    bool SaveLocked();
    std::int64_t TotalLocked() const;

    mutable std::mutex Lock;
    std::string DataDir;
    const TClock& Clock;
    bool Ready = false;
    int DirFd = -1;  // Data/Deleted, opened without following links
    int CurFd = -1;
    int TmpFd = -1;
    std::vector<TBinEntry> Items;       // oldest first
    std::vector<bool> FromThisSession;  // parallel to Items
    // How many entries each account's UID has (HeldKey): a deletion run asks once per message.
    std::unordered_map<std::string, int> Held;
    unsigned Sequence = 0;
};

// The sender as the views and the bin show it: the name, or the address when there is no name.
std::string FromAsShown(const TMyMessage& Msg);

// The index's bytes and their reading; pure, for the tests and the fuzzer. Decode returns false when
// the bytes are not a whole index of ours (what could be read is in Entries all the same).
std::string EncodeBinIndex(const std::vector<TBinEntry>& Entries);
bool DecodeBinIndex(std::string_view Bytes, std::vector<TBinEntry>& Entries);

// A copy's file name from its entry (Unix seconds of DeletedAt and a sequence number keep it unique),
// and the entry's fields read back from such a name. ParseBinFileName returns false for a name the bin
// did not make.
std::string MakeBinFileName(const TBinEntry& Entry, std::int64_t UnixSeconds, unsigned Sequence);
bool ParseBinFileName(std::string_view Name, TBinEntry& Entry, std::int64_t& UnixSeconds);

}  // namespace ostrel
