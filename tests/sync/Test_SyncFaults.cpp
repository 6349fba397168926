// Whole runs against a scripted server that fails on purpose: every fault ends the run, with a final
// status that says what happened, and nothing is lost.
#include <gtest/gtest.h>

#include <functional>

#include "ScriptedPop3Server.h"
#include "SyncHarness.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Both server and list checks lean on these headers: the retry test expects the subject "Lunch
// plans" back from each message. The block ends after the Subject line, with no blank line of its
// own.
const char* const Header = "From: Joe <joe@example.com>\r\nTo: Mary Smith <mary@example.org>\r\nSubject: Lunch plans\r\n";

// UIDs count from 1, so Mailbox(3) holds u1, u2 and u3 while the vector index runs from 0: Box[2]
// is u3. The prefix keeps mailboxes apart when several accounts fill the same lists; a Count of 0
// gives an empty mailbox.
std::vector<TScriptedMessage> Mailbox(int Count, const std::string& Prefix = "u")
{
    std::vector<TScriptedMessage> M;
    for (int i = 1; i <= Count; ++i)
        M.push_back({Prefix + std::to_string(i), Header, 1000L + i, {}});
    return M;
}

// Pools the three lists, so a test need not know which one the filter chose for a message. Sorting
// makes the result comparable with a literal list, and duplicates stay in, so a message listed
// twice fails the comparison. The order is that of text: u10 would come before u2.
std::vector<std::string> AllUids(const TSharedState& S)
{
    std::vector<std::string> R;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
        for (const auto& M : *L)
            R.push_back(M->UID);
    std::sort(R.begin(), R.end());
    return R;
}

// rfind with position 0 can match just at the start, so "DELE" counts "DELE 1" but not a command
// that merely contains the word. It is a prefix test: a longer verb with the same beginning would
// count too.
int CountOf(const std::vector<std::string>& Commands, const std::string& Verb)
{
    return static_cast<int>(std::count_if(Commands.begin(), Commands.end(),
                                          [&](const std::string& C) { return C.rfind(Verb, 0) == 0; }));
}

// These four texts are compared in full with the final status, so a change of wording in the
// program has to be made here as well.
const std::string Refused = "Failed: the server refused a command";
const std::string Lost = "Failed: connection lost";
const std::string Silent = "Failed: the server stopped answering";
const std::string Garbled = "Failed: unexpected reply from the server";

struct TCase {
    const char* Name;
    // Runs after the mailbox is filled and before the sync starts, so the fault is in place from
    // the first connection.
    std::function<void(TScriptedPop3Server&)> Setup;
    std::string Status;
    std::vector<std::string> Uids;  // in the lists afterwards
    // Negative means that the run is left to end by itself. The loop also reads it to decide
    // whether a sound is expected, so a case with a delay of 0 or more must be one that ends as
    // canceled.
    int CancelAfterMs = -1;
};

// Data is declared before S and so destroyed after it: the directory outlives the state that
// points into it. GoogleTest builds a new fixture for each test, so two runs share state just when
// one test makes both.
struct SyncFaults : ::testing::Test {
    TempDir Data;
    TSharedState S;
    void SetUp() override
    {
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.OptionsRecord.PlaySound = true;
    }
    void AddAccount(int Port) { S.AccountList.push_back(MakeAccount("Box", Port, "user", "pass")); }
};

}  // namespace

