// Start-up and shut-down of the stored state.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "MessageBuilder.h"
#include "TempDir.h"
#include "Unit_DateTime.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using test::Bytes;
using test::MessageBuilder;
using test::TempDir;

namespace {

// Checks saving and loading of the whole state, pruning of the black list, the choice of the data
// folder and the permissions in it. The usual path is ChooseDataDir, Fill, SaveState, then
// LoadState into a second state with the same paths; stored messages arrive in its Prev lists, not
// in the current ones. Fill takes its dates from the state's clock, so a test that fixes the time
// does so first. It also expects an empty spam list, as it marks entry 0.
void Fill(TSharedState& S)
{
    S.OptionsRecord.BlackListPeriod = 30;
    S.OptionsRecord.WindowLeft = 7;
    auto A = std::make_unique<TAccount>(TAccount{false, "Work", "pop.example.com", 995, "me", "pw"});
    S.AccountList.push_back(std::move(A));
    for (const char* Uid : {"u1", "u2"})
        S.MesListUnsorted.push_back(MessageBuilder().Uid(Uid).From("a@b", "A").To("c@d").Subject("Re: x", "x"));
    S.MesListSpam.push_back(MessageBuilder().Uid("s").From("z@z").To("").Subject("buy"));
    // Differs from the default of false, so a mark lost on the way would show.
    S.MesListSpam[0]->DelIt = true;
    S.WhiteAddrList.push_back(std::make_unique<TAddressItem>(TAddressItem{"a@b", "A", 1, S.Clock.Now(), 3}));
    // 29.9 days old, just inside the period of 30 set above, so pruning leaves it in the list.
    S.BlackAddrList.push_back(std::make_unique<TAddressItem>(TAddressItem{"z@z", "", 2, S.Clock.Now() - 29.9, 4}));
    S.BlackWordList.push_back(std::make_unique<TWordItem>(TWordItem{"buy", 1, 2.5, 3}));
    S.AIWords.push_back(std::make_unique<TAIItem>(TAIItem{"hello", 4}));
}

template <class TList>
void ExpectSame(const TList& A, const TList& B)
{
    // A failed ASSERT leaves only this helper, not the calling test. It is needed before the loop,
    // which would otherwise index past the end of a shorter B.
    ASSERT_EQ(A.size(), B.size());
    for (std::size_t i = 0; i < A.size(); ++i)
        EXPECT_EQ(*A[i], *B[i]) << i;
}

}  // namespace

TEST(StartStop, SaveThenLoadRestoresEverything)
{
    TempDir D;
    TSharedState S;
    S.DataDir = ChooseDataDir(D.Path(), "");
    S.SecretKeyFile = D / "key";
    S.Clock.Set(46000.0);
    Fill(S);
    SaveState(S);

    TSharedState T;
    T.DataDir = S.DataDir;
    T.SecretKeyFile = D / "key";
    // The same time as in S. By a much later clock the black address would be older than 30 days
    // and could be pruned.
    T.Clock.Set(46000.0);
    // Set to true beforehand, so that finding both false afterwards shows that LoadState resets
    // them.
    T.StartCheckDone = true;
    T.WelcomeShown = true;
    LoadState(T);
    EXPECT_EQ(T.OptionsRecord, S.OptionsRecord);
    ExpectSame(S.AccountList, T.AccountList);
    EXPECT_TRUE(T.MesListUnsorted.empty() && T.MesListSpam.empty() && T.MesListFriends.empty());
    ExpectSame(S.MesListUnsorted, T.PrevUnsorted);
    ExpectSame(S.MesListSpam, T.PrevSpam);
    EXPECT_TRUE(T.PrevFriends.empty());
    ExpectSame(S.WhiteAddrList, T.WhiteAddrList);
    ExpectSame(S.BlackAddrList, T.BlackAddrList);
    ExpectSame(S.BlackWordList, T.BlackWordList);
    ExpectSame(S.AIWords, T.AIWords);
    EXPECT_FALSE(T.StartCheckDone);
    EXPECT_FALSE(T.WelcomeShown);

    // Closing again without a run: only the current lists are written, so the store empties.
    SaveState(T);
    // Twelve zero bytes are three counts of zero, one for each current list. The messages in the
    // Prev lists are not carried over.
    EXPECT_EQ(TempDir::Read(D / "Data/Messages.dat"), Bytes("\0\0\0\0\0\0\0\0\0\0\0\0"));
}

