// The header blocks of mail kept on disk: the mbox splitter and the header taker fed in chunks of every
// size, and the readers of mbox files, Maildir and MH folders over real files the tests write.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "Unit_MailFiles.h"

using namespace ostrel;
using test::TempDir;

namespace {

namespace fs = std::filesystem;

// The chunk sizes every stream is fed in: a byte at a time cuts every CR LF and every "From " apart.
constexpr std::size_t ChunkSizes[] = {1, 7, 4096, std::string::npos};

// Feeds the text in pieces of Chunk bytes and gives back the header blocks in the order the
// splitter hands them out. With npos the first substr takes everything and At then jumps past the
// end, so the text goes in as one piece. An empty text never reaches Feed, only Finish.
std::vector<std::string> Split(std::string_view Mbox, std::size_t Chunk, std::uint64_t* Messages = nullptr,
                               std::size_t* Held = nullptr)
{
    std::vector<std::string> Blocks;
    // The callback gets a view, so each block is copied into a string of its own before the
    // splitter goes on.
    TMboxSplitter Splitter([&](std::string_view B) { Blocks.emplace_back(B); });
    for (std::size_t At = 0; At < Mbox.size(); At += Chunk)
        Splitter.Feed(Mbox.substr(At, Chunk));
    Splitter.Finish();
    // Both figures are read after Finish, so they cover the last message too, even one whose
    // header the end of the text cut short.
    if (Messages)
        *Messages = Splitter.Messages();
    if (Held)
        *Held = Splitter.HeldBytes();
    return Blocks;
}

// Header lines of Count bytes each with their CR LF, as many as fill Bytes.
std::string LongHeader(std::size_t Bytes, std::size_t LineBytes, std::string_view Eol)
{
    std::string H;
    // Whole lines are added until Bytes is reached, so the result may run over by less than one
    // line. There is no empty line in it, which means the header goes on until the caller adds
    // one.
    for (int i = 0; H.size() < Bytes; ++i) {
        std::string Line = "X-Filler-" + std::to_string(i) + ": ";
        // LineBytes counts a two-byte line end whatever Eol is: for 100 the text is 98 bytes,
        // which makes 100 with CR LF but 99 with LF. The name and number must fit in LineBytes -
        // 2, or resize would cut them instead of padding.
        Line.resize(LineBytes - 2, 'f');
        H += Line;
        H += Eol;
    }
    return H;
}

// What the splitter must keep of LongHeader: the whole lines that fit the bound.
std::string LongHeaderKept(std::size_t LineBytes)
{
    // Built with CR LF even when the input used LF, because blocks come out with CR LF and the
    // bound applies to that form. The extra LineBytes make sure there is enough text to cut from.
    std::string All = LongHeader(MaxMailHeaderBytes + LineBytes, LineBytes, "\r\n");
    // The integer division rounds down to whole lines: a bound of 1050 with lines of 100 would
    // keep 10 lines, 1000 bytes.
    return All.substr(0, MaxMailHeaderBytes / LineBytes * LineBytes);
}

// One mbox text with the blocks expected from it, in order. An empty string among Blocks stands
// for a message whose header is empty, which differs from having no message at all. Name only
// serves to tell the cases apart in a failure.
struct TSplitCase {
    const char* Name;
    std::string Mbox;
    std::vector<std::string> Blocks;
};

// The cases pin down the line rules: LF, CR LF and a lone CR each end a line, and blocks come out
// with CR LF. "From " separates messages only at the start of the stream or after an empty line.
// In "one\n\rFrom b" the LF ends the subject and the CR ends an empty line, so "From b" does start
// a message.
std::vector<TSplitCase> SplitCases()
{
    // Three times the bound in LF lines of 99 bytes, which become 100 each with CR LF; this is why
    // the expected block is LongHeaderKept(100).
    const std::string Endless = LongHeader(3 * MaxMailHeaderBytes, 100, "\n");
    // No line end comes before the bound, so there is no whole line to fall back to and the cut
    // lands inside the line. The expected block keeps MaxMailHeaderBytes - 2 bytes of it and adds
    // CR LF, filling the bound exactly.
    const std::string HugeLine(MaxMailHeaderBytes + 5000, 'h');
    // Text before the first separator yields no block, while a message cut off within its "From "
    // line still yields an empty one. Once a header has been cut, the "From c" and "From d" lines
    // must not start messages, since neither follows an empty line. The byte strings with NUL go
    // through test::Bytes because building a std::string from a plain literal stops at the first
    // NUL.
    return {
        {"empty file", "", {}},
        {"two messages, LF",
         "From ann@example.com Mon Jan  1 10:00:00 2024\nSubject: one\nFrom: Ann <ann@example.com>\n\nHello\n\n"
         "From bob@example.com Tue Jan  2 10:00:00 2024\nSubject: two\n\nBye\n",
         {"Subject: one\r\nFrom: Ann <ann@example.com>\r\n", "Subject: two\r\n"}},
        {"CR LF line ends", "From a\r\nSubject: one\r\nTo: x\r\n\r\nbody\r\n\r\nFrom b\r\nSubject: two\r\n\r\nbody\r\n",
         {"Subject: one\r\nTo: x\r\n", "Subject: two\r\n"}},
        {"lone CR line ends", "From a\rSubject: one\rTo: x\r\rbody\r\rFrom b\rSubject: two\r\rbody\r",
         {"Subject: one\r\nTo: x\r\n", "Subject: two\r\n"}},
        {"LF then CR is two line ends", "From a\nSubject: one\n\rFrom b\r\nSubject: two\r\n\r\n",
         {"Subject: one\r\n", "Subject: two\r\n"}},
        {"\"From \" in a body without an empty line before it",
         "From a\nSubject: one\n\nI quote:\nFrom the desk of Bob\nFrom: not a header\n\nFrom b\nSubject: two\n\n",
         {"Subject: one\r\n", "Subject: two\r\n"}},
        {"quoted >From lines after empty lines",
         "From a\nSubject: one\n\n>From here\n\n>>From there\n\n>From \n\nFrom b\nSubject: two\n\n",
         {"Subject: one\r\n", "Subject: two\r\n"}},
        {"\"From\" without its space is no separator", "From a\nSubject: one\n\nbody\n\nFrom\nFromage: x\n\n",
         {"Subject: one\r\n"}},
        {"text before the first separator", "Subject: stray\n\nFrom a\nSubject: one\n\n", {"Subject: one\r\n"}},
        {"separator right after the header's empty line", "From a\nSubject: one\n\nFrom b\nSubject: two\n",
         {"Subject: one\r\n", "Subject: two\r\n"}},
        {"folded lines kept as they are", "From a\nSubject: a\n\tb\n  c\nTo: x\n\n",
         {"Subject: a\r\n\tb\r\n  c\r\nTo: x\r\n"}},
        {"a line of blanks is no empty line", "From a\nSubject: one\n \nTo: x\n\n", {"Subject: one\r\n \r\nTo: x\r\n"}},
        {"NUL and 8-bit bytes", test::Bytes("From a\nSubject: \xcf\xf0\0\xe8\n\xff\xfe: \0\n\n"),
         {test::Bytes("Subject: \xcf\xf0\0\xe8\r\n\xff\xfe: \0\r\n")}},
        {"last message cut off within its header", "From a\nSubject: one\n\nbody\n\nFrom b\nSubject: two\nTo: cut o",
         {"Subject: one\r\n", "Subject: two\r\nTo: cut o\r\n"}},
        {"last message cut off in its From line", "From a\nSubject: one\n\n\nFrom b Mon", {"Subject: one\r\n", ""}},
        {"a message with an empty header", "From a\n\nbody\n", {""}},
        {"endless header cut at the bound to whole lines",
         "From a\n" + Endless + "\nbody\n\nFrom b\nSubject: two\n\n",
         {LongHeaderKept(100), "Subject: two\r\n"}},
        {"the rest of a cut header is passed over up to the next separator",
         "From a\n" + Endless + "From c\n" + Endless + "\nbody text\nFrom d\n\nFrom b\nSubject: two\n\n",
         {LongHeaderKept(100), "Subject: two\r\n"}},
        {"one line longer than the bound is cut within",
         "From a\nX-Huge: " + HugeLine + "\nTo: x\n\nFrom b\nSubject: two\n\n",
         {("X-Huge: " + HugeLine).substr(0, MaxMailHeaderBytes - 2) + "\r\n", "Subject: two\r\n"}},
    };
}

// Each case runs once for every chunk size against the same expected blocks, so a state lost
// between two Feed calls shows up as a difference between sizes.
TEST(MboxSplitter, EveryCaseGivesItsBlocksWhateverTheChunkSizes)
{
    for (const TSplitCase& C : SplitCases()) {
        for (std::size_t Chunk : ChunkSizes) {
            SCOPED_TRACE(std::string(C.Name) + ", chunks of " + std::to_string(Chunk));
            std::uint64_t Messages = 0;
            std::size_t Held = 0;
            const std::vector<std::string> Blocks = Split(C.Mbox, Chunk, &Messages, &Held);
            // Has to be fatal: the loop below indexes C.Blocks by the positions of Blocks.
            ASSERT_EQ(Blocks.size(), C.Blocks.size());
            for (std::size_t i = 0; i < Blocks.size(); ++i) {
                // The sizes are compared on their own and the contents through EXPECT_TRUE, so a
                // failure on a block as large as the bound prints its size and first 200 bytes
                // rather than all of it.
                EXPECT_EQ(Blocks[i].size(), C.Blocks[i].size()) << "block " << i;
                EXPECT_TRUE(Blocks[i] == C.Blocks[i]) << "block " << i << ": " << Blocks[i].substr(0, 200);
            }
            EXPECT_EQ(Messages, C.Blocks.size());
            // The bound applies to what the splitter holds, not just to the blocks it delivers,
            // and must hold even for inputs several times as long.
            EXPECT_LE(Held, MaxMailHeaderBytes);
        }
    }
}

// One splitter serves two streams in a row. Finish must deliver the open header, giving the
// unfinished "To: half" its CR LF, and must put the line state back to the start of a stream.
TEST(MboxSplitter, FinishEndsOneStreamAndTheNextStartsAfresh)
{
    std::vector<std::string> Blocks;
    TMboxSplitter Splitter([&](std::string_view B) { Blocks.emplace_back(B); });
    Splitter.Feed("From a\nSubject: one\nTo: half");
    Splitter.Finish();
    // The second stream starts with "From " although the first did not end with an empty line.
    Splitter.Feed("From b\r\nSubject: two\r\n\r\n");
    Splitter.Finish();
    EXPECT_EQ(Blocks, (std::vector<std::string>{"Subject: one\r\nTo: half\r\n", "Subject: two\r\n"}));
    // The message count runs on over both streams; Finish does not reset it.
    EXPECT_EQ(Splitter.Messages(), 2u);
}

// Done tells how the header ended: true when an empty line or the size bound closed it, false when
// the file ran out first. Block is filled in either case.
struct TTakeCase {
    const char* Name;
    std::string File;
    std::string Block;
    bool Done;
};

TEST(HeaderTaker, TakesTheHeaderUpToItsEmptyLineWhateverTheChunkSizes)
{
    const std::string Endless = LongHeader(2 * MaxMailHeaderBytes, 100, "\r\n");
    const std::vector<TTakeCase> Cases = {
        {"CR LF", "Subject: one\r\nTo: x\r\n\r\nbody\r\n\r\nSubject: not this\r\n", "Subject: one\r\nTo: x\r\n", true},
        {"LF", "Subject: one\n\tfolded\n\nbody\n", "Subject: one\r\n\tfolded\r\n", true},
        {"lone CR", "Subject: one\rTo: x\r\rbody\r", "Subject: one\r\nTo: x\r\n", true},
        {"no From line handling", "From a\nSubject: one\n\n", "From a\r\nSubject: one\r\n", true},
        {"a file that is all header, without a line end", "Subject: one\nTo: x", "Subject: one\r\nTo: x\r\n", false},
        {"an empty line first", "\r\nSubject: body\r\n", "", true},
        {"an empty file", "", "", false},
        {"NUL and 8-bit bytes", test::Bytes("Subject: \0\xff\n\n"), test::Bytes("Subject: \0\xff\r\n"), true},
        {"endless header cut at the bound", Endless, LongHeaderKept(100), true},
    };
    for (const TTakeCase& C : Cases) {
        for (std::size_t Chunk : ChunkSizes) {
            SCOPED_TRACE(std::string(C.Name) + ", chunks of " + std::to_string(Chunk));
            THeaderTaker Taker;
            // Feeding stops as soon as the taker is done, so the body is not fed beyond the piece
            // in which the header ended. There is no closing call as with the splitter: for
            // "Subject: one\nTo: x", Block itself must supply the last line's CR LF while Done
            // stays false.
            for (std::size_t At = 0; At < C.File.size() && !Taker.Done(); At += Chunk)
                Taker.Feed(std::string_view(C.File).substr(At, Chunk));
            EXPECT_EQ(Taker.Done(), C.Done);
            EXPECT_EQ(Taker.Block().size(), C.Block.size());
            EXPECT_TRUE(Taker.Block() == C.Block) << Taker.Block().substr(0, 200);
        }
    }
}

// The lone CR already ends the empty line, so the taker is done before the LF of the same CR LF
// arrives. That LF and the line after it must leave the block as it was.
TEST(HeaderTaker, WhatComesAfterTheHeaderChangesNothing)
{
    THeaderTaker Taker;
    Taker.Feed("Subject: one\r\n\r");
    ASSERT_TRUE(Taker.Done());
    Taker.Feed("\nTo: later\r\n");
    EXPECT_EQ(Taker.Block(), "Subject: one\r\n");
}

// ---- The readers, over files on disk ----

void Write(const std::string& Path, std::string_view Bytes)
{
    // Some tests write to paths such as mh/1 without making the folder first, so they rely on
    // TempDir::Write to create missing parent folders.
    TempDir::Write(Path, Bytes);
}

void MakeMaildir(const std::string& Path)
{
    for (const char* Sub : {"/cur", "/new", "/tmp"})
        fs::create_directories(Path + Sub);
}

// All that one read gave: the blocks in the order of the calls, the returned statistics, and each
// progress report as a pair of bytes done and bytes in total.
struct TRead {
    std::vector<std::string> Blocks;
    TReadStats Stats;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Progress;
};

// Runs ReadMailFolder and records everything it calls back with. Cancel is asked after the report
// has been stored, so the report that stops the read is in Progress too.
TRead Read(const std::string& Path, TMailFormat Format, const std::function<bool(std::uint64_t)>& Cancel = {})
{
    TRead R;
    R.Stats = ReadMailFolder(
        {Path, "", Format, TFolderRole::Wanted}, [&](std::string_view B) { R.Blocks.emplace_back(B); },
        [&](std::uint64_t Done, std::uint64_t Total) {
            R.Progress.emplace_back(Done, Total);
            // The senses are opposite: Cancel returns true to stop, the progress callback returns
            // true to go on. An empty Cancel never stops the read.
            return !Cancel || !Cancel(Done);
        });
    return R;
}

// For folders whose files may come in any order, as directory listings have none that can be
// relied on.
std::vector<std::string> Sorted(std::vector<std::string> V)
{
    std::sort(V.begin(), V.end());
    return V;
}

TEST(ReadMailFolder, MboxGivesEveryHeaderAndReportsItsProgress)
{
    TempDir T;
    // The "From the desk" line follows body text directly and must not split the message, and the
    // two messages use different line ends within one file.
    const std::string Mbox = "From a\nSubject: one\n\nbody\nFrom the desk\n\nFrom b\r\nSubject: two\r\n\r\nx\r\n";
    Write(T / "Inbox", Mbox);
    const TRead R = Read(T / "Inbox", TMailFormat::Mbox);
    EXPECT_EQ(R.Blocks, (std::vector<std::string>{"Subject: one\r\n", "Subject: two\r\n"}));
    EXPECT_EQ(R.Stats.Messages, 2u);
    EXPECT_EQ(R.Stats.Bytes, Mbox.size());
    EXPECT_EQ(R.Stats.Skipped, 0u);
    EXPECT_FALSE(R.Stats.Cancelled);
    EXPECT_EQ(R.Stats.Error, "");
    ASSERT_FALSE(R.Progress.empty());
    // The last report must reach the full file size, with the total equal to it.
    EXPECT_EQ(R.Progress.back(), std::pair(std::uint64_t(Mbox.size()), std::uint64_t(Mbox.size())));
}

TEST(ReadMailFolder, MaildirReadsNewAndCurButNotTmpNorLinksNorTheirBodies)
{
    TempDir T;
    const std::string Box = T / "Maildir";
    MakeMaildir(Box);
    Write(Box + "/cur/1700000001.M1P1.host:2,S", "Subject: cur one\nFrom: a@example.com\n\nSubject: body\n");
    Write(Box + "/cur/1700000002.M2P1.host:2,RS", "Subject: cur two\r\n\r\nbody\r\n");
    Write(Box + "/new/1700000003.M3P1.host", "Subject: new one\n\nbody");
    Write(Box + "/tmp/1700000004.M4P1.host", "Subject: still being written\n\n");
    Write(T / "elsewhere", "Subject: outside the folder\n\n");
    // The link and the directory below carry names like those of real messages, so only their file
    // type can rule them out. They are left out altogether and do not count as skipped.
    fs::create_symlink(T / "elsewhere", Box + "/cur/1700000005.M5P1.host:2,");
    fs::create_directory(Box + "/cur/1700000006.M6P1.host:2,");
    const TRead R = Read(Box, TMailFormat::Maildir);
    EXPECT_EQ(Sorted(R.Blocks),
              (std::vector<std::string>{"Subject: cur one\r\nFrom: a@example.com\r\n", "Subject: cur two\r\n",
                                        "Subject: new one\r\n"}));
    EXPECT_EQ(R.Stats.Messages, 3u);
    EXPECT_EQ(R.Stats.Skipped, 0u);
    EXPECT_EQ(R.Stats.Error, "");
    // The total covers the whole size of the three messages, bodies included, although only
    // headers are delivered. The file in tmp, the link and the directory add nothing to it.
    const std::uint64_t Total = fs::file_size(Box + "/cur/1700000001.M1P1.host:2,S") +
                                fs::file_size(Box + "/cur/1700000002.M2P1.host:2,RS") +
                                fs::file_size(Box + "/new/1700000003.M3P1.host");
    ASSERT_FALSE(R.Progress.empty());
    EXPECT_EQ(R.Progress.back(), std::pair(Total, Total));
    EXPECT_EQ(R.Stats.Bytes, Total);
}

TEST(ReadMailFolder, MaildirFilesTheClientMovesAwayDuringTheReadAreSkipped)
{
    TempDir T;
    const std::string Box = T / "Maildir";
    MakeMaildir(Box);
    std::vector<std::pair<std::string, std::string>> Files;  // path, header block
    for (int i = 1; i <= 5; ++i) {
        // Odd numbers go to cur and even ones to new, so the files that vanish are spread over
        // both folders.
        Files.emplace_back(Box + (i % 2 ? "/cur/" : "/new/") + "17000000" + std::to_string(i) + ".M1P1.host",
                           "Subject: " + std::to_string(i) + "\r\n");
        Write(Files.back().first, Files.back().second + "\r\nbody\r\n");
    }
    std::vector<std::string> Blocks;
    const TMailFolder Folder{Box, "", TMailFormat::Maildir, TFolderRole::Wanted};
    // Whichever file is read first, the callback removes the other four, so the outcome does not
    // depend on the listing order. A file that is gone when its turn comes counts as skipped and
    // is no error: 1 message and 4 skipped make up the 5.
    const TReadStats Stats = ReadMailFolder(Folder, [&](std::string_view B) {
        Blocks.emplace_back(B);
        // The mail client moves every other message away while the first one is being looked at.
        if (Blocks.size() == 1)
            for (const auto& [Path, Header] : Files)
                if (B != Header)
                    fs::remove(Path);
    });
    EXPECT_EQ(Blocks.size(), 1u);
    EXPECT_EQ(Stats.Messages, 1u);
    EXPECT_EQ(Stats.Skipped, 4u);
    EXPECT_EQ(Stats.Error, "");
}

TEST(ReadMailFolder, MhReadsTheNumberedFilesInNumericOrder)
{
    TempDir T;
    const std::string Box = T / "inbox";
    // Written out of order, with names that sort differently as text (1, 10, 100, 2, 9) than as
    // numbers (1, 2, 9, 10, 100). The blocks are therefore compared unsorted.
    for (const char* N : {"10", "9", "2", "1", "100"})
        Write(Box + '/' + N, std::string("Subject: ") + N + "\n\nbody\n");
    Write(Box + "/.mh_sequences", "unseen: 9-10\n");
    Write(Box + "/notes", "Subject: not a message\n\n");
    // A directory and a link with numeric names: the name alone does not make a message, and
    // neither counts as skipped.
    fs::create_directory(Box + "/3");
    fs::create_symlink(Box + "/1", Box + "/4");
    const TRead R = Read(Box, TMailFormat::Mh);
    EXPECT_EQ(R.Blocks, (std::vector<std::string>{"Subject: 1\r\n", "Subject: 2\r\n", "Subject: 9\r\n",
                                                  "Subject: 10\r\n", "Subject: 100\r\n"}));
    EXPECT_EQ(R.Stats.Skipped, 0u);
}

TEST(ReadMailFolder, AFolderOrFileThatIsALinkIsNotFollowed)
{
    TempDir T;
    Write(T / "real/Inbox", "From a\nSubject: one\n\n");
    MakeMaildir(T / "real/Maildir");
    Write(T / "real/Maildir/new/1", "Subject: one\n\n");
    Write(T / "real/mh/1", "Subject: one\n\n");
    const struct {
        const char* Link;
        const char* Target;
        TMailFormat Format;
    } Cases[] = {{"Inbox", "real/Inbox", TMailFormat::Mbox},
                 {"Maildir", "real/Maildir", TMailFormat::Maildir},
                 {"mh", "real/mh", TMailFormat::Mh}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Link);
        fs::create_symlink(T / C.Target, T / C.Link);
        const TRead R = Read(T / C.Link, C.Format);
        EXPECT_TRUE(R.Blocks.empty());
        EXPECT_NE(R.Stats.Error, "");
        // The same folder read by its real path gives its one message, which shows that the link
        // alone caused the error above.
        EXPECT_EQ(Read(T / C.Target, C.Format).Blocks.size(), 1u);
    }
}

