// The OAuth2 sign-in in the browser against a stand-in provider on 127.0.0.1, with a small HTTP client
// playing the browser on the same event loop: a whole sign-in and what it sends, a second redirect,
// bad answers on the redirect and from the token endpoint, endpoints that are not allowed, a browser
// that cannot be opened or never comes back, secrets kept out of the log, and the token answer's rules.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QtApplication.h"
#include "StandInBrowser.h"
#include "StandInOAuthServer.h"
#include "Unit_OAuthSignIn.h"
#include "Unit_OAuthToken.h"

// Readable failures: addresses as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QUrl& U, std::ostream* Out) { *Out << U.toEncoded().toStdString(); }
QT_END_NAMESPACE

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Generous: a loaded machine running sanitizers must never fail a test by being slow.
constexpr int LongWaitMs = 20000;
// Time given to a request that must not come (a second token request, a late Finished): one that
// does come arrives well within it on the loopback.
constexpr int QuietMs = 400;

// A value of a form or query as sent: '+' is a space, the rest percent-decoded; empty when absent.
std::string FormValue(const std::string& Form, const QString& Key)
{
    for (const QString& Pair : QString::fromStdString(Form).split('&')) {
        if (Pair.isEmpty())
            continue;
        const qsizetype Eq = Pair.indexOf('=');
        const auto Decode = [](QString S) { return QUrl::fromPercentEncoding(S.replace('+', ' ').toUtf8()); };
        if (Decode(Pair.left(Eq < 0 ? Pair.size() : Eq)) == Key)
            return Eq < 0 ? std::string() : Decode(Pair.mid(Eq + 1)).toStdString();
    }
    return {};
}


// One sign-in and every Finished it emits.
struct TRun {
    explicit TRun(TSignIn Provider, TStandInBrowser* Browser = nullptr)
        : SignIn(std::move(Provider)), Spy(&SignIn, &TOAuthSignIn::Finished)
    {
        if (Browser)
            SignIn.OpenBrowser = Browser->Hook();
        QObject::connect(&SignIn, &TOAuthSignIn::Finished, &SignIn,
                         [this](const TSignInResult& R) { Results.push_back(R); });
    }
    bool StartAndWait()
    {
        SignIn.Start();
        return Wait();
    }
    bool Wait() { return !Results.empty() || Spy.wait(LongWaitMs); }
    const TSignInResult& Result() const { return Results.at(0); }

    TOAuthSignIn SignIn;
    QSignalSpy Spy;
    std::vector<TSignInResult> Results;
};

// Every message Qt's logging gets while it lives, passed on as well save debug output. Qt's network and OAuth2 debug
// output is switched on meanwhile: a user who turns it on to report a problem must not hand over a
// secret with the report.
class TCapturedLog {
public:
    TCapturedLog()
    {
        std::lock_guard Lock(Mutex);
        Lines.clear();
        Previous = qInstallMessageHandler(&Capture);
        QLoggingCategory::setFilterRules("qt.network*.debug=true");
    }
    ~TCapturedLog()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(Previous);
    }
    TCapturedLog(const TCapturedLog&) = delete;
    TCapturedLog& operator=(const TCapturedLog&) = delete;

    // The first line that holds Secret, or empty.
    static QString LineWith(const std::string& Secret)
    {
        std::lock_guard Lock(Mutex);
        for (const QString& L : Lines)
            if (!Secret.empty() && L.contains(QString::fromStdString(Secret)))
                return L;
        return {};
    }

private:
    static void Capture(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
    {
        {
            std::lock_guard Lock(Mutex);
            Lines.push_back(QString::fromLatin1(Context.category ? Context.category : "") + ": " + Text);
        }
        if (Previous && Type != QtDebugMsg)
            Previous(Type, Context, Text);
    }
    static inline std::mutex Mutex;
    static inline std::vector<QString> Lines;
    static inline QtMessageHandler Previous = nullptr;
};

class OAuthSignIn : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }

    TSignIn StandIn() const
    {
        return {"Custom", Server.BaseUrl() + "/authorize", Server.BaseUrl() + "/token", "mail offline", "ostrel-test"};
    }

    TStandInOAuthServer Server;
};

bool Contains(const QString& Text, const char* Fragment)
{
    return Text.contains(QLatin1String(Fragment), Qt::CaseInsensitive);
}

