// The six rule files and the word table: exact bytes, damaged files, the supplied table.
#include <gtest/gtest.h>

#include "SameItems.h"
#include "TempDir.h"
#include "Unit_RuleFiles.h"

using namespace ostrel;
using test::Bytes;
using test::SameItems;
using test::TempDir;

namespace {

// Checks the binary form of the address rules, word rules and word table, and the loading and
// saving built on it. The first tests compare encoded lists with bytes written out by hand and
// decode cut or impossible input. The others save from one state and load into a second over the
// same folder, or place files there before a load. Addresses copies its items, because the lists
// own theirs through pointers and the elements of an initializer list are const.
TAddressList Addresses(std::initializer_list<TAddressItem> Items)
{
    TAddressList L;
    for (const auto& I : Items)
        L.push_back(std::make_unique<TAddressItem>(I));
    return L;
}

}  // namespace

TEST(RuleFiles, ExactBytes)
{
    // An empty list is not an empty file: its count of zero still takes four bytes.
    EXPECT_EQ(EncodeAddressRules({}), Bytes("\0\0\0\0"));
    // After the count, each record is two texts with their lengths, a 4-byte number, an 8-byte
    // double and a 4-byte number, low byte first. So 1.5, which is 0x3FF8000000000000, ends in F8
    // 3F, and -1 is four FF bytes.
    EXPECT_EQ(EncodeAddressRules(Addresses({{"a@b", "Cm", 3, 1.5, 100}, {"", "", 0, 0.0, -1}})),
              Bytes("\x02\0\0\0"
                    "\x03\0\0\0" "a@b" "\x02\0\0\0" "Cm" "\x03\0\0\0" "\0\0\0\0\0\0\xF8\x3F" "\x64\0\0\0"
                    "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0\0\0\0\0" "\xFF\xFF\xFF\xFF"));

    TWordList W;
    // A word rule has one text where an address rule has two; the numbers after it are laid out
    // alike.
    W.push_back(std::make_unique<TWordItem>(TWordItem{"sale", 2, 2.0, 7}));
    EXPECT_EQ(EncodeWordRules(W),
              Bytes("\x01\0\0\0" "\x04\0\0\0" "sale" "\x02\0\0\0" "\0\0\0\0\0\0\0\x40" "\x07\0\0\0"));

    TAIWordList T;
    // A table entry is just a text and a signed number: -3 is 0xFFFFFFFD, stored as FD FF FF FF.
    T.push_back(std::make_unique<TAIItem>(TAIItem{"free", -3}));
    T.push_back(std::make_unique<TAIItem>(TAIItem{"\xE0\xE1\xE2\xE3", 2}));
    EXPECT_EQ(EncodeWordTable(T), Bytes("\x02\0\0\0" "\x04\0\0\0" "free" "\xFD\xFF\xFF\xFF"
                                        "\x04\0\0\0" "\xE0\xE1\xE2\xE3" "\x02\0\0\0"));
}

TEST(RuleFiles, DecodingKeepsWhatWasWhole)
{
    // Twelve bytes: length, four letters, value. Its first six hold the length and only two of the
    // four letters it promises.
    const std::string One = Bytes("\x04\0\0\0" "free" "\xFD\xFF\xFF\xFF");
    struct Row { const char* Name; std::string In; bool Ok; std::size_t Items; };
    // Counts are claims to be checked against the bytes present. A count of 2147483647 before two
    // records gives those two and then false; a spare byte at the end also gives false but keeps
    // the record.
    const Row Rows[] = {
        {"empty list", Bytes("\0\0\0\0"), true, 0},
        {"one record", Bytes("\x01\0\0\0") + One, true, 1},
        {"no count", "", false, 0},
        {"negative count", Bytes("\xFF\xFF\xFF\xFF") + One, false, 0},
        {"absurd count", Bytes("\xFF\xFF\xFF\x7F") + One + One, false, 2},
        {"cut in the second record", Bytes("\x02\0\0\0") + One + One.substr(0, 6), false, 1},
        {"bytes after the last record", Bytes("\x01\0\0\0") + One + "x", false, 1},
        {"absurd text count", Bytes("\x01\0\0\0" "\xF0\xFF\xFF\x7F" "free"), false, 0},
    };
    for (const Row& r : Rows) {
        TAIWordList T;
        // False does not mean an empty list: the records before the bad place stay in T, so a
        // caller has to look at both.
        EXPECT_EQ(DecodeWordTable(r.In, T), r.Ok) << r.Name;
        EXPECT_EQ(T.size(), r.Items) << r.Name;
        for (const auto& I : T)
            EXPECT_EQ(*I, (TAIItem{"free", -3})) << r.Name;
    }
}

