// Saves killed part-way: a saver process runs the program's whole save (SaveState) in a loop, with two
// known versions in turn, and is killed with SIGKILL at many different moments. After every kill each
// data file must be complete and exactly one of the two versions, the files must show the save's order
// (those written already hold the new version, the rest the old), the next load must read everything
// without taking any file for damaged, and the leftovers of the killed write must not get in the way of
// the next save.
//
// OSTREL_CRASH_KILLS raises the number of kill points (default 300) for a long run; the run also stops
// after a time budget that grows with it. OSTREL_CRASH_SEED picks other delays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <new>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CrashStates.h"
#include "SameItems.h"
#include "TempDir.h"
#include "Unit_BinaryIO.h"
#include "Unit_DataFile.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace std::chrono_literals;
using test::SameItems;
using test::TempDir;

extern char** environ;

namespace {

using TClockTime = std::chrono::steady_clock;
constexpr std::size_t FileCount = crash::DataFiles.size();

std::size_t EnvNumber(const char* Name, std::size_t Default)
{
    const char* V = std::getenv(Name);
    return V && *V ? std::strtoull(V, nullptr, 10) : Default;
}

// Accounts.dat seals every password with a fresh nonce, so its bytes differ from save to save. Its
// bytes are compared with each sealed field replaced by its length, and the sealed passwords are
// compared by opening them.
std::string WithoutSeals(std::string_view Bytes)
{
    TBinaryReader R(Bytes);
    TBinaryWriter W;
    std::int32_t Count = 0;
    if (!R.Int32(Count) || Count < 0)
        return "unreadable";
    W.Int32(Count);
    for (std::int32_t i = 0; i < Count; ++i) {
        std::uint8_t Active = 0;
        std::string Name, Server, User, Sealed;
        std::int32_t Port = 0;
        if (!R.Byte(Active) || !R.Text(Name) || !R.Text(Server) || !R.Int32(Port) || !R.Text(User) || !R.Text(Sealed))
            return "unreadable";
        W.Byte(Active);
        W.Text(Name);
        W.Text(Server);
        W.Int32(Port);
        W.Text(User);
        W.Text("sealed " + std::to_string(Sealed.size()));
    }
    return R.AtEnd() ? W.Take() : "unreadable";
}

// The data folder, in memory where the machine has /dev/shm. A killed process leaves the page cache as
// it was, so what a kill leaves behind is the same as on a disk; only the syncs, which matter for a
// power loss and not here, stop costing milliseconds, and so a few seconds hold hundreds of kills.
// OSTREL_CRASH_DIR names another place, a disk for instance, where far more kills land inside a write.
class TWorkDir {
public:
    TWorkDir()
    {
        const char* Chosen = std::getenv("OSTREL_CRASH_DIR");
        const std::string Base = Chosen && *Chosen ? Chosen
                                 : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                   : std::filesystem::temp_directory_path().string();
        std::string Pattern = Base + "/ostrel-crash-XXXXXX";
        std::vector<char> Name(Pattern.begin(), Pattern.end());
        Name.push_back('\0');
        if (!::mkdtemp(Name.data()))
            throw std::runtime_error("mkdtemp failed");
        Dir = Name.data();
    }
    ~TWorkDir()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    TWorkDir(const TWorkDir&) = delete;
    TWorkDir& operator=(const TWorkDir&) = delete;
    std::string Path() const { return Dir + "/"; }
    std::string operator/(std::string_view Rel) const { return Path() + std::string(Rel); }

private:
    std::string Dir;
};

// One version as the program's own save writes it.
struct TKnownVersion {
    TSharedState State;
    std::map<std::string_view, std::string> Bytes;  // Accounts.dat without its seals
};

struct TFolderView {
    std::array<int, FileCount> Version{};     // per data file, the version it holds
    std::map<std::string, std::size_t> Temps;  // leftover temporary file -> the data file it was for
};

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataDir = Work.Path();
        KeyFile = Work / "secret.key";
        std::filesystem::create_directories(Work / "Data");
        for (int V = 0; V < crash::Versions; ++V) {
            TWorkDir& Ref = RefDirs[V];
            std::filesystem::create_directories(Ref / "Data");
            TKnownVersion& K = Known[V];
            K.State.DataDir = Ref.Path();
            K.State.SecretKeyFile = KeyFile;
            K.State.Clock.Set(crash::Today());
            crash::FillVersion(K.State, V);
            SaveState(K.State);
            for (std::string_view F : crash::DataFiles)
                K.Bytes[F] = Canonical(F, TempDir::Read(Ref / F));
        }
        for (std::string_view F : crash::DataFiles)
            ASSERT_NE(Known[0].Bytes[F], Known[1].Bytes[F]) << F << ": the versions must differ in every file";

