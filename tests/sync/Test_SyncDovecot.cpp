// Whole runs against a real Dovecot POP3 server, plain and over TLS.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QCryptographicHash>
#include <QSslCertificate>

#include "DovecotServer.h"
#include "SyncHarness.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

std::string Raw(const std::string& From, const std::string& To, const std::string& Subject)
{
    // An empty To leaves the whole line out instead of writing an empty one. The tests use that
    // for mail without a recipient.
    std::string R = "From: " + From + "\r\n";
    if (!To.empty())
        R += "To: " + To + "\r\n";
    return R + "Subject: " + Subject + "\r\nDate: Tue, 15 Dec 2026 07:00:00 +0000\r\n\r\nBody that is never fetched.\r\n";
}

// In sorted order: runs with several workers fill the lists in no fixed order.
std::vector<std::string> SortedSubjects(const TMessageList& L)
{
    std::vector<std::string> R;
    for (const auto& M : L)
        R.push_back(M->Subject);
    std::sort(R.begin(), R.end());
    return R;
}

// Gives each test its own server, data folder and state. The server sits behind a pointer so that
// it is created only once Dovecot is known to be installed.
class SyncDovecot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so the bodies can use
        // Server without checking it.
        if (!TDovecot::Available())
            GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
        Server = std::make_unique<TDovecot>();
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
        // The first test expects a run to report a sound, so the option has to be on.
        S.OptionsRecord.PlaySound = true;
    }
    std::unique_ptr<TDovecot> Server;
    TempDir Data;
    TSharedState S;
};

}  // namespace

// Follows the same mailbox through three runs, with a save and reload after the first. The
// server's count goes from 5 to 4 by the fiery rule, to 3 by the removal from outside, and to 0 by
// the marks.
TEST_F(SyncDovecot, FirstRunSortsSecondConfirmsThenMarkedAndVanishedGo)
{
    Server->AddUser("alice", "secret");
    // The file name is kept because this message is later removed behind the program's back.
    const std::string FriendFile = Server->AddMessage("alice", Raw("Friend <friend@home.org>", "Me <me@example.org>", "Lunch on Friday"));
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "Mary Smith <mary@example.org>", "Lunch plans"));
    Server->AddMessage("alice", Raw("Promo <promo@casino.biz>", "Me <me@example.org>", "Your weekly letter"));
    Server->AddMessage("alice", Raw("Burn <x@fire.example>", "Me <me@example.org>", "Hello there"));
    // With no To line and a sender on none of the lists, this message can reach spam only through
    // the heuristic pass.
    Server->AddMessage("alice", Raw("Ann <ann@example.net>", "", "Minutes"));
    S.WhiteAddrList.push_back(AddressRule("friend@home.org"));
    S.BlackAddrList.push_back(AddressRule("casino.biz"));
    S.FireAddrList.push_back(AddressRule("fire.example"));
    S.AccountList.push_back(MakeAccount("Home", Server->PlainPort(), "alice", "secret"));

    TRecordingEvents E1;
    const TRunResult R1 = RunSync(S, E1, TestOptions(Server->CaCertificatePem()));
    EXPECT_TRUE(R1.Sound);
    EXPECT_EQ(E1.FinalStatus("Home"), "OK");
    const auto T = E1.Texts("Home");
    EXPECT_EQ(T.front(), "Connecting");
    EXPECT_NE(std::find(T.begin(), T.end(), "Synchronization [5/5]"), T.end());
    // The last text is the final status, so the one before it shows that the connection was closed
    // first.
    EXPECT_EQ(T[T.size() - 2], "Disconnecting");
    EXPECT_EQ(E1.ActionStates, std::vector<bool>{false});

    EXPECT_EQ(SortedSubjects(S.MesListFriends), std::vector<std::string>{"Lunch on Friday"});
    EXPECT_EQ(SortedSubjects(S.MesListUnsorted), std::vector<std::string>{"Lunch plans"});
    // The black sender on arrival, and the mail without To by the heuristic pass (an empty recipient).
    EXPECT_EQ(SortedSubjects(S.MesListSpam), (std::vector<std::string>{"Minutes", "Your weekly letter"}));
    for (const auto& M : S.MesListSpam)
        if (M->Subject == "Minutes") {
            // A missing To line is stored as one recipient with empty name and address, not as an
            // empty list.
            EXPECT_EQ(M->Recipients, (TEmailAddressList{{"", ""}}));
        }
    EXPECT_EQ(S.FireAddrList[0]->MessageCount, 1);
    EXPECT_EQ(Server->MessageCount("alice"), 4u) << "the fiery message is deleted during the run";
    EXPECT_EQ(S.WhiteAddrList[0]->MessageCount, 1);
    for (const auto& M : S.MesListUnsorted) {
        EXPECT_EQ(M->Account, "Home");
        EXPECT_GT(M->Size, 0);
    }

    // The user marks one message; the program is closed and started again.
    S.MesListUnsorted[0]->DelIt = true;
    // The new state gets only the two paths; marks, rules and messages have to come back from what
    // is saved here.
    SaveState(S);
    TSharedState T2;
    T2.DataDir = S.DataDir;
    T2.SecretKeyFile = S.SecretKeyFile;
    LoadState(T2);
    // Loaded messages wait in the Prev lists. A run moves them to the current lists once it finds
    // them on the server.
    ASSERT_EQ(T2.PrevUnsorted.size(), 1u);
    Server->RemoveMessage("alice", FriendFile);

    TRecordingEvents E2;
    RunSync(T2, E2, TestOptions(Server->CaCertificatePem()));
    EXPECT_EQ(E2.FinalStatus("Home"), "OK");
    // Stored messages are confirmed, not classified again; the marked one only comes back this run.
    EXPECT_EQ(T2.WhiteAddrList[0]->MessageCount, 1);
    EXPECT_EQ(SortedSubjects(T2.MesListUnsorted), std::vector<std::string>{"Lunch plans"});
    EXPECT_TRUE(T2.MesListUnsorted[0]->DelIt);
    EXPECT_TRUE(T2.MesListFriends.empty()) << "the vanished message is not confirmed";
    // A stored message that the server no longer has stays behind in its Prev list.
    EXPECT_EQ(T2.PrevFriends.size(), 1u);
    // Four were left after the first run and one was removed by hand, so this run itself deleted
    // nothing.
    EXPECT_EQ(Server->MessageCount("alice"), 3u);

    TRecordingEvents E3;
    // Runs on the same state without a reload, so what the second run confirmed is what this one
    // acts on.
    RunSync(T2, E3, TestOptions(Server->CaCertificatePem()));
    // The user's mark, and the spam (marked on arrival), are deleted on the server now.
    EXPECT_TRUE(T2.MesListUnsorted.empty());
    EXPECT_TRUE(T2.MesListSpam.empty());
    // The three that go are "Lunch plans" by the user's mark and the two spam messages.
    EXPECT_EQ(Server->MessageCount("alice"), 0u);
}