TEST(RuleFiles, SaveAndLoadRestoreEveryListInOrder)
{
    TempDir D;
    // Made by hand, since DataDir is set directly here and not through ChooseDataDir.
    std::filesystem::create_directories(D / "Data");
    TSharedState S;
    S.DataDir = D.Path();
    // "z@z" stands before "a@a" so that sorting on the way would show.
    S.WhiteAddrList = Addresses({{"z@z", "last", 1, 3.25, 10}, {"a@a", "", 0, 0, 0}});
    S.BlackAddrList = Addresses({{"spam.biz", "[from ReplyTo]", 9, 45000.5, -1}});
    S.FireWordList.push_back(std::make_unique<TWordItem>(TWordItem{"casino", 4, 1.0, 99}));
    S.AIWords.push_back(std::make_unique<TAIItem>(TAIItem{"abc", 1}));
    S.AIWords.push_back(std::make_unique<TAIItem>(TAIItem{"_top", -1}));
    SaveRuleFiles(S);
    SaveWordTable(S);
    EXPECT_EQ(TempDir::Read(D / "Data/WordListWhite.dat"), Bytes("\0\0\0\0"));

    TSharedState T;
    T.DataDir = D.Path();
    LoadRuleFiles(T);
    LoadWordTable(T);
    EXPECT_TRUE(SameItems(S.WhiteAddrList, T.WhiteAddrList));
    EXPECT_TRUE(SameItems(S.BlackAddrList, T.BlackAddrList));
    EXPECT_TRUE(SameItems(S.FireAddrList, T.FireAddrList));
    EXPECT_TRUE(SameItems(S.FireWordList, T.FireWordList));
    EXPECT_TRUE(SameItems(S.AIWords, T.AIWords));
}

TEST(RuleFiles, DamagedFileIsKeptAsideAndWhatWasWholeLoads)
{
    TempDir D;
    TSharedState S;
    S.DataDir = D.Path();
    // Announces three records. The first is whole, with "a@b", an empty text, 1, 0.0 and 5; the
    // second promises nine bytes of text and has three.
    const std::string Damaged = Bytes("\x03\0\0\0" "\x03\0\0\0" "a@b" "\0\0\0\0" "\x01\0\0\0"
                                      "\0\0\0\0\0\0\0\0" "\x05\0\0\0" "\x09\0\0\0" "cut");
    TempDir::Write(D / "Data/AddressesListBlack.dat", Damaged);
    LoadRuleFiles(S);
    ASSERT_EQ(S.BlackAddrList.size(), 1u);
    EXPECT_EQ(S.BlackAddrList[0]->Address, "a@b");
    const auto Names = D.List("Data");
    // One name only: the file was renamed, not copied, and loading wrote no new one in its place.
    ASSERT_EQ(Names.size(), 1u);
    EXPECT_EQ(Names[0].rfind("AddressesListBlack.dat.damaged-", 0), 0u);
    EXPECT_EQ(TempDir::Read(D / ("Data/" + Names[0])), Damaged);
    SaveRuleFiles(S);  // the readable part is saved; the original stays aside
    TSharedState T;
    T.DataDir = D.Path();
    LoadRuleFiles(T);
    EXPECT_TRUE(SameItems(S.BlackAddrList, T.BlackAddrList));
}

TEST(WordTable, SuppliedTableIsTakenOverOnlyWhenThereIsNone)
{
    const std::string Supplied = Bytes("\x01\0\0\0" "\x04\0\0\0" "cash" "\xFB\xFF\xFF\xFF");
    const std::string Own = Bytes("\x01\0\0\0" "\x04\0\0\0" "mine" "\x01\0\0\0");
    {
        TempDir D;
        TempDir::Write(D / "Data/NEW AI.dat", Supplied);
        TempDir::Write(D / "Data/AI.dat", Own);
        TSharedState S;
        S.DataDir = D.Path();
        LoadWordTable(S);
        // The supplied file goes away even when it is not used, and the user's own table keeps its
        // bytes.
        EXPECT_EQ(D.List("Data"), std::vector<std::string>{"AI.dat"});
        EXPECT_EQ(TempDir::Read(D / "Data/AI.dat"), Own);
        ASSERT_EQ(S.AIWords.size(), 1u);
        EXPECT_EQ(S.AIWords[0]->Word, "mine");
    }
    {
        TempDir D;
        TempDir::Write(D / "Data/NEW AI.dat", Supplied);
        // The folder outlives the loop while the state is new each time. The first start turns the
        // supplied file into AI.dat, the second finds only that, and both load -5 for "cash".
        for (int Start = 0; Start < 2; ++Start) {
            TSharedState S;
            S.DataDir = D.Path();
            LoadWordTable(S);
            EXPECT_EQ(D.List("Data"), std::vector<std::string>{"AI.dat"});
            ASSERT_EQ(S.AIWords.size(), 1u);
            EXPECT_EQ(*S.AIWords[0], (TAIItem{"cash", -5}));
        }
    }
}
