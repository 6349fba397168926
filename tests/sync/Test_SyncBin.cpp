// Whole runs with the recycle bin: no DELE ever goes out before the message's copy is safe, and a
// message whose copy fails stays on the server and in its list, still marked.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "DovecotServer.h"
#include "MessageBuilder.h"
#include "ScriptedPop3Server.h"
#include "SyncHarness.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

// The empty line that ends the headers is not included. The kept copy is compared with the header,
// one more CRLF and the body, so adding it here would double it.
std::string HeaderFrom(const std::string& From)
{
    return "From: " + From + "\r\nTo: Mary <mary@example.org>\r\nSubject: Lunch plans\r\n";
}

std::vector<TScriptedMessage> Mailbox()
{
    // Each body has a line that starts with a dot. POP3 sends such a line with a second dot in
    // front, so a copy is only right if the client has taken that dot off again.
    std::vector<TScriptedMessage> M;
    for (int i = 1; i <= 3; ++i)
        M.push_back({"u" + std::to_string(i), HeaderFrom("Joe <joe@example.com>"), 1000L + i,
                     "Body of message " + std::to_string(i) + "\r\n.a line with a dot\r\n"});
    return M;
}

// The commands from the first RETR or DELE on: what the deletion part of the session sent.
std::vector<std::string> DeletionCommands(const std::vector<std::string>& Commands)
{
    std::vector<std::string> R;
    for (const auto& C : Commands)
        if (C.rfind("RETR", 0) == 0 || C.rfind("DELE", 0) == 0)
            R.push_back(C);
    return R;
}

// Returns nullptr, and leaves Kind as it was, if none of the three lists holds the UID. The
// pointer belongs to the list and may dangle once a run has removed the message, so the tests
// search again after each run. CurrentList needs a non-const state, hence the cast, although
// nothing is changed here.
const TMyMessage* Find(const TSharedState& S, const std::string& Uid, TListKind* Kind = nullptr)
{
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        for (const auto& M : const_cast<TSharedState&>(S).CurrentList(K))
            if (M->UID == Uid) {
                if (Kind)
                    *Kind = K;
                return M.get();
            }
    return nullptr;
}

const std::string PutOffOne = "OK; 1 deletion put off (no copy could be kept)";
const std::string Lost = "Failed: connection lost";
const std::string Silent = "Failed: the server stopped answering";

// Setup is called after a first run has filled the lists and u2 has been marked, just before the
// run under test. It may therefore change the server, the bin, the lists or the options.
struct TCase {
    const char* Name;
    std::function<void(TScriptedPop3Server&, TRecycleBin&, TSharedState&, TPop3Options&)> Setup;
    std::string Status;
    std::vector<std::string> Sent;  // RETR and DELE, in order
    bool Deleted;                   // u2 gone from the server and the lists, one copy kept
};

}  // namespace

