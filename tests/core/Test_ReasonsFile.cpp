// Data/Reasons.dat: the reasons beside the message store, through a restart, and what a bad file costs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "MessageBuilder.h"
#include "TempDir.h"
#include "Unit_MessageStore.h"
#include "Unit_ReasonsFile.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using test::MessageBuilder;
using test::TempDir;

namespace {

// Checks that the reason of each message is kept in Data/Reasons.dat, apart from the message
// store, and joined to its message again by account and UID. The fixture owns one folder and one
// state: a test fills the current lists, saves with SaveState or MesListsToFile, then calls
// Restart on a second state, whose Prev lists take what was stored. The ReasonsLines tests need no
// folder and run the encoder and decoder on strings.
std::unique_ptr<TMyMessage> Message(const char* Account, const char* Uid, std::string Reason)
{
    // Sender, subject and size are fixed, so messages with the same account and UID differ only in
    // the reason. The byte comparison of two stores below depends on that.
    auto M = MessageBuilder().Account(Account).Uid(Uid).From("ann@example.org", "Ann").Subject("Hello").Size(10).Build();
    M->Reason = std::move(Reason);
    return M;
}

// Account and UID -> reason, of every message of the lists.
TReasonTable ReasonsOf(std::initializer_list<const TMessageList*> Lists)
{
    TReasonTable T;
    // All lists go into one table, so comparing two tables does not show in which list or order a
    // message came back.
    for (const TMessageList* L : Lists)
        for (const auto& M : *L)
            T.emplace(TReasonKey{M->Account, M->UID}, M->Reason);
    return T;
}

// A whole data folder, as a user has it: the state saved once.
struct ReasonsFile : ::testing::Test {
    TempDir D;
    TSharedState S;

    void SetUp() override
    {
        // With an empty second argument there is no user folder to fall back on. The key lies
        // beside Data, not in it, so listings of Data never show it.
        S.DataDir = ChooseDataDir(D.Path(), "");
        S.SecretKeyFile = D / "key";
    }
    // A start on what is in the folder now.
    void Restart(TSharedState& T)
    {
        // T should be a new state: it gets only the two paths, so whatever it holds after
        // LoadState came from the disk.
        T.DataDir = S.DataDir;
        T.SecretKeyFile = S.SecretKeyFile;
        LoadState(T);
    }
    std::vector<std::string> DamagedCopies()
    {
        std::vector<std::string> Names;
        // Matched by the start of the name, since what follows the hyphen is not known to the
        // test.
        for (const std::string& N : D.List("Data"))
            if (N.starts_with("Reasons.dat.damaged-"))
                Names.push_back(N);
        return Names;
    }
};

}  // namespace

TEST_F(ReasonsFile, ReasonsComeBackByAccountAndUidAfterARestart)
{
    // Windows-1251 "Привет" quoted, and every byte the format escapes.
    const std::string Awkward = "Black list: the subject word \"\xCF\xF0\xE8\xE2\xE5\xF2\" is in the subject.\t\\\r\n";
    S.MesListUnsorted.push_back(Message("Home", "17", "No rule matched, and the word table did not find it spam."));
    S.MesListSpam.push_back(Message("Work", "17", Awkward));  // the same UID in another mailbox
    // A tab separates fields and a backslash starts an escape. Written raw, this account would
    // split into "Ho" and "me", and a line of four fields is not read.
    S.MesListSpam.push_back(Message("Ho\tme", "a\\b", "You moved it to spam."));
    // An empty reason gets no line in the file. The message still counts in the comparison,
    // because ReasonsOf lists it with its empty text.
    S.MesListFriends.push_back(Message("Home", "18", ""));  // sorted before reasons were kept
    SaveState(S);

    struct stat St;
    ASSERT_EQ(::stat((D / "Data/Reasons.dat").c_str(), &St), 0);
    // st_mode also holds the file type; the mask leaves the permission bits, here read and write
    // for the owner alone.
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    EXPECT_TRUE(TempDir::Read(D / "Data/Reasons.dat").starts_with("Ostrel reasons 1\n"));

    TSharedState T;
    Restart(T);
    EXPECT_TRUE(T.FilesNotToWrite.empty());
    EXPECT_EQ(ReasonsOf({&T.PrevUnsorted, &T.PrevSpam, &T.PrevFriends}),
              ReasonsOf({&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends}));
}

