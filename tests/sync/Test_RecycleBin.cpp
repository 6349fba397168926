// The recycle bin on its own: durable copies, the index and its rebuilding, retention, and the folders
// it refuses.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "TempDir.h"
#include "Unit_DateTime.h"
#include "Unit_RecycleBin.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

// Times here are doubles that count days, so Day0 - 40 is forty days earlier and 1.0 / 86400 is
// one second. The tests derive every bin time from this fixed value through the fixture's clock,
// so ages and DeletedAt don't depend on when the tests run.
const double Day0 = EncodeDateTime({2026, 12, 1, 12, 0, 0, 0});

// The result is a little longer than BodyBytes, by the headers, the empty line and the closing
// CRLF. The retention test counts on this: a body of 600 * 1024 gives a copy just over 600 KB, so
// one fits in 1 MB and two don't.
std::string Message(const std::string& From, const std::string& Subject, std::size_t BodyBytes = 10)
{
    return "From: " + From + "\r\nSubject: " + Subject + "\r\n\r\n" + std::string(BodyBytes, 'b') + "\r\n";
}

// File, DeletedAt and Size are left unset because Keep fills them in. From and Subject are
// deliberately not taken from any message, so a test can tell whether an entry shows the values
// given here or those read back from the copy's own headers.
TBinEntry Meta(const std::string& Account, const std::string& Uid, TBinReason Reason = TBinReason::Spam)
{
    TBinEntry E;
    E.Account = Account;
    E.UID = Uid;
    E.Server = "pop.example.org";
    E.Reason = Reason;
    E.From = "Sender";
    E.Subject = "Subject of " + Uid;
    return E;
}

// A folder that doesn't exist gives an empty list, the same as an empty folder. The names are
// sorted because directory_iterator returns them in no fixed order.
std::vector<std::string> FilesIn(const std::string& Folder)
{
    std::vector<std::string> R;
    if (fs::exists(Folder))
        for (const auto& E : fs::directory_iterator(Folder))
            R.push_back(E.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
}

// Each test gets its own fixture, and so its own temporary folder and clock. Several bins may be
// opened over the same DataDir in one test, which plays a restart of the program. DataDir already
// ends in a separator, so paths are made by plain joining.
struct RecycleBin : ::testing::Test {
    TempDir Data;
    std::string DataDir;
    TClock Clock;
    void SetUp() override
    {
        DataDir = ChooseDataDir(Data.Path(), "");
        Clock.Set(Day0);
    }
    std::string Cur() const { return DataDir + "Data/Deleted/cur"; }
};

}  // namespace

