// Whole runs of accounts that sign in with OAuth2: a real Dovecot that checks bearer tokens with the
// stand-in provider, and the scripted server where the POP3 side must stay untouched.
#include <gtest/gtest.h>

#include <algorithm>

#include "DovecotServer.h"
#include "ScriptedPop3Server.h"
#include "StandInOAuthServer.h"
#include "TcpProxy.h"
#include "Unit_EncryptionRule.h"
#include "SyncHarness.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

std::string Raw(const std::string& From, const std::string& Subject)
{
    return "From: " + From + "\r\nTo: Alice <alice@example.org>\r\nSubject: " + Subject +
           "\r\nDate: Tue, 15 Dec 2026 07:00:00 +0000\r\n\r\nBody that is never fetched.\r\n";
}

TSignIn SignInWith(const TStandInOAuthServer& Provider, const std::string& TokenUrl = {})
{
    return {"Custom", Provider.BaseUrl() + "/authorize", TokenUrl.empty() ? Provider.BaseUrl() + "/token" : TokenUrl,
            "mail offline", "ostrel-test"};
}

std::size_t CountOf(const TSharedState& S, const std::string& Account)
{
    std::size_t N = 0;
    for (const TMessageList* L : {&S.MesListSpam, &S.MesListUnsorted, &S.MesListFriends, &S.PrevSpam,
                                  &S.PrevUnsorted, &S.PrevFriends})
        N += static_cast<std::size_t>(std::count_if(L->begin(), L->end(), [&](const auto& M) { return M->Account == Account; }));
    return N;
}

// One TSyncRun for several runs, as the main window keeps it: its access tokens last across them.
TRunResult RunAgain(TSyncRun& Run, TRecordingEvents& Events)
{
    Events.Run = &Run;
    TRunResult R;
    if (!Run.Start())
        return R;
    R.Ended = Events.WaitForEnd(60);
    EXPECT_TRUE(R.Ended);
    R.Sound = Run.Finish();
    Events.Run = nullptr;
    return R;
}

// No token may reach a status row.
void ExpectNoSecretIn(TRecordingEvents& E, const std::string& Account, const std::vector<std::string>& Secrets)
{
    for (const std::string& Text : E.Texts(Account))
        for (const std::string& Secret : Secrets) {
            if (!Secret.empty()) {
                EXPECT_EQ(Text.find(Secret), std::string::npos) << Text;
            }
        }
}

class SyncOAuth : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TDovecot::Available())
            GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
        Server = std::make_unique<TDovecot>(true, Provider.Port());
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
        // A known sender: spam would be marked for deletion, and the runs here keep every message.
        S.WhiteAddrList.push_back(AddressRule("joe@example.com"));
        EnsureQtApplication();
    }
    // An account of alice's that signed in earlier: it holds a refresh token, no access token yet.
    TAccount& TokenAccount(const std::string& Name = "Token")
    {
        auto A = MakeAccount(Name, Server->PlainPort(), "alice", "");
        Provider.IssueTokens("alice", &A->Password);
        A->SignIn = SignInWith(Provider);
        S.AccountList.push_back(std::move(A));
        return *S.AccountList.back();
    }
    TStandInOAuthServer Provider;
    std::unique_ptr<TDovecot> Server;
    TempDir Data;
    TSharedState S;
};

}  // namespace