// A sign-in that failed: with its reason, and no token of any kind.
void ExpectFailed(const TSignInResult& R, const char* Fragment)
{
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(Contains(R.Message, Fragment)) << R.Message.toStdString();
    EXPECT_TRUE(R.RefreshToken.empty());
    EXPECT_TRUE(R.AccessToken.empty());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Sign-ins against the stand-in

TEST_F(OAuthSignIn, SignsInWithPkceOnTheLoopbackAndASecondRedirectChangesNothing)
{
    Server.SetAccessTokenLifetime(1234);
    TStandInBrowser Browser;
    TRun Run(StandIn(), &Browser);
    QUrl RedirectWhileOpen;
    Run.SignIn.OpenBrowser = [&, Open = Browser.Hook()](const QUrl& Url) {
        RedirectWhileOpen = Run.SignIn.RedirectUri();
        return Open(Url);
    };
    ASSERT_TRUE(Run.StartAndWait());
    const TSignInResult& R = Run.Result();
    EXPECT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.isEmpty());
    EXPECT_FALSE(R.RefreshToken.empty());
    EXPECT_TRUE(Server.IsLiveAccessToken(R.AccessToken)) << R.AccessToken;
    EXPECT_EQ(R.ExpiresIn, 1234);
    EXPECT_FALSE(Run.SignIn.Running());

    // What the browser was sent to.
    ASSERT_EQ(Browser.Opened.size(), 1u);
    EXPECT_EQ(Server.AuthorizeRequests(), 1);
    const std::string Query = Server.LastAuthorizeQuery();
    EXPECT_EQ(FormValue(Query, "response_type"), "code");
    EXPECT_EQ(FormValue(Query, "client_id"), "ostrel-test");
    EXPECT_EQ(FormValue(Query, "scope"), "mail offline");
    EXPECT_EQ(FormValue(Query, "code_challenge_method"), "S256");
    const std::string Challenge = FormValue(Query, "code_challenge");
    EXPECT_EQ(Challenge.size(), 43u) << Challenge;
    const std::string State = FormValue(Query, "state");
    EXPECT_GE(State.size(), 16u) << "the state must be hard to guess: " << State;
    const std::string Redirect = FormValue(Query, "redirect_uri");
    EXPECT_TRUE(QRegularExpression("^http://127\\.0\\.0\\.1:[1-9][0-9]*/$").match(QString::fromStdString(Redirect)).hasMatch())
        << Redirect;
    EXPECT_EQ(RedirectWhileOpen, QUrl(QString::fromStdString(Redirect)));

    // The way back: the provider's redirect reached the loopback, which answered the browser.
    EXPECT_EQ(Browser.ProviderStatus, 302);
    EXPECT_EQ(Browser.Location.adjusted(QUrl::RemoveQuery).toString().toStdString(), Redirect);
    EXPECT_EQ(Browser.LocationValue("state"), State);
    const std::string Code = Browser.LocationValue("code");
    ASSERT_FALSE(Code.empty());
    ASSERT_TRUE(Browser.WaitForLoopbackAnswers(1));
    EXPECT_EQ(Browser.LoopbackStatuses, std::vector<int>{200});

    // The code went to the token endpoint once, with the verifier of the challenge.
    EXPECT_EQ(Server.TokenRequests(), 1);
    EXPECT_EQ(Server.GrantTypes(), std::vector<std::string>{"authorization_code"});
    const std::string Form = Server.LastTokenForm();
    SCOPED_TRACE("token form: " + Form);
    EXPECT_EQ(FormValue(Form, "grant_type"), "authorization_code");
    EXPECT_EQ(FormValue(Form, "code"), Code);
    EXPECT_EQ(FormValue(Form, "redirect_uri"), Redirect);
    EXPECT_EQ(FormValue(Form, "client_id"), "ostrel-test");
    const std::string Verifier = FormValue(Form, "code_verifier");
    ASSERT_FALSE(Verifier.empty());
    EXPECT_EQ(PkceChallenge(Verifier), Challenge);

    // A reload of the page, or another program that caught the address, reaches nothing.
    Browser.Repeat();
    ASSERT_TRUE(Browser.WaitForLoopbackAnswers(2));
    EXPECT_FALSE(Run.Spy.wait(QuietMs)) << "a second Finished";
    EXPECT_EQ(Run.Results.size(), 1u);
    EXPECT_EQ(Server.TokenRequests(), 1) << "the code was sent again";

    // The refresh token is one the provider honours.
    ASSERT_TRUE(R.Ok);
    const TTokenAnswer Fresh = RefreshAccessToken(StandIn(), R.RefreshToken, nullptr);
    ASSERT_EQ(Fresh.Result, TTokenResult::Ok);
    EXPECT_TRUE(Server.IsLiveAccessToken(Fresh.AccessToken));
    EXPECT_NE(Fresh.AccessToken, R.AccessToken);
}