TEST_F(RecycleBin, KeepsExactBytesPrivatelyOnceAndFindsThemAgainAfterReopening)
{
    // The last lines, a lone dot and two dots, have a special meaning while a message travels over
    // POP3. The bin gets the message after that layer, so it must store them as they are, neither
    // ending at the dot nor stripping one.
    const std::string Bytes = Message("a@example.org", "Hello") + ".\r\n..\r\n";
    {
        TRecycleBin Bin(DataDir, Clock);
        ASSERT_TRUE(Bin.Open());
        EXPECT_EQ(Bin.Keep(Meta("Home", "u1"), Bytes), TKeepResult::Kept);
        // Account and UID together are the key, and the bytes play no part in it. The first copy
        // wins: "other bytes" is not stored, which the comparison of the file with Bytes below
        // confirms.
        EXPECT_EQ(Bin.Keep(Meta("Home", "u1"), "other bytes"), TKeepResult::AlreadyKept);
        // The same UID on another account is another message.
        EXPECT_EQ(Bin.Keep(Meta("Work", "u1", TBinReason::Fiery), Message("b@example.org", "Hi")), TKeepResult::Kept);
        EXPECT_TRUE(Bin.Contains("Home", "u1"));
        EXPECT_FALSE(Bin.Contains("Home", "u2"));
        ASSERT_TRUE(Bin.SaveIndex());

        const auto Entries = Bin.Entries();
        ASSERT_EQ(Entries.size(), 2u);
        EXPECT_EQ(TempDir::Read(Bin.PathOf(Entries[0].File)), Bytes);
        EXPECT_EQ(Entries[0].DeletedAt, Day0);
        EXPECT_EQ(Entries[0].Size, static_cast<std::int64_t>(Bytes.size()));
        EXPECT_EQ(Bin.TotalBytes(), Entries[0].Size + Entries[1].Size);
        // A name the bin doesn't hold gives an empty path rather than one made up from the folder
        // and the name, so callers can tell the two apart.
        EXPECT_EQ(Bin.PathOf("no-such.eml"), "");

        struct stat St;
        ASSERT_EQ(::stat((DataDir + "Data/Deleted").c_str(), &St), 0);
        // st_mode also holds the file type bits, so they are masked off before the permissions are
        // compared.
        EXPECT_EQ(St.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(Bin.PathOf(Entries[0].File).c_str(), &St), 0);
        EXPECT_EQ(St.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat((DataDir + "Data/Deleted.dat").c_str(), &St), 0);
        EXPECT_EQ(St.st_mode & 0777, 0600u);
        EXPECT_TRUE(FilesIn(DataDir + "Data/Deleted/tmp").empty());
    }
    // The inode is noted before the second bin opens. An index replaced by a new file would
    // normally have another number, so finding the same one shows that Open left the old index in
    // place.
    struct stat Index;
    ASSERT_EQ(::stat((DataDir + "Data/Deleted.dat").c_str(), &Index), 0);
    TRecycleBin Again(DataDir, Clock);
    ASSERT_TRUE(Again.Open());
    struct stat Reread;
    ASSERT_EQ(::stat((DataDir + "Data/Deleted.dat").c_str(), &Reread), 0);
    EXPECT_EQ(Reread.st_ino, Index.st_ino) << "an index that matches the folder is not written again";
    EXPECT_TRUE(Again.Contains("Home", "u1"));
    EXPECT_TRUE(Again.Contains("Work", "u1"));
    EXPECT_EQ(Again.Entries()[1].Reason, TBinReason::Fiery);
}

