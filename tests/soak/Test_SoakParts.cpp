// The soak's own parts: its checks must see the faults they are there to see, its servers must fail
// where they are told to, and its form must be the one asked for. A soak whose checks could not fail
// would pass whatever the program did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ScriptedPop3Server.h"
#include "SoakChecks.h"
#include "SoakConfig.h"
#include "SyncHarness.h"
#include "Unit_MessageStore.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Builds a list entry from the four values a test chooses. Sender and recipient are the same for
// all of them, so two messages differ only in what was passed here.
std::unique_ptr<TMyMessage> Message(const std::string& Account, const std::string& Uid, std::int32_t Size,
                                    const std::string& Subject)
{
    auto M = MessageBuilder().Uid(Uid).From("joe@example.org").To("mary@example.org").Subject(Subject).Size(Size).Build();
    M->Account = Account;
    return M;
}

// True as soon as one problem contains Text anywhere. An empty list gives false, so a check that
// found nothing also passes EXPECT_FALSE(Mentions(...)); the tests therefore look at the number of
// problems as well.
bool Mentions(const std::vector<std::string>& Problems, const std::string& Text)
{
    for (const std::string& P : Problems)
        if (P.find(Text) != std::string::npos)
            return true;
    return false;
}

// Two accounts, three messages, everything as served: every check is content with it.
struct SoakChecks : ::testing::Test {
    TSharedState S;
    // f1 is known as served but is neither in Held nor in a list, as a fiery message is once it
    // has been fetched. Tests that need it on a server or in a list put it there.
    std::map<std::string, TServedMessage> Served{
        {"a1", {"A", 100, "First", false}},
        {"a2", {"A", 200, "Second", false}},
        {"b1", {"B", 300, "Third", false}},
        {"f1", {"B", 50, "Burn", true}},
    };
    THoldings Held{{"A", {"a1", "a2"}}, {"B", {"b1"}}};
    void SetUp() override
    {
        // One message per list, agreeing with Held and Served in every field. The tests reach them
        // as element 0, so another entry must not go in front.
        S.MesListUnsorted.push_back(Message("A", "a1", 100, "First"));
        S.MesListSpam.push_back(Message("A", "a2", 200, "Second"));
        S.MesListFriends.push_back(Message("B", "b1", 300, "Third"));
    }
};

}  // namespace

TEST_F(SoakChecks, ContentWithAConsistentState)
{
    EXPECT_TRUE(CheckNoDuplicates(S).empty());
    EXPECT_TRUE(CheckIdentities(S, Served).empty());
    // Both accounts count as ended OK, the strictest case: the lists and the holdings must then
    // match in both directions.
    EXPECT_TRUE(CheckAgainstServers(S, Held, {"A", "B"}).empty());
    EXPECT_TRUE(CheckNothingLost(Held, Held, {}, Served).empty());
}

TEST_F(SoakChecks, DuplicatesWithinAndAcrossListsAndTheStoredOnes)
{
    S.MesListUnsorted.push_back(Message("A", "a1", 100, "First"));
    EXPECT_TRUE(Mentions(CheckNoDuplicates(S), "a1")) << "twice in one list";
    S.MesListUnsorted.pop_back();
    // b1 is now among the current friends and in the stored spam: a duplicate need not be in lists
    // of the same kind.
    S.PrevSpam.push_back(Message("B", "b1", 300, "Third"));
    EXPECT_TRUE(Mentions(CheckNoDuplicates(S), "b1")) << "shown and stored";
    S.PrevSpam.clear();
    // The same UID under another account is another message.
    S.MesListSpam.push_back(Message("B", "a1", 100, "First"));
    EXPECT_TRUE(CheckNoDuplicates(S).empty());
}

