// Safe whole-file reads and writes, and the bounds-checked binary reader under them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TempDir.h"
#include "Unit_BinaryIO.h"
#include "Unit_DataFile.h"
#include "Unit_DateTime.h"
#include "Unit_SharedState.h"

using namespace ostrel;
using test::Bytes;
using test::TempDir;

// The fields of the last three rows begin with a complete four-byte count, so the first read fails
// on the length it announces and not on a missing count.
TEST(BinaryReader, NeverReadsPastTheEnd)
{
    // In is a std::string because the rows hold zero bytes, at which a plain C string would end.
    struct Row { const char* Name; std::string In; };
    // The literals are split after \xFF and \x7F, since a hex escape would otherwise take in the
    // following abc as more digits. The counts are low byte first: FF FF FF FF is -1, and FF FF FF
    // 7F is 2147483647 with three bytes behind it.
    const Row Rows[] = {
        {"empty", ""},
        {"short int", Bytes("\x01\0\0")},
        {"negative text count", Bytes("\xFF\xFF\xFF\xFF" "abc")},
        {"absurd text count", Bytes("\xFF\xFF\xFF\x7F" "abc")},
        {"text cut short", Bytes("\x05\0\0\0" "abc")},
    };
    for (const Row& r : Rows) {
        TBinaryReader R(r.In);
        // Filled beforehand, so that a read which copies some bytes before it notices the shortage
        // is caught.
        std::string T = "unchanged";
        EXPECT_FALSE(R.Text(T)) << r.Name;
        EXPECT_EQ(T, "unchanged") << r.Name;
        EXPECT_FALSE(R.Ok()) << r.Name;
        std::int32_t I;
        // Three of the rows have at least four bytes in all, so a reader that simply went back to
        // the start after failing would succeed here.
        EXPECT_FALSE(R.Int32(I)) << r.Name << ": a failed read stays failed";
    }
    const std::string In = Bytes("\x03\0\0\0" "abc" "\x01" "\x02");  // the reader only views its bytes
    TBinaryReader R(In);
    std::string T;
    bool B;
    std::uint8_t U;
    // The && runs the reads in the order of the bytes: four for the count 3, three for abc, one
    // for the bool and one for the byte. That uses up all nine, which AtEnd then confirms.
    EXPECT_TRUE(R.Text(T) && R.Bool(B) && R.Byte(U));
    EXPECT_EQ(T, "abc");
    EXPECT_TRUE(B);
    EXPECT_EQ(U, 2);
    EXPECT_TRUE(R.AtEnd());
}

TEST(BinaryWriter, LittleEndianLayout)
{
    TBinaryWriter W;
    W.Int32(-2);
    W.Double(1.5);
    W.Text("ab");
    W.Text("");
    W.Bool(true);
    W.Bool(false);
    // The parts in order: -2 in two's complement, 1.5 as the eight bytes of 3FF8000000000000 from
    // the low end, "ab" behind its count of 2, the empty text as a bare count of 0, then one byte
    // for each bool.
    EXPECT_EQ(W.Bytes(), Bytes("\xFE\xFF\xFF\xFF" "\0\0\0\0\0\0\xF8\x3F" "\x02\0\0\0ab" "\0\0\0\0" "\x01" "\0"));
}

TEST(DataFile, AtomicWriteReplacesAndLeavesNoTemporaryFile)
{
    TempDir D;
    const std::string F = D / "f.dat";
    ASSERT_TRUE(WriteFileAtomic(F, "old"));
    // The content has a zero byte inside, so a write that measured it as a C string would stop
    // after "new".
    ASSERT_TRUE(WriteFileAtomic(F, Bytes("new\0bytes"), 0600));
    EXPECT_EQ(TempDir::Read(F), Bytes("new\0bytes"));
    struct stat St;
    ASSERT_EQ(::stat(F.c_str(), &St), 0);
    // The mask drops the file type bits that stat puts in the same field.
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    EXPECT_EQ(D.List(), std::vector<std::string>{"f.dat"});

    EXPECT_FALSE(WriteFileAtomic(D / "missing/f.dat", "x"));
    EXPECT_EQ(D.List(), std::vector<std::string>{"f.dat"});
}

TEST(DataFile, ReadStatuses)
{
    TempDir D;
    EXPECT_EQ(ReadWholeFile(D / "none").Status, TReadStatus::Missing);
    TempDir::Write(D / "a", Bytes("x\0y"));
    const TFileBytes F = ReadWholeFile(D / "a");
    EXPECT_EQ(F.Status, TReadStatus::Read);
    EXPECT_EQ(F.Bytes, Bytes("x\0y"));
    // A folder can't be read as a file even by root, whom permission bits would not stop.
    std::filesystem::create_directory(D / "folder");
    EXPECT_EQ(ReadWholeFile(D / "folder").Status, TReadStatus::Unreadable);
}