TEST_F(RecycleBin, IndexRoundTripsAnyFieldAndRefusesWhatIsNotOurs)
{
    // The index is lines of tab-separated fields with backslash escapes. Tabs, line breaks and
    // backslashes are therefore put inside the fields, some at the very end, where a lone
    // backslash would otherwise swallow the separator after it.
    TBinEntry Odd = Meta("Acc\tount\\", "uid\nwith\rbreaks");
    Odd.File = "1.2_3.S.eml";
    Odd.From = "\xC8\xE2\xE0\xED <ivan@example.ru>";
    Odd.Subject = "tab\there, backslash \\t not an escape";
    // The numbers must survive being written as text, as the entries are compared for equality: a
    // time with nine decimals, a size that doesn't fit in 32 bits and, in Place, the largest
    // 32-bit value, 4294967295.
    Odd.DeletedAt = 46000.123456789;
    Odd.Size = 123456789012;
    Odd.Place = {"Junk\tMail &AOQ-", 4294967295u, 7, true};
    Odd.Why = "Fiery list: \"win@casino.example\"\tmatched\\";
    // Empty fields leave two separators side by side. Decoding must count them as fields, or the
    // rest of the line would shift to the left.
    TBinEntry Plain = Meta("", "");
    Plain.File = "9.1_1.X.eml";
    Plain.Reason = TBinReason::Fiery;
    std::vector<TBinEntry> Back;
    ASSERT_TRUE(DecodeBinIndex(EncodeBinIndex({Odd, Plain}), Back));
    EXPECT_EQ(Back, (std::vector<TBinEntry>{Odd, Plain}));
    // An index of the first version (no places) is still read.
    ASSERT_TRUE(DecodeBinIndex("OstrelDeleted 1\nf.eml\ta\tu\ts\t1\tS\tfrom\tsubj\t1\n", Back));
    // Back still held the two entries of the round trip, so a size of 1 also shows that decoding
    // replaces the list and doesn't append to it.
    ASSERT_EQ(Back.size(), 1u);
    EXPECT_EQ(Back[0].Place, TBinPlace{});

    const std::string Good = EncodeBinIndex({Odd});
    // The version on the first line decides how many fields a line must have: nine in version 1,
    // fourteen in version 2, which adds the place and the reason text. Nine are thus too few for
    // version 2, and thirteen too many for version 1. The UID 4294967296 is one more than 32 bits
    // can hold. A file name with a folder in it must fail, since it would lead out of cur/.
    const struct {
        const char* Name;
        std::string Bytes;
    } Bad[] = {
        {"empty", ""},
        {"foreign magic", "Something else 1\n"},
        {"torn last line", Good.substr(0, Good.size() - 5)},
        {"too few fields", "OstrelDeleted 1\na\tb\tc\n"},
        {"unknown reason", "OstrelDeleted 1\nf.eml\ta\tu\ts\t1\tQ\tfrom\tsubj\t1\n"},
        {"file name with a folder", "OstrelDeleted 1\n../x.eml\ta\tu\ts\t1\tS\tfrom\tsubj\t1\n"},
        {"size not a number", "OstrelDeleted 1\nf.eml\ta\tu\ts\t1\tS\tfrom\tsubj\tbig\n"},
        {"bad escape", "OstrelDeleted 1\nf.eml\ta\\q\tu\ts\t1\tS\tfrom\tsubj\t1\n"},
        {"place in a first-version index", "OstrelDeleted 1\nf.eml\ta\tu\ts\t1\tS\tfrom\tsubj\t1\tJunk\t1\t2\t0\n"},
        {"no place in a second-version index", "OstrelDeleted 2\nf.eml\ta\tu\ts\t1\tS\tfrom\tsubj\t1\n"},
        {"UID past 32 bits", "OstrelDeleted 2\nf.eml\ta\tu\ts\t1\tS\tfrom\tsubj\t1\tJunk\t1\t4294967296\t0\twhy\n"},
        {"restore neither 0 nor 1", "OstrelDeleted 2\nf.eml\ta\tu\ts\t1\tS\tfrom\tsubj\t1\tJunk\t1\t2\tx\twhy\n"},
    };
    for (const auto& B : Bad)
        EXPECT_FALSE(DecodeBinIndex(B.Bytes, Back)) << B.Name;
}

TEST_F(RecycleBin, FileNamesCarryWhoAndWhyUnlessTooLong)
{
    TBinEntry E = Meta("Home", "UID.with/odd+chars");
    E.Reason = TBinReason::Unsorted;
    // The UID holds a slash, which can't stand in a file name. The name must therefore encode it,
    // and parsing must give back the very same text, since the UID is half of the key by which a
    // copy is found.
    const std::string Name = MakeBinFileName(E, 1765000000, 7);
    EXPECT_EQ(Name.find('/'), std::string::npos);
    TBinEntry Back;
    std::int64_t Unix = 0;
    ASSERT_TRUE(ParseBinFileName(Name, Back, Unix));
    EXPECT_EQ(Unix, 1765000000);
    EXPECT_EQ(Back.Account, "Home");
    EXPECT_EQ(Back.UID, "UID.with/odd+chars");
    EXPECT_EQ(Back.Server, "pop.example.org");
    EXPECT_EQ(Back.Reason, TBinReason::Unsorted);

    // A file name on Linux is limited to 255 bytes, and 300 letters can't fit. The name then
    // carries no UID at all: a shortened one could not be told from the real UID of another
    // message.
    E.UID = std::string(300, 'u');
    const std::string Long = MakeBinFileName(E, 1765000000, 8);
    EXPECT_LE(Long.size(), 255u);
    ASSERT_TRUE(ParseBinFileName(Long, Back, Unix));
    EXPECT_EQ(Back.UID, "");

    for (const char* Foreign : {"notes.txt", "1765000000.eml", ".hidden.1_1.S.eml", "x.1_1.S.eml", "1.1_1.Z.eml"})
        EXPECT_FALSE(ParseBinFileName(Foreign, Back, Unix)) << Foreign;
}

