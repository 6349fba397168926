// Pipelined sessions: commands in a window, replies read in order. They must end exactly as the
// exchange of one command at a time does, on a real server and under every fault, and a slow server
// must never hold the lists' lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "DovecotServer.h"
#include "ScriptedPop3Server.h"
#include "SyncHarness.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadMail.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// What a run left: every list with its messages as the views show them, and the bin.
std::vector<std::string> Snapshot(const TSharedState& S, const TRecycleBin& Bin)
{
    // Two runs compare equal only if each message sits in the same list, at the same place, with
    // the same subject, sender, size and mark. The list's name starts the line, so a message
    // sorted into spam instead of friends shows up as a difference.
    std::vector<std::string> R;
    const std::pair<const char*, const TMessageList*> Lists[] = {
        {"unsorted", &S.MesListUnsorted}, {"spam", &S.MesListSpam}, {"friends", &S.MesListFriends}};
    for (const auto& [Name, L] : Lists)
        for (const auto& M : *L) {
            std::string Line = Name;
            for (const std::string& Part : {std::string(": "), M->Subject, std::string(" | "), M->From.Name, std::string(" <"),
                                            M->From.Address, std::string("> | "), std::to_string(M->Size),
                                            std::string(M->DelIt ? " | marked" : "")})
                Line += Part;
            R.push_back(std::move(Line));
        }
    // Bin lines are gathered apart and sorted, so the order in which copies were made does not
    // count. The lists above keep their own order, because there the order is part of what is
    // compared.
    std::vector<std::string> Copies;
    for (const TBinEntry& E : Bin.Entries()) {
        // The whole text of the copy goes into the line, so a copy with a lost or doubled line
        // differs even when its entry looks right. Its file name is left out.
        std::string Line = "bin: ";
        for (const std::string& Part : {E.Subject, std::string(" | "), std::to_string(int(E.Reason)), std::string(" | "),
                                        TempDir::Read(Bin.PathOf(E.File))})
            Line += Part;
        Copies.push_back(std::move(Line));
    }
    std::sort(Copies.begin(), Copies.end());
    R.insert(R.end(), Copies.begin(), Copies.end());
    return R;
}

// The number decides the sender, and the first match wins. Of 1 to 40, multiples of 5 are Friend,
// 1, 6, 11 and so on are Promo, and 3, 17, 24 and 38 are Burn. 10 and 31 also leave 3 when divided
// by 7, but 10 is already Friend and 31 already Promo.
std::string Message(int i)
{
    const char* From = i % 5 == 0 ? "Friend <friend@home.org>"
                       : i % 5 == 1 ? "Promo <promo@casino.biz>"
                       : i % 7 == 3 ? "Burn <x@fire.example>"
                                    : "Joe <joe@example.com>";
    // Lines that begin with a dot are doubled on the wire in POP3 and must come back as they were.
    // The run of x grows by 37 for each number, so no two messages have the same size and a reply
    // matched to the wrong message shows.
    return std::string("From: ") + From + "\nTo: Me <me@example.org>\nSubject: Message " + std::to_string(i) +
           "\nDate: Tue, 15 Dec 2026 07:00:00 +0000\n\nLine one\n.dotted line\n..two dots\n" +
           std::string(static_cast<std::size_t>(i) * 37, 'x') + "\n";
}

// The whole subject must match, so 4 does not mark "Message 41". A number that is in no list is
// passed over silently. MessagesLock is not taken, so call this only between runs.
void MarkSubjects(TSharedState& S, const std::vector<int>& Numbers)
{
    for (TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
        for (auto& M : *L)
            for (int n : Numbers)
                if (M->Subject == "Message " + std::to_string(n))
                    M->DelIt = true;
}

}  // namespace

