// A server seen to encrypt never gets a secret unencrypted again: the rule a session's login follows,
// what runs teach and Ostrel.ini keeps of it, the check a new account's server gets, and whole runs
// against a server whose offer of encryption went away (a recording proxy shows what crossed).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "../sync/SyncHarness.h"
#include "DovecotServer.h"
#include "ScriptedPop3Server.h"
#include "TcpProxy.h"
#include "Unit_EncryptionFacts.h"
#include "Unit_EncryptionRule.h"
#include "Unit_OstrelSettings.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

constexpr TEncryption Unknown = TEncryption::Unknown, Required = TEncryption::Required,
                      ClearAllowed = TEncryption::ClearAllowed;

std::unique_ptr<TAccount> Named(const char* Name, TEncryption Known = Unknown)
{
    auto A = MakeAccount(Name, 110, "u", "p", "pop.example.org");
    A->Encryption = Known;
    return A;
}

}  // namespace

TEST(EncryptionRule, WhoGetsASecretOverWhichSession)
{
    for (const char* Host : {"127.0.0.1", "127.4.5.6", "::1", "[::1]", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1", "localhost",
                             "LocalHost"})
        EXPECT_TRUE(IsLoopbackHost(Host)) << Host;
    for (const char* Host : {"", "128.0.0.1", "10.0.0.1", "::2", "pop.example.org", "localhost.example.org",
                             "127.0.0.1.example.org", "::ffff:10.0.0.1"})
        EXPECT_FALSE(IsLoopbackHost(Host)) << Host;

    const std::string_view Go;
    const struct {
        TEncryption Known;
        bool Encrypted, Loopback, Bearer;
        std::string_view Refusal;
    } Cases[] = {
        {Unknown, true, false, true, Go},
        {Required, true, false, false, Go},
        {Unknown, false, true, false, Go},  // the demo, a local proxy
        {Unknown, false, false, false, StatusNotEncrypted},
        {ClearAllowed, false, false, false, Go},
        {Required, false, true, false, StatusEncryptionGone},  // a downgrade on this machine too
        {Required, false, false, true, StatusEncryptionGone},
        {ClearAllowed, false, false, true, StatusBearerNeedsEncryption},
        {Unknown, false, true, true, StatusBearerNeedsEncryption},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(RefuseUnencrypted(C.Known, C.Encrypted, C.Loopback, C.Bearer), C.Refusal)
            << int(C.Known) << C.Encrypted << C.Loopback << C.Bearer;

    EXPECT_EQ(EncryptionLostText(Required, TPop3Error::TlsRefused, false), StatusEncryptionGone);
    EXPECT_EQ(EncryptionLostText(Required, TPop3Error::Tls, false), StatusEncryptionGone);
    EXPECT_EQ(EncryptionLostText(Required, TPop3Error::Tls, true), "") << "the certificate has its own status";
    EXPECT_EQ(EncryptionLostText(Unknown, TPop3Error::TlsRefused, false), "");
    EXPECT_EQ(EncryptionLostText(Required, TPop3Error::Timeout, false), "");
}

TEST(EncryptionFacts, RunsTeachThemAndOstrelIniKeepsThemByName)
{
    TAccountList Accounts;
    Accounts.push_back(Named("Home"));
    Accounts.push_back(Named("Work", ClearAllowed));
    Accounts.push_back(Named("Lab \xe9t\xe9"));
    Accounts.push_back(Named("Old", Required));
    TStatusRow Encrypted{"Lab \xe9t\xe9", "OK"}, Plain{"Home", "OK"}, Upgraded{"Work", "OK"};
    Encrypted.Security = TConnectionSecurity::Encrypted;
    Plain.Security = TConnectionSecurity::Unencrypted;
    Upgraded.Security = TConnectionSecurity::Encrypted;
    EXPECT_TRUE(RememberEncryption(Accounts, {Encrypted, Plain}));
    EXPECT_FALSE(RememberEncryption(Accounts, {Encrypted, Plain})) << "nothing new";
    // A server the user let have the password unencrypted that now encrypts keeps encrypting.
    EXPECT_TRUE(RememberEncryption(Accounts, {Upgraded}));
    EXPECT_EQ(Accounts[0]->Encryption, Unknown);

    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    TOstrelSettings S;
    S.Encryption = EncryptionsOf(Accounts);
    EXPECT_EQ(S.Encryption, (std::vector<TAccountEncryption>{{"Work", Required}, {"Lab \xe9t\xe9", Required}, {"Old", Required}}));
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);

    // Renamed in the options, the account's entry is written under its new name; a removed account's goes.
    Accounts[2]->Name = "Lab";
    Accounts.erase(Accounts.begin() + 3);
    Accounts[0]->Encryption = ClearAllowed;
    EXPECT_EQ(EncryptionsOf(Accounts), (std::vector<TAccountEncryption>{{"Home", ClearAllowed}, {"Work", Required}, {"Lab", Required}}));

    // Back onto the accounts Accounts.dat gives, names in another case; hand-written entries that say
    // nothing known are dropped.
    std::ofstream(OstrelSettingsPath(Dir), std::ios::trunc)
        << "[Encryption]\nsize=4\n1\\Account=HOME\n1\\Known=ClearAllowed\n2\\Account=work\n2\\Known=Required\n"
        << "3\\Account=Lab\n3\\Known=Maybe\n4\\Known=Required\n";
    TAccountList Loaded;
    Loaded.push_back(Named("Home"));
    Loaded.push_back(Named("Work"));
    Loaded.push_back(Named("Lab"));
    ApplyEncryptions(Loaded, LoadOstrelSettings(Dir, 46000).Encryption);
    EXPECT_EQ(Loaded[0]->Encryption, ClearAllowed);
    EXPECT_EQ(Loaded[1]->Encryption, Required);
    EXPECT_EQ(Loaded[2]->Encryption, Unknown);
}