TEST_F(RecycleBin, DamagedOrLostIndexIsRebuiltFromTheFilesNeverEmptied)
{
    {
        TRecycleBin Bin(DataDir, Clock);
        ASSERT_TRUE(Bin.Open());
        ASSERT_EQ(Bin.Keep(Meta("Home", "u1"), Message("Ann <ann@example.org>", "=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=")), TKeepResult::Kept);
        ASSERT_EQ(Bin.Keep(Meta("Home", "u2", TBinReason::Friends), Message("bob@example.org", "Two")), TKeepResult::Kept);
        // No SaveIndex: as after a kill between the copy and the end of the session.
    }
    {
        // With no index saved, everything has to come from the files. Account, UID, server, reason
        // and time are carried by the file name, while sender and subject come from the headers:
        // Meta said "Sender", but the rebuilt entry says "Ann".
        TRecycleBin Bin(DataDir, Clock);
        ASSERT_TRUE(Bin.Open());
        const auto E = Bin.Entries();
        ASSERT_EQ(E.size(), 2u);
        EXPECT_TRUE(Bin.Contains("Home", "u1"));
        // A sender with a display name is listed by that name, and one without, like the second
        // message, by the bare address.
        EXPECT_EQ(E[0].From, "Ann");
        EXPECT_EQ(E[0].Subject, "\xCF\xF0\xE8\xE2\xE5\xF2");  // decoded as the views show it
        EXPECT_EQ(E[1].From, "bob@example.org");
        EXPECT_EQ(E[1].Reason, TBinReason::Friends);
        EXPECT_EQ(E[1].Server, "pop.example.org");
        // The file name holds the time in whole Unix seconds, so a rebuilt DeletedAt is only
        // expected to agree with the clock to within one second.
        EXPECT_NEAR(E[1].DeletedAt, Day0, 1.0 / 86400);
    }
    // A damaged index: kept aside, and the bin still lists both copies.
    std::ofstream(DataDir + "Data/Deleted.dat", std::ios::trunc) << "garbage\x01\x02";
    // A file that is not one of ours is neither listed nor touched; a half-written copy goes.
    std::ofstream(Cur() + "/README") << "mine";
    // The name has the form of a finished copy on purpose. Being in tmp/ is what marks it as
    // unfinished, so Open must clear it away and not list it.
    std::ofstream(DataDir + "Data/Deleted/tmp/123.1_1.S.eml") << "half";
    TRecycleBin Bin(DataDir, Clock);
    ASSERT_TRUE(Bin.Open());
    EXPECT_EQ(Bin.Entries().size(), 2u);
    EXPECT_TRUE(fs::exists(Cur() + "/README"));
    EXPECT_TRUE(FilesIn(DataDir + "Data/Deleted/tmp").empty());
    // The text after "damaged-" is not fixed, so the files are searched for the prefix: rfind with
    // position 0 matches only at the start of the name.
    bool KeptAside = false;
    for (const std::string& N : FilesIn(DataDir + "Data"))
        KeptAside = KeptAside || N.rfind("Deleted.dat.damaged-", 0) == 0;
    EXPECT_TRUE(KeptAside);
    // An entry whose file went is dropped.
    fs::remove(Bin.PathOf(Bin.Entries()[0].File));
    // The files in cur/ decide, not the index. The first bin stays open with its own list in
    // memory, so a second one is opened to see the folder compared with the index afresh.
    TRecycleBin After(DataDir, Clock);
    ASSERT_TRUE(After.Open());
    EXPECT_EQ(After.Entries().size(), 1u);
}