// Two users on one server get the same 40 messages and the same changes between three runs. One
// user is read a command at a time, the other pipelined, and the results are then compared run by
// run.
TEST(SyncPipeline, PipelinedRunsEndAsOneCommandAtATimeOnTheSameMailbox)
{
    if (!TDovecot::Available())
        GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
    EnsureQtApplication();
    TDovecot Server;
    // Each vector gets one entry per run, so the same index in both modes means the same run.
    struct TMode {
        std::string User;
        bool Pipelining;
        std::vector<std::vector<std::string>> Snapshots;
        std::vector<std::vector<std::string>> Progress;
        std::vector<std::size_t> OnServer;
    };
    // The order matters below: Modes[0] is the exchange of one command at a time, which Modes[1]
    // has to match.
    TMode Modes[] = {{"seq", false, {}, {}, {}}, {"pipe", true, {}, {}, {}}};
    for (TMode& Mode : Modes) {
        SCOPED_TRACE(Mode.User);
        Server.AddUser(Mode.User, "pw");
        std::vector<std::string> Files;
        // Files[i - 1] belongs to message i, which is why Files[6] further down is message 7.
        for (int i = 1; i <= 40; ++i)
            Files.push_back(Server.AddMessage(Mode.User, Message(i)));
        TempDir Data;
        TSharedState S;
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.WhiteAddrList.push_back(AddressRule("friend@home.org"));
        S.BlackAddrList.push_back(AddressRule("casino.biz"));
        S.FireAddrList.push_back(AddressRule("fire.example"));
        // The account is called "Box" in both modes and only the user differs, so the status texts
        // can be compared as they are.
        S.AccountList.push_back(MakeAccount("Box", Server.PlainPort(), Mode.User, "pw", "localhost"));
        // The bin and S outlive the single run: the second and third run start from what the one
        // before left.
        TRecycleBin Bin(S.DataDir, S.Clock);
        ASSERT_TRUE(Bin.Open());
        TPop3Options O = TestOptions(Server.CaCertificatePem());
        O.Pipelining = Mode.Pipelining;
        // The options are fixed for the mode. The snapshot is taken after RunSync has returned,
        // when nothing changes the lists any more.
        const auto Run = [&] {
            TRecordingEvents E;
            RunSync(S, E, O, -1, 60, WithBin(Bin));
            EXPECT_EQ(E.FinalStatus("Box"), "OK");
            Mode.Snapshots.push_back(Snapshot(S, Bin));
            Mode.Progress.push_back(E.Texts("Box"));
            Mode.OnServer.push_back(Server.MessageCount(Mode.User));
        };
        Run();  // first: everything new, the fiery ones deleted
        // None of these is from a fiery sender, so all six are still in the lists after the first
        // run and do get marked.
        MarkSubjects(S, {2, 4, 5, 9, 12, 20});
        Server.RemoveMessage(Mode.User, Files[6]);
        for (int i = 41; i <= 45; ++i)
            Server.AddMessage(Mode.User, Message(i));
        Run();  // second: marked ones deleted, one vanished, five new
        // 7 has left the lists by now and matches nothing. 41 and 44 came only with the second
        // run, so this also covers marks on messages that are new since the first.
        MarkSubjects(S, {7, 8, 41, 44});
        Run();  // third
    }
    ASSERT_EQ(Modes[0].Snapshots.size(), 3u);
    // The message gone from the server between the first and second run of the session leaves the lists.
    const auto Holds = [](const std::vector<std::string>& Snap, const std::string& Part) {
        return std::any_of(Snap.begin(), Snap.end(), [&](const std::string& L) { return L.find(Part) != std::string::npos; });
    };
    // The colon in front and the bar behind keep 17 or 37 from matching. Lines of the bin have the
    // same form, so the second check also says that 7 did not end up there.
    EXPECT_TRUE(Holds(Modes[0].Snapshots[0], ": Message 7 |"));
    EXPECT_FALSE(Holds(Modes[0].Snapshots[1], ": Message 7 |"));
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE("run " + std::to_string(r + 1));
        EXPECT_EQ(Modes[1].Snapshots[r], Modes[0].Snapshots[r]);
        EXPECT_EQ(Modes[1].Progress[r], Modes[0].Progress[r]);
        EXPECT_EQ(Modes[1].OnServer[r], Modes[0].OnServer[r]);
    }
    // 45 messages were added and one was taken away by the test, which leaves 44. The 4 fiery ones
    // and the 9 marked ones still present bring that to 31, so staying below 30 also needs
    // blacklisted mail to be deleted.
    EXPECT_LT(Modes[0].OnServer[2], 30u) << "the runs did delete";
}