namespace {

// How often Text is in Dovecot's log, once it is there at all: its log process may write a line a
// moment after the reply it belongs to went out.
std::size_t InLog(const TDovecot& Server, const std::string& Text)
{
    // Reads the log up to 100 times with 50 ms between reads, so a text that never appears costs
    // about 5 seconds and gives 0. The first read that holds the text ends the wait, and the count
    // is what that read contained.
    std::size_t N = 0;
    for (int i = 0; i < 100 && N == 0; ++i) {
        // No pause before the first read, so a line already written costs no time.
        if (i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string Log = Server.Log();
        for (std::size_t At = Log.find(Text); At != std::string::npos; At = Log.find(Text, At + 1))
            ++N;
    }
    return N;
}

// The SHA-256 fingerprint as the program shows and keeps it.
std::string FingerprintOf(const std::string& Pem)
{
    // SHA-256 has 32 bytes, which gives 64 upper-case hex digits and 31 colons, 95 characters in
    // all. The tests compare pins as text, so case and separators matter.
    const QSslCertificate C(QByteArray::fromStdString(Pem), QSsl::Pem);
    return C.digest(QCryptographicHash::Sha256).toHex(':').toUpper().toStdString();
}

}  // namespace

// Runs each way of reaching TLS twice, first without and then with the pin, and finally offers the
// same pin to a different server.
TEST_F(SyncDovecot, CertificatesAreVerifiedAndOnlyTheOneTheUserTrustsIsLetThrough)
{
    Server->AddUser("bob", "pw");
    Server->AddMessage("bob", Raw("Joe <joe@example.com>", "Mary Smith <mary@example.org>", "Lunch plans"));
    // No certificate is passed in here, unlike in the other tests, so nothing vouches for the
    // self-signed one.
    TPop3Options O = TestOptions();
    // A port listed here speaks TLS from the start; the plain port is left out and is upgraded by
    // STLS.
    O.TlsPorts = {Server->TlsPort()};
    const std::string Pin = FingerprintOf(Server->CaCertificatePem());
    const std::string NotTrusted = std::string(StatusNotTrusted) + " (self-signed)";

    // Implicit TLS, and STLS on the plain port: both refuse the self-signed certificate at once, say
    // why, and hand its fingerprint to the user. The password never goes out.
    struct Row { const char* Name; int Port; };
    for (const Row& r : {Row{"Secure", Server->TlsPort()}, Row{"Upgraded", Server->PlainPort()}}) {
        SCOPED_TRACE(r.Name);
        S.AccountList.clear();
        // The account is named after the row because pins are filed by account name.
        S.AccountList.push_back(MakeAccount(r.Name, r.Port, "bob", "pw", "localhost"));
        TRecordingEvents Refused;
        const TRunResult R = RunSync(S, Refused, O);
        EXPECT_TRUE(R.Ended) << "not retried without end";
        // The exact list also rules out a second attempt, which would add another "Connecting".
        EXPECT_EQ(Refused.Texts(r.Name), (std::vector<std::string>{"Connecting", "Disconnecting", NotTrusted}));
        // The fingerprint handed over is the very text that the next run uses as its pin.
        EXPECT_EQ(Refused.RowOf(r.Name).Certificate, (TCertificateCheck{Pin, "self-signed"}));
        EXPECT_TRUE(S.MesListUnsorted.empty());

        TRecordingEvents Pinned;
        RunSync(S, Pinned, O, -1, 60, [&](TSyncRun& Run) { Run.TrustedCertificates[r.Name] = Pin; });
        EXPECT_EQ(Pinned.FinalStatus(r.Name), "OK");
        EXPECT_EQ(Pinned.RowOf(r.Name).Security, TConnectionSecurity::Encrypted);
        EXPECT_EQ(SortedSubjects(S.MesListUnsorted), std::vector<std::string>{"Lunch plans"});
        // Emptied so that the next row's check for no messages after a refusal does not see this
        // row's mail.
        S.MesListUnsorted.clear();
    }
    EXPECT_GT(InLog(*Server, "user=<bob>, method=PLAIN"), 0u) << "logged in";

    // Another server's certificate is refused in spite of the pin.
    TDovecot Other;
    Other.AddUser("bob", "pw");
    O.TlsPorts = {Other.TlsPort()};
    S.AccountList.clear();
    // Keeps the account name "Secure", so the pin does apply to this account and only the
    // certificate differs.
    S.AccountList.push_back(MakeAccount("Secure", Other.TlsPort(), "bob", "pw", "localhost"));
    TRecordingEvents Again;
    RunSync(S, Again, O, -1, 60, [&](TSyncRun& Run) { Run.TrustedCertificates["Secure"] = Pin; });
    EXPECT_EQ(Again.FinalStatus("Secure"), NotTrusted);
    EXPECT_EQ(Again.RowOf("Secure").Certificate.Fingerprint, FingerprintOf(Other.CaCertificatePem()));
    // Makes sure the two servers really have different certificates; with equal ones the refusal
    // would prove nothing about the pin.
    EXPECT_NE(Again.RowOf("Secure").Certificate.Fingerprint, Pin);
}

TEST_F(SyncDovecot, AWrongPasswordIsTriedOnceAndSaidSo)
{
    Server->AddUser("carol", "right");
    Server->AddMessage("carol", Raw("Joe <joe@example.com>", "", "Hello"));
    S.AccountList.push_back(MakeAccount("Carol", Server->PlainPort(), "carol", "wrong", "localhost"));
    TRecordingEvents E;
    // The server's certificate is passed in, so the connection itself is accepted and the password
    // is the only thing wrong.
    const TRunResult R = RunSync(S, E, TestOptions(Server->CaCertificatePem()));
    EXPECT_TRUE(R.Ended);
    EXPECT_EQ(E.Texts("Carol"), (std::vector<std::string>{"Connecting", "Disconnecting", std::string(StatusLoginRefused)}));
    // Dovecot answers "-ERR [AUTH] ...": one attempt, one mismatch in its log.
    EXPECT_EQ(InLog(*Server, "Password mismatch"), 1u) << Server->Log();
    // The message is still there after the refused login.
    EXPECT_EQ(Server->MessageCount("carol"), 1u);
}

// Three active accounts run together with a fourth switched off. File events in the data folder
// show how often the message store was replaced.
TEST_F(SyncDovecot, SeveralAccountsAtOnceStoreWrittenPerWorker)
{
    const char* Users[] = {"u1", "u2", "u3"};
    const std::map<std::string, std::string> Subject{{"u1", "Plans for Anna"}, {"u2", "Plans for Bert"}, {"u3", "Plans for Carl"}};
    for (const char* U : Users) {
        Server->AddUser(U, "pw");
        Server->AddMessage(U, Raw(std::string("Joe <joe.") + U + "@example.com>", "Mary Smith <mary@example.org>", Subject.at(U)));
        S.AccountList.push_back(MakeAccount(std::string("Acct ") + U, Server->PlainPort(), U, "pw"));
    }
    // A second message for u3 alone, since progress text appears only from two messages on.
    Server->AddMessage("u3", Raw("Kim <kim@example.com>", "Mary Smith <mary@example.org>", "Later plans"));
    // The login is valid, so the empty status expected below means the account was left alone, not
    // that it failed.
    auto Inactive = MakeAccount("Off", Server->PlainPort(), "u1", "pw");
    Inactive->Active = false;
    S.AccountList.push_back(std::move(Inactive));

    // Non-blocking, so the read loop below ends when the queue is empty instead of waiting for
    // another event.
    const int Watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(Watch, 0);
    // Added before the run so that its events queue up. A file written under another name and
    // renamed into place arrives as IN_MOVED_TO with its final name.
    ASSERT_GE(inotify_add_watch(Watch, (S.DataDir + "Data").c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    TRecordingEvents E;
    RunSync(S, E, TestOptions(Server->CaCertificatePem()));
    int StoreWrites = 0;
    // Events are read in place through a cast pointer, so the buffer needs the alignment of the
    // struct.
    alignas(inotify_event) char Buf[8192];
    for (ssize_t n; (n = read(Watch, Buf, sizeof Buf)) > 0;)
        for (char* P = Buf; P < Buf + n;) {
            const auto* Ev = reinterpret_cast<const inotify_event*>(P);
            // An event with len 0 carries no name, so len is tested before the name is read.
            StoreWrites += (Ev->mask & IN_MOVED_TO) && Ev->len && std::string(Ev->name) == "Messages.dat";
            // len counts the name with its padding, so this lands on the next event.
            // "Messages.dat" with its terminator takes 13 bytes, padded to 16, and with the
            // 16-byte struct the step is 32.
            P += sizeof(inotify_event) + Ev->len;
        }
    close(Watch);
    // One write for each active account, although u3 brought two messages.
    EXPECT_EQ(StoreWrites, 3);

    EXPECT_EQ(SortedSubjects(S.MesListUnsorted), (std::vector<std::string>{"Later plans", "Plans for Anna", "Plans for Bert", "Plans for Carl"}));
    for (const char* U : Users)
        EXPECT_EQ(E.FinalStatus(std::string("Acct ") + U), "OK");
    EXPECT_EQ(E.FinalStatus("Off"), "");
    // One message: no progress text at all; two: 50 and 100 percent.
    for (const auto& T : E.Texts("Acct u1"))
        EXPECT_EQ(T.find("Synchronization"), std::string::npos);
    const auto& H = E.History["Acct u3"];
    EXPECT_NE(std::find(H.begin(), H.end(), std::make_pair(std::string("Synchronization [1/2]"), 50)), H.end());
    EXPECT_NE(std::find(H.begin(), H.end(), std::make_pair(std::string("Synchronization [2/2]"), 100)), H.end());

    // The store holds every account's messages after the last write.
    TSharedState T;
    T.DataDir = S.DataDir;
    LoadState(T);
    // One message each from u1 and u2 and two from u3, so no worker's write lost what another had
    // stored.
    EXPECT_EQ(T.PrevUnsorted.size(), 4u);
}

// Start must refuse both an empty account list and a list whose only account is inactive.
TEST_F(SyncDovecot, NoActiveAccountStartsNothing)
{
    TRecordingEvents E;
    // The run is built by hand here instead of through RunSync, so the Qt application is made sure
    // of first.
    EnsureQtApplication();
    TSyncRun Run(S, E, TestOptions(Server->CaCertificatePem()));
    EXPECT_FALSE(Run.Start());
    // Port 1 has no test server behind it; the account is inactive, so Start must return false
    // without needing one.
    S.AccountList.push_back(MakeAccount("Off", 1, "u", "p"));
    S.AccountList.back()->Active = false;
    EXPECT_FALSE(Run.Start());
    // Neither refused start may leave the run marked as running.
    EXPECT_FALSE(Run.Running());
}
