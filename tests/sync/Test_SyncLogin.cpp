// How a session gets in and out: the upgrade to TLS a server offers (never a login in the clear once
// it is offered), logins the server refuses (tried again only when the server says it may pass), and
// a QUIT the server does not confirm.
#include <gtest/gtest.h>

#include <functional>

#include "DovecotServer.h"
#include "ScriptedPop3Server.h"
#include "SyncHarness.h"
#include "TcpProxy.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadMail.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The block stops after the Subject line end, with no blank line; the body is a separate member of
// the scripted message.
const char* const Header = "From: Joe <joe@example.com>\r\nTo: Mary Smith <mary@example.org>\r\nSubject: Lunch plans\r\n";

// Message i gets the UID "u" plus i and the size 1000 + i, so Mailbox(3) holds u1, u2 and u3 with
// 1001, 1002 and 1003 bytes stated. The QUIT test names these UIDs, so a change of the scheme
// breaks it. A Count of 0 gives an empty mailbox.
std::vector<TScriptedMessage> Mailbox(int Count)
{
    std::vector<TScriptedMessage> M;
    for (int i = 1; i <= Count; ++i)
        M.push_back({"u" + std::to_string(i), Header, 1000L + i, "Body " + std::to_string(i) + "\r\n"});
    return M;
}

// Keeps what stands before the first space: "DELE 2" becomes "DELE". Without a space find gives
// npos, and substr then keeps the whole command, as for "QUIT".
std::vector<std::string> Verbs(const std::vector<std::string>& Commands)
{
    std::vector<std::string> R;
    for (const std::string& C : Commands)
        R.push_back(C.substr(0, C.find(' ')));
    return R;
}

// GoogleTest builds a new fixture for each test, but the rows looped over inside one test share S,
// so those loops must clear what the row before left. Data is declared before S and so outlives
// it.
struct SyncLogin : ::testing::Test {
    TempDir Data;
    TSharedState S;
    void SetUp() override { S.DataDir = ChooseDataDir(Data.Path(), ""); }
    // The account is always called "Box", the name under which the tests look up its status. A
    // second call without clearing the list would add another of that name.
    void AddAccount(int Port) { S.AccountList.push_back(MakeAccount("Box", Port, "user", "pass")); }
};

}  // namespace

// The rows break the upgrade at two points: after the server agreed to STLS, and at the STLS
// command itself.
TEST_F(SyncLogin, AnOfferedUpgradeThatFailsEndsTheSessionWithoutALoginInTheClear)
{
    struct Row {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Setup;
        std::string Status;
    };
    // Garbage and a closed connection must end in the same text; only a refused STLS has a status
    // of its own.
    const std::string Broken(FailureText(TPop3Error::Tls));
    const Row Rows[] = {
        {"handshake answered with garbage", [](auto& Srv) { Srv.SetStlsHandshake(TStlsHandshake::Garbage); }, Broken},
        {"connection closed for the handshake", [](auto& Srv) { Srv.SetStlsHandshake(TStlsHandshake::Close); }, Broken},
        {"STLS offered, then refused", [](auto& Srv) { Srv.SetFault("STLS", TFault::Err); },
         std::string(FailureText(TPop3Error::TlsRefused))},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        TScriptedPop3Server Srv;
        Srv.SetMessages(Mailbox(2));
        // USER is offered next to STLS, so a plain login would be open to the client. That it
        // sends none is then its own decision and not forced by the server.
        Srv.SetCapabilities({"TOP", "UIDL", "STLS", "USER"});
        r.Setup(Srv);
        // Without this the account of the row before, whose server is gone by now, would run as
        // well.
        S.AccountList.clear();
        AddAccount(Srv.Port());
        TRecordingEvents E;
        const TRunResult R = RunSync(S, E, TestOptions());
        EXPECT_TRUE(R.Ended);
        // The whole sequence is compared, so a status for a login step between the two would fail
        // here too.
        EXPECT_EQ(E.Texts("Box"), (std::vector<std::string>{"Connecting", "Disconnecting", r.Status}));
        EXPECT_EQ(Srv.Connections(), 1) << "not tried again";
        const auto V = Verbs(Srv.Commands());
        EXPECT_EQ(std::find(V.begin(), V.end(), "USER"), V.end()) << "no user name in the clear";
        EXPECT_EQ(std::find(V.begin(), V.end(), "PASS"), V.end()) << "no password in the clear";
        EXPECT_TRUE(S.MesListUnsorted.empty());
    }
}