TEST_F(OAuthSignIn, ABadAnswerOnTheRedirectEndsWithoutAskingForTokens)
{
    const struct {
        TAuthorizeMode Mode;
        const char* Fragment;
    } Cases[] = {
        {TAuthorizeMode::AccessDenied, "declined"},
        {TAuthorizeMode::NoCode, "no authorization code"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Fragment);
        Server.SetAuthorizeMode(C.Mode);
        TStandInBrowser Browser;
        TRun Run(StandIn(), &Browser);
        ASSERT_TRUE(Run.StartAndWait());
        const TSignInResult& R = Run.Result();
        ExpectFailed(R, C.Fragment);
        // The browser is still told something, and whatever the flow might do next has had its time.
        ASSERT_TRUE(Browser.WaitForLoopbackAnswers(1));
        EXPECT_FALSE(Run.Spy.wait(QuietMs));
        EXPECT_EQ(Run.Results.size(), 1u);
        EXPECT_EQ(Server.TokenRequests(), 0);
    }
}

namespace {

// A local program at the loopback port: what it sends, and the HTTP status that came back (0: none,
// the connection was dropped).
int Knock(quint16 Port, const QByteArray& Bytes, int WaitMs = 10000)
{
    QTcpSocket S;
    S.connectToHost(QHostAddress(QHostAddress::LocalHost), Port);
    if (!S.waitForConnected(5000))
        return -1;
    S.write(Bytes);
    QByteArray Reply;
    QElapsedTimer T;
    T.start();
    while (S.state() == QAbstractSocket::ConnectedState && T.elapsed() < WaitMs) {
        if (S.bytesToWrite() > 0)
            S.waitForBytesWritten(100);
        S.waitForReadyRead(100);
        Reply += S.readAll();
        QCoreApplication::processEvents();
    }
    Reply += S.readAll();
    return Reply.startsWith("HTTP/1.1 ") ? Reply.mid(9, 3).toInt() : 0;
}

}  // namespace