TEST(ReadMailFolder, AFolderThatCannotBeReadSaysWhy)
{
    TempDir T;
    Write(T / "file", "Subject: one\n\n");
    fs::create_directory(T / "folder");
    // Each row pairs a path with the system error its format must run into: a directory opened as
    // mbox gives EISDIR, a plain file listed as a folder ENOTDIR. The reader is expected to report
    // the strerror text of that code.
    const struct {
        const char* Name;
        TMailFormat Format;
        int Errno;
    } Cases[] = {{"missing", TMailFormat::Mbox, ENOENT},    {"missing", TMailFormat::Maildir, ENOENT},
                 {"missing", TMailFormat::Mh, ENOENT},      {"folder", TMailFormat::Mbox, EISDIR},
                 {"file", TMailFormat::Maildir, ENOTDIR},   {"file", TMailFormat::Mh, ENOTDIR}};
    for (const auto& C : Cases) {
        // The parentheses make the right side a std::string first; C.Name plus a literal would be
        // two pointers, which cannot be added.
        SCOPED_TRACE(C.Name + (" as format " + std::to_string(static_cast<int>(C.Format))));
        const TRead R = Read(T / C.Name, C.Format);
        EXPECT_EQ(R.Stats.Error, std::strerror(C.Errno));
        EXPECT_TRUE(R.Blocks.empty());
    }
}

