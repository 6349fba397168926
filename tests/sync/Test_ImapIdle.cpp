// IMAP watches that wait on INBOX with IDLE: against the scripted IMAP server (new mail, IDLE sent
// again, servers that end the watch for good) and Dovecot's imapd (a delivery noticed).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DovecotServer.h"
#include "ScriptedImapServer.h"
#include "StandInOAuthServer.h"
#include "SyncHarness.h"
#include "Unit_OAuthToken.h"
#include "Unit_ImapIdle.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// What the watches told, waited for as a person would wait for a notification.
struct TNewMailLog {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Accounts;

    std::function<void(const std::string&)> Callback()
    {
        return [this](const std::string& Account) {
            {
                std::lock_guard L(Lock);
                Accounts.push_back(Account);
            }
            Changed.notify_all();
        };
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard L(Lock);
        return Accounts;
    }
    bool WaitFor(std::size_t Count, std::chrono::milliseconds Within = std::chrono::seconds(10))
    {
        std::unique_lock L(Lock);
        return Changed.wait_for(L, Within, [&] { return Accounts.size() >= Count; });
    }
};

template <class TCondition>
bool Eventually(TCondition Condition, std::chrono::milliseconds Within = std::chrono::seconds(10))
{
    const auto End = std::chrono::steady_clock::now() + Within;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= End)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::size_t CountOf(const std::vector<std::string>& Commands, const std::string& Command)
{
    return static_cast<std::size_t>(std::count(Commands.begin(), Commands.end(), Command));
}

TWatchAccount WatchOf(const TScriptedImapServer& Srv, std::string Password = "pass")
{
    return {"Box", "127.0.0.1", "user", std::move(Password), Srv.Port(), false, TEncryption::Unknown, {}};
}

TScriptedImapMessage Mail(std::uint32_t Uid)
{
    return {Uid, "From: Joe <joe@example.com>\r\nSubject: Hello " + std::to_string(Uid) + "\r\n", "Hi.\r\n"};
}

}  // namespace

TEST(ImapIdle, RetryPausesGrowToAQuarterOfAnHour)
{
    const std::pair<int, int> Cases[] = {{0, 30000}, {1, 30000}, {2, 60000}, {3, 120000}, {5, 480000},
                                         {6, 900000}, {1000, 900000}};
    for (const auto& [Failures, Ms] : Cases)
        EXPECT_EQ(IdleRetryDelayMs(Failures), Ms) << Failures;
}

// New mail wakes the watch at once, over the one connection it keeps; IDLE is sent again on time,
// each ended with DONE; and the watch stops within moments when asked.
TEST(ImapIdle, NewMailWakesTheWatchAndIdleIsRenewed)
{
    EnsureQtApplication();
    TScriptedImapServer Srv;
    Srv.SetMessages("INBOX", {Mail(1)});
    TAccessTokens Tokens;
    TNewMailLog Log;
    auto Watch = std::make_unique<TImapWatch>(WatchOf(Srv), TestOptions(), Tokens, Log.Callback(), 300);
    ASSERT_TRUE(Eventually([&] { return CountOf(Srv.Commands(), "IDLE") >= 3; })) << "renewed every 300 ms";
    EXPECT_GE(CountOf(Srv.Commands(), "DONE"), 2u);
    EXPECT_TRUE(Log.Seen().empty()) << "nothing new yet";
    Srv.NewMail(Mail(2));
    ASSERT_TRUE(Log.WaitFor(1));
    EXPECT_EQ(Log.Seen(), std::vector<std::string>{"Box"});
    Srv.NewMail(Mail(3));
    ASSERT_TRUE(Log.WaitFor(2)) << "and again, on the same connection";
    EXPECT_EQ(Srv.Connections(), 1);
    EXPECT_EQ(Watch->State(), TWatchState::Watching);
    const auto Commands = Srv.Commands();
    EXPECT_EQ(std::count_if(Commands.begin(), Commands.end(), [](const std::string& C) { return C.rfind("SELECT", 0) == 0; }), 1);
    EXPECT_FALSE(std::any_of(Commands.begin(), Commands.end(), [](const std::string& C) { return C.find("FETCH") != C.npos; }))
        << "a watch only watches; the check it starts reads the mail";

    const auto Start = std::chrono::steady_clock::now();
    Watch.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(3));
}

// A server without IDLE, a refused password and a refused certificate end the watch for good after one
// connection: no server is asked again and again for what it refused.
TEST(ImapIdle, WhatCannotWorkEndsTheWatchAfterOneTry)
{
    EnsureQtApplication();
    const struct {
        const char* Name;
        std::function<void(TScriptedImapServer&)> Prepare;
        std::string Password;
        TEncryption Encryption;
        TWatchState Expected;
    } Cases[] = {
        {"no IDLE", [](TScriptedImapServer& S) { S.SetCapabilities({"IMAP4rev1", "AUTH=PLAIN"}, {"IMAP4rev1"}); }, "pass",
         TEncryption::Unknown, TWatchState::NoIdle},
        {"password refused", [](TScriptedImapServer&) {}, "wrong", TEncryption::Unknown, TWatchState::Refused},
        {"encryption gone", [](TScriptedImapServer&) {}, "pass", TEncryption::Required, TWatchState::Refused},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScriptedImapServer Srv;
        C.Prepare(Srv);
        TAccessTokens Tokens;
        TNewMailLog Log;
        TWatchAccount A = WatchOf(Srv, C.Password);
        A.Encryption = C.Encryption;
        TImapWatch Watch(A, TestOptions(), Tokens, Log.Callback());
        ASSERT_TRUE(Eventually([&] { return Watch.State() != TWatchState::Watching; }));
        EXPECT_EQ(Watch.State(), C.Expected);
        EXPECT_EQ(Srv.Connections(), 1);
        const auto Commands = Srv.Commands();
        EXPECT_EQ(std::count_if(Commands.begin(), Commands.end(),
                                [](const std::string& L) { return L.rfind("LOGIN", 0) == 0 || L.rfind("AUTHENTICATE", 0) == 0; }),
                  C.Encryption == TEncryption::Required ? 0 : 1)
            << "no password where encryption was expected and is gone";
    }
}