TEST(StartStop, PruningTheBlackList)
{
    const double Now = 46000.5;
    struct Row { std::int32_t Period; double Age; bool Stays; };
    // An entry goes when its distance from now, in either direction, is more than the period;
    // exactly 30.0 days stays. A period of zero or less keeps everything, even an entry never
    // dated.
    const Row Rows[] = {
        {30, 30.5, false}, {30, 29.9, true}, {30, 30.0, true}, {30, -30.5, false},  // a date in the future
        {30, Now, false},                                                         // LastSeen 0
        {0, 10000, true}, {0, Now, true}, {-1, 10000, true}, {365, 366, false}, {365, 364.99, true},
    };
    for (const Row& r : Rows) {
        TSharedState S;
        S.Clock.Set(Now);
        S.OptionsRecord.BlackListPeriod = r.Period;
        // Age is turned into a date: 46000.5 less 30.5 is 45970.0, and an age of -30.5 gives
        // 46031.0, which lies ahead of the clock.
        S.BlackAddrList.push_back(std::make_unique<TAddressItem>(TAddressItem{"old@x", "", 1, Now - r.Age, 0}));
        // As old as a date can get here, and still kept in every row: only the black list is
        // pruned.
        S.WhiteAddrList.push_back(std::make_unique<TAddressItem>(TAddressItem{"w@x", "", 1, 0.0, 0}));
        PruneBlackList(S);
        EXPECT_EQ(S.BlackAddrList.size(), r.Stays ? 1u : 0u) << r.Period << " days, age " << r.Age;
        EXPECT_EQ(S.WhiteAddrList.size(), 1u);
    }
}

TEST(StartStop, FilesAreFoundFromAnyCurrentFolder)
{
    TempDir Program, Elsewhere;
    TSharedState S;
    S.DataDir = ChooseDataDir(Program.Path(), "");
    S.SecretKeyFile = Program / "key";
    Fill(S);
    SaveState(S);

    char Old[4096];
    // The current folder belongs to the whole process, so the old one has to be known before
    // leaving it. It is restored right after the load, before the checks and before Elsewhere is
    // destroyed.
    ASSERT_NE(::getcwd(Old, sizeof Old), nullptr);
    ASSERT_EQ(::chdir(Elsewhere.Path().c_str()), 0);
    TSharedState T;
    T.DataDir = S.DataDir;
    T.SecretKeyFile = Program / "key";
    LoadState(T);
    ASSERT_EQ(::chdir(Old), 0);
    EXPECT_EQ(T.PrevUnsorted.size(), 2u);
    EXPECT_EQ(T.AccountList.size(), 1u);
    // A path taken relative to the current folder would have left something here.
    EXPECT_TRUE(Elsewhere.List().empty());
}

TEST(StartStop, DataFolderFallsBackToTheUserFolder)
{
    TempDir Program, User;
    EXPECT_EQ(ChooseDataDir(Program.Path(), User / "share/ostrel"), Program.Path());
    EXPECT_TRUE(std::filesystem::is_directory(Program / "Data"));

    // A program folder that cannot hold a Data folder (here: it is a file).
    TempDir::Write(Program / "not-a-folder", "x");
    // The argument has no slash at the end but the result has one. The missing folders above Data
    // are created as well.
    EXPECT_EQ(ChooseDataDir(Program / "not-a-folder", User / "share/ostrel"), User / "share/ostrel/");
    EXPECT_TRUE(std::filesystem::is_directory(User / "share/ostrel/Data"));
    // Both places lie at or below a plain file, so neither can hold a folder. An empty string
    // reports that.
    EXPECT_EQ(ChooseDataDir(Program / "not-a-folder", Program / "not-a-folder/x"), "");
}