TEST_F(SoakChecks, IdentitiesCatchWrongSizeSubjectAccountAndFieryMessages)
{
    // Five entries get one fault each. The first has size 101 where 100 was served; its account
    // and subject stay right, so nothing else can be reported for it.
    S.MesListUnsorted[0]->Size = 101;
    S.MesListSpam[0]->Subject = "First";
    S.MesListFriends[0]->Account = "A";
    // Account, size and subject are those served, so only its being fiery can make this entry a
    // problem.
    S.PrevUnsorted.push_back(Message("B", "f1", 50, "Burn"));
    S.PrevUnsorted.push_back(Message("B", "zz", 50, "Never served"));
    const auto P = CheckIdentities(S, Served);
    EXPECT_TRUE(Mentions(P, "'A' a1 (unsorted): size 101"));
    EXPECT_TRUE(Mentions(P, "'A' a2 (spam): subject"));
    EXPECT_TRUE(Mentions(P, "'A' b1 (friends): it was served to 'B'"));
    EXPECT_TRUE(Mentions(P, "f1 (stored unsorted): a fiery message"));
    EXPECT_TRUE(Mentions(P, "zz (stored unsorted): no server ever had"));
    // One problem per entry: the fields left right raise none of their own.
    EXPECT_EQ(P.size(), 5u);
}

TEST_F(SoakChecks, ListsAgainstServersPerAccount)
{
    // A shown message its server lost is always wrong; one the server holds but no list shows is
    // wrong only after a session that ended OK.
    THoldings Fewer = Held;
    // a2 stays in the spam list while its server no longer has it.
    Fewer["A"].erase("a2");
    // No account is named as ended OK, and the message is reported all the same.
    EXPECT_TRUE(Mentions(CheckAgainstServers(S, Fewer, {}), "'A' a2 is in a list"));
    // Taken away by another client: known only once a listing went through.
    EXPECT_TRUE(CheckAgainstServers(S, Fewer, {"B"}, {"a2"}).empty());
    // Once A's session ended OK, the removal by another client no longer excuses the entry: the
    // listing had no a2, so the list should not have it either.
    EXPECT_TRUE(Mentions(CheckAgainstServers(S, Fewer, {"A"}, {"a2"}), "another client took it"));
    THoldings More = Held;
    More["B"].insert("b2");
    // That A ended OK says nothing about B, whose session may have stopped before it reached b2.
    EXPECT_TRUE(CheckAgainstServers(S, More, {"A"}).empty());
    EXPECT_TRUE(Mentions(CheckAgainstServers(S, More, {"B"}), "'B' b2 is on its server"));
    // Marked and sent DELE, but QUIT failed: the server keeps it, the lists do not.
    EXPECT_TRUE(CheckAgainstServers(S, More, {"B"}, {}, {{"B", "b2"}}).empty());
    // The exception goes by account and UID together: one for b2 under A does not cover b2 under
    // B.
    EXPECT_FALSE(CheckAgainstServers(S, More, {"B"}, {}, {{"A", "b2"}}).empty());
    // Stored messages wait for their server: only the current lists are compared.
    S.PrevUnsorted.push_back(Message("A", "gone", 1, "x"));
    // Server A does not hold this UID, so in a current list it would have been reported.
    EXPECT_TRUE(CheckAgainstServers(S, Held, {"A", "B"}).empty());
}

TEST_F(SoakChecks, NothingLeavesAServerUnlessMarkedOrFiery)
{
    THoldings Before = Held;
    Before["B"].insert("f1");
    // Of the four messages in Before only a1 is left. a2 is excused by its mark and f1 by being
    // fiery, which leaves b1 as the single problem.
    THoldings After{{"A", {"a1"}}, {"B", {}}};
    const auto P = CheckNothingLost(Before, After, {{"A", "a2"}}, Served);
    EXPECT_TRUE(Mentions(P, "'B' b1 left its server"));
    EXPECT_FALSE(Mentions(P, "a2")) << "it was marked";
    EXPECT_FALSE(Mentions(P, "f1")) << "it was fiery";
    EXPECT_EQ(P.size(), 1u);
    EXPECT_FALSE(CheckNothingLost(Before, After, {{"B", "a2"}}, Served).empty()) << "a mark counts for its own account";
}