// A fault with a count goes away after that many uses, which tests the retries: UIDL refused twice
// still ends "OK". Without a count it stands for the whole run. Refusals differ by command: STAT
// or LIST refused ends the run, while TOP refused costs only the header fields.
TEST_F(SyncFaults, EachFaultEndsTheRunWithItsStatus)
{
    const std::vector<std::string> All{"u1", "u2", "u3"};
    const std::vector<TCase> Cases = {
        {"normal", [](auto&) {}, "OK", All},
        {"greeting refused twice", [](auto& Srv) { Srv.SetFault("GREETING", TFault::Err, 2); }, "OK", All},
        {"USER refused once", [](auto& Srv) { Srv.SetFault("USER", TFault::Err, 1); }, "OK", All},
        {"PASS refused once", [](auto& Srv) { Srv.SetFault("PASS", TFault::Err, 1); }, "OK", All},
        {"UIDL refused twice", [](auto& Srv) { Srv.SetFault("UIDL", TFault::Err, 2); }, "OK", All},
        {"STAT refused", [](auto& Srv) { Srv.SetFault("STAT", TFault::Err); }, Refused, {}},
        {"LIST refused", [](auto& Srv) { Srv.SetFault("LIST", TFault::Err); }, Refused, {}},
        {"TOP refused: fields stay empty", [](auto& Srv) { Srv.SetFault("TOP", TFault::Err); }, "OK", All},
        {"drop at UIDL", [](auto& Srv) { Srv.SetFault("UIDL", TFault::Drop); }, Lost, {}},
        {"drop at TOP", [](auto& Srv) { Srv.SetFault("TOP", TFault::Drop, 1); }, Lost, {}},
        {"stall at TOP", [](auto& Srv) { Srv.SetFault("TOP", TFault::Stall); }, Silent, {}},
        {"garbage to STAT", [](auto& Srv) { Srv.SetFault("STAT", TFault::Garbage); }, Garbled, {}},
        {"endless line to UIDL", [](auto& Srv) { Srv.SetFault("UIDL", TFault::EndlessLine); }, Garbled, {}},
        {"UIDL never ends", [](auto& Srv) { Srv.SetFault("UIDL", TFault::NoTerminator); }, Silent, {}},
        {"UIDL lines without blank", [](auto& Srv) { Srv.SetUidlLineWithoutBlank(true); }, "OK", All},
        {"LIST without size", [](auto& Srv) { Srv.SetListWithoutSize(true); }, "OK", All},
        {"LIST with a word for size", [](auto& Srv) { Srv.SetListWithoutSize(true, "many"); }, "OK", All},
        {"cancel while connecting", [](auto& Srv) { Srv.SetFault("GREETING", TFault::Err); }, "Canceled", {}, 800},
        {"cancel while listing", [](auto& Srv) { Srv.SetFault("UIDL", TFault::Stall); }, "Canceled", {}, 300},
    };
    // The local S hides the fixture's member of the same name. Each case needs its own server,
    // state and directory, or the messages left by one would satisfy or spoil the list check of
    // the next.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScriptedPop3Server Srv;
        Srv.SetMessages(Mailbox(3));
        C.Setup(Srv);
        TSharedState S;
        TempDir D;
        S.DataDir = ChooseDataDir(D.Path(), "");
        S.AccountList.push_back(MakeAccount("Box", Srv.Port(), "user", "pass"));
        S.OptionsRecord.PlaySound = true;
        TRecordingEvents E;
        const TRunResult R = RunSync(S, E, TestOptions(), C.CancelAfterMs);
        EXPECT_TRUE(R.Ended);
        EXPECT_EQ(E.FinalStatus("Box"), C.Status);
        EXPECT_EQ(R.Sound, C.CancelAfterMs < 0) << "the sound follows every run but a canceled one";
        EXPECT_EQ(AllUids(S), C.Uids);
        // The end of the run and the thread count are checked apart: a run that reports its end
        // with a worker still counted fails here.
        EXPECT_EQ(S.ActiveThreads.load(), 0);
        const auto Commands = Srv.Commands();
        EXPECT_EQ(CountOf(Commands, "APOP"), 0);
        for (const auto& Cmd : Commands)
            EXPECT_EQ(Cmd.find("pass "), std::string::npos) << "no password in what the server saw logged";
    }
}