TEST_F(ReasonsFile, TheMessageStoreIsTheSameWithAndWithoutReasons)
{
    // Six messages, with the same two keys repeated in each of the three lists.
    const auto Fill = [](TSharedState& T, bool WithReasons) {
        for (TMessageList* L : {&T.MesListUnsorted, &T.MesListSpam, &T.MesListFriends})
            for (const char* Uid : {"1", "2"})
                L->push_back(Message("Home", Uid, WithReasons ? "You moved it to friends." : ""));
    };
    Fill(S, false);
    MesListsToFile(S);
    // Read before the second save, which goes to the same folder and replaces the file.
    const std::string Without = TempDir::Read(D / "Data/Messages.dat");
    TSharedState T;
    T.DataDir = S.DataDir;
    Fill(T, true);
    MesListsToFile(T);
    EXPECT_EQ(TempDir::Read(D / "Data/Messages.dat"), Without);
    // Guards the comparison above: if only the header had been written, equal stores would prove
    // nothing about reasons.
    EXPECT_NE(TempDir::Read(D / "Data/Reasons.dat"), "Ostrel reasons 1\n");
}

TEST_F(ReasonsFile, ReasonsOfMessagesNoLongerStoredAreNotWrittenAgain)
{
    S.MesListSpam.push_back(Message("Home", "gone", "You moved it to spam."));
    S.MesListSpam.push_back(Message("Home", "kept", "Built-in test: the subject has two spaces in a row."));
    SaveState(S);

    // The next run finds only "kept" on the server again, and the store is written after it.
    TSharedState T;
    Restart(T);
    // Stored order is kept, so index 1 is "kept". The assertion ends the test before a shorter
    // list could be indexed past its end.
    ASSERT_EQ(T.PrevSpam.size(), 2u);
    // Stands in for the check of the server. "gone" stays behind in PrevSpam, and the save takes
    // only the current lists, so its reason is dropped.
    T.MesListSpam.push_back(std::move(T.PrevSpam[1]));
    MesListsToFile(T);

    TReasonTable Written;
    ASSERT_TRUE(DecodeReasons(TempDir::Read(D / "Data/Reasons.dat"), Written));
    EXPECT_EQ(Written, (TReasonTable{{{"Home", "kept"}, "Built-in test: the subject has two spaces in a row."}}));
}

TEST_F(ReasonsFile, AForeignOrDamagedFileIsKeptAsideAndTheMessagesStay)
{
    // The first line has to match to the byte: version, case and line end. The last entry gives
    // its length because a string built from a bare pointer would stop at the leading zero byte
    // and repeat the empty case.
    const std::string Files[] = {
        "",
        "Ostrel reasons 1",                          // not even its first line ended
        "Ostrel reasons 2\nHome\t1\tLater.\n",       // a later version's: not to be overwritten unseen
        "ostrel reasons 1\nHome\t1\tLower case.\n",  // somebody's own file
        std::string("\0\x01\xFF\n", 4),
    };
    for (const std::string& Bytes : Files) {
        SCOPED_TRACE(testing::PrintToString(Bytes));
        // Each round needs an empty folder; a copy set aside in the round before would break the
        // count of exactly one below.
        for (const std::string& N : D.List("Data"))
            std::filesystem::remove(D / ("Data/" + N));
        TSharedState W;
        W.DataDir = S.DataDir;
        W.MesListUnsorted.push_back(Message("Home", "1", ""));
        MesListsToFile(W);
        // Written after the save, which would otherwise replace the bad bytes with a proper file.
        TempDir::Write(D / "Data/Reasons.dat", Bytes);

        TSharedState T;
        Restart(T);
        ASSERT_EQ(T.PrevUnsorted.size(), 1u);
        EXPECT_EQ(T.PrevUnsorted[0]->Reason, "");
        const std::vector<std::string> Aside = DamagedCopies();
        ASSERT_EQ(Aside.size(), 1u);
        EXPECT_EQ(TempDir::Read(D / ("Data/" + Aside[0])), Bytes) << "kept as it was";

        // The next save writes a file of its own where the damaged one was.
        T.MesListUnsorted.push_back(std::move(T.PrevUnsorted[0]));
        // Without a reason the message would get no line, and the table read back would be empty
        // instead of holding one entry.
        T.MesListUnsorted[0]->Reason = "You moved it to unsorted.";
        MesListsToFile(T);
        TReasonTable Written;
        EXPECT_TRUE(DecodeReasons(TempDir::Read(D / "Data/Reasons.dat"), Written));
        EXPECT_EQ(Written.size(), 1u);
    }
}