// An OAuth2 account's watch uses only a token a run has fetched: without one it does not connect at
// all; with one it signs in with it (Dovecot's oauth2 passdb, over STARTTLS).
TEST(ImapIdle, BearerWatchUsesTheRunsToken)
{
    EnsureQtApplication();
    TScriptedImapServer Srv;
    TAccessTokens Tokens;
    TNewMailLog Log;
    TWatchAccount A = WatchOf(Srv, "refresh-1");
    A.OAuth = true;
    {
        TImapWatch Waiting(A, TestOptions(), Tokens, Log.Callback());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Srv.Connections(), 0) << "no token yet: nothing to offer";
    }
    if (!TDovecot::ImapAvailable())
        GTEST_SKIP() << "Dovecot's imapd is not installed (scripts/setup installs dovecot-imapd)";
    TStandInOAuthServer Provider;
    TDovecot Server(true, Provider.Port());
    Server.AddTokenUser("alice");
    std::string Refresh;
    Provider.IssueTokens("alice", &Refresh);
    const TSignIn SignIn{"Custom", Provider.BaseUrl() + "/authorize", Provider.BaseUrl() + "/token", "mail", "ostrel-test"};
    const TTokenAnswer Answer = RefreshAccessToken(SignIn, Refresh, nullptr);
    ASSERT_EQ(Answer.Result, TTokenResult::Ok);
    Tokens.Put(Refresh, Answer.AccessToken, SteadyNowMs(), Answer.ExpiresIn);
    TImapWatch Watch({"Token", "localhost", "alice", Refresh, Server.ImapPlainPort(), true, TEncryption::Required, {}},
                     TestOptions(Server.CaCertificatePem()), Tokens, Log.Callback());
    for (int i = 0; i < 20 && !Log.WaitFor(1, std::chrono::milliseconds(1500)); ++i)
        Server.AddMessage("alice", "From: Joe <joe@example.com>\nTo: alice@example.org\nSubject: Hi\n\nBody\n");
    ASSERT_FALSE(Log.Seen().empty());
    EXPECT_EQ(Log.Seen().front(), "Token");
}

// The set of watches follows the accounts: only active IMAP accounts, a changed account gets a new
// watch, and switching background checks off stops them all.
TEST(ImapIdle, WatchesFollowTheAccounts)
{
    EnsureQtApplication();
    TScriptedImapServer Srv;
    TAccessTokens Tokens;
    TNewMailLog Log;
    TImapWatchers Watchers(TestOptions(), Tokens, Log.Callback());
    const auto Account = [&](std::string Name, TProtocol P, bool Active) {
        TAccount A;
        A.Name = std::move(Name);
        A.Server = "127.0.0.1";
        A.Port = Srv.Port();
        A.User = "user";
        A.Password = "pass";
        A.Protocol = P;
        A.Active = Active;
        return A;
    };
    std::vector<TAccount> Accounts{Account("Imap", TProtocol::Imap, true), Account("Pop", TProtocol::Pop3, true),
                                   Account("Off", TProtocol::Imap, false)};
    Watchers.Update(Accounts, {}, true);
    const TImapWatch* First = Watchers.Find("Imap");
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(Watchers.Find("Pop"), nullptr);
    EXPECT_EQ(Watchers.Find("Off"), nullptr);
    Watchers.Update(Accounts, {}, true);
    EXPECT_EQ(Watchers.Find("Imap"), First) << "unchanged: the same watch goes on";
    Accounts[0].Password = "new";
    Watchers.Update(Accounts, {{"Imap", "AB:CD"}}, true);
    ASSERT_NE(Watchers.Find("Imap"), nullptr);
    EXPECT_EQ(Watchers.Find("Imap")->Account().Secret, "new");
    EXPECT_EQ(Watchers.Find("Imap")->Account().TrustedFingerprint, "AB:CD");
    Watchers.Update(Accounts, {}, false);
    EXPECT_EQ(Watchers.Find("Imap"), nullptr);
}

// Dovecot's imapd: a message delivered into the mailbox wakes the watch, over STARTTLS.
TEST(ImapIdleDovecot, ADeliveryWakesTheWatch)
{
    if (!TDovecot::ImapAvailable())
        GTEST_SKIP() << "Dovecot's imapd is not installed (scripts/setup installs dovecot-imapd)";
    EnsureQtApplication();
    TDovecot Server(true, 0, TImapLayout::SpecialUse);
    Server.AddUser("dora", "pw");
    TAccessTokens Tokens;
    TNewMailLog Log;
    TWatchAccount A{"Dora", "localhost", "dora", "pw", Server.ImapPlainPort(), false, TEncryption::Required, {}};
    TImapWatch Watch(A, TestOptions(Server.CaCertificatePem()), Tokens, Log.Callback());
    // The watch is idle once Dovecot counts a logged-in IMAP session; a delivery before that is found
    // by the SELECT and wakes nothing, so deliveries go on until one is told.
    for (int i = 0; i < 20 && !Log.WaitFor(1, std::chrono::milliseconds(1500)); ++i)
        Server.AddMessage("dora", "From: Joe <joe@example.com>\nTo: dora@example.org\nSubject: Hi\n\nBody\n");
    const auto Seen = Log.Seen();
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(Seen.front(), "Dora");
    EXPECT_EQ(Watch.State(), TWatchState::Watching);
}