TEST_F(SoakChecks, StoreMustHoldWhatTheListsHeld)
{
    TempDir D;
    S.DataDir = ChooseDataDir(D.Path(), "");
    EXPECT_TRUE(Mentions(CheckStore(S.DataDir, CopyLists(S)), "no message store"));
    MesListsToFile(S);
    // Kept from the moment of writing, because the lists change below while the file does not.
    const TListsCopy AsWritten = CopyLists(S);
    EXPECT_TRUE(CheckStore(S.DataDir, AsWritten).empty());

    // Only the list in memory changes; the file still has the message unmarked.
    S.MesListSpam[0]->DelIt = true;
    EXPECT_TRUE(Mentions(CheckStore(S.DataDir, CopyLists(S)), "same UID, other fields differ"));
    S.MesListSpam.push_back(Message("A", "a3", 1, "Later"));
    EXPECT_TRUE(Mentions(CheckStore(S.DataDir, CopyLists(S)), "stored spam: 1 messages where 2"));

    const std::string Path = S.DataDir + std::string(MessagesFile);
    const std::string Bytes = TempDir::Read(Path);
    // Cuts the last three bytes off the file. The comparison then uses AsWritten, so the cut is
    // the only difference from what was stored.
    TempDir::Write(Path, Bytes.substr(0, Bytes.size() - 3));
    EXPECT_TRUE(Mentions(CheckStore(S.DataDir, AsWritten), "damaged"));
}

TEST_F(SoakChecks, ReloadMustGiveBackTheSavedListsAndAccounts)
{
    TempDir D;
    S.DataDir = ChooseDataDir(D.Path(), "");
    S.SecretKeyFile = D / "key";
    S.AccountList.push_back(MakeAccount("A", 110, "u", "p"));
    SaveState(S);
    TSharedState L;
    // The second state needs the same directory and key file before LoadState, as when the program
    // is started again.
    L.DataDir = S.DataDir;
    L.SecretKeyFile = S.SecretKeyFile;
    LoadState(L);
    EXPECT_TRUE(CheckReload(S, L).empty());

    // Saved current lists come back as the stored ones, so emptying PrevFriends loses b1, and
    // anything in a current list at this point is wrong.
    L.PrevFriends.clear();
    L.AccountList[0]->Port = 111;
    L.MesListUnsorted.push_back(Message("A", "a9", 1, "x"));
    const auto P = CheckReload(S, L);
    EXPECT_TRUE(Mentions(P, "reloaded friends: 0 messages"));
    EXPECT_TRUE(Mentions(P, "account 'A' came back different"));
    EXPECT_TRUE(Mentions(P, "not empty right after loading"));
}

TEST(SoakThreads, AThreadLeftRunningIsCounted)
{
    // The first thread a process starts may bring a helper of the runtime along (ThreadSanitizer's),
    // which stays: the count starts after one.
    std::thread([] {}).join();
    const std::size_t Before = ThreadsSettledTo(PlainThreadCount());
    ASSERT_GE(Before, 1u);
    std::mutex M;
    std::unique_lock Hold(M);
    // M is already held, so the thread blocks on it and is sure to be alive when counted. It must
    // be released before the join, which would otherwise wait forever.
    std::thread T([&M] { std::lock_guard Wait(M); });
    EXPECT_EQ(PlainThreadCount(), Before + 1);
    Hold.unlock();
    T.join();
    EXPECT_EQ(ThreadsSettledTo(Before), Before);
}