TEST_F(OAuthSignIn, StrayRequestsAtTheLoopbackLeaveTheSignInWaitingForItsOwnRedirect)
{
    TStandInBrowser Browser(TStandInBrowser::TMode::OpenOnly);
    TRun Run(StandIn(), &Browser);
    Run.SignIn.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Browser.Opened.empty(); }, 10000));
    const quint16 Port = static_cast<quint16>(Run.SignIn.RedirectUri().port());
    // Run on a worker, as another program would: the sign-in answers on this thread's event loop.
    const auto Stray = [&](const QByteArray& Bytes, int WaitMs = 10000) {
        int Status = -2;
        std::thread T([&] { Status = Knock(Port, Bytes, WaitMs); });
        while (Status == -2)
            QTest::qWait(20);
        T.join();
        return Status;
    };
    EXPECT_EQ(Stray("GET /?state=guess&code=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), 400);
    EXPECT_EQ(Stray("GET /?error=access_denied HTTP/1.1\r\n\r\n"), 400) << "an error counts only with the state";
    EXPECT_EQ(Stray("POST /?state=x HTTP/1.1\r\n\r\n"), 400);
    EXPECT_EQ(Stray("GET /" + QByteArray(64 * 1024, 'a')), 0) << "a flood is dropped unanswered";
    EXPECT_EQ(Stray("GET / HTTP/1.1\r\n", 8000), 0) << "a request that never ends is dropped";
    EXPECT_TRUE(Run.SignIn.Running());
    EXPECT_TRUE(Run.Results.empty());

    // The user finishes in the browser: the real redirect still completes the sign-in.
    Browser.FollowLate();
    ASSERT_TRUE(Run.Wait());
    EXPECT_TRUE(Run.Result().Ok) << Run.Result().Message.toStdString();
    EXPECT_EQ(Server.TokenRequests(), 1);
    EXPECT_EQ(Stray("GET /?state=guess HTTP/1.1\r\n\r\n"), -1) << "the listener is gone once answered";
}

TEST_F(OAuthSignIn, AnAnswerWithAnotherSignInsStateIsIgnored)
{
    Server.SetAuthorizeMode(TAuthorizeMode::WrongState);
    TStandInBrowser Browser;
    TRun Run(StandIn(), &Browser);
    Run.SignIn.Start();
    ASSERT_TRUE(Browser.WaitForLoopbackAnswers(1));
    EXPECT_EQ(Browser.LoopbackStatuses, std::vector<int>{400});
    EXPECT_FALSE(Run.Spy.wait(QuietMs)) << "the sign-in goes on waiting for its own answer";
    EXPECT_TRUE(Run.SignIn.Running());
    EXPECT_EQ(Server.TokenRequests(), 0);
    Run.SignIn.Cancel();
    ASSERT_TRUE(Run.Wait());
    ExpectFailed(Run.Result(), "canceled");
}

TEST_F(OAuthSignIn, AFaultOfTheTokenEndpointEndsWithAMessageAndNoToken)
{
    const struct {
        TTokenFault Fault;
        const char* Name;
        const char* Fragment;
    } Cases[] = {
        {TTokenFault::ServerError, "server error", "(server_error)"},
        {TTokenFault::InvalidClient, "invalid client", "(invalid_client)"},
        {TTokenFault::NotJson, "not JSON", "cannot use"},
        // 64 MiB that are never read whole: the answer is cut off at 256 KiB, and the test ends.
        {TTokenFault::HugeBody, "huge body", "cannot use"},
        {TTokenFault::EmptyBody, "empty body", "cannot use"},
        {TTokenFault::NoAccessToken, "no access token", "cannot use"},
    };
    int Requests = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Server.SetTokenFault(C.Fault);
        TStandInBrowser Browser;
        TRun Run(StandIn(), &Browser);
        ASSERT_TRUE(Run.StartAndWait());
        const TSignInResult& R = Run.Result();
        ExpectFailed(R, C.Fragment);
        EXPECT_EQ(R.ExpiresIn, 0);
        EXPECT_FALSE(Run.Spy.wait(QuietMs));
        EXPECT_EQ(Run.Results.size(), 1u);
        EXPECT_EQ(Server.TokenRequests(), ++Requests) << "one token request, never a retry";
    }
}