// The check a new account's server gets sends nothing secret and tells the three answers apart.
TEST(EncryptionProbe, PlainEncryptingAndUnreachableServers)
{
    EnsureQtApplication();
    const std::atomic<bool> NotCanceled{false};
    const TPop3Options Options = TestOptions();
    const auto Probe = [&](int Port) {
        auto T = MakeSocketTransport(Options, &NotCanceled);
        return ProbeServer(*T, Options, "127.0.0.1", Port);
    };
    {
        TScriptedPop3Server Plain;
        Plain.SetCapabilities({"USER", "UIDL"});
        EXPECT_EQ(Probe(Plain.Port()), TServerOffer::Plain);
        EXPECT_EQ(Plain.Commands(), (std::vector<std::string>{"CAPA", "QUIT"}));
    }
    for (const TStlsHandshake Mode : {TStlsHandshake::Garbage, TStlsHandshake::None}) {
        // STLS offered counts, also when its handshake then fails or the command is refused.
        TScriptedPop3Server Offering;
        Offering.SetCapabilities({"USER", "STLS"});
        Offering.SetStlsHandshake(Mode);
        EXPECT_EQ(Probe(Offering.Port()), TServerOffer::Encrypts);
    }
    int Closed = 0;
    {
        TScriptedPop3Server Gone;
        Closed = Gone.Port();
    }
    EXPECT_EQ(Probe(Closed), TServerOffer::Unreachable);
    if (TDovecot::Available()) {
        TDovecot Server;
        EXPECT_EQ(Probe(Server.PlainPort()), TServerOffer::Encrypts);
    }
}

namespace {

const char* const Header = "From: Joe <joe@example.com>\r\nTo: Dora <dora@example.org>\r\nSubject: Lunch plans\r\n";

std::string StatusOfRun(TSharedState& S, const TPop3Options& Options, const std::string& Account)
{
    TRecordingEvents E;
    RunSync(S, E, Options);
    return E.FinalStatus(Account);
}

}  // namespace

// Seen to encrypt once (Dovecot's STLS), the account then meets a server on the same path that no
// longer offers it, refuses it or breaks the handshake: nothing secret crosses, and the status says why.
TEST(EncryptionDowngrade, AServerSeenToEncryptGetsNoSecretWhenTheOfferGoes)
{
    if (!TDovecot::Available())
        GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
    EnsureQtApplication();
    const std::string Password = "pw-never-in-the-clear-5512";
    TempDir Data;
    TSharedState S;
    S.DataDir = ChooseDataDir(Data.Path(), "");
    {
        TDovecot Server;
        Server.AddUser("dora", Password);
        S.AccountList.push_back(MakeAccount("Dora", Server.PlainPort(), "dora", Password, "localhost"));
        TRecordingEvents E;
        RunSync(S, E, TestOptions(Server.CaCertificatePem()));
        ASSERT_EQ(E.FinalStatus("Dora"), "OK");
        EXPECT_TRUE(RememberEncryption(S.AccountList, {E.RowOf("Dora")}));
        ASSERT_EQ(S.AccountList[0]->Encryption, Required);
    }
    const struct {
        const char* Name;
        std::function<void(TScriptedPop3Server&)> Setup;
    } Cases[] = {
        {"STLS no longer offered", [](auto& Srv) { Srv.SetCapabilities({"TOP", "UIDL", "USER"}); }},
        {"no CAPA at all", [](auto&) {}},
        {"STLS offered, then refused",
         [](auto& Srv) {
             Srv.SetCapabilities({"TOP", "UIDL", "STLS", "USER"});
             Srv.SetFault("STLS", TFault::Err);
         }},
        {"handshake answered with garbage",
         [](auto& Srv) {
             Srv.SetCapabilities({"TOP", "UIDL", "STLS", "USER"});
             Srv.SetStlsHandshake(TStlsHandshake::Garbage);
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScriptedPop3Server Srv;
        Srv.SetCredentials("dora", Password);
        Srv.SetMessages({{"u1", Header, 1000}});
        C.Setup(Srv);
        TTcpProxy Recorder(Srv.Port());
        S.AccountList[0]->Port = Recorder.Port();
        EXPECT_EQ(StatusOfRun(S, TestOptions(), "Dora"), StatusEncryptionGone);
        const std::string Sent = Recorder.ClientToServer();
        EXPECT_EQ(Sent.find(Password), std::string::npos) << Sent;
        EXPECT_EQ(Sent.find("USER"), std::string::npos) << Sent;
        EXPECT_EQ(Sent.find("PASS"), std::string::npos) << Sent;
        EXPECT_EQ(Srv.Connections(), 1) << "not tried again";
    }
    // The same server for an account that never saw encryption: on this machine it is let in.
    TScriptedPop3Server Plain;
    Plain.SetCredentials("dora", Password);
    Plain.SetMessages({{"u1", Header, 1000}});
    S.AccountList[0]->Port = Plain.Port();
    S.AccountList[0]->Encryption = Unknown;
    EXPECT_EQ(StatusOfRun(S, TestOptions(), "Dora"), "OK");
}