// The first TOP gets no answer, so a client that waits for each reply can never send the tenth.
// Whether "TOP 10 0" reached the server therefore tells the two ways apart without measuring time.
TEST(SyncPipeline, CommandsGoOutBeforeTheRepliesArriveOnlyWhereTheServerOffersIt)
{
    EnsureQtApplication();
    std::vector<TScriptedMessage> Box;
    // Ten is small enough for all the TOP commands to be under way at once. With more messages
    // than the window holds, the last one would stay unsent in a pipelined session too.
    for (int i = 1; i <= 10; ++i)
        Box.push_back({std::string("u").append(std::to_string(i)), "Subject: n" + std::to_string(i) + "\r\n", 100, {}});
    struct Row {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Setup;
        bool Pipelined;
    };
    const Row Rows[] = {
        {"no CAPA", [](auto&) {}, false},
        {"CAPA refused", [](auto& Srv) { Srv.SetCapabilities({"PIPELINING"}); Srv.SetFault("CAPA", TFault::Err); }, false},
        {"CAPA without PIPELINING", [](auto& Srv) { Srv.SetCapabilities({"TOP", "UIDL"}); }, false},
        {"PIPELINING", [](auto& Srv) { Srv.SetCapabilities({"TOP", "UIDL", "PIPELINING"}); }, true},
        // The answer after the login is the one that counts.
        {"PIPELINING only once logged in",
         [](auto& Srv) {
             // Offered only after the login: a client that kept its first CAPA answer would go on
             // one command at a time and fail this row.
             Srv.SetCapabilities({"TOP", "UIDL"});
             Srv.SetCapabilitiesAfterLogin({"TOP", "UIDL", "PIPELINING"});
         },
         true},
        {"PIPELINING taken back once logged in",
         [](auto& Srv) {
             // The opposite case: a client that kept its first answer would send ahead to a server
             // that no longer offers it.
             Srv.SetCapabilities({"TOP", "UIDL", "PIPELINING"});
             Srv.SetCapabilitiesAfterLogin({"TOP", "UIDL"});
         },
         false},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        TScriptedPop3Server Srv;
        Srv.SetMessages(Box);
        r.Setup(Srv);
        Srv.SetFault("TOP", TFault::Stall, 1);  // the first TOP is never answered
        TempDir Data;
        TSharedState S;
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.AccountList.push_back(MakeAccount("Box", Srv.Port(), "user", "pass"));
        TRecordingEvents E;
        RunSync(S, E, TestOptions());
        // Both ways end with the same status, so only the recorded commands can show the
        // difference.
        EXPECT_EQ(E.FinalStatus("Box"), FailureText(TPop3Error::Timeout));
        const std::vector<std::string> C = Srv.Commands();
        const bool SentAhead = std::find(C.begin(), C.end(), "TOP 10 0") != C.end();
        EXPECT_EQ(SentAhead, r.Pipelined);
        EXPECT_TRUE(S.MesListUnsorted.empty()) << "nothing placed past the unanswered TOP";
    }
}

