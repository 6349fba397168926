// One OAuth2 sign-in in the user's browser: the authorization-code flow with PKCE (S256) and a
// redirect to a loopback port on 127.0.0.1 chosen at random (RFC 8252), through Qt's own OAuth2
// support with a listener of Ostrel's own (Unit_LoopbackListener). It ends with the refresh token the account keeps and a first access token, or with a plain
// explanation; it never ends twice, and whatever reaches the loopback after the first answer is
// turned away.
//
// Threads: the UI thread; everything answers through its event loop.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <string>

#include "Unit_TAccount.h"

class QOAuth2AuthorizationCodeFlow;

namespace ostrel {

class TSignInReplyHandler;
class TTokenNetwork;
struct TTokenAnswer;

struct TSignInResult {
    bool Ok = false;
    std::string RefreshToken;
    std::string AccessToken;
    long long ExpiresIn = 0;
    // Why it failed, for the user; empty on success.
    QString Message;
};

class TOAuthSignIn : public QObject {
    Q_OBJECT
public:
    explicit TOAuthSignIn(TSignIn SignIn, QObject* Parent = nullptr);
    ~TOAuthSignIn() override;

    // Opens the authorization page; false when it could not. The desktop's browser by default, a
    // test's own HTTP client in tests.
    std::function<bool(const QUrl&)> OpenBrowser;
    // How long the browser has to come back.
    int WaitMs = 10 * 60 * 1000;

    // Begins: Finished follows, from the event loop, whatever happens.
    void Start();
    // Ends a sign-in under way (Finished with a message; no token is kept).
    void Cancel();
    bool Running() const { return Started && !Done; }
    // Where the browser is sent back to, once started.
    QUrl RedirectUri() const;

signals:
    void Finished(const ostrel::TSignInResult& Result);

private:
    void Fail(const QString& Message);
    void Succeed(const TTokenAnswer& Answer);
    void OnCallback(const QVariantMap& Values);
    void OnTokenAnswer(const TTokenAnswer& Answer);
    void Stop();

    TSignIn Provider;
    TTokenNetwork* Network = nullptr;
    TSignInReplyHandler* Handler = nullptr;
    QOAuth2AuthorizationCodeFlow* Flow = nullptr;
    QTimer Timeout;
    std::string Verifier;
    bool Started = false;
    bool CallbackSeen = false;
    bool Done = false;
};

}  // namespace ostrel