        // The shared page the child counts its saves in.
        const std::string CounterFile = Work / "counter";
        TempDir::Write(CounterFile, std::string(sizeof(crash::TSaveCounter), '\0'));
        const int Fd = ::open(CounterFile.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(Fd, 0);
        void* Page = ::mmap(nullptr, sizeof(crash::TSaveCounter), PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
        ::close(Fd);
        ASSERT_NE(Page, MAP_FAILED);
        Counter = static_cast<crash::TSaveCounter*>(Page);
    }

    void TearDown() override
    {
        StopServer();
        if (Counter)
            ::munmap(Counter, sizeof(crash::TSaveCounter));
    }

    static std::string Canonical(std::string_view File, std::string Bytes)
    {
        return File == AccountsFile ? WithoutSeals(Bytes) : Bytes;
    }

    // Starts the fork server (SaveLoopChild.cpp) with a pipe each way.
    bool StartServer()
    {
        int In[2], Out[2];
        if (::pipe2(In, O_CLOEXEC) != 0 || ::pipe2(Out, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
        posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
        const std::string CounterFile = Work / "counter";
        std::vector<char*> Args = {const_cast<char*>(OSTREL_SAVE_LOOP_CHILD), DataDir.data(), KeyFile.data(),
                                   const_cast<char*>(CounterFile.c_str()), nullptr};
        const bool Started = ::posix_spawn(&Server, OSTREL_SAVE_LOOP_CHILD, &Actions, nullptr, Args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&Actions);
        ::close(In[0]);
        ::close(Out[1]);
        ToServer = In[1];
        FromServer = Out[0];
        return Started;
    }

    void StopServer()
    {
        // A saver left running by a failed check would keep the server waiting for it for ever.
        if (Saver > 0)
            ::kill(std::exchange(Saver, -1), SIGKILL);
        if (ToServer >= 0)
            ::close(std::exchange(ToServer, -1));
        if (FromServer >= 0)
            ::close(std::exchange(FromServer, -1));
        if (Server > 0) {
            int Status = 0;
            ::waitpid(std::exchange(Server, -1), &Status, 0);
            EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the fork server failed";
        }
    }

    // A new saver that saves FirstVersion first; its pid once it is in its loop, or 0.
    pid_t StartSaver(int FirstVersion)
    {
        new (Counter) crash::TSaveCounter{};
        const unsigned char Version = static_cast<unsigned char>(FirstVersion);
        if (::write(ToServer, &Version, 1) != 1)
            return 0;
        const auto Deadline = TClockTime::now() + 20s;
        while (Counter->Ready.load() == 0) {
            if (TClockTime::now() > Deadline)
                return 0;
            std::this_thread::sleep_for(20us);
        }
        Saver = Counter->Pid.load();
        return Saver;
    }

    // True when the saver died of our SIGKILL, and of nothing else before it.
    bool KillSaver(pid_t Pid)
    {
        ::kill(Pid, SIGKILL);
        Saver = -1;
        int Status = 0;
        std::size_t Got = 0;
        while (Got < sizeof Status) {
            const ssize_t n = ::read(FromServer, reinterpret_cast<char*>(&Status) + Got, sizeof Status - Got);
            if (n <= 0 && !(n < 0 && errno == EINTR))
                return false;
            Got += n > 0 ? std::size_t(n) : 0;
        }
        return WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
    }

    // Every data file is whole and one of the known versions; everything else in Data/ is a leftover
    // temporary file of one of them.
    TFolderView Look()
    {
        TFolderView View;
        for (const auto& E : std::filesystem::directory_iterator(Work / "Data")) {
            const std::string Name = "Data/" + E.path().filename().string();
            const auto It = std::find(crash::DataFiles.begin(), crash::DataFiles.end(), Name);
            if (It != crash::DataFiles.end())
                continue;
            std::size_t Owner = FileCount;
            for (std::size_t i = 0; i < FileCount; ++i)
                if (Name.starts_with(std::string(crash::DataFiles[i]) + ".tmp-"))
                    Owner = i;
            if (Owner == FileCount)
                ADD_FAILURE() << "a file the save never makes: " << Name;
            View.Temps[Name] = Owner;
        }
        for (std::size_t i = 0; i < FileCount; ++i) {
            const std::string_view F = crash::DataFiles[i];
            const TFileBytes Got = ReadWholeFile(DataDir + std::string(F));
            View.Version[i] = -1;
            if (Got.Status != TReadStatus::Read) {
                ADD_FAILURE() << F << " is missing or unreadable";
                continue;
            }
            const std::string Bytes = Canonical(F, Got.Bytes);
            for (int V = 0; V < crash::Versions; ++V)
                if (Bytes == Known[V].Bytes[F])
                    View.Version[i] = V;
            if (View.Version[i] < 0)
                ADD_FAILURE() << F << " is neither version (" << Got.Bytes.size() << " bytes; the versions have "
                              << Known[0].Bytes[F].size() << " and " << Known[1].Bytes[F].size() << ")";
        }
        return View;
    }

    // The next start loads every file as it is, takes none for damaged, changes nothing on disk but
    // the removal of the kill's half-written temporaries, and has exactly the version each file holds.
    void LoadAndCompare(const TFolderView& View)
    {
        std::map<std::string, std::string> Before;
        for (const auto& E : std::filesystem::directory_iterator(Work / "Data"))
            if (E.path().filename().string().find(".tmp-") == std::string::npos)
                Before[E.path().filename().string()] = TempDir::Read(E.path().string());

        TSharedState L;
        L.DataDir = DataDir;
        L.SecretKeyFile = KeyFile;
        L.Clock.Set(crash::Today());
        LoadState(L);
        EXPECT_TRUE(L.FilesNotToWrite.empty());

        std::map<std::string, std::string> After;
        for (const auto& E : std::filesystem::directory_iterator(Work / "Data"))
            After[E.path().filename().string()] = TempDir::Read(E.path().string());
        EXPECT_TRUE(Before == After) << "loading changed, moved aside or added files, or left a temporary";

        auto Of = [&](std::string_view F) -> TKnownVersion& {
            const auto i = std::find(crash::DataFiles.begin(), crash::DataFiles.end(), F) - crash::DataFiles.begin();
            return Known[std::max(View.Version[std::size_t(i)], 0)];
        };
        // The reasons reach the stored messages only when both files hold the same version: the two
        // versions share no UID.
        const bool SameSave = &Of(MessagesFile) == &Of(ReasonsFile);
        // Written again, what was loaded must be the very bytes of the version the file holds; a
        // mismatch names the file rather than printing it.
        const std::pair<std::string_view, bool> Same[] = {
            {OptionsFile, L.OptionsRecord == Of(OptionsFile).State.OptionsRecord},
            {AccountsFile, SameItems(L.AccountList, Of(AccountsFile).State.AccountList)},
            {MessagesFile, EncodeMessageStore(L.PrevUnsorted, L.PrevSpam, L.PrevFriends) == Of(MessagesFile).Bytes[MessagesFile]},
            {ReasonsFile, EncodeReasons(L.PrevUnsorted, L.PrevSpam, L.PrevFriends) ==
                              (SameSave ? Of(ReasonsFile).Bytes[ReasonsFile] : EncodeReasons({}, {}, {}))},
            {FactsFile, EncodeFacts(L.PrevUnsorted, L.PrevSpam, L.PrevFriends) ==
                            (&Of(MessagesFile) == &Of(FactsFile) ? Of(FactsFile).Bytes[FactsFile] : EncodeFacts({}, {}, {}))},
            {OpinionFile, EncodeOpinion(L.Wanted.Opinion) == Of(OpinionFile).Bytes[OpinionFile]},
            {WantedFile, EncodeWanted(L.Wanted) == Of(WantedFile).Bytes[WantedFile]},
            {WhiteAddrFile, EncodeAddressRules(L.WhiteAddrList) == Of(WhiteAddrFile).Bytes[WhiteAddrFile]},
            {BlackAddrFile, EncodeAddressRules(L.BlackAddrList) == Of(BlackAddrFile).Bytes[BlackAddrFile]},
            {FireAddrFile, EncodeAddressRules(L.FireAddrList) == Of(FireAddrFile).Bytes[FireAddrFile]},
            {WhiteWordFile, EncodeWordRules(L.WhiteWordList) == Of(WhiteWordFile).Bytes[WhiteWordFile]},
            {BlackWordFile, EncodeWordRules(L.BlackWordList) == Of(BlackWordFile).Bytes[BlackWordFile]},
            {FireWordFile, EncodeWordRules(L.FireWordList) == Of(FireWordFile).Bytes[FireWordFile]},
            {WordTableFile, EncodeWordTable(L.AIWords) == Of(WordTableFile).Bytes[WordTableFile]},
        };
        for (const auto& [File, Equal] : Same)
            EXPECT_TRUE(Equal) << File << " loaded as something other than the version it holds";
    }

    TWorkDir Work;
    TWorkDir RefDirs[crash::Versions];
    TKnownVersion Known[crash::Versions];
    std::string DataDir, KeyFile;
    crash::TSaveCounter* Counter = nullptr;
    pid_t Server = -1, Saver = -1;
    int ToServer = -1, FromServer = -1;
};

TEST_F(CrashTest, EveryKillLeavesOneKnownVersionOfEachFile)
{
    const std::size_t Kills = EnvNumber("OSTREL_CRASH_KILLS", 300);
    const auto Budget = std::max<TClockTime::duration>(8s, Kills * 30ms);
    std::mt19937 Random(static_cast<unsigned>(EnvNumber("OSTREL_CRASH_SEED", 20240517)));

    // The folder starts as a finished save of version 0, as after an ordinary exit.
    {
        TSharedState First;
        First.DataDir = DataDir;
        First.SecretKeyFile = KeyFile;
        First.Clock.Set(crash::Today());
        crash::FillVersion(First, 0);
        SaveState(First);
    }

    // One run untimed to learn how long a whole save takes here, so that the delays cover every moment
    // of a save whatever the machine and the build.
    TClockTime::duration Cycle;
    {
        ASSERT_TRUE(StartServer());
        const pid_t Pid = StartSaver(1);
        ASSERT_GT(Pid, 0);
        const auto Start = TClockTime::now();
        while (Counter->SavesDone.load() < 20 && TClockTime::now() - Start < 20s)
            std::this_thread::sleep_for(100us);
        const std::uint64_t Done = Counter->SavesDone.load();
        Cycle = (TClockTime::now() - Start) / std::max<std::uint64_t>(Done, 1);
        ASSERT_TRUE(KillSaver(Pid));
        ASSERT_GE(Done, 20u) << "the saver hardly saves";
    }
    // That kill is checked like the others; what it left is not counted as the next kill's.
    std::set<std::string> SeenTemps;
    {
        const TFolderView View = Look();
        for (const auto& [Name, Owner] : View.Temps)
            SeenTemps.insert(Name);
        LoadAndCompare(View);
        ASSERT_FALSE(HasFailure());
    }
    // Delays from nothing to four whole saves: most kills land in a run's second or later save, where
    // the order of the files can be checked as well.
    std::uniform_int_distribution<long long> Delay(0, std::chrono::duration_cast<std::chrono::microseconds>(Cycle * 4).count());

    // Where the kills landed: per file, in the middle of its write (its temporary file left behind) or
    // just before it was begun; and kills before a run had finished even one save.
    std::array<std::size_t, FileCount + 1> Before{}, Inside{};
    std::array<std::array<std::size_t, crash::Versions>, FileCount> Outcome{};
    std::size_t Done = 0, EarlyKills = 0, Saves = 0;
    const auto Start = TClockTime::now();
    for (; Done < Kills && TClockTime::now() - Start < Budget; ++Done) {
        SCOPED_TRACE("kill " + std::to_string(Done));
        const pid_t Pid = StartSaver(int(Done % crash::Versions));
        ASSERT_GT(Pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(Delay(Random)));
        ASSERT_TRUE(KillSaver(Pid)) << "the saver ended by itself";
        const std::uint64_t Finished = Counter->SavesDone.load();
        const int Writing = Counter->Version.load();
        Saves += Finished;

        const TFolderView View = Look();
        for (std::size_t i = 0; i < FileCount; ++i)
            if (View.Version[i] >= 0)
                ++Outcome[i][std::size_t(View.Version[i])];
        std::size_t NewTempOf = FileCount;
        for (const auto& [Name, Owner] : View.Temps)
            if (SeenTemps.insert(Name).second) {
                EXPECT_EQ(NewTempOf, FileCount) << "two writes at once were cut off";
                NewTempOf = Owner;
            }

        if (Finished == 0) {
            ++EarlyKills;
        } else {
            // A whole save came before this one, so the files written so far hold the version being
            // saved and the rest the other one, in the order SaveState writes them.
            std::size_t Reached = 0;
            while (Reached < FileCount && View.Version[Reached] == Writing)
                ++Reached;
            for (std::size_t i = Reached; i < FileCount; ++i)
                EXPECT_EQ(View.Version[i], 1 - Writing) << crash::DataFiles[i] << " out of order (save reached "
                                                         << Reached << ")";
            if (NewTempOf != FileCount) {
                EXPECT_EQ(NewTempOf, Reached) << "the cut-off write is not the next file in order";
                ++Inside[NewTempOf];
            } else {
                ++Before[Reached];
            }
        }
        LoadAndCompare(View);
        if (HasFailure())
            break;
    }
    const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(TClockTime::now() - Start);

    // A save with every leftover still lying about writes the whole state, and it loads.
    {
        TSharedState Last;
        Last.DataDir = DataDir;
        Last.SecretKeyFile = KeyFile;
        Last.Clock.Set(crash::Today());
        crash::FillVersion(Last, 1);
        SaveState(Last);
        const TFolderView View = Look();
        for (std::size_t i = 0; i < FileCount; ++i)
            EXPECT_EQ(View.Version[i], 1) << crash::DataFiles[i];
        LoadAndCompare(View);
    }

    std::printf("[ crash    ] %zu kill points in %lld ms (a whole save takes about %lld us here), %zu whole saves "
                "between them, %zu kills before a run's first whole save, %zu temporary files left over\n",
                Done, static_cast<long long>(Took.count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(Cycle).count()), Saves,
                EarlyKills, SeenTemps.size());
    std::printf("[ crash    ] %-32s %8s %8s %8s %8s\n", "file (in save order)", "before", "inside", "held v0", "held v1");
    for (std::size_t i = 0; i < FileCount; ++i)
        std::printf("[ crash    ] %-32s %8zu %8zu %8zu %8zu\n", std::string(crash::DataFiles[i]).c_str(), Before[i],
                    Inside[i], Outcome[i][0], Outcome[i][1]);
    std::printf("[ crash    ] %-32s %8zu\n", "after the last file", Before[FileCount]);
    RecordProperty("KillPoints", static_cast<int>(Done));
    RecordProperty("KillsInsideAWrite", static_cast<int>(std::accumulate(Inside.begin(), Inside.end(), std::size_t(0))));
}

}  // namespace