TEST(StartStop, AFileThatCouldNotBeReadIsNotOverwritten)
{
    TempDir D;
    TSharedState S;
    S.DataDir = ChooseDataDir(D.Path(), "");
    S.SecretKeyFile = D / "key";
    // A folder of that name cannot be read as a file whatever the user's rights, which taking away
    // permissions would not ensure for root.
    std::filesystem::create_directories(D / "Data/AI.dat");  // unreadable as a file
    // Readable but damaged, unlike the one above: it promises two records and ends inside the
    // first, so nothing loads.
    TempDir::Write(D / "Data/AddressesListWhite.dat", Bytes("\x02\0\0\0" "\x03\0\0\0" "a@b"));
    LoadState(S);
    EXPECT_TRUE(S.WhiteAddrList.empty());
    // Gives the save something to write for the word table, so a folder still in place means the
    // write was held back.
    S.AIWords.push_back(std::make_unique<TAIItem>(TAIItem{"word", 1}));
    SaveState(S);
    EXPECT_TRUE(std::filesystem::is_directory(D / "Data/AI.dat"));
    bool Aside = false;
    for (const auto& N : D.List("Data"))
        Aside = Aside || N.rfind("AddressesListWhite.dat.damaged-", 0) == 0;
    EXPECT_TRUE(Aside);
    // The damaged original was moved aside, so its name is free and the empty list is saved there
    // as a count of zero.
    EXPECT_EQ(TempDir::Read(D / "Data/AddressesListWhite.dat"), Bytes("\0\0\0\0"));
}

TEST(StartStop, TheDataFolderAndItsFilesAreTheUsersAlone)
{
    TempDir D;
    std::filesystem::create_directories(D / "Data");
    // Set with chmod, because the mode of a newly created folder depends on the umask of the
    // process.
    ASSERT_EQ(::chmod((D / "Data").c_str(), 0755), 0);
    TempDir::Write(D / "Data/Messages.dat", "");
    ASSERT_EQ(::chmod((D / "Data/Messages.dat").c_str(), 0644), 0);
    // What saves killed part-way leave behind; the Accounts one holds sealed passwords.
    for (const char* Left : {"Accounts.dat.tmp-Ab3xYz", "Messages.dat.tmp-000000", "Deleted.dat.tmp-q1w2e3"})
        TempDir::Write(D / (std::string("Data/") + Left), "sealed");
    // Not ours, or not a file: left alone.
    for (const char* Other : {"notes.tmp-keep.txt", "Accounts.dat.tmp-short", "x.tmp-1234567"})
        TempDir::Write(D / (std::string("Data/") + Other), "mine");
    // Real leftovers have six characters after ".tmp-"; "short" has five and "1234567" seven. This
    // folder and the link below do have six, so only their type keeps them from being removed.
    std::filesystem::create_directories(D / "Data/Folder.tmp-abcdef");
    TempDir::Write(D / "outside", "target");
    std::filesystem::create_symlink(D / "outside", D / "Data/Link.tmp-abcdef");

    TSharedState S;
    S.DataDir = ChooseDataDir(D.Path(), "");
    S.SecretKeyFile = D / "key";
    struct stat St;
    ASSERT_EQ(::stat((D / "Data").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0700u) << "an existing folder is tightened";
    LoadState(S);
    // The empty store reads as damaged and is kept aside, private too.
    const std::vector<std::string> Expected{"Accounts.dat.tmp-short", "Folder.tmp-abcdef", "Link.tmp-abcdef",
                                            "Messages.dat.damaged-", "Options.dat", "notes.tmp-keep.txt", "x.tmp-1234567"};
    std::vector<std::string> Left;
    // The end of the name set aside varies, so it is cut to its fixed part. Sorting puts capitals
    // before small letters, as in Expected.
    for (const std::string& N : D.List("Data"))
        Left.push_back(N.starts_with("Messages.dat.damaged-") ? "Messages.dat.damaged-" : N);
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, Expected);
    // The target of the link has to survive too.
    EXPECT_TRUE(std::filesystem::exists(D / "outside"));

    Fill(S);
    SaveState(S);
    for (const auto& E : std::filesystem::directory_iterator(D / "Data")) {
        const std::string Name = E.path().filename().string();
        // is_regular_file follows links, so a link to a file needs its own test. The files put
        // there by hand are passed over, as their modes were never the program's to set.
        if (!E.is_regular_file() || E.is_symlink() || Name == "notes.tmp-keep.txt" || Name.find(".tmp-") != std::string::npos)
            continue;
        ASSERT_EQ(::stat(E.path().c_str(), &St), 0);
        EXPECT_EQ(St.st_mode & 0777, 0600u) << E.path().filename();
    }
    TempDir Fresh;
    ChooseDataDir(Fresh.Path(), "");
    ASSERT_EQ(::stat((Fresh / "Data").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0700u) << "a new folder";
}