TEST_F(SyncOAuth, PasswordAndOAuthAccountsSideBySideInOneRun)
{
    Server->AddTokenUser("alice");
    Server->AddUser("bob", "pw");
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "For Alice 1"));
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "For Alice 2"));
    Server->AddMessage("bob", Raw("Joe <joe@example.com>", "For Bob"));
    const std::string Refresh = TokenAccount().Password;
    S.AccountList.push_back(MakeAccount("Pass", Server->PlainPort(), "bob", "pw"));

    TRecordingEvents E;
    RunSync(S, E, TestOptions(Server->CaCertificatePem()));
    EXPECT_EQ(E.FinalStatus("Token"), "OK");
    EXPECT_EQ(E.FinalStatus("Pass"), "OK");
    EXPECT_EQ(CountOf(S, "Token"), 2u);
    EXPECT_EQ(CountOf(S, "Pass"), 1u);
    // No access token was kept yet: one refresh, with the account's own refresh token and client.
    EXPECT_EQ(Provider.GrantTypes(), std::vector<std::string>{"refresh_token"});
    EXPECT_NE(Provider.LastTokenForm().find("client_id=ostrel-test"), std::string::npos);
    // Over STLS, as the password goes.
    EXPECT_EQ(E.RowOf("Token").Security, TConnectionSecurity::Encrypted);
    ExpectNoSecretIn(E, "Token", {Refresh, "at-", "rt-"});
    EXPECT_EQ(S.AccountList[0]->Password, Refresh);  // nothing replaced it
}

// An access token serves the runs while it lasts, and one near its end is refreshed before a session
// uses it.
TEST_F(SyncOAuth, AccessTokensLastAcrossRunsAndAreRefreshedBeforeTheyEnd)
{
    Server->AddTokenUser("alice");
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "Hello"));
    for (const auto& [Lifetime, Refreshes] : {std::pair{3600, 1u}, {60, 3u}}) {
        SCOPED_TRACE(Lifetime);
        S.AccountList.clear();
        TokenAccount();
        Provider.SetAccessTokenLifetime(Lifetime);
        const std::size_t Before = Provider.GrantTypes().size();
        TRecordingEvents E;
        TSyncRun Run(S, E, TestOptions(Server->CaCertificatePem()));
        for (int i = 0; i < 3; ++i) {
            RunAgain(Run, E);
            EXPECT_EQ(E.FinalStatus("Token"), "OK");
        }
        EXPECT_EQ(Provider.GrantTypes().size() - Before, Refreshes);
    }
}

// The server refuses a kept token (revoked, or ended early): one fresh token, on the same session.
TEST_F(SyncOAuth, ARefusedTokenIsRefreshedOnceAndTheRunGetsIn)
{
    Server->AddTokenUser("alice");
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "Hello"));
    TokenAccount();
    TRecordingEvents E;
    TSyncRun Run(S, E, TestOptions(Server->CaCertificatePem()));
    RunAgain(Run, E);
    ASSERT_EQ(E.FinalStatus("Token"), "OK");
    Provider.ExpireAccessTokens();
    const int Introspections = Provider.IntrospectRequests();
    RunAgain(Run, E);
    EXPECT_EQ(E.FinalStatus("Token"), "OK");
    EXPECT_EQ(Provider.GrantTypes(), (std::vector<std::string>{"refresh_token", "refresh_token"}));
    // The kept token was tried and refused, then the fresh one let in.
    EXPECT_EQ(Provider.IntrospectRequests() - Introspections, 2);
    EXPECT_EQ(CountOf(S, "Token"), 1u);
}

// The provider no longer takes the refresh token: the account asks for a new sign-in and loses
// nothing, neither on the server nor in its lists.
TEST_F(SyncOAuth, ARevokedSignInAsksToSignInAgainAndKeepsEverything)
{
    Server->AddTokenUser("alice");
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "Hello"));
    Server->AddUser("bob", "pw");
    TokenAccount();
    S.AccountList.push_back(MakeAccount("Pass", Server->PlainPort(), "bob", "pw"));
    {
        TRecordingEvents E;
        RunSync(S, E, TestOptions(Server->CaCertificatePem()));
        ASSERT_EQ(E.FinalStatus("Token"), "OK");
    }
    ASSERT_EQ(S.MesListFriends.size(), 1u);
    S.MesListFriends.front()->DelIt = true;  // marked: must not go while the account cannot sign in
    Provider.RevokeRefreshTokens();
    Provider.ExpireAccessTokens();
    TRecordingEvents E;
    RunSync(S, E, TestOptions(Server->CaCertificatePem()));  // a new run object: nothing kept in memory
    EXPECT_EQ(E.FinalStatus("Token"), StatusSignInAgain);
    EXPECT_EQ(E.FinalStatus("Pass"), "OK");
    EXPECT_EQ(S.AccountList.size(), 2u);
    EXPECT_EQ(Server->MessageCount("alice"), 1u);
    EXPECT_EQ(CountOf(S, "Token"), 1u);
}