// A fault ends a pipelined session with the status it has one command at a time. What got done
// before it may differ (replies in flight are lost with a dropped connection; commands sent behind a
// refused one were carried out), but nothing is lost or doubled: every message is in the lists once,
// or gone from the server with its copy in the bin, and the next run brings both to the same end.
TEST(SyncPipeline, AFaultInTheMiddleOfAWindowEndsTheSessionAsItDoesOneCommandAtATime)
{
    // Each fault is played twice, one command at a time and then pipelined, each time with a fresh
    // server, data folder and bin. The state is checked right after the fault and again after one
    // more run.
    EnsureQtApplication();
    std::vector<TScriptedMessage> Box;
    for (int i = 1; i <= 14; ++i)
        Box.push_back({std::string("u").append(std::to_string(i)), "From: Joe <joe@example.com>\r\nTo: Mary <mary@example.org>\r\nSubject: n" + std::to_string(i) + "\r\n",
                       1000L + i, "Body " + std::to_string(i) + "\r\n"});
    struct Row {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Fault;  // armed for the second run
        std::string Status;
    };
    const Row Rows[] = {
        {"drop at a TOP", [](auto& Srv) { Srv.SetFault("TOP", TFault::Drop, 1, 3); }, std::string(FailureText(TPop3Error::Closed))},
        {"stall at a TOP", [](auto& Srv) { Srv.SetFault("TOP", TFault::Stall, 1, 3); }, std::string(FailureText(TPop3Error::Timeout))},
        {"garbage to a TOP", [](auto& Srv) { Srv.SetFault("TOP", TFault::Garbage, 1, 3); },
         std::string(FailureText(TPop3Error::BadReply))},
        {"-ERR to a LIST", [](auto& Srv) { Srv.SetFault("LIST", TFault::Err, 1, 2); },
         std::string(FailureText(TPop3Error::ServerErr))},
        {"-ERR to a DELE", [](auto& Srv) { Srv.SetFault("DELE", TFault::Err, 1, 1); },
         std::string(FailureText(TPop3Error::ServerErr))},
        {"-ERR to a RETR", [](auto& Srv) { Srv.SetFault("RETR", TFault::Err, 1); },
         "OK; 1 deletion put off (no copy could be kept)"},
        {"drop at a RETR", [](auto& Srv) { Srv.SetFault("RETR", TFault::Drop, 1, 1); }, std::string(FailureText(TPop3Error::Closed))},
    };
    // This addition to the status is cut off before comparing, since it may depend on how far the
    // deletions had got when the session ended, and that may differ between the two ways.
    const std::string Unconfirmed = "; " + std::string(StatusNotConfirmed);
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        // Index 0 is one command at a time, index 1 pipelined, as the loop variable counts.
        std::vector<std::string> Ends[2];
        std::vector<std::string> Remaining[2];
        for (int Pipelined = 0; Pipelined < 2; ++Pipelined) {
            SCOPED_TRACE(Pipelined ? "pipelined" : "one at a time");
            TScriptedPop3Server Srv;
            if (Pipelined)
                Srv.SetCapabilities({"TOP", "UIDL", "PIPELINING"});
            // The inner braces build a vector from two iterators: u1 to u6, not a list of two
            // messages.
            Srv.SetMessages({Box.begin(), Box.begin() + 6});
            TempDir Data;
            TSharedState S;
            S.DataDir = ChooseDataDir(Data.Path(), "");
            TRecycleBin Bin(S.DataDir, S.Clock);
            // A fatal failure inside the helper only returns from the helper. The macro ends the
            // test here, before the lists are indexed.
            ASSERT_NO_FATAL_FAILURE(FirstRunWithBin(S, Bin, Srv.Port()));
            ASSERT_EQ(S.MesListFriends.size(), 6u);
            S.MesListFriends[1]->DelIt = true;  // u2
            S.MesListFriends[3]->DelIt = true;  // u4
            // The full box again, so u1 to u6 keep their UIDs and are known to the lists, while u7
            // to u14 are new.
            Srv.SetMessages(Box);                // eight new ones behind them
            // Armed only now, so that the first run, which fills the lists, cannot trip over it.
            r.Fault(Srv);
            TRecordingEvents E;
            RunSync(S, E, TestOptions(), -1, 60, WithBin(Bin));
            std::string Status = E.FinalStatus("Box");
            if (Status.ends_with(Unconfirmed))
                Status.resize(Status.size() - Unconfirmed.size());
            EXPECT_EQ(Status, r.Status);

            // Every message once: in the lists (u2 and u4 still marked), or gone with its copy kept.
            const std::vector<std::string> Left = Srv.RemainingUids();
            std::vector<std::string> Listed = UidsOf(S.MesListFriends);
            // Both adjacent_find and the binary_search below need sorted UIDs: equal ones must be
            // neighbours to be found.
            std::sort(Listed.begin(), Listed.end());
            EXPECT_EQ(std::adjacent_find(Listed.begin(), Listed.end()), Listed.end()) << "a message twice in the lists";
            // Checked in this direction only. A new message may be on the server and not yet
            // listed, because the session can end before its header was read.
            for (const std::string& Uid : Listed)
                EXPECT_NE(std::find(Left.begin(), Left.end(), Uid), Left.end()) << Uid << " is listed but gone from the server";
            for (const char* Marked : {"u2", "u4"}) {
                const bool Gone = std::find(Left.begin(), Left.end(), Marked) == Left.end();
                // A marked message is either on the server and listed or gone from both. A
                // deletion that took only one side fails here.
                EXPECT_EQ(Gone, !std::binary_search(Listed.begin(), Listed.end(), Marked)) << Marked;
                if (Gone) {
                    EXPECT_TRUE(Bin.Contains("Box", Marked)) << Marked << " deleted without a copy";
                }
            }
            for (const TScriptedMessage& M : Box)
                if (M.Uid != "u2" && M.Uid != "u4") {
                    EXPECT_NE(std::find(Left.begin(), Left.end(), M.Uid), Left.end()) << M.Uid << " deleted unmarked";
                }

            TRecordingEvents Next;
            // The same server, lists and bin go on, and this run has to catch up on headers not
            // yet read and deletions not yet done.
            RunSync(S, Next, TestOptions(), -1, 60, WithBin(Bin));
            EXPECT_EQ(Next.FinalStatus("Box"), "OK");
            Ends[Pipelined] = Snapshot(S, Bin);
            // Sorted here, unlike in the test above: only what is left counts, not the order in
            // which two differently interrupted sessions placed it.
            std::sort(Ends[Pipelined].begin(), Ends[Pipelined].end());
            Remaining[Pipelined] = Srv.RemainingUids();
        }
        EXPECT_EQ(Ends[1], Ends[0]);
        EXPECT_EQ(Remaining[1], Remaining[0]);
    }
}