TEST_F(SyncFaults, RetriesAndWhatTheServerReceived)
{
    TScriptedPop3Server Srv;
    Srv.SetMessages(Mailbox(2));
    // Two refusals and then an answer make the three UIDL commands in the expected list below.
    Srv.SetFault("UIDL", TFault::Err, 2);
    Srv.SetListWithoutSize(true);
    AddAccount(Srv.Port());
    TRecordingEvents E;
    RunSync(S, E, TestOptions());
    const auto C = Srv.Commands();
    // The whole conversation is compared, order included: capabilities are asked before and again
    // after the login, and size and headers are fetched message by message. "TOP 1 0" asks for the
    // headers and zero lines of the body.
    EXPECT_EQ(C, (std::vector<std::string>{"CAPA", "USER user", "PASS ***", "CAPA", "STAT", "UIDL", "UIDL", "UIDL", "LIST 1",
                                           "TOP 1 0", "LIST 2", "TOP 2 0", "QUIT"}));
    ASSERT_EQ(S.MesListUnsorted.size() + S.MesListSpam.size(), 2u);
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam})
        for (const auto& M : *L) {
            // -1 stands for an unknown size, so a LIST answer without a number can be told from an
            // empty message. The headers are still read.
            EXPECT_EQ(M->Size, -1);
            EXPECT_EQ(M->Subject, "Lunch plans");
        }
}

TEST_F(SyncFaults, AFailedDeleteLosesNothing)
{
    TScriptedPop3Server Srv;
    Srv.SetMessages(Mailbox(3));
    Srv.SetFault("DELE", TFault::Err);
    AddAccount(Srv.Port());
    // Has the UID of a message on the server and the name of the account, so the run can match it
    // with the listing and try to delete it.
    auto Marked = MessageBuilder().Uid("u2").From("a@b.org").Subject("Marked").Build();
    Marked->DelIt = true;
    Marked->Account = "Box";
    S.MesListSpam.push_back(std::move(Marked));
    TRecordingEvents E;
    RunSync(S, E, TestOptions());
    EXPECT_EQ(E.FinalStatus("Box"), Refused);
    // The mark took the message out of the list; the server still has it, so the next run finds it.
    EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u2", "u3"}));
    // The run works in mailbox order: u1 was fetched, the refused DELE for u2 ended it, and u3 was
    // not reached.
    EXPECT_EQ(AllUids(S), std::vector<std::string>{"u1"});

    TRecordingEvents Next;
    RunSync(S, Next, TestOptions());
    // The DELE fault is still set, so "OK" also shows that this run asked for no deletion.
    EXPECT_EQ(Next.FinalStatus("Box"), "OK");
    EXPECT_EQ(AllUids(S), (std::vector<std::string>{"u1", "u2", "u3"})) << "u2 came back unmarked, u3 was fetched";
}

TEST_F(SyncFaults, MarkedAndFieryMessagesAreDeletedAtQuit)
{
    TScriptedPop3Server Srv;
    auto Box = Mailbox(3);
    // Index 2 is u3. Its sender's domain matches the rule added below, so u3 goes by rule and u1
    // by its mark, which leaves u2.
    Box[2].Header = "From: Burn <x@fire.example>\r\nTo: Mary <mary@example.org>\r\nSubject: Hi\r\n";
    Srv.SetMessages(Box);
    AddAccount(Srv.Port());
    S.FireAddrList.push_back(AddressRule("fire.example"));
    auto Marked = MessageBuilder().Uid("u1").From("a@b.org").Subject("Marked").Build();
    Marked->DelIt = true;
    Marked->Account = "Box";
    S.MesListUnsorted.push_back(std::move(Marked));
    TRecordingEvents E;
    RunSync(S, E, TestOptions());
    EXPECT_EQ(E.FinalStatus("Box"), "OK");
    // POP3 removes messages when the session ends with QUIT, so this also shows that the session
    // was closed properly.
    EXPECT_EQ(Srv.RemainingUids(), std::vector<std::string>{"u2"});
    EXPECT_EQ(AllUids(S), std::vector<std::string>{"u2"});
    EXPECT_EQ(CountOf(Srv.Commands(), "DELE"), 2);
}