TEST(SoakServers, ScriptedFaultStrikesAfterTheCommandsItWasToldToLetThrough)
{
    EnsureQtApplication();
    TScriptedPop3Server Srv;
    std::vector<TScriptedMessage> Box;
    // Each message has its own subject, so a header shows which message the server answered with.
    for (int i = 1; i <= 5; ++i)
        Box.push_back({"u" + std::to_string(i), "Subject: n" + std::to_string(i) + "\r\n", 10L * i});
    Srv.SetMessages(Box);
    // Strike once, after three TOP commands let through: messages 1 to 3 arrive and the fourth TOP
    // loses the connection.
    Srv.SetFault("TOP", TFault::Drop, 1, 3);
    // A negative number to let through is refused, and the fault armed before stays as it was: it
    // still strikes below.
    EXPECT_THROW(Srv.SetFault("TOP", TFault::Drop, 1, -1), std::invalid_argument);

    const TPop3Options O = TestOptions();
    auto Transport = MakeSocketTransport(O, nullptr);
    TPop3Client Client(*Transport, O);
    ASSERT_EQ(Client.Login("127.0.0.1", Srv.Port(), "user", "pass"), TPop3Error::None);
    std::string Header;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Client.Top(n, Header), TPop3Error::None) << "TOP " << n;
        // The scripted header ends in one line break; the second is the blank line that closes a
        // header.
        EXPECT_EQ(Header, "Subject: n" + std::to_string(n) + "\r\n\r\n");
    }
    EXPECT_EQ(Srv.FaultsServed(), 0);
    EXPECT_EQ(Client.Top(4, Header), TPop3Error::Closed);
    EXPECT_EQ(Srv.FaultsServed(), 1);

    // Struck once, as told: the next session gets every TOP.
    ASSERT_EQ(Client.Login("127.0.0.1", Srv.Port(), "user", "pass"), TPop3Error::None);
    // The message that was dropped before. The one strike is used up, and a new session does not
    // arm it again.
    EXPECT_EQ(Client.Top(4, Header), TPop3Error::None);
    EXPECT_EQ(Header, "Subject: n4\r\n\r\n");
    Client.Quit();
    EXPECT_EQ(Srv.FaultsServed(), 1);
}

TEST(SoakConfig, FormAndSeedFromTheEnvironment)
{
    // A null Old means the variable was not set, which differs from set but empty, so it is
    // removed rather than set to "".
    const auto Restore = [](const char* Name, const char* Old) {
        if (Old)
            ::setenv(Name, Old, 1);
        else
            ::unsetenv(Name);
    };
    const char* OldForm = std::getenv("OSTREL_SOAK");
    const char* OldSeed = std::getenv("OSTREL_SOAK_SEED");
    const char* OldRounds = std::getenv("OSTREL_SOAK_ROUNDS");
    // Copied before the first change, since setenv and unsetenv may invalidate what getenv
    // returned. From here on the old pointers only tell whether a variable was set.
    const std::string KeepForm = OldForm ? OldForm : "", KeepSeed = OldSeed ? OldSeed : "",
                      KeepRounds = OldRounds ? OldRounds : "";

    ::unsetenv("OSTREL_SOAK");
    ::unsetenv("OSTREL_SOAK_ROUNDS");
    ::setenv("OSTREL_SOAK_SEED", "12345", 1);
    const TSoakConfig Short = SoakConfigFromEnvironment();
    EXPECT_EQ(Short.Form, "short");
    EXPECT_EQ(Short.Seed, 12345u);
    EXPECT_EQ(Short.DovecotAccounts, 8);

    ::setenv("OSTREL_SOAK", "long", 1);
    ::setenv("OSTREL_SOAK_ROUNDS", "7", 1);
    const TSoakConfig Long = SoakConfigFromEnvironment();
    EXPECT_EQ(Long.Form, "long");
    EXPECT_EQ(Long.DovecotMessages, 2000);
    // The variable for the rounds overrides the number that comes with the form.
    EXPECT_EQ(Long.Rounds, 7);
    EXPECT_GT(Long.RunLimitSeconds, Short.RunLimitSeconds);

    ::setenv("OSTREL_SOAK", "medium", 1);
    // An unknown form is an error, not a silent fall back to the short one.
    EXPECT_THROW(SoakConfigFromEnvironment(), std::invalid_argument);
    ::setenv("OSTREL_SOAK", "short", 1);
    ::setenv("OSTREL_SOAK_SEED", "12x", 1);
    // The form is valid again, so the seed is to blame: "12x" must not be read as 12.
    EXPECT_THROW(SoakConfigFromEnvironment(), std::invalid_argument);

    Restore("OSTREL_SOAK", OldForm ? KeepForm.c_str() : nullptr);
    Restore("OSTREL_SOAK_SEED", OldSeed ? KeepSeed.c_str() : nullptr);
    Restore("OSTREL_SOAK_ROUNDS", OldRounds ? KeepRounds.c_str() : nullptr);
}