TEST_F(RecycleBin, RetentionTakesTheOldestFirstButNeverThisSessionsCopies)
{
    {
        TRecycleBin Bin(DataDir, Clock);
        ASSERT_TRUE(Bin.Open());
        // The clock is set back before each Keep, which gives DeletedAt the wanted age. The copies
        // are made oldest first, about 600 KB each, so the bin holds roughly 1.8 MB in all.
        for (int Age : {40, 20, 10, 5}) {
            Clock.Set(Day0 - Age);
            ASSERT_EQ(Bin.Keep(Meta("Home", "age" + std::to_string(Age)), Message("a@b.c", "x", 600 * 1024)),
                      TKeepResult::Kept);
        }
        Clock.Set(Day0);
        // Made in this session: nothing is pruned, however old or large.
        EXPECT_EQ(Bin.Prune({true, 1, 1}), 0u);
        Bin.SaveIndex();
    }
    // A new bin object counts as a new session. The copies it finds on opening are no longer its
    // own, so from here on Prune may take them.
    TRecycleBin Bin(DataDir, Clock);
    ASSERT_TRUE(Bin.Open());
    const auto Held = [&] {
        std::vector<std::string> R;
        for (const auto& E : Bin.Entries())
            R.push_back(E.UID);
        return R;
    };
    // The second limit is in days and the third in megabytes. At 500 MB the size plays no part,
    // and only the 40-day-old copy is past 30 days.
    EXPECT_EQ(Bin.Prune({true, 30, 500}), 1u);  // by age: the 40-day-old copy
    EXPECT_EQ(Held(), (std::vector<std::string>{"age20", "age10", "age5"}));
    // Three copies make about 1800 KB. Without age20 there are still 1200 KB, over the limit of
    // 1024, so age10 goes as well, and the 600 KB of age5 fit.
    EXPECT_EQ(Bin.Prune({true, 30, 1}), 2u);  // by size: 1 MB holds one copy of 600 KB
    EXPECT_EQ(Held(), (std::vector<std::string>{"age5"}));
    EXPECT_EQ(FilesIn(Cur()).size(), 1u);
    ASSERT_EQ(Bin.Keep(Meta("Home", "new"), Message("a@b.c", "x", 600 * 1024)), TKeepResult::Kept);
    // The copy age5 is well within 30 days. It goes because the two together take about 1200 KB,
    // and the size of this session's copy counts towards the limit although that copy itself can't
    // be removed.
    EXPECT_EQ(Bin.Prune({true, 30, 1}), 1u);  // the older copy goes, the one of this session stays
    EXPECT_EQ(Held(), (std::vector<std::string>{"new"}));

    // A reopened bin must not bring the pruned copies back, whatever the index on disk says about
    // them.
    TRecycleBin Reread(DataDir, Clock);
    ASSERT_TRUE(Reread.Open());
    EXPECT_EQ(Reread.Entries().size(), 1u);
}