TEST_F(SyncFaults, CancelMidMailboxKeepsWhatWasDone)
{
    TScriptedPop3Server Srv;
    // Large enough that 600 ms should not suffice to fetch every header; with a small mailbox the
    // run could end "OK" before the cancel.
    Srv.SetMessages(Mailbox(20000));
    AddAccount(Srv.Port());
    // Stored near the end of the mailbox, where fetching in order would not have come by the time
    // of the cancel. Finding it afterwards shows that it was kept, not fetched.
    S.PrevSpam.push_back(MessageBuilder().Uid("u19999").From("a@b.org").Subject("Stored"));
    S.PrevSpam.back()->Account = "Box";
    TRecordingEvents E;
    RunSync(S, E, TestOptions(), 600);
    EXPECT_EQ(E.FinalStatus("Box"), "Canceled");
    const auto Uids = AllUids(S);
    EXPECT_LT(Uids.size(), 20000u);
    // The stored message was confirmed with the listing, before the cancel could stop anything.
    EXPECT_NE(std::find(Uids.begin(), Uids.end(), "u19999"), Uids.end());
    // A canceled run still takes leave of the server, so deletions already accepted can take
    // effect.
    EXPECT_EQ(Srv.Commands().back(), "QUIT");
}

TEST_F(SyncFaults, RunWithTwoFailingAndOneGoodAccountEnds)
{
    TScriptedPop3Server Good, Stalls, Drops;
    // Separate prefixes show whose messages reached the shared lists: with "u" for all three, a
    // leftover from a failing account would look like one of Good's.
    Good.SetMessages(Mailbox(2, "g"));
    Stalls.SetMessages(Mailbox(2, "s"));
    Drops.SetMessages(Mailbox(2, "d"));
    Stalls.SetFault("TOP", TFault::Stall);
    Drops.SetFault("STAT", TFault::Drop);
    S.AccountList.push_back(MakeAccount("Good", Good.Port(), "user", "pass"));
    S.AccountList.push_back(MakeAccount("Stalls", Stalls.Port(), "user", "pass"));
    S.AccountList.push_back(MakeAccount("Drops", Drops.Port(), "user", "pass"));
    TRecordingEvents E;
    const TRunResult R = RunSync(S, E, TestOptions());
    EXPECT_TRUE(R.Ended);
    EXPECT_EQ(E.FinalStatus("Good"), "OK");
    EXPECT_EQ(E.FinalStatus("Stalls"), Silent);
    EXPECT_EQ(E.FinalStatus("Drops"), Lost);
    EXPECT_EQ(AllUids(S), (std::vector<std::string>{"g1", "g2"}));
}

TEST_F(SyncFaults, ABackgroundRunGivesUpOnAServerItCannotLogInTo)
{
    TScriptedPop3Server Srv;
    Srv.SetMessages(Mailbox(1));
    Srv.SetFault("GREETING", TFault::Err);
    AddAccount(Srv.Port());
    TRecordingEvents E;
    // The refusal stands for the whole run and no cancel is set, so the limit of 1500 ms is what
    // ends the attempts.
    const TRunResult R = RunSync(S, E, TestOptions(), -1, 60, [](TSyncRun& Run) { Run.ConnectGiveUpMs = 1500; });
    EXPECT_TRUE(R.Ended);
    EXPECT_EQ(E.FinalStatus("Box"), StatusNotReached);
    // The exact list shows that repeated attempts do not each report "Connecting" again.
    EXPECT_EQ(E.Texts("Box"), (std::vector<std::string>{"Connecting", "Disconnecting", std::string(StatusNotReached)}));
    // The number of attempts depends on timing, so the test asks for at least one retry and no
    // exact count.
    EXPECT_GE(Srv.Connections(), 2) << "it kept trying until the limit";
}