TEST(ReadMailFolder, AFolderWithoutReadPermissionSaysWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    TempDir T;
    MakeMaildir(T / "Maildir");
    Write(T / "Maildir/cur/1", "Subject: one\n\n");
    Write(T / "mh/1", "Subject: one\n\n");
    Write(T / "Inbox", "From a\nSubject: one\n\n");
    for (const auto& [Name, Format] : {std::pair("Maildir", TMailFormat::Maildir), std::pair("mh", TMailFormat::Mh),
                                       std::pair("Inbox", TMailFormat::Mbox)}) {
        SCOPED_TRACE(Name);
        fs::permissions(T / Name, fs::perms::none);
        const TRead R = Read(T / Name, Format);
        // Permissions are given back right after the read, before the checks, because a directory
        // without them can be neither listed nor emptied.
        fs::permissions(T / Name, fs::perms::owner_all);
        EXPECT_EQ(R.Stats.Error, std::strerror(EACCES));
        EXPECT_TRUE(R.Blocks.empty());
    }
}

TEST(ReadMailFolder, ReturningFalseFromTheProgressCancelsTheRead)
{
    TempDir T;
    std::string Mbox;
    // At least eight read chunks long, so a read cancelled at the first progress leaves most of
    // the file unread. Each message takes a little over 1020 bytes.
    for (int i = 0; Mbox.size() < 8 * MailReadChunkBytes; ++i)
        Mbox += "From a\nSubject: " + std::to_string(i) + "\n\n" + std::string(1000, 'b') + "\n\n";
    Write(T / "Inbox", Mbox);
    MakeMaildir(T / "Maildir");
    for (int i = 0; i < 5; ++i)
        Write(T / ("Maildir/cur/" + std::to_string(i)), "Subject: x\n\n");

    for (const auto& [Name, Format] :
         {std::pair("Inbox", TMailFormat::Mbox), std::pair("Maildir", TMailFormat::Maildir)}) {
        SCOPED_TRACE(Name);
        bool Refused = false, CalledAfter = false;
        const TRead R = Read(T / Name, Format, [&](std::uint64_t Done) {
            // CalledAfter must be updated before Refused: it looks at the answer of the earlier
            // call, and in the other order the very call that refuses would count as one made
            // after it.
            CalledAfter = CalledAfter || Refused;
            // A report of zero bytes is let through, so the read is cancelled only once something
            // has been read and at least one message can be expected.
            Refused = Refused || Done > 0;
            return Refused;
        });
        EXPECT_TRUE(R.Stats.Cancelled);
        EXPECT_FALSE(CalledAfter);
        EXPECT_GT(R.Stats.Messages, 0u);
        // For Maildir this and the check above leave exactly one message of the five: the read
        // must stop right after the file whose progress was refused.
        EXPECT_LT(R.Stats.Messages, Format == TMailFormat::Mbox ? 400u : 2u);
        EXPECT_EQ(R.Blocks.size(), R.Stats.Messages);
    }
}

