// An OAuth2 provider on 127.0.0.1 for the sign-in tests: the authorization endpoint a browser is sent
// to, the token endpoint the program talks to, and the introspection endpoint Dovecot's oauth2 passdb
// asks whether a bearer token is good. It knows nothing but what it issued itself, keeps it all in
// memory, and can be told to misbehave in the ways a real provider does now and then.
//
// Plain HTTP/1.1, one request per connection, every answer with "Connection: close". Each connection
// has its own thread; the destructor returns even while a client is connected or a huge answer is
// under way. Requests above 1 MiB get 413.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// What GET /authorize redirects the browser back with.
enum class TAuthorizeMode {
    Normal,        // ?code=<fresh code>&state=<state as received>
    WrongState,    // a fresh, usable code, but a state the client never sent
    AccessDenied,  // ?error=access_denied&error_description=The+user+said+no&state=<state>
    NoCode,        // ?state=<state> and nothing else
};

// How POST /token answers, whatever the request; the codes and tokens it names are left untouched.
enum class TTokenFault {
    None,
    ServerError,    // 500 {"error":"server_error"}
    InvalidClient,  // 401 {"error":"invalid_client"}
    NotJson,        // 200 with an HTML page
    HugeBody,       // 200, 64 MiB of {"access_token":"xxxx... until the client closes
    EmptyBody,      // 200 application/json, Content-Length: 0
    NoAccessToken,  // 200 {"token_type":"Bearer"}
};

// The S256 code challenge of a PKCE code verifier: SHA-256, base64url without padding (RFC 7636).
std::string PkceChallenge(const std::string& Verifier);

class TStandInOAuthServer {
public:
    // Throws std::runtime_error when it cannot listen.
    TStandInOAuthServer();
    ~TStandInOAuthServer();
    TStandInOAuthServer(const TStandInOAuthServer&) = delete;
    TStandInOAuthServer& operator=(const TStandInOAuthServer&) = delete;

    int Port() const;
    // "http://127.0.0.1:<port>"; the endpoints are /authorize, /token and /introspect under it.
    std::string BaseUrl() const;

    // Whom the next codes from /authorize sign in; default "alice".
    void SetSignInUser(std::string User);
    void SetAuthorizeMode(TAuthorizeMode Mode);
    // expires_in of every access token issued from now on; default 3600. Only a number the client
    // reads: a token stays live for introspection until ExpireAccessTokens.
    void SetAccessTokenLifetime(int Seconds);
    // A refresh grant also returns a new refresh token, and the one used stops working. Off by
    // default: the answer then has no refresh_token and the old one goes on working.
    void SetRotateRefreshTokens(bool On);
    // Applies to every token request until set back to None.
    void SetTokenFault(TTokenFault Fault);

    // Every access token issued so far fails introspection from now on.
    void ExpireAccessTokens();
    // Every access token, also those issued later, fails introspection from now on.
    void RefuseAllAccessTokens();
    // Every refresh token issued so far gets invalid_grant from now on.
    void RevokeRefreshTokens();
    // A live access token (returned) and a refresh token for User, as if User had signed in in the
    // browser; RefreshToken may be null.
    std::string IssueTokens(const std::string& User, std::string* RefreshToken);
    bool IsLiveAccessToken(const std::string& Token) const;

    // Requests per endpoint, counted before anything in them is checked.
    int AuthorizeRequests() const;
    int TokenRequests() const;
    int IntrospectRequests() const;
    // The query of the last GET /authorize, as sent (still percent-encoded).
    std::string LastAuthorizeQuery() const;
    // The body of the last POST /token, as sent.
    std::string LastTokenForm() const;
    // The grant_type of every POST /token in order ("" where there was none).
    std::vector<std::string> GrantTypes() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

}  // namespace ostrel::test