// Each account has its own server, so that the connections can be counted apart.
TEST_F(SyncLogin, AnAccountWaitingForItsPasswordNeverConnectsWhileTheOthersRun)
{
    TScriptedPop3Server Waiting, Other;
    Waiting.SetMessages(Mailbox(1));
    Other.SetMessages(Mailbox(2));
    AddAccount(Waiting.Port());
    // The keyring did not give its password: an empty one must not reach the server as a login.
    S.AccountList[0]->Password.clear();
    S.AccountList[0]->KeyringId = "00112233445566778899aabbccddeeff";
    S.AccountList[0]->PasswordUnread = true;
    // Added by hand because AddAccount would name this one "Box" too.
    S.AccountList.push_back(MakeAccount("Other", Other.Port(), "user", "pass"));
    TRecordingEvents E;
    const TRunResult R = RunSync(S, E, TestOptions());
    EXPECT_TRUE(R.Ended);
    EXPECT_EQ(E.FinalStatus("Box"), StatusPasswordNeeded);
    // Stricter than looking for USER or PASS: not even a connection may be opened.
    EXPECT_EQ(Waiting.Connections(), 0);
    EXPECT_EQ(E.FinalStatus("Other"), StatusOk);
    EXPECT_EQ(S.MesListUnsorted.size(), 2u);
}

// Each new try opens a new connection, so the connection count tells how often the login was
// tried. A refusal marked [AUTH] is final at once, one without a code gets a second try, and
// [IN-USE] is still tried again after three refusals.
TEST_F(SyncLogin, RefusedLoginsAreTriedAgainOnlyWhenTheServerSaysTheyMayPass)
{
    const std::string Refused(StatusLoginRefused);
    struct Row {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Setup;
        std::string Status;
        int Connections;
    };
    const Row Rows[] = {
        {"[AUTH]: once", [](auto& Srv) { Srv.SetErrText("PASS", "-ERR [AUTH] Authentication failed."); Srv.SetFault("PASS", TFault::Err); },
         Refused, 1},
        {"[AUTH] to USER", [](auto& Srv) { Srv.SetErrText("USER", "-ERR [AUTH] No such user"); Srv.SetFault("USER", TFault::Err); },
         Refused, 1},
        {"no code: twice", [](auto& Srv) { Srv.SetFault("PASS", TFault::Err); }, Refused, 2},
        {"wrong password", [](auto& Srv) { Srv.SetCredentials("user", "other"); }, Refused, 2},
        {"no code once, then in", [](auto& Srv) { Srv.SetFault("PASS", TFault::Err, 1); }, "OK", 2},
        {"[IN-USE] three times, then in",
         [](auto& Srv) { Srv.SetErrText("PASS", "-ERR [IN-USE] Mailbox locked"); Srv.SetFault("PASS", TFault::Err, 3); }, "OK", 4},
        {"[SYS/TEMP] and no code alternating, then in",
         [](auto& Srv) {
             // One USER refusal and two PASS refusals use up three connections, so the fourth gets
             // in. The refusal without a code comes only once, which stays within the single retry
             // that such an answer gets.
             Srv.SetErrText("PASS", "-ERR [SYS/TEMP] try later");
             Srv.SetFault("PASS", TFault::Err, 2);
             Srv.SetErrText("USER", "-ERR not now");
             Srv.SetFault("USER", TFault::Err, 1);
         },
         "OK", 4},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        TScriptedPop3Server Srv;
        Srv.SetMessages(Mailbox(1));
        r.Setup(Srv);
        S.AccountList.clear();
        // Several rows end with "OK" one after another; a message left from one would spoil the
        // count of the next.
        S.MesListUnsorted.clear();
        AddAccount(Srv.Port());
        TRecordingEvents E;
        const TRunResult R = RunSync(S, E, TestOptions());
        EXPECT_TRUE(R.Ended);
        EXPECT_EQ(E.FinalStatus("Box"), r.Status);
        EXPECT_EQ(Srv.Connections(), r.Connections);
        EXPECT_EQ(S.MesListUnsorted.size(), r.Status == "OK" ? 1u : 0u);
    }
}