long PeakKiB()
{
    // ru_maxrss is the peak of the whole process, in KiB on Linux. It never falls, so the
    // difference of two calls shows only growth beyond the earlier peak.
    rusage U{};
    ::getrusage(RUSAGE_SELF, &U);
    return U.ru_maxrss;
}

// 50 MB of mbox with long bodies and one endless header: read in bounded pieces, with a peak memory that
// does not grow by anything like the file's size.
TEST(ReadMailFolder, ALargeMboxIsReadInBoundedMemory)
{
    TempDir T;
    const std::string Path = T / "Archive";
    constexpr int Count = 800;
    {
        // The stream lives in a block of its own, so it is flushed and closed before the file size
        // is taken and the file is read.
        std::ofstream Out(Path, std::ios::binary);
        // The body has an unquoted "From " line after text and a quoted one after an empty line;
        // if either split a message, the count would exceed 800.
        std::string Body = "Intro\nFrom the desk of the editor\n\n>From here on\n";
        // The 49 bytes above plus 66 lines of 1000 give 66049 bytes, and 800 such bodies make
        // 52839200, just over the 50 MiB (52428800) asserted below.
        while (Body.size() < 64 * 1024)
            Body += std::string(999, 'b') + '\n';
        for (int i = 0; i < Count; ++i) {
            Out << "From sender@example.com Mon Jan  1 10:00:00 2024\n"
                << "Subject: message " << i << "\nX-Index: " << i << '\n';
            // The filler comes after the two usual header lines, so the start of this block can
            // still be checked against the expected text.
            if (i == Count / 2)
                Out << LongHeader(2 << 20, 80, "\n");
            Out << '\n' << Body << '\n';
        }
    }
    const std::uint64_t Size = fs::file_size(Path);
    ASSERT_GT(Size, 50u << 20);

    // Taken after the file is written, so the memory used for building it belongs to the starting
    // peak and not to the growth.
    const long Before = PeakKiB();
    int Index = 0;
    bool Right = true, ChunksBounded = true;
    std::uint64_t Last = 0;
    const TReadStats Stats = ReadMailFolder(
        {Path, "", TMailFormat::Mbox, TFolderRole::Wanted},
        [&](std::string_view B) {
            const std::string N = std::to_string(Index);
            const std::string Expected = "Subject: message " + N + "\r\nX-Index: " + N + "\r\n";
            // The results are gathered in one flag and the blocks are not kept, so the test adds
            // little memory of its own. Message 400 is compared only by its beginning, as its
            // block goes on with filler up to the bound; the others must match in full.
            Right = Right && B.size() <= MaxMailHeaderBytes &&
                    (Index == Count / 2 ? B.substr(0, Expected.size()) == Expected : B == Expected);
            ++Index;
        },
        [&](std::uint64_t Done, std::uint64_t Total) {
            // Each report may advance by at most one read chunk. The subtraction is unsigned, so a
            // Done that went backwards would wrap to a huge value and fail too.
            ChunksBounded = ChunksBounded && Done - Last <= MailReadChunkBytes && Total == Size;
            Last = Done;
            return true;
        });
    const long GrowthKiB = PeakKiB() - Before;

    EXPECT_EQ(Stats.Messages, std::uint64_t(Count));
    EXPECT_EQ(Index, Count);
    EXPECT_TRUE(Right);
    EXPECT_TRUE(ChunksBounded);
    EXPECT_EQ(Stats.Bytes, Size);
    // The limit is 16 MiB, less than a third of the file, so holding the whole file in memory
    // would break it.
    EXPECT_LT(GrowthKiB, 16 * 1024);
}

