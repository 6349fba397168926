// The OAuth2 token endpoint as Ostrel uses it (RFC 6749): which endpoints may be spoken to, what an
// answer means, and the refresh of an access token, which a mailbox worker does on its own thread.
//
// Tokens are secrets: nothing here logs them, and what the endpoint says is untrusted. Only an error
// code of the plain form RFC 6749 gives it ever reaches a status text.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "Unit_TAccount.h"

namespace ostrel {

// An answer larger than this is no token answer (real ones are a few kilobytes): it is cut off and
// refused rather than read into memory.
inline constexpr std::size_t MaxTokenAnswerBytes = 256 * 1024;
// A token endpoint that has said nothing for this long is given up on.
inline constexpr int TokenTimeoutMs = 30000;

enum class TTokenResult {
    Ok,
    Refused,      // invalid_grant: the refresh token (or code) is no good any more; only a new sign-in helps
    Error,        // the endpoint answered with another OAuth2 error (ErrorCode says which)
    BadAnswer,    // no JSON, no access token, too large, a redirect: nothing a token endpoint sends
    Unreachable,  // no answer at all: no connection, a time-out, a TLS failure
    NotAllowed,   // the endpoint is not https (nor a test's own on 127.0.0.1)
    Canceled,
};

struct TTokenAnswer {
    TTokenResult Result = TTokenResult::BadAnswer;
    std::string AccessToken;
    // Empty when the endpoint keeps the old one.
    std::string RefreshToken;
    // Seconds the access token lives, as the endpoint says (an hour when it does not say).
    long long ExpiresIn = 0;
    // The "error" of an error answer, when it is a plain code; otherwise empty.
    std::string ErrorCode;
};

// Whether Ostrel may send codes and tokens to Url: https only. With PlainLoopback also plain http to
// 127.0.0.1 (the test suite's stand-in provider): on a machine with several users, whoever holds that
// port would read the tokens, so only builds made for the tests allow it.
bool OAuthEndpointAllowed(std::string_view Url, bool PlainLoopback);
// As this build allows (OSTREL_TEST_ENDPOINTS).
bool OAuthEndpointAllowed(std::string_view Url);

// An OAuth2 error code as the user may see it: RFC 6749's plain words only, else empty.
std::string PlainOAuthCode(const QString& Code);

// What a token endpoint's answer (its HTTP status and body) means.
TTokenAnswer ParseTokenAnswer(int HttpStatus, const QByteArray& Body);
// A new access token for the account's refresh token, waiting for the answer on the calling thread
// (any thread; it needs no event loop and starts no thread). Cancel is looked at while waiting.
TTokenAnswer RefreshAccessToken(const TSignIn& SignIn, const std::string& RefreshToken,
                                const std::atomic<bool>* Cancel, int TimeoutMs = TokenTimeoutMs);

}  // namespace ostrel