TEST(SyncBin, NoDeleWithoutASafeCopy)
{
    // An empty Sent means that the client must see beforehand that no copy can be kept, and not
    // fetch the message at all. The cases with a RETR but no DELE fail during the transfer. Where
    // only this one message fails, the status counts it as put off, while a lost or silent
    // connection fails the whole session.
    const std::vector<TCase> Cases = {
        {"copied, then deleted", [](auto&, auto&, auto&, auto&) {}, "OK", {"RETR 2", "DELE 2"}, true},
        {"RETR refused", [](auto& Srv, auto&, auto&, auto&) { Srv.SetFault("RETR", TFault::Err); }, PutOffOne,
         {"RETR 2"}, false},
        {"dropped mid-RETR", [](auto& Srv, auto&, auto&, auto&) { Srv.SetFault("RETR", TFault::Drop); }, Lost,
         {"RETR 2"}, false},
        {"RETR without its terminating line",
         [](auto& Srv, auto&, auto&, auto&) { Srv.SetFault("RETR", TFault::NoTerminator); }, Silent, {"RETR 2"},
         false},
        {"a line longer than the client keeps",
         [](auto&, auto&, auto&, TPop3Options& O) { O.Limits.MaxLineBytes = 20; }, PutOffOne, {"RETR 2"}, false},
        {"larger than the bin takes: not even fetched",
         [](auto&, auto&, TSharedState& S, auto&) {
             // Only the size noted in the list is raised, not the message on the server. This
             // shows that the decision is made from the known size, before any RETR.
             const_cast<TMyMessage*>(Find(S, "u2"))->Size = static_cast<std::int32_t>(MaxKeptMessageBytes + 1);
         },
         PutOffOne, {}, false},
        {"bin folder is a link elsewhere",
         [](auto&, TRecycleBin& Bin, TSharedState& S, auto&) {
             // The bin was already open on a proper folder, so it has to be opened again to notice
             // the link. The target exists and can be written to, which leaves the link itself as
             // the only ground for refusing.
             fs::remove_all(S.DataDir + "Data/Deleted");
             fs::create_directory_symlink("/tmp", S.DataDir + "Data/Deleted");
             Bin.Open();
         },
         PutOffOne, {}, false},
        {"copied before a kill, DELE never confirmed: not fetched again",
         [](auto&, TRecycleBin& Bin, auto&, auto&) {
             // The account and the UID must be the ones the run will look up, as they alone
             // identify the copy. Its content differs from the message on the server, and that
             // doesn't matter: the bin has a copy under this key, so only the DELE is sent.
             TBinEntry E;
             E.Account = "Box";
             E.UID = "u2";
             E.Reason = TBinReason::Friends;
             Bin.Keep(E, "the earlier copy\r\n");
         },
         "OK", {"DELE 2"}, true},
    };
    EnsureQtApplication();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScriptedPop3Server Srv;
        Srv.SetMessages(Mailbox());
        TempDir D;
        TSharedState S;
        S.DataDir = ChooseDataDir(D.Path(), "");
        TRecycleBin Bin(S.DataDir, S.Clock);
        // A known sender: the end-of-run pass marks none of the three.
        ASSERT_NO_FATAL_FAILURE(FirstRunWithBin(S, Bin, Srv.Port()));
        // The user marks u2, a friend's message.
        TListKind Kind{};
        ASSERT_NE(Find(S, "u2", &Kind), nullptr);
        ASSERT_EQ(Kind, TListKind::Friends);
        const_cast<TMyMessage*>(Find(S, "u2"))->DelIt = true;

        TPop3Options O = TestOptions();
        C.Setup(Srv, Bin, S, O);
        // The server's log also holds the commands of the first run. Its length is noted so that
        // only those sent from here on are compared.
        const std::size_t CommandsBefore = Srv.Commands().size();
        TRecordingEvents E;
        RunSync(S, E, O, -1, 60, WithBin(Bin));
        EXPECT_EQ(E.FinalStatus("Box"), C.Status);
        const auto All = Srv.Commands();
        EXPECT_EQ(DeletionCommands({All.begin() + static_cast<std::ptrdiff_t>(CommandsBefore), All.end()}), C.Sent);
        const TMyMessage* M = Find(S, "u2", &Kind);
        if (C.Deleted) {
            EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u3"}));
            EXPECT_EQ(M, nullptr);
            // A single entry also in the case with the earlier copy: deleting the message must not
            // add a second one.
            ASSERT_EQ(Bin.Entries().size(), 1u);
            EXPECT_TRUE(Bin.Contains("Box", "u2"));
            EXPECT_EQ(Bin.Entries()[0].Reason, TBinReason::Friends);
        } else {
            EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u2", "u3"}));
            ASSERT_NE(M, nullptr) << "the message stays in its list";
            EXPECT_EQ(Kind, TListKind::Friends);
            EXPECT_TRUE(M->DelIt) << "still marked, to be tried again";
            EXPECT_FALSE(Bin.Contains("Box", "u2"));
        }
        // The cases without a RETR are left out because clearing the server's fault doesn't undo
        // what they changed, the size in the list or the folder. A count of 0 in SetFault below
        // means that no further RETR is refused.
        if (C.Deleted || C.Sent.empty())
            continue;
        // Once the fault is gone, the next run keeps the copy and deletes.
        Srv.SetFault("RETR", TFault::Err, 0);
        TRecordingEvents Again;
        // Fresh options are used here and not O, since one case had cut the line limit in O down
        // to 20 bytes and would fail again.
        RunSync(S, Again, TestOptions(), -1, 60, WithBin(Bin));
        EXPECT_EQ(Again.FinalStatus("Box"), "OK");
        EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u3"}));
        EXPECT_TRUE(Bin.Contains("Box", "u2"));
    }
}