TEST_F(RecycleBin, DeleteNowAndEmptyRemoveFilesAndEntries)
{
    TRecycleBin Bin(DataDir, Clock);
    ASSERT_TRUE(Bin.Open());
    for (const char* U : {"a", "b", "c"})
        ASSERT_EQ(Bin.Keep(Meta("Home", U), Message("x@y.z", U)), TKeepResult::Kept);
    // The name is copied out first, because the entry it comes from is gone after the first
    // Remove. The second Remove finds nothing and returns false.
    const std::string First = Bin.Entries()[0].File;
    EXPECT_TRUE(Bin.Remove(First));
    EXPECT_FALSE(Bin.Remove(First));
    EXPECT_FALSE(Bin.Contains("Home", "a"));
    EXPECT_EQ(FilesIn(Cur()).size(), 2u);
    ASSERT_EQ(Bin.Keep(Meta("Home", "d"), Message("x@y.z", "d")), TKeepResult::Kept);
    const auto Now = Bin.Entries();
    // After "a" went and "d" came, the list is b, c, d, so places 0 and 2 are b and d. The unknown
    // name between them is passed over without stopping the rest or being counted, which gives 2
    // and leaves c.
    EXPECT_EQ(Bin.Remove(std::vector<std::string>{Now[0].File, "not-held.eml", Now[2].File}), 2u);
    EXPECT_EQ(Bin.Entries().size(), 1u);
    EXPECT_TRUE(Bin.Contains("Home", "c"));
    EXPECT_EQ(FilesIn(Cur()).size(), 1u);
    Bin.Empty();
    EXPECT_TRUE(Bin.Entries().empty());
    EXPECT_TRUE(FilesIn(Cur()).empty());
    TRecycleBin Reread(DataDir, Clock);
    ASSERT_TRUE(Reread.Open());
    EXPECT_TRUE(Reread.Entries().empty());
}

TEST_F(RecycleBin, RefusesFoldersItCannotTrustAndKeepsNothingItCannotWriteWhole)
{
    // A link to a folder elsewhere is not followed.
    TempDir Elsewhere;
    // The link is made before the first Open, while nothing stands at that path. The other folder
    // must stay empty: not even cur/ or tmp/ may be created through the link, and every later call
    // on that bin has to fail too.
    fs::create_directory_symlink(Elsewhere.Path(), DataDir + "Data/Deleted");
    {
        TRecycleBin Bin(DataDir, Clock);
        EXPECT_FALSE(Bin.Open());
        EXPECT_EQ(Bin.Keep(Meta("Home", "u1"), Message("a@b.c", "x")), TKeepResult::Failed);
        EXPECT_FALSE(Bin.SaveIndex());
        EXPECT_TRUE(FilesIn(Elsewhere.Path()).empty());
    }
    // This removes the link itself and not the folder it points to.
    fs::remove(DataDir + "Data/Deleted");

    // cur/ that is a file.
    fs::create_directory(DataDir + "Data/Deleted");
    std::ofstream(DataDir + "Data/Deleted/cur") << "not a folder";
    {
        TRecycleBin Bin(DataDir, Clock);
        EXPECT_FALSE(Bin.Open());
        EXPECT_EQ(Bin.Keep(Meta("Home", "u1"), Message("a@b.c", "x")), TKeepResult::Failed);
    }
    fs::remove(DataDir + "Data/Deleted/cur");

    // A full disk, played by a file size limit: the copy fails whole and nothing half-written stays.
    TRecycleBin Bin(DataDir, Clock);
    ASSERT_TRUE(Bin.Open());
    // Passing the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, write returns an error instead, which is what a full disk would look like to
    // the bin.
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Old{};
    ::getrlimit(RLIMIT_FSIZE, &Old);
    // Only the soft limit is lowered. A process without privileges can't raise its hard limit
    // again, so the old value could not be put back. At 4096 bytes the start of the 100000-byte
    // message still gets written, which leaves a partial file to be cleaned up.
    rlimit Small = Old;
    Small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    // The result is stored and checked only after the limit and the signal handler are restored,
    // so that a failed check can't leave them in force for the tests that follow.
    const TKeepResult R = Bin.Keep(Meta("Home", "big"), Message("a@b.c", "x", 100000));
    ::setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_EQ(R, TKeepResult::Failed);
    EXPECT_FALSE(Bin.Contains("Home", "big"));
    EXPECT_TRUE(FilesIn(Cur()).empty());
    EXPECT_TRUE(FilesIn(DataDir + "Data/Deleted/tmp").empty());
    // Too large to keep at all.
    EXPECT_EQ(Bin.Keep(Meta("Home", "huge"), std::string(MaxKeptMessageBytes + 1, 'x')), TKeepResult::Failed);

    // A folder without write permission (root writes anyway, so only for a user).
    if (::geteuid() != 0) {
        ::chmod(Cur().c_str(), 0500);
        // Mode 0500 still allows listing and entering cur/, but no new name can be made in it, so
        // the finished copy has nowhere to go.
        EXPECT_EQ(Bin.Keep(Meta("Home", "ro"), Message("a@b.c", "x")), TKeepResult::Failed);
        ::chmod(Cur().c_str(), 0700);
    }
    // The same bin object has just been through several failures. None of them may leave it
    // unusable once the cause is gone.
    EXPECT_EQ(Bin.Keep(Meta("Home", "fine"), Message("a@b.c", "x")), TKeepResult::Kept);
}

