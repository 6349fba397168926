// "ostrel --check" and "ostrel --help": the program itself, copied into a folder of its own (its data
// lives beside it) and run as a user's script or timer runs it, alone and beside a running Ostrel.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <thread>

#include "MessageBuilder.h"
#include "QtApplication.h"
#include "ScriptedPop3Server.h"
#include "TempDir.h"
#include "Unit_MessageStore.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

// ExitCode holds -1 when the program crashed instead of exiting. The tests expect 0, 1 or 2, so a
// crash cannot pass for an ordinary result.
struct TRun {
    int ExitCode = -1;
    std::string Out;
};

// SetUp builds a private installation, Seed writes its settings and account, and Run starts the
// copied program there and collects what it printed. The mail server lives in the test process and
// keeps its messages between runs, so a test can run the program repeatedly and see what the
// previous run left on disk and on the server.
class CommandLine : public ::testing::Test {
protected:
    // Windows-1251 bytes, as account names are kept.
    std::string AccountName = "Home";
    void SetUp() override
    {
        EnsureQtApplication();
        Program = Folder / "ostrel";
        fs::copy_file(OSTREL_PROGRAM, Program);
        // copy_file throws when its source is missing, so a build without this list fails here and
        // not later with an odd result.
        fs::copy_file(fs::path(OSTREL_PROGRAM).parent_path() / "freemail-domains.txt", Folder / "freemail-domains.txt");
        for (const char* Sub : {"home", "config", "run"})
            fs::create_directories(Folder / Sub);
        // The XDG rules ask for a runtime directory open to its owner alone, and Qt checks for it.
        // Replacing the mode gives exactly 0700, whatever the umask left.
        fs::permissions(Folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        Seed();
    }
    // Starts from a fresh state, so a test may change AccountName and call it again: the second
    // call describes one account, not two.
    void Seed()
    {
        Srv.SetMessages({
            {"u1", "From: Friend <friend@home.org>\r\nTo: Mary Smith <mary@example.org>\r\nSubject: Lunch on Friday\r\n", 2000},
            {"u2", "From: Promo <promo@casino.biz>\r\nTo: Mary Smith <mary@example.org>\r\nSubject: Weekly letter\r\n", 3000},
            {"u3", "From: Jim <jim@example.com>\r\nTo: Mary Smith <mary@example.org>\r\nSubject: Lunch plans\r\n", 4000},
        });
        TSharedState T;
        T.DataDir = ChooseDataDir(Folder.Path(), "");
        // This has to be the place the program derives from the XDG_CONFIG_HOME set in Prepare, or
        // it could not open the password sealed here.
        T.SecretKeyFile = Folder / "config/ostrel/secret.key";
        T.AccountList.push_back(std::make_unique<TAccount>(TAccount{true, AccountName, "127.0.0.1", Srv.Port(), "user", "pass"}));
        T.WhiteAddrList.push_back(AddressRule("friend@home.org"));
        T.BlackAddrList.push_back(AddressRule("casino.biz"));
        // With a check at start, the instance kept running in the last test could fetch the mail
        // first, and the requested check would no longer report 3 new.
        T.OptionsRecord.CheckMailOnStart = false;
        T.OptionsRecord.ShowWelcome = false;
        T.OptionsRecord.LaunchMailClient = true;  // must not start a mail program
        SaveState(T);
    }
    // Run and the test that keeps an instance open both come through here. They share one
    // XDG_RUNTIME_DIR, which is how the second process finds the socket of the first.
    void Prepare(QProcess& P, QStringList Arguments)
    {
        P.setProgram(QString::fromStdString(Program));
        P.setArguments(Arguments);
        P.setWorkingDirectory(QString::fromStdString(Folder.Path()));
        auto Env = QProcessEnvironment::systemEnvironment();
        Env.insert("QT_QPA_PLATFORM", "offscreen");
        Env.insert("HOME", QString::fromStdString(Folder / "home"));
        Env.insert("XDG_CONFIG_HOME", QString::fromStdString(Folder / "config"));
        Env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Folder / "run"));
        Env.insert("XDG_DATA_HOME", QString::fromStdString(Folder / "home/.local/share"));
        // No keyring answers here: passwords stay sealed in the folder.
        Env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QString::fromStdString(Folder / "run/no-bus"));
        P.setProcessEnvironment(Env);
    }
    // Blocks until the program ends, for up to two minutes. Standard output alone is returned, so
    // text on the error stream does not disturb the exact comparisons.
    TRun Run(QStringList Arguments)
    {
        QProcess P;
        Prepare(P, Arguments);
        P.start();
        EXPECT_TRUE(P.waitForStarted(10000));
        EXPECT_TRUE(P.waitForFinished(120000)) << "still running";
        return {P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1, P.readAllStandardOutput().toStdString()};
    }
    TempDir Folder;
    std::string Program;
    TScriptedPop3Server Srv;
};

}  // namespace

TEST_F(CommandLine, HelpNamesTheCheck)
{
    const TRun R = Run({"--help"});
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_NE(R.Out.find("--check"), std::string::npos) << R.Out;
}