// A provider that replaces the refresh token at every refresh: the run reports the new one, and the
// account works on with it.
TEST_F(SyncOAuth, AReplacedRefreshTokenIsReportedAndWorks)
{
    Server->AddTokenUser("alice");
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "Hello"));
    Provider.SetRotateRefreshTokens(true);
    const std::string Old = TokenAccount().Password;
    TRecordingEvents E;
    TSyncRun Run(S, E, TestOptions(Server->CaCertificatePem()));
    RunAgain(Run, E);
    EXPECT_EQ(E.FinalStatus("Token"), "OK");
    const std::vector<TRotatedToken> Rotated = Run.TakeRotatedTokens();
    ASSERT_EQ(Rotated.size(), 1u);
    EXPECT_EQ(Rotated[0].Account, "Token");
    EXPECT_EQ(Rotated[0].Old, Old);
    EXPECT_NE(Rotated[0].New, Old);
    EXPECT_TRUE(Run.TakeRotatedTokens().empty());
    ExpectNoSecretIn(E, "Token", {Old, Rotated[0].New});
    // Kept by the account (the main window does it after the run), the next refresh goes with it: the
    // old one is dead now.
    S.AccountList[0]->Password = Rotated[0].New;
    Provider.ExpireAccessTokens();
    RunAgain(Run, E);
    EXPECT_EQ(E.FinalStatus("Token"), "OK");
    EXPECT_NE(Provider.LastTokenForm().find(Rotated[0].New), std::string::npos);
}

namespace {

// The POP3 side as a scripted server, which records every command and connection.
struct TScriptedRig {
    TStandInOAuthServer Provider;
    TScriptedPop3Server Pop;
    TempDir Data;
    TSharedState S;
    TScriptedRig()
    {
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
        Pop.SetCapabilities({"SASL XOAUTH2", "UIDL", "TOP"});
        auto A = MakeAccount("Token", Pop.Port(), "alice", "");
        Provider.IssueTokens("alice", &A->Password);
        A->SignIn = SignInWith(Provider);
        S.AccountList.push_back(std::move(A));
    }
    std::string Run(int GiveUpMs = 0)
    {
        TRecordingEvents E;
        RunSync(S, E, TestOptions(), -1, 60, [GiveUpMs](TSyncRun& R) { R.ConnectGiveUpMs = GiveUpMs; });
        return E.FinalStatus("Token");
    }
};

}  // namespace