TEST_F(OAuthSignIn, EndpointsThatAreNotSecureAreRefusedBeforeAnythingIsSent)
{
    const std::string Base = Server.BaseUrl();
    const std::string Local = "http://localhost:" + std::to_string(Server.Port());
    const std::string WithUser = "http://user:secret@127.0.0.1:" + std::to_string(Server.Port());
    const struct {
        const char* Name;
        std::string AuthorizationUrl;
        std::string TokenUrl;
        std::string ClientId;
        const char* Fragment;
    } Cases[] = {
        {"http authorization elsewhere", "http://example.org/authorize", Base + "/token", "ostrel-test", "https://"},
        {"http token elsewhere", Base + "/authorize", "http://example.org/token", "ostrel-test", "https://"},
        {"localhost authorization", Local + "/authorize", Base + "/token", "ostrel-test", "https://"},
        {"localhost token", Base + "/authorize", Local + "/token", "ostrel-test", "https://"},
        {"ftp", "ftp://127.0.0.1:" + std::to_string(Server.Port()) + "/authorize", Base + "/token", "ostrel-test",
         "https://"},
        {"empty authorization", "", Base + "/token", "ostrel-test", "https://"},
        {"empty token", Base + "/authorize", "", "ostrel-test", "https://"},
        {"user info", WithUser + "/authorize", Base + "/token", "ostrel-test", "https://"},
        {"user info on the token", Base + "/authorize", WithUser + "/token", "ostrel-test", "https://"},
        {"no client ID", Base + "/authorize", Base + "/token", "", "client ID"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TStandInBrowser Browser;
        TRun Run({"Custom", C.AuthorizationUrl, C.TokenUrl, "mail", C.ClientId}, &Browser);
        ASSERT_TRUE(Run.StartAndWait());
        EXPECT_FALSE(Run.Result().Ok);
        EXPECT_TRUE(Contains(Run.Result().Message, C.Fragment)) << Run.Result().Message.toStdString();
        EXPECT_TRUE(Browser.Opened.empty());
        EXPECT_FALSE(Run.Spy.wait(QuietMs));
        EXPECT_EQ(Run.Results.size(), 1u);
        EXPECT_EQ(Server.AuthorizeRequests(), 0);
        EXPECT_EQ(Server.TokenRequests(), 0);
    }
}

TEST(OAuthEndpoint, OnlyHttpsAndPlainHttpToTheLoopbackAddressOnlyInTestBuilds)
{
    const struct {
        const char* Url;
        bool Allowed;
    } Cases[] = {
        {"https://login.example.org/oauth2/token", true},
        {"https://login.example.org:8443/authorize?tenant=x", true},
        {"HTTPS://Login.Example.org/token", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.0.0.1/", true},
        {"http://example.org/token", false},
        {"http://localhost:8080/token", false},
        {"http://127.0.0.2/token", false},
        {"http://[::1]:8080/token", false},
        {"http://127.0.0.1.example.org/token", false},
        {"ftp://127.0.0.1/token", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"https://", false},
        {"/token", false},
        {"https://user@login.example.org/token", false},
        {"https://user:secret@login.example.org/token", false},
        {"http://user:secret@127.0.0.1/token", false},
        {"https://login.example.org:port/token", false},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(OAuthEndpointAllowed(C.Url, true), C.Allowed) << C.Url;
        // A package's build: https only.
        const bool Https = QString(C.Url).startsWith("https", Qt::CaseInsensitive);
        EXPECT_EQ(OAuthEndpointAllowed(C.Url, false), C.Allowed && Https) << C.Url;
        EXPECT_EQ(OAuthEndpointAllowed(C.Url), C.Allowed) << C.Url << ": the tests are built to allow the stand-in";
    }
}

TEST_F(OAuthSignIn, ABrowserThatFailsOrNeverComesBackEndsTheSignInOnce)
{
    {
        SCOPED_TRACE("no browser");
        TStandInBrowser Browser(TStandInBrowser::TMode::Refuse);
        TRun Run(StandIn(), &Browser);
        ASSERT_TRUE(Run.StartAndWait());
        EXPECT_FALSE(Run.Result().Ok);
        EXPECT_TRUE(Contains(Run.Result().Message, "could not open your web browser"))
            << Run.Result().Message.toStdString();
        EXPECT_EQ(Browser.Opened.size(), 1u);
        EXPECT_FALSE(Run.SignIn.Running());
    }
    {
        SCOPED_TRACE("no hook at all");
        TRun Run(StandIn());
        ASSERT_TRUE(Run.StartAndWait());
        EXPECT_FALSE(Run.Result().Ok);
        EXPECT_TRUE(Contains(Run.Result().Message, "could not open your web browser"))
            << Run.Result().Message.toStdString();
    }
    {
        SCOPED_TRACE("the user never finishes");
        TStandInBrowser Browser(TStandInBrowser::TMode::OpenOnly);
        TRun Run(StandIn(), &Browser);
        Run.SignIn.WaitMs = 300;
        ASSERT_TRUE(Run.StartAndWait());
        EXPECT_FALSE(Run.Result().Ok);
        EXPECT_TRUE(Contains(Run.Result().Message, "No answer came back")) << Run.Result().Message.toStdString();
        EXPECT_FALSE(Run.SignIn.Running());
        // The user finishes after all: the loopback no longer takes the answer.
        Browser.FollowLate();
        ASSERT_TRUE(Browser.WaitForLoopbackAnswers(1));
        EXPECT_EQ(Browser.ProviderStatus, 302);
        EXPECT_FALSE(Run.Spy.wait(QuietMs));
        EXPECT_EQ(Run.Results.size(), 1u);
    }
    {
        SCOPED_TRACE("canceled");
        TStandInBrowser Browser(TStandInBrowser::TMode::OpenOnly);
        TRun Run(StandIn(), &Browser);
        Run.SignIn.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Browser.Opened.empty(); }, LongWaitMs));
        EXPECT_TRUE(Run.SignIn.Running());
        Run.SignIn.Cancel();
        ASSERT_EQ(Run.Results.size(), 1u);
        EXPECT_FALSE(Run.Result().Ok);
        EXPECT_TRUE(Contains(Run.Result().Message, "canceled")) << Run.Result().Message.toStdString();
        EXPECT_FALSE(Run.SignIn.Running());
        Run.SignIn.Cancel();
        Browser.FollowLate();
        ASSERT_TRUE(Browser.WaitForLoopbackAnswers(1));
        EXPECT_FALSE(Run.Spy.wait(QuietMs));
        EXPECT_EQ(Run.Results.size(), 1u);
    }
    EXPECT_EQ(Server.TokenRequests(), 0);
}