TEST_F(CommandLine, ACheckReportsEachAccountAndLeavesWhatOstrelMarked)
{
    TRun R = Run({"--check"});
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Out, "Home: OK; 3 new: 1 spam, 1 unsorted, 1 from friends; 1 wait for review\n");
    // Saved as a close saves it, with no mail program started and no window left behind.
    TSharedState Stored;
    // A fresh state pointed at the same folder sees just what the program wrote to disk.
    Stored.DataDir = ChooseDataDir(Folder.Path(), "");
    FileToMesLists(Stored);
    EXPECT_EQ(Stored.PrevSpam.size() + Stored.PrevUnsorted.size() + Stored.PrevFriends.size(), 3u);

    // The second run must recognise the three messages from the saved lists. Had the first run not
    // stored them, they would be counted as new again.
    R = Run({"--check"});
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Out, "Home: OK; nothing new; 1 wait for review\n");
    EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u2", "u3"})) << "a check deletes no program mark";

    // The password changes on the server alone; the program still sends the stored "pass".
    Srv.SetCredentials("user", "changed");
    R = Run({"--check"});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(R.Out, "Home: Failed: user name or password refused; nothing new\n");
}

TEST_F(CommandLine, AnImportLearnsFromFoldersAndBooksAndSaysWhat)
{
    const fs::path Mail = Folder / "home/mail";
    fs::create_directories(Mail);
    // An mbox file: the "From " line without a colon separates messages and is not a header. No
    // role is given on the command line, yet the report must count one sent and one spam message.
    TempDir::Write(Mail / "Sent", "From mary@example.org Mon Jan  1 00:00:00 2024\n"
                                  "From: Mary Smith <mary@example.org>\nTo: Ann <ann@work.example>\n"
                                  "Message-ID: <sent-1@example.org>\nSubject: Plans\n\nSee you\n");
    TempDir::Write(Mail / "Junk", "From x Mon Jan  1 00:00:00 2024\nFrom: win@casino.biz\nSubject: Win\n\n$$$\n");
    TempDir::Write(Folder / "home/friends.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\r\nEMAIL:bo@x.org\r\nEND:VCARD\r\n");

    TRun R = Run({"--import", QString::fromStdString(Mail), QString::fromStdString(Folder / "home/friends.vcf")});
    EXPECT_EQ(R.ExitCode, 0) << R.Out;
    EXPECT_EQ(R.Out, Folder / "home/friends.vcf" + ": Added 1 address to the white list.\n"
                     "Added 1 address to the white list. Read 0 wanted, 1 sent and 1 spam messages. Replies to 1 sent "
                     "message now look wanted.\n");
    TSharedState Stored;
    Stored.DataDir = ChooseDataDir(Folder.Path(), "");
    LoadState(Stored);
    std::vector<std::string> White;
    for (const auto& I : Stored.WhiteAddrList)
        White.push_back(I->Address);
    // The seeded friend comes first, then the address book's entry, then the recipient of the sent
    // mail, although the folder was named first. The junk sender must not appear.
    EXPECT_EQ(White, (std::vector<std::string>{"friend@home.org", "bo@x.org", "ann@work.example"}));
    // The Message-ID is looked up without its angle brackets.
    EXPECT_TRUE(Stored.Wanted.Known("sent-1@example.org")) << "Wanted.dat has the sent mail";
    EXPECT_EQ(Stored.Wanted.Opinion.SpamMessages(), 1u) << "Opinion.dat has the junk folder's lesson";

    // A role the program does not know gives 2, while a path that does not exist gives 1, so a
    // script can tell the two apart.
    R = Run({"--import", "--role=junk", QString::fromStdString(Mail)});
    EXPECT_EQ(R.ExitCode, 2);
    R = Run({"--import", QString::fromStdString(Folder / "home/nothing-here")});
    EXPECT_EQ(R.ExitCode, 1) << R.Out;
}

TEST_F(CommandLine, WithOstrelRunningTheRunningOneChecks)
{
    // The name goes into the saved state, so it must be set before Seed runs again.
    AccountName = "\xCF\xEE\xF7\xF2\xE0";  // "Почта"
    Seed();
    QProcess First;
    Prepare(First, {"--minimized"});
    First.start();
    ASSERT_TRUE(First.waitForStarted(10000));
    // Listening once its socket is there.
    const std::string Socket = Folder / ("run/OstrelMutex-" + std::to_string(::getuid()));
    // Waits at most 200 times 50 ms, which is 10 seconds, and goes on as soon as the socket
    // appears.
    for (int i = 0; i < 200 && !fs::exists(Socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Without the socket the check below would do the work itself and prove nothing about the
    // running instance.
    ASSERT_TRUE(fs::exists(Socket));

    const TRun R = Run({"--check"});
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Out, "Почта: OK; 3 new: 1 spam, 1 unsorted, 1 from friends; 1 wait for review\n") << "in UTF-8";
    EXPECT_EQ(First.state(), QProcess::Running) << "the running Ostrel goes on";
    const TRun Import = Run({"--import", QString::fromStdString(Folder / "home")});
    EXPECT_EQ(Import.ExitCode, 1) << "no import under a running Ostrel, whose next save would undo it";
    First.terminate();  // SIGTERM ends it as logging out does
    // Waiting here lets the program finish writing before the fixture is torn down.
    EXPECT_TRUE(First.waitForFinished(30000));
}