// What the token endpoint says ends the session before the POP3 server is ever reached.
TEST(SyncOAuthScripted, TokenEndpointFailuresEndTheSessionBeforeItConnects)
{
    EnsureQtApplication();
    const struct {
        const char* Name;
        TTokenFault Fault;
        bool Revoke;
        std::string Status;
    } Cases[] = {
        {"server error", TTokenFault::ServerError, false, std::string(StatusTokenRefused) + " (server_error)"},
        {"invalid client", TTokenFault::InvalidClient, false, std::string(StatusTokenRefused) + " (invalid_client)"},
        {"not JSON", TTokenFault::NotJson, false, std::string(StatusTokenAnswerBad)},
        {"huge body", TTokenFault::HugeBody, false, std::string(StatusTokenAnswerBad)},
        {"empty body", TTokenFault::EmptyBody, false, std::string(StatusTokenAnswerBad)},
        {"no access token", TTokenFault::NoAccessToken, false, std::string(StatusTokenAnswerBad)},
        {"refresh token expired", TTokenFault::None, true, std::string(StatusSignInAgain)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScriptedRig R;
        R.Provider.SetTokenFault(C.Fault);
        if (C.Revoke)
            R.Provider.RevokeRefreshTokens();
        EXPECT_EQ(R.Run(), C.Status);
        EXPECT_EQ(R.Provider.TokenRequests(), 1);
        EXPECT_EQ(R.Pop.Connections(), 0);
    }
}

TEST(SyncOAuthScripted, TokenEndpointsOutsideHttpsAreNeverAsked)
{
    EnsureQtApplication();
    for (const char* Url : {"http://localhost:1/token", "http://example.org/token", "ftp://127.0.0.1/token", "token"}) {
        SCOPED_TRACE(Url);
        TScriptedRig R;
        R.S.AccountList[0]->SignIn.TokenUrl = Url;
        EXPECT_EQ(R.Run(), StatusTokenNotHttps);
        EXPECT_EQ(R.Pop.Connections(), 0);
    }
    // No answer at all is retried like a server that cannot be reached, until a check gives up.
    TScriptedRig R;
    R.S.AccountList[0]->SignIn.TokenUrl = "http://127.0.0.1:1/token";
    EXPECT_EQ(R.Run(1500), StatusNotReached);
    EXPECT_EQ(R.Pop.Connections(), 0);
}

TEST(SyncOAuthScripted, ServersThatDoNotTakeTheTokenNeverSeeAPassword)
{
    EnsureQtApplication();
    const auto ExpectNoLogin = [](const TScriptedRig& R) {
        for (const std::string& C : R.Pop.Commands())
            EXPECT_TRUE(C.rfind("USER", 0) != 0 && C.rfind("PASS", 0) != 0 && C.rfind("AUTH", 0) != 0) << C;
    };
    // A server that takes XOAUTH2 but does not encrypt is never sent the token, on this machine too
    // and whatever the user allowed for passwords.
    for (const TEncryption Known : {TEncryption::Unknown, TEncryption::ClearAllowed}) {
        TScriptedRig R;
        R.S.AccountList[0]->Encryption = Known;
        EXPECT_EQ(R.Run(), StatusBearerNeedsEncryption);
        EXPECT_EQ(R.Pop.Connections(), 1);
        ExpectNoLogin(R);
    }
}

// A server without an OAuth2 mechanism (Dovecot without the oauth2 passdb, over STLS) is told nothing.
TEST(SyncOAuthDovecot, AServerWithoutOAuth2IsNotTried)
{
    if (!TDovecot::Available())
        GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
    EnsureQtApplication();
    TStandInOAuthServer Provider;
    TDovecot Server;
    Server.AddUser("alice", "pw");
    TTcpProxy Recorder(Server.PlainPort());
    TempDir Data;
    TSharedState S;
    S.DataDir = ChooseDataDir(Data.Path(), "");
    auto A = MakeAccount("Token", Recorder.Port(), "alice", "", "localhost");
    Provider.IssueTokens("alice", &A->Password);
    A->SignIn = SignInWith(Provider);
    S.AccountList.push_back(std::move(A));
    TRecordingEvents E;
    RunSync(S, E, TestOptions(Server.CaCertificatePem()));
    EXPECT_EQ(E.FinalStatus("Token"), StatusNoOAuth);
    EXPECT_NE(Recorder.ClientToServer().find("STLS\r\n"), std::string::npos);
}

// The server refuses even a fresh token: said so after one refresh, and no password is ever tried.
TEST_F(SyncOAuth, ATokenTheServerAlwaysRefusesEndsAfterOneRefresh)
{
    Server->AddTokenUser("alice");
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "Hello"));
    TokenAccount();
    Provider.RefuseAllAccessTokens();
    TRecordingEvents E;
    RunSync(S, E, TestOptions(Server->CaCertificatePem()));
    EXPECT_EQ(E.FinalStatus("Token"), StatusSignInRefused);
    EXPECT_EQ(Provider.GrantTypes(), (std::vector<std::string>{"refresh_token", "refresh_token"}));
    EXPECT_EQ(Provider.IntrospectRequests(), 2);
    EXPECT_EQ(CountOf(S, "Token"), 0u);
}
