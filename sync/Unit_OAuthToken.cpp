#include "Unit_OAuthToken.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "Unit_HttpPost.h"
#include "Unit_Sasl.h"

namespace ostrel {
std::string PlainOAuthCode(const QString& Code)
{
    // RFC 6749's error codes are plain words; anything else is not repeated to the user.
    if (Code.isEmpty() || Code.size() > 64)
        return {};
    for (QChar C : Code)
        if (!(C.isLetterOrNumber() && C.unicode() < 128) && C != '_' && C != '-' && C != '.')
            return {};
    return Code.toStdString();
}

bool OAuthEndpointAllowed(std::string_view Url, bool PlainLoopback)
{
    const QUrl U(QString::fromUtf8(Url.data(), static_cast<qsizetype>(Url.size())), QUrl::StrictMode);
    if (!U.isValid() || U.host().isEmpty() || !U.userInfo().isEmpty())
        return false;
    if (U.scheme() == "https")
        return true;
    return PlainLoopback && U.scheme() == "http" && U.host() == "127.0.0.1";
}

bool OAuthEndpointAllowed(std::string_view Url)
{
#ifdef OSTREL_PLAIN_LOOPBACK_ENDPOINTS
    return OAuthEndpointAllowed(Url, true);
#else
    return OAuthEndpointAllowed(Url, false);
#endif
}

TTokenAnswer ParseTokenAnswer(int HttpStatus, const QByteArray& Body)
{
    TTokenAnswer A;
    A.Result = TTokenResult::BadAnswer;
    if (Body.size() > static_cast<qsizetype>(MaxTokenAnswerBytes))
        return A;
    QJsonParseError Error{};
    const QJsonDocument Doc = QJsonDocument::fromJson(Body, &Error);
    if (Error.error != QJsonParseError::NoError || !Doc.isObject())
        return A;
    const QJsonObject O = Doc.object();
    if (const QJsonValue E = O.value("error"); E.isString()) {
        A.ErrorCode = PlainOAuthCode(E.toString());
        A.Result = A.ErrorCode == "invalid_grant" ? TTokenResult::Refused : TTokenResult::Error;
        return A;
    }
    if (HttpStatus < 200 || HttpStatus > 299)
        return A;
    const QString Access = O.value("access_token").toString();
    const QString Refresh = O.value("refresh_token").toString();
    const QJsonValue Type = O.value("token_type");
    // Only bearer tokens go into the login line, and only as the printable text tokens are.
    if (!IsTokenText(Access.toStdString()) || (!Refresh.isEmpty() && !IsTokenText(Refresh.toStdString())))
        return A;
    if (!Type.isUndefined() && Type.toString().compare("bearer", Qt::CaseInsensitive) != 0)
        return A;
    // A lifetime of ten years or more, or one in the past, is taken as a short one: refreshed at the
    // next use. (Compared as a double first: 1e300 does not fit a long long.)
    constexpr double Longest = 10.0 * 365 * 24 * 3600;
    double Seconds = 3600;
    if (const QJsonValue V = O.value("expires_in"); V.isDouble())
        Seconds = V.toDouble();
    else if (V.isString())  // some endpoints send the number as text
        Seconds = static_cast<double>(V.toString().toLongLong());
    const long long Expires = Seconds > 0 && Seconds <= Longest ? static_cast<long long>(Seconds) : 0;
    A.Result = TTokenResult::Ok;
    A.AccessToken = Access.toStdString();
    A.RefreshToken = Refresh.toStdString();
    A.ExpiresIn = Expires;
    return A;
}

TTokenAnswer RefreshAccessToken(const TSignIn& SignIn, const std::string& RefreshToken,
                                const std::atomic<bool>* Cancel, int TimeoutMs)
{
    TTokenAnswer A;
    if (!OAuthEndpointAllowed(SignIn.TokenUrl)) {
        A.Result = TTokenResult::NotAllowed;
        return A;
    }
    // Form encoding with every reserved character escaped: a '+' or '&' of a token arrives as it is.
    QByteArray Body;
    const auto Add = [&](const char* Key, const std::string& Value) {
        if (Value.empty())
            return;
        if (!Body.isEmpty())
            Body += '&';
        Body += Key;
        Body += '=';
        Body += QUrl::toPercentEncoding(QString::fromStdString(Value));
    };
    Add("grant_type", "refresh_token");
    Add("refresh_token", RefreshToken);
    Add("client_id", SignIn.ClientId);
    Add("client_secret", SignIn.ClientSecret);
    Add("scope", SignIn.Scope);
    const THttpAnswer H = PostForm(QUrl(QString::fromStdString(SignIn.TokenUrl)), Body, MaxTokenAnswerBytes, TimeoutMs, Cancel);
    switch (H.Result) {
    case THttpAnswer::TResult::Ok:
        // A redirect is not followed: a token request goes where it was sent or nowhere.
        if (H.Status >= 300 && H.Status <= 399)
            return A;
        return ParseTokenAnswer(H.Status, H.Body);
    case THttpAnswer::TResult::Unreachable:
        A.Result = TTokenResult::Unreachable;
        return A;
    case THttpAnswer::TResult::Canceled:
        A.Result = TTokenResult::Canceled;
        return A;
    case THttpAnswer::TResult::TooLarge:
    case THttpAnswer::TResult::BadAnswer:
        break;
    }
    return A;
}

}  // namespace ostrel