TEST(ReasonsLines, ALineThatDoesNotReadCostsOnlyItsOwnReason)
{
    struct Row {
        const char* Name;
        std::string Line;
        TReasonTable Expected;
    };
    // In these literals "\\t" is a backslash and a letter in the file, "\t" a real separator. So
    // H\\o\tme reads as H, backslash, o, tab, me. In C:\temp\x the \t is a known escape but \x is
    // not, which drops the whole line. A line without its line end is dropped too, as its reason
    // may be incomplete.
    const Row Rows[] = {
        {"a whole line", "Home\t1\tYou moved it to spam.\n", {{{"Home", "1"}, "You moved it to spam."}}},
        {"escapes", "H\\\\o\\tme\t1\\n2\ta\\rb\\n\n", {{{"H\\o\tme", "1\n2"}, "a\rb\n"}}},
        {"an empty account", "\t1\tYou moved it to spam.\n", {{{"", "1"}, "You moved it to spam."}}},
        {"two fields", "Home\tYou moved it to spam.\n", {}},
        {"four fields", "Home\t1\tYou moved\tit.\n", {}},
        {"an escape the writer never makes", "Home\t1\tC:\\temp\\x\n", {}},
        {"a backslash at the end", "Home\t1\tYou moved it\\\n", {}},
        {"a raw carriage return", "Home\t1\tYou moved it to spam.\r\n", {}},
        {"no reason", "Home\t1\t\n", {}},
        {"the last line cut short", "Home\t1\tYou moved it to sp", {}},
        {"an empty line", "\n", {}},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        TReasonTable Table;
        // A good line after it is read all the same.
        const std::string Good = "Work\t2\tYou moved it to friends.\n";
        // True for the unreadable rows as well: a bad line is skipped and does not make the file
        // damaged. Good comes ahead of r.Line, so the row cut short really ends the input.
        EXPECT_TRUE(DecodeReasons("Ostrel reasons 1\n" + Good + r.Line, Table));
        TReasonTable Expected = r.Expected;
        Expected.emplace(TReasonKey{"Work", "2"}, "You moved it to friends.");
        EXPECT_EQ(Table, Expected);
    }
}

TEST(ReasonsLines, WrittenOnceEachWithEscapes)
{
    TMessageList Unsorted, Spam;
    Unsorted.push_back(Message("Home", "1", ""));
    Unsorted.push_back(Message("Ho\tme", "2\\3", "A\r\nB"));
    Spam.push_back(Message("Home", "4", "You moved it to spam."));
    // Lines follow the order of the arguments, then of each list. UID 1 has no reason and so no
    // line.
    EXPECT_EQ(EncodeReasons(Unsorted, Spam, {}),
              "Ostrel reasons 1\n"
              "Ho\\tme\t2\\\\3\tA\\r\\nB\n"
              "Home\t4\tYou moved it to spam.\n");

    // Of two lines for the same message, the first counts for every copy of it.
    TReasonTable Table;
    // A repeated key is no error: "Second." is ignored and the table keeps "First.".
    ASSERT_TRUE(DecodeReasons("Ostrel reasons 1\nHome\t4\tFirst.\nHome\t4\tSecond.\n", Table));
    TMessageList Copies;
    for (int i = 0; i < 2; ++i)
        Copies.push_back(Message("Home", "4", ""));
    // Looks up each message by its key and uses no entry up, so both copies get the text.
    ApplyReasons(Table, Copies);
    EXPECT_EQ(Copies[0]->Reason, "First.");
    EXPECT_EQ(Copies[1]->Reason, "First.");
}