TEST(DataFile, DamagedFilesAreMovedAsideUnreadableOnesAreNeverWritten)
{
    TempDir D;
    TSharedState S;
    S.DataDir = D.Path();
    // The clock is fixed because the name of the file moved aside carries the moment: 07:05:09 on
    // 2026-12-15 becomes 20261215-070509.
    S.Clock.Set(EncodeDateTime({2026, 12, 15, 7, 5, 9, 0}));
    TempDir::Write(D / "Data/x.dat", "damaged bytes");
    // Takes the name that the move would choose first, so the damaged file has to get the suffix
    // -2 and the earlier one must survive.
    TempDir::Write(D / "Data/x.dat.damaged-20261215-070509", "an earlier one");

    EXPECT_EQ(LoadDataFile(S, "Data/x.dat", [](std::string_view) { return false; }), TLoadOutcome::Damaged);
    EXPECT_EQ(D.List("Data"), (std::vector<std::string>{"x.dat.damaged-20261215-070509",
                                                        "x.dat.damaged-20261215-070509-2"}));
    EXPECT_EQ(TempDir::Read(D / "Data/x.dat.damaged-20261215-070509-2"), "damaged bytes");
    EXPECT_EQ(TempDir::Read(D / "Data/x.dat.damaged-20261215-070509"), "an earlier one");
    EXPECT_TRUE(SaveDataFile(S, "Data/x.dat", "fresh"));
    EXPECT_EQ(TempDir::Read(D / "Data/x.dat"), "fresh");

    // The check passed below would accept any content, so Unreadable can come only from the failed
    // read.
    std::filesystem::create_directories(D / "Data/y.dat");
    EXPECT_EQ(LoadDataFile(S, "Data/y.dat", [](std::string_view) { return true; }), TLoadOutcome::Unreadable);
    EXPECT_FALSE(SaveDataFile(S, "Data/y.dat", "would replace it"));
    EXPECT_TRUE(std::filesystem::is_directory(D / "Data/y.dat"));

    // A missing file is an ordinary start, unlike an unreadable one: the save after it goes
    // through, even with empty content.
    EXPECT_EQ(LoadDataFile(S, "Data/none.dat", [](std::string_view) { return true; }), TLoadOutcome::Missing);
    EXPECT_TRUE(SaveDataFile(S, "Data/none.dat", ""));
}

// A file of lines read in pieces gives exactly the lines a whole read would: lines across the reader's
// pieces whole, the last one only with its line end; a file that is not of its kind is kept aside.
TEST(DataFile, AFileOfLinesReadInPiecesGivesEveryWholeLine)
{
    TempDir D;
    TSharedState S;
    S.DataDir = D.Path();
    std::string Bytes = "Kind 1\n";
    std::vector<std::string> Want;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 98 to 1100 bytes, so line ends fall at shifting offsets within the
        // reader's pieces. The number at the end makes each line unique, and a lost, doubled or
        // swapped one shows up.
        Want.push_back(std::string(97 + i % 1000, static_cast<char>('a' + i % 26)) + std::to_string(i));
        Bytes += Want.back() + "\n";
    }
    Bytes += "no line end";
    TempDir::Write(D / "Data/lines.dat", Bytes);
    std::vector<std::string> Got;
    std::string First;
    // The first line goes to the first function, which decides whether the file is of the right
    // kind; it must not turn up among the lines in Got.
    EXPECT_EQ(LoadDataFileLines(S, "Data/lines.dat", [&](std::string_view F) { First = F; return F == "Kind 1"; },
                                [&](std::string_view L) { Got.emplace_back(L); }),
              TLoadOutcome::Loaded);
    EXPECT_EQ(First, "Kind 1");
    EXPECT_EQ(Got, Want);

    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    const TCase Damaged[] = {
        {"another kind", "Kind 2\nline\n"},
        {"empty", ""},
        {"a first line without its end", "Kind 1"},
        {"a first line longer than any of ours", std::string(1 << 20, 'x')},
    };
    for (const TCase& C : Damaged) {
        SCOPED_TRACE(C.Name);
        TempDir E;
        S.DataDir = E.Path();
        TempDir::Write(E / "Data/lines.dat", C.Bytes);
        int Lines = 0;
        EXPECT_EQ(LoadDataFileLines(S, "Data/lines.dat", [](std::string_view F) { return F == "Kind 1"; },
                                    [&](std::string_view) { ++Lines; }),
                  TLoadOutcome::Damaged);
        // In the first case a whole line follows the refused first one, and it must not be handed
        // out.
        EXPECT_EQ(Lines, 0);
        EXPECT_FALSE(FileExists(E / "Data/lines.dat")) << "kept aside";
    }
}