TEST(SyncPipeline, ACancelInTheMiddleOfAWindowEndsTheRun)
{
    EnsureQtApplication();
    TScriptedPop3Server Srv;
    Srv.SetCapabilities({"PIPELINING"});
    std::vector<TScriptedMessage> Box;
    // So many messages that at ten percent there is plenty left to read, and the cancel falls
    // among commands already sent.
    for (int i = 1; i <= 20000; ++i)
        Box.push_back({std::string("u").append(std::to_string(i)), "From: Joe <joe@example.com>\r\nTo: Mary <mary@example.org>\r\nSubject: n\r\n", 100, {}});
    Srv.SetMessages(Box);
    TempDir Data;
    TSharedState S;
    S.DataDir = ChooseDataDir(Data.Path(), "");
    S.AccountList.push_back(MakeAccount("Box", Srv.Port(), "user", "pass"));
    S.WhiteAddrList.push_back(AddressRule("joe@example.com"));
    TRecordingEvents E;
    E.CancelAtPercent = 10;
    const TRunResult R = RunSync(S, E, TestOptions(), -1, 20);
    EXPECT_TRUE(R.Ended);
    EXPECT_EQ(E.FinalStatus("Box"), "Canceled");
    // Together the two bounds show that the cancel came in the middle: something was placed, but
    // not everything.
    EXPECT_GT(S.MesListFriends.size(), 0u);
    EXPECT_LT(S.MesListFriends.size(), 20000u);
    std::vector<std::string> Seen = UidsOf(S.MesListFriends);
    std::sort(Seen.begin(), Seen.end());
    EXPECT_EQ(std::adjacent_find(Seen.begin(), Seen.end()), Seen.end());
    EXPECT_EQ(Srv.Commands().back(), "QUIT") << "the replies in flight were read and the session ended in step";
}

TEST(SyncPipeline, AServerStallingOnAFieryDeleteNeverHoldsTheListsLock)
{
    EnsureQtApplication();
    TScriptedPop3Server Srv;
    Srv.SetMessages({{"u1", "From: Burn <x@fire.example>\r\nSubject: hot\r\n", 100, {}}});
    Srv.SetFault("DELE", TFault::Stall);
    TempDir Data;
    TSharedState S;
    S.DataDir = ChooseDataDir(Data.Path(), "");
    S.FireAddrList.push_back(AddressRule("fire.example"));
    S.AccountList.push_back(MakeAccount("Box", Srv.Port(), "user", "pass"));
    TPop3Options O = TestOptions();
    // Longer than the other thread needs for its tries, so the DELE is still unanswered while the
    // lock is tested.
    O.ReadTimeoutMs = 10000;
    TRecordingEvents E;
    // A plain bool is enough: only the other thread touches it until join, and it is read here
    // only after that.
    bool Taken = false;
    // Started before the run, because RunSync returns only when the run is over and the stall
    // would be missed.
    std::thread Other([&] {
        // Once the DELE is at the server, which will not answer it for ten seconds, the lock is free.
        for (int i = 0; i < 1000; ++i) {
            const auto C = Srv.Commands();
            if (std::find(C.begin(), C.end(), "DELE 1") != C.end())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Gives the session time to settle into waiting for the reply, so that a lock taken just
        // after sending would be noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Several tries, because somebody may rightly hold the lock for a moment. A lock held
        // through the stall makes all ten fail, over about a tenth of a second.
        for (int i = 0; i < 10 && !Taken; ++i) {
            // With lock() the thread would simply wait until the stall was over and then succeed,
            // which would prove nothing.
            if (S.MessagesLock.try_lock()) {
                Taken = true;
                S.MessagesLock.unlock();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    RunSync(S, E, O, 1500);
    // Must come before Taken is read and before the locals that the thread holds by reference go
    // away.
    Other.join();
    EXPECT_TRUE(Taken) << "MessagesLock was held while the server stalled";
    EXPECT_EQ(E.FinalStatus("Box"), "Canceled");
}
