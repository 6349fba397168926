// What signing in with OAuth2 costs a check, against a real Dovecot that checks bearer tokens with a
// stand-in provider on 127.0.0.1: the same mailbox (every message known) checked with a password, with
// a kept access token (AUTH XOAUTH2), and with a token refreshed at every check (one HTTP request to the
// token endpoint, on the worker's own thread, before the POP3 session).
//
//   bench_oauth_login [checks]     (default 40; needs Dovecot, as the tests do)
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchCorpus.h"
#include "BenchRun.h"
#include "DovecotServer.h"
#include "StandInOAuthServer.h"
#include "Unit_OAuthToken.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;

namespace {


// Milliseconds of each check, from the start of the run to the end of its end-of-run passes.
std::vector<double> Checks(TSyncRun& Run, bench::TWaitingEvents& E, int Count)
{
    std::vector<double> Ms;
    for (int i = 0; i < Count; ++i) {
        E.Ended = false;
        const auto Start = std::chrono::steady_clock::now();
        Run.Start();
        {
            std::unique_lock L(E.M);
            E.Cv.wait(L, [&] { return E.Ended; });
        }
        Run.Finish();
        Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
        if (Run.Status.All().empty() || Run.Status.All()[0].Text != "OK") {
            std::fprintf(stderr, "check failed: %s\n", Run.Status.All().empty() ? "no row" : Run.Status.All()[0].Text.c_str());
            std::exit(1);
        }
    }
    return Ms;
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (bench::DovecotMissing())
        return 0;
    const int Count = argc > 1 ? std::atoi(argv[1]) : 40;
    test::TStandInOAuthServer Provider;
    // Without TLS: the login itself is measured, not the handshake both kinds pay alike.
    test::TDovecot Server(false, Provider.Port());
    Server.AddUser("pw", "bench");
    Server.AddTokenUser("tok");
    const auto& Blocks = bench::CorpusHeaderBlocks();
    for (std::size_t i = 0; i < 200; ++i) {
        Server.AddMessage("pw", Blocks[i % Blocks.size()] + "\r\nBody line.\r\n");
        Server.AddMessage("tok", Blocks[i % Blocks.size()] + "\r\nBody line.\r\n");
    }
    const TPop3Options Options;
    const auto Account = [&](TSharedState& S, const char* User, bool OAuth) {
        char Dir[] = "/tmp/ostrel-bench-XXXXXX";
        S.DataDir = ChooseDataDir(::mkdtemp(Dir), "");
        auto A = std::make_unique<TAccount>();
        A->Name = "Bench";
        A->Server = "127.0.0.1";
        A->Port = Server.PlainPort();
        A->User = User;
        A->Password = "bench";
        if (OAuth) {
            Provider.IssueTokens(User, &A->Password);
            A->SignIn = {"Custom", Provider.BaseUrl() + "/authorize", Provider.BaseUrl() + "/token", "mail", "bench"};
        }
        S.AccountList.push_back(std::move(A));
    };
    std::printf("%-28s %8s %10s %10s\n", "check of 200 known messages", "checks", "median ms", "refreshes");
    const auto Report = [&](const char* Name, const char* User, bool OAuth, int Lifetime) {
        TSharedState S;
        Account(S, User, OAuth);
        Provider.SetAccessTokenLifetime(Lifetime);
        // One run object across the checks, as the main window keeps it: its access tokens last.
        bench::TWaitingEvents E;
        TSyncRun Run(S, E, Options);
        Checks(Run, E, 2);  // the first check fetches the headers; Dovecot indexes the maildir
        const int Before = Provider.TokenRequests();
        const double Ms = Median(Checks(Run, E, Count));
        std::printf("%-28s %8d %10.2f %10d\n", Name, Count, Ms, Provider.TokenRequests() - Before);
    };
    Report("password (USER/PASS)", "pw", false, 3600);
    Report("OAuth2, kept access token", "tok", true, 3600);
    // A lifetime inside the refresh margin: every check refreshes first.
    Report("OAuth2, refreshed each time", "tok", true, 60);

    // The refresh alone: one POST to the token endpoint on its own connection, and its answer read.
    std::string Refresh;
    Provider.IssueTokens("tok", &Refresh);
    const TSignIn SignIn{"Custom", Provider.BaseUrl() + "/authorize", Provider.BaseUrl() + "/token", "mail", "bench"};
    std::vector<double> Ms;
    for (int i = 0; i < Count * 5; ++i) {
        const auto Start = std::chrono::steady_clock::now();
        if (RefreshAccessToken(SignIn, Refresh, nullptr).Result != TTokenResult::Ok) {
            std::fprintf(stderr, "refresh failed\n");
            return 1;
        }
        Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
    }
    std::printf("%-28s %8d %10.2f\n", "token refresh alone", Count * 5, Median(Ms));
    return 0;
}