TEST(SyncBin, FieryMessageIsKeptThenDeletedOrWaitsMarkedInSpam)
{
    EnsureQtApplication();
    for (const bool Refuse : {false, true}) {
        SCOPED_TRACE(Refuse ? "RETR refused" : "normal");
        TScriptedPop3Server Srv;
        auto Box = Mailbox();
        // Index 2 is u3. The other two stay with the whitelisted sender, so the fire rule concerns
        // this message alone.
        Box[2].Header = HeaderFrom("Burn <x@fire.example>");
        Srv.SetMessages(Box);
        if (Refuse)
            Srv.SetFault("RETR", TFault::Err);
        TempDir D;
        TSharedState S;
        S.DataDir = ChooseDataDir(D.Path(), "");
        S.AccountList.push_back(MakeAccount("Box", Srv.Port(), "user", "pass"));
        S.FireAddrList.push_back(AddressRule("fire.example"));
        S.WhiteAddrList.push_back(AddressRule("joe@example.com"));
        TRecycleBin Bin(S.DataDir, S.Clock);
        ASSERT_TRUE(Bin.Open());
        TRecordingEvents E;
        // One run does it all: it sees the message for the first time, matches the rule, keeps the
        // copy and deletes. Nobody has to mark anything.
        RunSync(S, E, TestOptions(), -1, 60, WithBin(Bin));
        TListKind Kind{};
        const TMyMessage* M = Find(S, "u3", &Kind);
        if (!Refuse) {
            EXPECT_EQ(E.FinalStatus("Box"), "OK");
            EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u2"}));
            EXPECT_EQ(M, nullptr);
            ASSERT_EQ(Bin.Entries().size(), 1u);
            const TBinEntry K = Bin.Entries()[0];
            EXPECT_EQ(K.Reason, TBinReason::Fiery);
            EXPECT_EQ(K.From, "Burn");
            EXPECT_EQ(K.Subject, "Lunch plans");
            // The line with the dot is expected with one dot, as in the mailbox, and not with the
            // two sent over the connection.
            EXPECT_EQ(TempDir::Read(Bin.PathOf(K.File)),
                      Box[2].Header + "\r\nBody of message 3\r\n.a line with a dot\r\n");
            continue;
        }
        EXPECT_EQ(E.FinalStatus("Box"), PutOffOne);
        EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u2", "u3"}));
        ASSERT_NE(M, nullptr);
        EXPECT_EQ(Kind, TListKind::Spam);
        // The mark is what carries the deletion over to the next run, which must then finish it
        // without the user doing anything.
        EXPECT_TRUE(M->DelIt);
        Srv.SetFault("RETR", TFault::Err, 0);
        TRecordingEvents Again;
        RunSync(S, Again, TestOptions(), -1, 60, WithBin(Bin));
        EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u2"}));
        EXPECT_EQ(Bin.Entries().size(), 1u);
    }
}

// Many deletions: the copies of a window are made durable together before any of its DELEs, with a
// server that pipelines and with one that does not; each DELE still follows its own message's RETR,
// and a RETR refused in the middle puts off that message alone.
TEST(SyncBin, ManyDeletionsGoInWindowsEachDeleAfterItsCopy)
{
    EnsureQtApplication();
    // More than twice the 64 copies expected before the first DELE, so a full window is followed
    // by plenty of further deletions.
    constexpr int N = 150;
    for (const bool Pipelining : {true, false}) {
        SCOPED_TRACE(Pipelining ? "pipelining" : "one command at a time");
        TScriptedPop3Server Srv;
        if (Pipelining)
            Srv.SetCapabilities({"PIPELINING"});
        std::vector<TScriptedMessage> Box;
        for (int i = 1; i <= N; ++i)
            Box.push_back({"u" + std::to_string(i), HeaderFrom("Joe <joe@example.com>"), 1000, "Body " + std::to_string(i) + "\r\n"});
        Srv.SetMessages(Box);
        TempDir D;
        TSharedState S;
        S.DataDir = ChooseDataDir(D.Path(), "");
        TRecycleBin Bin(S.DataDir, S.Clock);
        ASSERT_NO_FATAL_FAILURE(FirstRunWithBin(S, Bin, Srv.Port()));
        ASSERT_EQ(S.MesListFriends.size(), static_cast<std::size_t>(N));
        for (auto& M : S.MesListFriends)
            M->DelIt = true;
        Srv.SetFault("RETR", TFault::Err, 1, 70);  // the 71st RETR is refused
        const std::size_t Before = Srv.Commands().size();
        TRecordingEvents E;
        RunSync(S, E, TestOptions(), -1, 60, WithBin(Bin));
        EXPECT_EQ(E.FinalStatus("Box"), PutOffOne);
        const auto All = Srv.Commands();
        const auto Sent = DeletionCommands({All.begin() + static_cast<std::ptrdiff_t>(Before), All.end()});
        std::set<std::string> Retrieved;
        std::size_t RetrsBeforeFirstDele = 0;
        for (const std::string& C : Sent) {
            // "RETR" and "DELE" are both four letters and a space, so the message number starts at
            // position 5 in either command.
            const std::string Number = C.substr(5);
            if (C.rfind("RETR", 0) == 0) {
                Retrieved.insert(Number);
                continue;
            }
            // Zero stands for no DELE seen yet, so the count is taken once, at the first DELE. If
            // none were sent at all it would stay zero and the check for 64 below would fail.
            if (RetrsBeforeFirstDele == 0)
                RetrsBeforeFirstDele = Retrieved.size();
            EXPECT_TRUE(Retrieved.count(Number)) << C << " before its RETR";
        }
        EXPECT_GE(RetrsBeforeFirstDele, 64u) << "a whole window of copies before the first DELE";
        // The fault lets 70 RETRs pass and refuses the next, so with messages fetched in order u71
        // must be the one left. A client that matched pipelined replies to the wrong commands
        // would leave a neighbour or delete u71 without a copy.
        EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u71"}));
        EXPECT_EQ(Bin.Entries().size(), static_cast<std::size_t>(N - 1));
        ASSERT_EQ(S.MesListFriends.size(), 1u);
        EXPECT_EQ(S.MesListFriends[0]->UID, "u71");
        EXPECT_TRUE(S.MesListFriends[0]->DelIt);
    }
}