TEST_F(RecycleBin, ABatchsCopiesCountOnlyOnceCommitted)
{
    TRecycleBin Bin(DataDir, Clock);
    ASSERT_TRUE(Bin.Open());
    ASSERT_EQ(Bin.Keep(Meta("Home", "old"), Message("a@b.c", "Old")), TKeepResult::Kept);
    const std::string Cur = DataDir + "Data/Deleted/cur", Tmp = DataDir + "Data/Deleted/tmp";
    {
        TBinBatch Batch(Bin);
        EXPECT_EQ(Bin.Stage(Batch, Meta("Home", "u1"), Message("a@b.c", "One", 5000)), TKeepResult::Kept);
        // A message already in the bin takes a place in the batch but writes no file. The refused
        // repeat of u1 takes neither, hence three places below but only two files in tmp/.
        EXPECT_EQ(Bin.Stage(Batch, Meta("Home", "old"), Message("a@b.c", "Old")), TKeepResult::AlreadyKept);
        EXPECT_EQ(Bin.Stage(Batch, Meta("Home", "u2"), Message("a@b.c", "Two")), TKeepResult::Kept);
        EXPECT_EQ(Bin.Stage(Batch, Meta("Home", "u1"), Message("a@b.c", "One again")), TKeepResult::Failed)
            << "the same message twice in one window";
        EXPECT_EQ(Batch.size(), 3u);
        // Staged is not kept: no deletion may go by it yet.
        EXPECT_FALSE(Bin.Contains("Home", "u1"));
        EXPECT_EQ(FilesIn(Cur).size(), 1u);
        EXPECT_EQ(FilesIn(Tmp).size(), 2u);
        // Commit answers with one flag for each place, in the order of staging. The flag for "old"
        // is true as well: its copy is already durable, so its deletion may go ahead. The two new
        // files move from tmp/ to cur/, which makes three there.
        EXPECT_EQ(Bin.Commit(Batch), (std::vector<bool>{true, true, true}));
        EXPECT_TRUE(Batch.empty());
        EXPECT_TRUE(Bin.Contains("Home", "u1"));
        EXPECT_TRUE(Bin.Contains("Home", "u2"));
        EXPECT_EQ(FilesIn(Tmp).size(), 0u);
        EXPECT_EQ(FilesIn(Cur).size(), 3u);
    }
    for (const TBinEntry& E : Bin.Entries())
        if (E.UID == "u1") {
            std::ifstream In(Bin.PathOf(E.File), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), Message("a@b.c", "One", 5000));
        }
    {
        // A batch that goes without its commit leaves nothing behind, and nothing counts.
        TBinBatch Batch(Bin);
        // The batch is destroyed at the end of this block without a commit, and its destructor
        // takes the staged file away.
        EXPECT_EQ(Bin.Stage(Batch, Meta("Home", "u3"), Message("a@b.c", "Three")), TKeepResult::Kept);
    }
    EXPECT_FALSE(Bin.Contains("Home", "u3"));
    EXPECT_EQ(FilesIn(Tmp).size(), 0u);
    EXPECT_EQ(FilesIn(Cur).size(), 3u);
}