TEST_F(OAuthSignIn, SecretsNeverReachTheLog)
{
    TCapturedLog Log;
    std::vector<std::pair<const char*, std::string>> Secrets;
    {
        TStandInBrowser Browser;
        TRun Run(StandIn(), &Browser);
        ASSERT_TRUE(Run.StartAndWait());
        EXPECT_TRUE(Run.Result().Ok) << Run.Result().Message.toStdString();
        ASSERT_TRUE(Browser.WaitForLoopbackAnswers(1));
        Browser.Repeat();
        ASSERT_TRUE(Browser.WaitForLoopbackAnswers(2));
        if (Run.Result().Ok) {
            Secrets.emplace_back("refresh token", Run.Result().RefreshToken);
            Secrets.emplace_back("access token", Run.Result().AccessToken);
        }
        Secrets.emplace_back("code", Browser.LocationValue("code"));
        Secrets.emplace_back("verifier", FormValue(Server.LastTokenForm(), "code_verifier"));
    }
    {
        // A code and a verifier that went to an endpoint which refused them.
        Server.SetTokenFault(TTokenFault::InvalidClient);
        TStandInBrowser Browser;
        TRun Run(StandIn(), &Browser);
        ASSERT_TRUE(Run.StartAndWait());
        ASSERT_FALSE(Run.Result().Ok);
        Secrets.emplace_back("refused code", Browser.LocationValue("code"));
        Secrets.emplace_back("refused verifier", FormValue(Server.LastTokenForm(), "code_verifier"));
        Server.SetTokenFault(TTokenFault::None);
    }
    {
        // A code that came back with a state of another sign-in.
        Server.SetAuthorizeMode(TAuthorizeMode::WrongState);
        TStandInBrowser Browser;
        TRun Run(StandIn(), &Browser);
        Run.SignIn.Start();
        ASSERT_TRUE(Browser.WaitForLoopbackAnswers(1));
        Run.SignIn.Cancel();
        ASSERT_TRUE(Run.Wait());
        Secrets.emplace_back("code with a forged state", Browser.LocationValue("code"));
    }
    for (const auto& [Name, Secret] : Secrets) {
        ASSERT_FALSE(Secret.empty()) << Name;
        EXPECT_TRUE(TCapturedLog::LineWith(Secret).isEmpty())
            << "the " << Name << " was logged: " << TCapturedLog::LineWith(Secret).toStdString();
    }
}

// ---------------------------------------------------------------------------------------------------
// The token endpoint's answer