TEST(SyncBin, DovecotServesTheCopyByteForByteAndTheServerLetsGo)
{
    if (!TDovecot::Available())
        GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
    EnsureQtApplication();
    TDovecot Server;
    Server.AddUser("alice", "secret");
    // The text has lines that start with one dot and with two, and an empty line in the middle.
    // These are the places where a transfer over POP3 can change a message or end it too early.
    const std::string Body = "Body line one\n.starts with a dot\n..two dots\n\nlast\n";
    const std::string Keep = Server.AddMessage("alice", "From: Joe <joe@example.com>\nTo: me@example.org\nSubject: Keep me\n\n" + Body);
    const std::string Marked = Server.AddMessage("alice", "From: Promo <promo@shop.example>\nTo: me@example.org\nSubject: Sale\n\n" + Body);
    const std::string Fiery = Server.AddMessage("alice", "From: Burn <x@fire.example>\nTo: me@example.org\nSubject: Hot\n\n" + Body);
    // Both messages are read from the server's own store before any run, because afterwards they
    // are deleted and there would be nothing to compare the copies with.
    const std::string MarkedBytes = Server.ReadMessage("alice", Marked);
    const std::string FieryBytes = Server.ReadMessage("alice", Fiery);

    TempDir D;
    TSharedState S;
    S.DataDir = ChooseDataDir(D.Path(), "");
    S.SecretKeyFile = D / "key";
    S.AccountList.push_back(MakeAccount("Home", Server.PlainPort(), "alice", "secret"));
    S.FireAddrList.push_back(AddressRule("fire.example"));
    S.WhiteAddrList.push_back(AddressRule("joe@example.com"));
    // With both senders whitelisted, the first run deletes only the fiery message, which leaves
    // two on the server. The sale has to wait for the user's mark.
    S.WhiteAddrList.push_back(AddressRule("promo@shop.example"));
    TRecycleBin Bin(S.DataDir, S.Clock);
    ASSERT_TRUE(Bin.Open());
    TRecordingEvents E1;
    RunSync(S, E1, TestOptions(Server.CaCertificatePem()), -1, 60, WithBin(Bin));
    EXPECT_EQ(E1.FinalStatus("Home"), "OK");
    EXPECT_EQ(Server.MessageCount("alice"), 2u);
    ASSERT_EQ(Bin.Entries().size(), 1u);
    EXPECT_EQ(TempDir::Read(Bin.PathOf(Bin.Entries()[0].File)), FieryBytes);

    // The user marks the sale.
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        for (auto& M : S.CurrentList(K))
            if (M->Subject == "Sale")
                M->DelIt = true;
    TRecordingEvents E2;
    RunSync(S, E2, TestOptions(Server.CaCertificatePem()), -1, 60, WithBin(Bin));
    EXPECT_EQ(E2.FinalStatus("Home"), "OK");
    EXPECT_EQ(Server.MessageCount("alice"), 1u);
    // The count alone doesn't tell which message survived, so the one to be kept is read by name.
    EXPECT_NO_THROW(Server.ReadMessage("alice", Keep));
    const auto Entries = Bin.Entries();
    ASSERT_EQ(Entries.size(), 2u);
    // Entries stay in the order in which they were kept: the fiery copy of the first run is at 0,
    // the sale at 1.
    EXPECT_EQ(Entries[1].Subject, "Sale");
    EXPECT_EQ(Entries[1].Account, "Home");
    EXPECT_EQ(Entries[1].Server, "127.0.0.1");
    EXPECT_EQ(TempDir::Read(Bin.PathOf(Entries[1].File)), MarkedBytes);

    // The index written by the runs lists both after a restart.
    TRecycleBin Reopened(S.DataDir, S.Clock);
    ASSERT_TRUE(Reopened.Open());
    EXPECT_EQ(Reopened.Entries(), Entries);
}