TEST(DetectMailFormat, TellsTheThreeFormatsAndNothingElse)
{
    TempDir T;
    MakeMaildir(T / "Maildir");
    // A new folder alone is enough for Maildir; cur and tmp may be missing.
    fs::create_directories(T / "OnlyNew/new");
    Write(T / "mh/12", "Subject: x\n\n");
    // An MH folder without messages is still known by its .mh_sequences file, even an empty one.
    Write(T / "emptymh/.mh_sequences", "");
    Write(T / "Inbox", "From a\nSubject: x\n\n");
    Write(T / "Empty", "");
    Write(T / "Letter", "Subject: x\n\n");
    Write(T / "Plain/readme", "text");
    fs::create_symlink(T / "Inbox", T / "LinkedInbox");
    fs::create_symlink(T / "Maildir", T / "LinkedMaildir");
    // A real directory whose cur is only a link: the link does not make it a Maildir, just as a
    // linked folder or mbox has no format.
    fs::create_directory(T / "LinkCur");
    fs::create_symlink(T / "Maildir/cur", T / "LinkCur/cur");
    // An empty file counts as mbox, but a file with text must begin with a "From " line, so Letter
    // has no format. A missing path gives nullopt as well.
    const struct {
        const char* Name;
        std::optional<TMailFormat> Format;
    } Cases[] = {
        {"Maildir", TMailFormat::Maildir}, {"OnlyNew", TMailFormat::Maildir}, {"mh", TMailFormat::Mh},
        {"emptymh", TMailFormat::Mh},      {"Inbox", TMailFormat::Mbox},      {"Empty", TMailFormat::Mbox},
        {"Letter", std::nullopt},          {"Plain", std::nullopt},           {"LinkedInbox", std::nullopt},
        {"LinkedMaildir", std::nullopt},   {"LinkCur", std::nullopt},         {"missing", std::nullopt},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(DetectMailFormat(T / C.Name), C.Format) << C.Name;
}

}  // namespace