TEST(OAuthTokenAnswer, WhatAnAnswerMeans)
{
    const std::string Code64(64, 'e');
    const std::string Code65(65, 'e');
    const std::string Padded = "{\"access_token\":\"at\",\"token_type\":\"Bearer\"}" + std::string(300 * 1024, ' ');
    const struct {
        const char* Name;
        int Status;
        std::string Body;
        TTokenResult Result;
        std::string ErrorCode;
        long long Expires;
        std::string Access;
        std::string Refresh;
    } Cases[] = {
        {"whole answer", 200,
         R"({"access_token":"at-1","token_type":"Bearer","expires_in":3599,"refresh_token":"rt-1","scope":"x"})",
         TTokenResult::Ok, "", 3599, "at-1", "rt-1"},
        {"expires_in as text", 200, R"({"access_token":"at-1","token_type":"bearer","expires_in":"1800"})",
         TTokenResult::Ok, "", 1800, "at-1", ""},
        {"no expires_in and no token_type", 200, R"({"access_token":"at-1"})", TTokenResult::Ok, "", 3600, "at-1", ""},
        {"expires_in in the past", 200, R"({"access_token":"at-1","expires_in":-5})", TTokenResult::Ok, "", 0, "at-1",
         ""},
        {"expires_in of centuries", 200, R"({"access_token":"at-1","expires_in":9999999999})", TTokenResult::Ok, "", 0,
         "at-1", ""},
        {"expires_in past any integer", 200, R"({"access_token":"at-1","expires_in":1e300})", TTokenResult::Ok, "", 0,
         "at-1", ""},
        {"token with symbols", 201, R"({"access_token":"a.b-c_d~e+f/g=","token_type":"Bearer"})", TTokenResult::Ok, "",
         3600, "a.b-c_d~e+f/g=", ""},
        {"invalid_grant", 400, R"({"error":"invalid_grant","error_description":"expired"})", TTokenResult::Refused,
         "invalid_grant", 0, "", ""},
        {"another error", 401, R"({"error":"invalid_client"})", TTokenResult::Error, "invalid_client", 0, "", ""},
        {"an error even with status 200", 200, R"({"error":"slow_down","access_token":"at-1"})", TTokenResult::Error,
         "slow_down", 0, "", ""},
        {"error with markup", 400, R"({"error":"<b>bad</b>"})", TTokenResult::Error, "", 0, "", ""},
        {"error with a space", 400, R"({"error":"invalid grant"})", TTokenResult::Error, "", 0, "", ""},
        {"error with a non-ASCII letter", 400, R"({"error":"invalid_gr\u00e4nt"})", TTokenResult::Error, "", 0, "", ""},
        {"error of 64 characters", 400, "{\"error\":\"" + Code64 + "\"}", TTokenResult::Error, Code64, 0, "", ""},
        {"error of 65 characters", 400, "{\"error\":\"" + Code65 + "\"}", TTokenResult::Error, "", 0, "", ""},
        {"not JSON", 200, "<html><body>Sign in</body></html>", TTokenResult::BadAnswer, "", 0, "", ""},
        {"empty", 200, "", TTokenResult::BadAnswer, "", 0, "", ""},
        {"a JSON array", 200, R"([{"access_token":"at-1"}])", TTokenResult::BadAnswer, "", 0, "", ""},
        {"no access token", 200, R"({"token_type":"Bearer","refresh_token":"rt-1"})", TTokenResult::BadAnswer, "", 0,
         "", ""},
        {"an empty access token", 200, R"({"access_token":""})", TTokenResult::BadAnswer, "", 0, "", ""},
        {"an access token that is a number", 200, R"({"access_token":12345})", TTokenResult::BadAnswer, "", 0, "", ""},
        {"token type mac", 200, R"({"access_token":"at-1","token_type":"mac"})", TTokenResult::BadAnswer, "", 0, "",
         ""},
        {"access token with a space", 200, R"({"access_token":"at 1"})", TTokenResult::BadAnswer, "", 0, "", ""},
        {"access token with a control character", 200, R"({"access_token":"at\u00011"})", TTokenResult::BadAnswer, "",
         0, "", ""},
        {"access token with a line break", 200, R"({"access_token":"at\r\nQUIT"})", TTokenResult::BadAnswer, "", 0, "",
         ""},
        {"refresh token with a space", 200, R"({"access_token":"at-1","refresh_token":"rt 1"})",
         TTokenResult::BadAnswer, "", 0, "", ""},
        {"status 500 without error", 500, R"({"message":"oops"})", TTokenResult::BadAnswer, "", 0, "", ""},
        {"status 500 with a token", 500, R"({"access_token":"at-1"})", TTokenResult::BadAnswer, "", 0, "", ""},
        {"a redirect status", 302, R"({"access_token":"at-1"})", TTokenResult::BadAnswer, "", 0, "", ""},
        {"larger than the cap", 200, Padded, TTokenResult::BadAnswer, "", 0, "", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TTokenAnswer A = ParseTokenAnswer(C.Status, QByteArray::fromStdString(C.Body));
        EXPECT_EQ(A.Result, C.Result);
        EXPECT_EQ(A.ErrorCode, C.ErrorCode);
        EXPECT_EQ(A.ExpiresIn, C.Expires);
        EXPECT_EQ(A.AccessToken, C.Access);
        EXPECT_EQ(A.RefreshToken, C.Refresh);
    }
}