// Each row makes three runs on one mailbox: the first fills the list, the second deletes u2 but
// gets no proper answer to its QUIT, the third finishes the job.
TEST_F(SyncLogin, AQuitTheServerDoesNotConfirmSaysSoAndTheMarksWait)
{
    struct Row {
        const char* Name;
        TFault Fault;
    };
    for (const Row& r : {Row{"refused", TFault::Err}, Row{"dropped", TFault::Drop}, Row{"unanswered", TFault::Stall}}) {
        SCOPED_TRACE(r.Name);
        // Every row has its own directory, state and bin instead of the fixture's, as a copy of u2
        // kept by an earlier row would hide a missing one here. DataDir has to be set before the
        // bin is built from it.
        TempDir Dir;
        TSharedState T;
        T.DataDir = ChooseDataDir(Dir.Path(), "");
        TRecycleBin Bin(T.DataDir, T.Clock);
        ASSERT_TRUE(Bin.Open());
        TScriptedPop3Server Srv;
        Srv.SetMessages(Mailbox(3));
        T.AccountList.push_back(MakeAccount("Box", Srv.Port(), "user", "pass"));
        TRecordingEvents First;
        RunSync(T, First, TestOptions(), -1, 60, WithBin(Bin));
        ASSERT_EQ(T.MesListUnsorted.size(), 3u);
        // Index 1 is u2, as the list follows the order of the mailbox.
        T.MesListUnsorted[1]->DelIt = true;

        // Armed after the first run and for one QUIT only, so the second run meets it and the
        // third does not.
        Srv.SetFault("QUIT", r.Fault, 1);
        TRecordingEvents E;
        RunSync(T, E, TestOptions(), -1, 60, WithBin(Bin));
        EXPECT_EQ(E.FinalStatus("Box"), "Failed: " + std::string(StatusNotConfirmed));
        // A POP3 server removes messages only when QUIT completes the session, so the DELE alone
        // has changed nothing.
        EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u2", "u3"}));
        // Still marked, in its list, its copy in the bin: the next run deletes it without fetching it again.
        ASSERT_EQ(UidsOf(T.MesListUnsorted), (std::vector<std::string>{"u1", "u3", "u2"}));
        // The message is back at the end of its list, so it is now at index 2 and no longer at 1.
        EXPECT_TRUE(T.MesListUnsorted[2]->DelIt);
        EXPECT_TRUE(Bin.Contains("Box", "u2"));

        // The server's log goes on across sessions; this marks where the third run begins.
        const std::size_t Before = Srv.Commands().size();
        TRecordingEvents Next;
        RunSync(T, Next, TestOptions(), -1, 60, WithBin(Bin));
        EXPECT_EQ(Next.FinalStatus("Box"), "OK");
        EXPECT_EQ(Srv.RemainingUids(), (std::vector<std::string>{"u1", "u3"}));
        // Held in one vector so that both iterators below belong to the same container.
        const std::vector<std::string> All = Srv.Commands();
        const auto V = Verbs({All.begin() + static_cast<long>(Before), All.end()});
        EXPECT_EQ(std::count(V.begin(), V.end(), "RETR"), 0) << "the copy was kept already";
        EXPECT_EQ(std::count(V.begin(), V.end(), "DELE"), 1);
        EXPECT_EQ(Bin.Entries().size(), 1u) << "one copy, not two";
    }

    // A session that deleted nothing has nothing to confirm.
    TScriptedPop3Server Srv;
    // This part uses the fixture's own S, which the loop above left alone. QUIT is refused here as
    // well, but without a DELE before it the run still counts as "OK".
    Srv.SetMessages(Mailbox(1));
    Srv.SetFault("QUIT", TFault::Err);
    AddAccount(Srv.Port());
    TRecordingEvents E;
    RunSync(S, E, TestOptions());
    EXPECT_EQ(E.FinalStatus("Box"), "OK");
    EXPECT_EQ(E.RowOf("Box").Security, TConnectionSecurity::Unencrypted) << "no STLS offered";
}

// The client connects to a recording proxy in front of Dovecot, so the checks at the end read the
// bytes that really crossed the connection.
TEST_F(SyncLogin, DovecotsUpgradeCarriesThePasswordEncrypted)
{
    if (!TDovecot::Available())
        GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
    TDovecot Server;
    // Distinctive enough that finding it in the recorded bytes cannot be chance.
    const std::string Password = "pw-that-must-not-show-9431";
    Server.AddUser("dora", Password);
    Server.AddMessage("dora", "From: Joe <joe@example.com>\nTo: dora@example.org\nSubject: Lunch plans\n\nBody\n");
    TTcpProxy Recorder(Server.PlainPort());
    S.AccountList.push_back(MakeAccount("Dora", Recorder.Port(), "dora", Password, "localhost"));
    TRecordingEvents E;
    RunSync(S, E, TestOptions(Server.CaCertificatePem()));
    EXPECT_EQ(E.FinalStatus("Dora"), "OK");
    EXPECT_EQ(E.RowOf("Dora").Security, TConnectionSecurity::Encrypted);
    // Which list the message lands in does not matter here, only that exactly one arrived.
    EXPECT_EQ(S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size(), 1u);
    const std::string Sent = Recorder.ClientToServer();
    // Proves that the recorder saw the start of the session; without it the searches below could
    // pass on an empty record.
    EXPECT_NE(Sent.find("STLS\r\n"), std::string::npos);
    EXPECT_EQ(Sent.find(Password), std::string::npos) << "the password crossed in the clear";
    EXPECT_EQ(Sent.find("dora"), std::string::npos) << "so did the user name";
    EXPECT_EQ(Recorder.ServerToClient().find("Lunch plans"), std::string::npos) << "headers came in the clear";
}