// A worker killed at any moment of a window: the copies a commit reported kept (after which DELEs go)
// are whole in the bin when it is opened again, every file in cur/ is a whole copy, and the half-written
// ones of the window are cleared away.
TEST_F(RecycleBin, AKillDuringAWindowLeavesOnlyWholeCopies)
{
    // The content depends on the round and the number alone, so the parent can work out what any
    // copy must hold from its UID. Each of the 16 bodies has a different length, from 2000 to 3455
    // letters, so a cut or swapped copy is noticed.
    const auto Body = [](int Round, int i) { return Message("a@b.c", "R" + std::to_string(Round), 2000 + 97 * i); };
    constexpr int PerWindow = 16;
    std::mt19937 Rng(5);
    int Round = 0;
    for (int Kill = 0; Kill < 25; ++Kill) {
        int Pipe[2];
        ASSERT_EQ(::pipe(Pipe), 0);
        const int First = Round;
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            ::close(Pipe[0]);
            TRecycleBin Bin(DataDir, Clock);
            // The child leaves through _exit, which runs no destructors. A normal exit could tear
            // down what it shares with the parent, such as the temporary folder. The different
            // codes tell in the parent's message which step failed.
            if (!Bin.Open())
                ::_exit(3);
            for (int R = First;; ++R) {
                TBinBatch Batch(Bin);
                for (int i = 0; i < PerWindow; ++i)
                    Bin.Stage(Batch, Meta("Home", std::to_string(R) + "-" + std::to_string(i)), Body(R, i));
                const std::vector<bool> Kept = Bin.Commit(Batch);
                if (std::count(Kept.begin(), Kept.end(), true) != PerWindow)
                    ::_exit(4);
                // From here on the window's DELEs may go out.
                if (::write(Pipe[1], &R, sizeof R) != sizeof R)
                    ::_exit(5);
            }
        }
        ::close(Pipe[1]);
        // A wait of 0.5 to 30 ms lets the kill fall while the bin opens, while copies are staged
        // or in the middle of a commit.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 30000)(Rng)));
        ::kill(Child, SIGKILL);
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFSIGNALED(Status)) << "the child ended by itself: " << Status;
        // Rounds the child wrote before it died stay readable in the pipe. The parent has closed
        // its own writing end, so after the last one read returns 0 and the loop ends instead of
        // waiting.
        std::vector<int> Committed;
        for (int R = 0; ::read(Pipe[0], &R, sizeof R) == sizeof R;)
            Committed.push_back(R);
        ::close(Pipe[0]);
        // The round after the last one reported may be partly in the bin, so its number is
        // skipped. If 7 and 8 were reported, 9 was under way and the next child starts at 10. If
        // none was, only First is skipped.
        Round = Committed.empty() ? First + 1 : Committed.back() + 2;

        TRecycleBin Bin(DataDir, Clock);
        ASSERT_TRUE(Bin.Open());
        EXPECT_EQ(FilesIn(DataDir + "Data/Deleted/tmp").size(), 0u);
        for (int R : Committed)
            for (int i = 0; i < PerWindow; ++i)
                EXPECT_TRUE(Bin.Contains("Home", std::to_string(R) + "-" + std::to_string(i))) << "kill " << Kill;
        // This goes over all entries, also those of a round that was never reported. Such copies
        // may be there or not, but one that is listed has to be whole.
        for (const TBinEntry& E : Bin.Entries()) {
            const auto Dash = E.UID.find('-');
            ASSERT_NE(Dash, std::string::npos) << E.UID;
            std::ifstream In(Bin.PathOf(E.File), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}),
                      Body(std::stoi(E.UID.substr(0, Dash)), std::stoi(E.UID.substr(Dash + 1))))
                << "kill " << Kill << ": " << E.UID << " is not a whole copy";
        }
        ASSERT_TRUE(Bin.SaveIndex());
    }
}
