#include "Unit_OAuthSignIn.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthOobReplyHandler>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "Unit_LoopbackListener.h"
#include "Unit_OAuthProviders.h"
#include "Unit_OAuthToken.h"

namespace ostrel {

// The network access for the token request: no redirect is followed (a token request goes where it
// was sent or nowhere), a silent endpoint times out, and an answer past MaxTokenAnswerBytes is cut off.
class TTokenNetwork final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation Op, const QNetworkRequest& Request, QIODevice* Data) override;
};

namespace {

const char* const CutOffProperty = "ostrelCutOff";

void CutOff(QNetworkReply* Reply)
{
    Reply->setProperty(CutOffProperty, true);
    Reply->abort();
}

// What a finished reply of a TTokenNetwork means, including cut-off and network failures.
TTokenAnswer ParseTokenReply(QNetworkReply& Reply)
{
    if (Reply.property(CutOffProperty).toBool())
        return {};
    const QVariant Status = Reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!Status.isValid()) {
        TTokenAnswer A;
        A.Result = TTokenResult::Unreachable;
        return A;
    }
    const int Code = Status.toInt();
    if (Code >= 300 && Code <= 399)
        return {};  // a redirect: a token request is not sent on to wherever it points
    return ParseTokenAnswer(Code, Reply.read(static_cast<qint64>(MaxTokenAnswerBytes) + 1));
}

}  // namespace

QNetworkReply* TTokenNetwork::createRequest(Operation Op, const QNetworkRequest& Request, QIODevice* Data)
{
    QNetworkRequest R(Request);
    R.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (R.transferTimeout() == 0)
        R.setTransferTimeout(TokenTimeoutMs);
    QNetworkReply* Reply = QNetworkAccessManager::createRequest(Op, R, Data);
    connect(Reply, &QNetworkReply::metaDataChanged, Reply, [Reply] {
        if (Reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > static_cast<qint64>(MaxTokenAnswerBytes))
            CutOff(Reply);
    });
    connect(Reply, &QNetworkReply::downloadProgress, Reply, [Reply](qint64 Received, qint64) {
        if (Received > static_cast<qint64>(MaxTokenAnswerBytes))
            CutOff(Reply);
    });
    return Reply;
}

// The loopback listener of Ostrel's own (Qt's would buffer a request without limit and end the sign-in
// at the first request of anyone's), and the token endpoint's answer read Ostrel's way: cut off when
// too large, never logged, every failure told (Qt's own handler would only log some of them).
class TSignInReplyHandler final : public QOAuthOobReplyHandler {
public:
    explicit TSignInReplyHandler(QObject* Parent) : QOAuthOobReplyHandler(Parent), Listener(new TLoopbackListener(this))
    {
        if (Listener->Listen())
            Uri = QString("http://127.0.0.1:%1/").arg(Listener->Port());
        connect(Listener, &TLoopbackListener::Received, this, [this](const TLoopbackListener::TQuery& Query) {
            QVariantMap Values;
            for (const auto& [Key, Value] : Query)
                Values.insert(Key, Value);
            emit callbackReceived(Values);
        });
    }
    bool Listening() const { return !Uri.isEmpty(); }
    void Close() { Listener->Close(); }
    // Only the redirect that carries State is the browser's; anything else is answered and ignored.
    void Expect(const QString& State)
    {
        Listener->Accept = [State](const TLoopbackListener::TQuery& Query) {
            for (const auto& [Key, Value] : Query)
                if (Key == "state")
                    return QUrl::fromPercentEncoding(Value.toLatin1()) == State;
            return false;
        };
    }
    // The literal address, never "localhost": a name could lead elsewhere (RFC 8252, 8.3).
    QString callback() const override { return Uri; }
    void networkReplyFinished(QNetworkReply* Reply) override
    {
        // Qt deletes the reply itself once it has finished.
        if (OnAnswer)
            OnAnswer(ParseTokenReply(*Reply));
    }
    std::function<void(const TTokenAnswer&)> OnAnswer;

private:
    TLoopbackListener* Listener;
    QString Uri;
};

namespace {

QByteArray RandomText(int Bytes)
{
    QByteArray Raw(Bytes, '\0');
    QRandomGenerator::system()->generate(Raw.begin(), Raw.end());
    return Raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

TOAuthSignIn::TOAuthSignIn(TSignIn SignIn, QObject* Parent) : QObject(Parent), Provider(std::move(SignIn))
{
    Timeout.setSingleShot(true);
    connect(&Timeout, &QTimer::timeout, this,
            [this] { Fail(tr("No answer came back from the browser in time. Please sign in again.")); });
}

TOAuthSignIn::~TOAuthSignIn()
{
    // Nothing may answer a sign-in that is gone.
    Done = true;
    if (Handler)
        Handler->OnAnswer = nullptr;
}

QUrl TOAuthSignIn::RedirectUri() const { return Handler ? QUrl(Handler->callback()) : QUrl(); }

void TOAuthSignIn::Start()
{
    if (Started)
        return;
    Started = true;
    // Every ending goes through the event loop, so the caller has connected Finished before it comes.
    const auto FailLater = [this](const QString& Message) {
        QTimer::singleShot(0, this, [this, Message] { Fail(Message); });
    };
    if (!OAuthEndpointAllowed(Provider.AuthorizationUrl) || !OAuthEndpointAllowed(Provider.TokenUrl))
        return FailLater(tr("Ostrel signs in only over a secure connection: the provider's sign-in and token "
                            "addresses must begin with https://."));
    if (Provider.ClientId.empty())
        return FailLater(tr("There is no client ID for this provider, so Ostrel cannot sign in with it."));
    Network = new TTokenNetwork(this);
    Handler = new TSignInReplyHandler(this);
    if (!Handler->Listening())
        return FailLater(tr("Ostrel could not wait for the browser's answer: no port on 127.0.0.1 was free."));
    Handler->OnAnswer = [this](const TTokenAnswer& A) { OnTokenAnswer(A); };
    // Before the flow's own connection, so that this check comes first and can stop the flow.
    connect(Handler, &QAbstractOAuthReplyHandler::callbackReceived, this, &TOAuthSignIn::OnCallback);

    Flow = new QOAuth2AuthorizationCodeFlow(Network, this);
    Flow->setAuthorizationUrl(QUrl(QString::fromStdString(Provider.AuthorizationUrl)));
    Flow->setAccessTokenUrl(QUrl(QString::fromStdString(Provider.TokenUrl)));
    Flow->setClientIdentifier(QString::fromStdString(Provider.ClientId));
    if (!Provider.ClientSecret.empty())
        Flow->setClientIdentifierSharedKey(QString::fromStdString(Provider.ClientSecret));
    Flow->setScope(QString::fromStdString(Provider.Scope));
    Flow->setState(QString::fromLatin1(RandomText(24)));
    Handler->Expect(Flow->state());
    Flow->setReplyHandler(Handler);
    // PKCE (RFC 7636): only the holder of the verifier can turn the code into tokens, so a code another
    // program on this machine catches at the loopback is worth nothing.
    Verifier = RandomText(32).toStdString();
    const QByteArray Challenge = QCryptographicHash::hash(QByteArray::fromStdString(Verifier), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const TOAuthProvider* Known = FindProvider(Provider.Provider);
    const QUrlQuery Extra(Known ? QString::fromLatin1(Known->AuthorizationExtra) : QString());
    const QString Callback = Handler->callback();
    Flow->setModifyParametersFunction([this, Challenge, Extra, Callback](QAbstractOAuth::Stage Stage,
                                                                         QMultiMap<QString, QVariant>* P) {
        if (Stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            P->replace("code_challenge", QString::fromLatin1(Challenge));
            P->replace("code_challenge_method", "S256");
            for (const auto& [Key, Value] : Extra.queryItems())
                P->replace(Key, Value);
        } else if (Stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            P->replace("code_verifier", QString::fromStdString(Verifier));
            // Qt 6.4 hands these on percent-encoded and encodes them again when it builds the form: a
            // code with a '/' (Google's have one) would arrive as another code.
            P->replace("code", QUrl::fromPercentEncoding(P->value("code").toByteArray()));
            P->replace("redirect_uri", QString::fromLatin1(QUrl::toPercentEncoding(Callback)));
        }
    });
    connect(Flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& Url) {
        if (Done)
            return;
        if (!OpenBrowser || !OpenBrowser(Url))
            Fail(tr("Ostrel could not open your web browser. Please set a default browser and try again."));
    });
    Timeout.start(WaitMs);
    QTimer::singleShot(0, this, [this] {
        if (!Done)
            Flow->grant();
    });
}

void TOAuthSignIn::Cancel()
{
    if (Running())
        Fail(tr("The sign-in was canceled."));
}

void TOAuthSignIn::OnCallback(const QVariantMap& Values)
{
    // One answer per sign-in: the listener has closed, and a second one is not listened to.
    if (Done || CallbackSeen)
        return;
    CallbackSeen = true;
    const QString Error = Values.value("error").toString();
    const QString Code = QUrl::fromPercentEncoding(Values.value("code").toByteArray());
    const QString State = QUrl::fromPercentEncoding(Values.value("state").toByteArray());
    // RFC 6749, 10.12: an answer that does not carry this sign-in's state may be forged, an error too.
    // The listener lets only this sign-in's state through; this is the second lock on the same door.
    if (State.isEmpty() || State != Flow->state())
        return Fail(tr("The answer that came back to Ostrel does not belong to this sign-in, so it was ignored. "
                       "Please sign in again."));
    if (!Error.isEmpty()) {
        if (Error == "access_denied")
            return Fail(tr("The sign-in was declined in the browser. Nothing was changed."));
        // The provider's code is its own word: shown as it came, never translated.
        const std::string Said = PlainOAuthCode(Error);
        return Fail(Said.empty() ? tr("The provider did not let you sign in.")
                                 : tr("The provider did not let you sign in (%1).").arg(QString::fromStdString(Said)));
    }
    if (Code.isEmpty())
        return Fail(tr("The provider's answer carried no authorization code. Please sign in again."));
    // The flow goes on from here: it sends the code with the verifier to the token endpoint.
}

void TOAuthSignIn::OnTokenAnswer(const TTokenAnswer& A)
{
    if (Done)
        return;
    switch (A.Result) {
    case TTokenResult::Ok:
        if (A.RefreshToken.empty())
            return Fail(tr("The provider gave no refresh token, so this sign-in could not be kept for later checks."));
        return Succeed(A);
    case TTokenResult::Refused:
        // The error's name is the protocol's (RFC 6749), the same in every language.
        return Fail(tr("The provider refused the sign-in when Ostrel asked for its tokens (%1). Please sign in again.")
                        .arg(QStringLiteral("invalid_grant")));
    case TTokenResult::Error:
        return Fail(A.ErrorCode.empty() ? tr("The provider's token server refused the sign-in.")
                                        : tr("The provider's token server refused the sign-in (%1).")
                                              .arg(QString::fromStdString(A.ErrorCode)));
    case TTokenResult::Unreachable:
        return Fail(tr("The provider's token server could not be reached. Please check the network and sign in "
                       "again."));
    case TTokenResult::BadAnswer:
    case TTokenResult::NotAllowed:
    case TTokenResult::Canceled:
        break;
    }
    Fail(tr("The provider's token server sent an answer Ostrel cannot use."));
}

void TOAuthSignIn::Stop()
{
    Done = true;
    Timeout.stop();
    if (Handler) {
        Handler->OnAnswer = nullptr;
        Handler->Close();
        // The flow must not act on an answer this sign-in has already refused.
        if (Flow)
            disconnect(Handler, nullptr, Flow, nullptr);
    }
}

void TOAuthSignIn::Fail(const QString& Message)
{
    if (Done)
        return;
    Stop();
    TSignInResult R;
    R.Message = Message;
    emit Finished(R);
}

void TOAuthSignIn::Succeed(const TTokenAnswer& A)
{
    if (Done)
        return;
    Stop();
    TSignInResult R;
    R.Ok = true;
    R.RefreshToken = A.RefreshToken;
    R.AccessToken = A.AccessToken;
    R.ExpiresIn = A.ExpiresIn;
    emit Finished(R);
}

}  // namespace ostrel
