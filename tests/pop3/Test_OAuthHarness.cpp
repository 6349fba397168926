// The peers of the OAuth2 sign-in tests, checked with raw sockets of their own: the stand-in provider
// over plain HTTP, and Dovecot taking bearer tokens that it checks with that provider. The sign-in
// tests rely on exactly what is shown here.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DovecotServer.h"
#include "StandInOAuthServer.h"
#include "TestBase64.h"

using namespace ostrel::test;

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of S is never
// scanned; an empty Prefix matches any string.
bool StartsWith(const std::string& S, const std::string& Prefix)
{
    return S.rfind(Prefix, 0) == 0;
}

int Connect(int Port)
{
    // Close-on-exec keeps a program started by this process from inheriting the connection and
    // holding it open after the test has closed its own end.
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Only so that a broken peer fails the test instead of hanging it.
    timeval Wait{10, 0};
    ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<std::uint16_t>(Port));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
        ::close(Fd);
        return -1;
    }
    return Fd;
}

// MSG_NOSIGNAL turns a write to a connection the peer has closed into an error instead of a
// SIGPIPE, which would end the whole test process.
void SendAll(int Fd, const std::string& Bytes)
{
    ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
}

// Percent-encodes each byte outside the unreserved set of URLs, so a space becomes %20 and never
// '+'. "s 1/2&x=y" becomes "s%201%2F2%26x%3Dy".
std::string Encoded(const std::string& S)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string Out;
    // The bytes must be unsigned: std::isalnum is undefined for negative values, and C >> 4 could
    // not serve as an index into Hex for bytes from 0x80 up.
    for (unsigned char C : S) {
        if (std::isalnum(C) || C == '-' || C == '.' || C == '_' || C == '~') {
            Out += static_cast<char>(C);
        } else {
            Out += '%';
            Out += Hex[C >> 4];
            Out += Hex[C & 0xf];
        }
    }
    return Out;
}

// The inverse of Encoded that also takes '+' for a space: "a%2Fb+c" gives "a/b c". A '%' with
// fewer than two characters after it is kept as it stands, while one followed by something other
// than hex digits makes std::stoi throw.
std::string Decoded(const std::string& S)
{
    std::string Out;
    for (std::size_t I = 0; I < S.size(); ++I) {
        if (S[I] == '+')
            Out += ' ';
        else if (S[I] == '%' && I + 2 < S.size())
            Out += static_cast<char>(std::stoi(S.substr(I + 1, 2), nullptr, 16)), I += 2;
        else
            Out += S[I];
    }
    return Out;
}

using TParams = std::vector<std::pair<std::string, std::string>>;

// Params with Key's value replaced, or without Key when Value is null.
TParams With(TParams Params, const std::string& Key, const char* Value)
{
    // After this no entry named Key is left when Value is null, so the loop below never assigns a
    // null pointer to a string. A Key that is not in the list is not added.
    std::erase_if(Params, [&](const auto& P) { return P.first == Key && !Value; });
    for (auto& [K, V] : Params) {
        if (K == Key)
            V = Value;
    }
    return Params;
}

// Keeps the order of Params and encodes the values only, so the keys must be plain names. {"a", "1
// 2"} and {"b", "x"} give "a=1%202&b=x". The fixed order lets a test compare a whole form as text.
std::string Form(const TParams& Params)
{
    std::string Out;
    for (const auto& [Key, Value] : Params)
        Out += (Out.empty() ? "" : "&") + Key + "=" + Encoded(Value);
    return Out;
}

// Splits at '&' and '=' before decoding, so an encoded '&' inside a value does not cut it in two.
// Without a '?' the result is empty; a name without '=' gets an empty value, and of a repeated
// name the last value stays.
std::map<std::string, std::string> QueryOf(const std::string& Url)
{
    std::map<std::string, std::string> Q;
    const std::size_t Start = Url.find('?');
    if (Start == std::string::npos)
        return Q;
    std::size_t I = Start + 1;
    while (I <= Url.size()) {
        std::size_t End = Url.find('&', I);
        if (End == std::string::npos)
            End = Url.size();
        const std::string Pair = Url.substr(I, End - I);
        const std::size_t Eq = Pair.find('=');
        Q[Decoded(Pair.substr(0, Eq))] = Eq == std::string::npos ? "" : Decoded(Pair.substr(Eq + 1));
        I = End + 1;
    }
    return Q;
}

// The value of a top-level string or number member, as the stand-in writes them (no escapes in
// tokens, one space at most after the colon).
std::optional<std::string> Member(const std::string& Json, const std::string& Name)
{
    std::size_t At = Json.find("\"" + Name + "\":");
    if (At == std::string::npos)
        return std::nullopt;
    // Skips the two quotes, the name and the colon: for "active" the value begins 9 characters
    // after the opening quote.
    At += Name.size() + 3;
    if (At < Json.size() && Json[At] == ' ')
        ++At;
    // A string comes back without its quotes and ends at the next quote, which is why an escaped
    // quote inside it would cut it short.
    if (At < Json.size() && Json[At] == '"')
        return Json.substr(At + 1, Json.find('"', At + 1) - At - 1);
    // Numbers and the words true and false come back as their text, up to the comma or the closing
    // brace. Callers therefore compare with "3600" or "true".
    return Json.substr(At, Json.find_first_of(",}", At) - At);
}

// A reply that never came keeps Status 0, which no test expects, so a failed connection shows up
// as a wrong status rather than needing a check of its own.
struct THttpReply {
    int Status = 0;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;                           // up to the client's cap
};

// One request on its own connection, read until the server closes or Cap bytes of body arrived.
THttpReply Http(int Port, const std::string& Method, const std::string& Target, const std::string& Body = {},
                std::size_t Cap = std::size_t{1} << 20)
{
    THttpReply R;
    const int Fd = Connect(Port);
    if (Fd < 0)
        return R;
    // Nothing here asks for the connection to be closed; the read loop below relies on the server
    // closing it after one answer.
    std::string Request = Method + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\n";
    if (Method == "POST")
        Request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                   + std::to_string(Body.size()) + "\r\n";
    SendAll(Fd, Request + "\r\n" + Body);
    std::string In;
    std::size_t HeadEnd = std::string::npos;
    for (;;) {
        // The search stops once the blank line is found. From then on HeadEnd is the index of the
        // first body byte, 4 past the start of the "\r\n\r\n".
        if (HeadEnd == std::string::npos && (HeadEnd = In.find("\r\n\r\n")) != std::string::npos)
            HeadEnd += 4;
        // Tested before each read, so a body that has reached Cap ends the loop without waiting
        // for a server that still has more to send.
        if (HeadEnd != std::string::npos && In.size() - HeadEnd >= Cap)
            break;
        char Chunk[65536];
        const ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
        // Zero is the server closing, a negative value an error or the ten-second timeout. Each
        // ends the reading, and whatever arrived so far is still parsed.
        if (N <= 0)
            break;
        In.append(Chunk, static_cast<std::size_t>(N));
    }
    ::close(Fd);
    if (HeadEnd == std::string::npos || !StartsWith(In, "HTTP/1.1 "))
        return R;
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status begin at index 9.
    R.Status = std::stoi(In.substr(9, 3));
    std::size_t Line = In.find("\r\n") + 2;
    // HeadEnd - 2 is where the blank line begins. With "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" the
    // header starts at 17, the blank line at 23 and HeadEnd is 25, so the loop runs once.
    while (Line < HeadEnd - 2) {
        const std::size_t End = In.find("\r\n", Line);
        const std::string H = In.substr(Line, End - Line);
        std::string Name = H.substr(0, H.find(':'));
        std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
        // Steps over the colon and the single space expected after it. A repeated header keeps its
        // last value.
        R.Headers[Name] = H.substr(H.find(':') + 2);
        Line = End + 2;
    }
    // The last read may have gone past Cap, so the surplus is cut off here.
    R.Body = In.substr(HeadEnd, Cap);
    return R;
}

// ---------------------------------------------------------------------------------------------------
// The stand-in provider

const std::string ClientId = "ostrel-test.apps.example.org";
// No test connects to this address: Http does not follow redirects, and only the text of the
// Location header is looked at.
const std::string RedirectUri = "http://127.0.0.1:4711/";
// The space and the slashes make the scope a test of encoding too, as it must come back unchanged
// from the form and from the JSON.
const std::string Scope = "https://mail.example.org/ offline_access";
// RFC 7636's own example pair.
const std::string Verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// Must stay the S256 challenge of Verifier: AuthorizeParams sends this one and Exchange later
// proves it with the other, so changing one alone fails every exchange.
const std::string Challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// A complete, acceptable request. Tests that want a refusal change one field of it through With,
// so that only this field can be the cause.
TParams AuthorizeParams(const std::string& State)
{
    return {{"response_type", "code"},        {"client_id", ClientId},  {"redirect_uri", RedirectUri},
            {"scope", Scope},                 {"state", State},         {"code_challenge", Challenge},
            {"code_challenge_method", "S256"}};
}

// The browser's visit: the Location the provider sends it back to.
std::string Authorize(const TStandInOAuthServer& S, const TParams& Params)
{
    // The expectation does not stop the test; without a Location the caller gets an empty string,
    // in which QueryOf finds nothing.
    const THttpReply R = Http(S.Port(), "GET", "/authorize?" + Form(Params));
    EXPECT_EQ(R.Status, 302) << R.Body;
    return R.Headers.count("location") ? R.Headers.at("location") : "";
}

// Goes through a whole sign-in for each code, so every call adds one to AuthorizeRequests. When no
// code comes back, at() throws and the test ends there.
std::string FreshCode(const TStandInOAuthServer& S)
{
    return QueryOf(Authorize(S, AuthorizeParams("st"))).at("code");
}

// Repeats the redirect_uri and client_id of AuthorizeParams, because the provider compares them
// with those of the request that produced the code.
TParams Exchange(const std::string& Code)
{
    return {{"grant_type", "authorization_code"}, {"code", Code},           {"redirect_uri", RedirectUri},
            {"client_id", ClientId},              {"code_verifier", Verifier}};
}

THttpReply PostToken(const TStandInOAuthServer& S, const TParams& Params)
{
    return Http(S.Port(), "POST", "/token", Form(Params));
}

THttpReply Refresh(const TStandInOAuthServer& S, const std::string& RefreshToken)
{
    return PostToken(S, {{"grant_type", "refresh_token"}, {"refresh_token", RefreshToken}, {"client_id", ClientId}});
}

// "active" as introspection has it, with the user name when active.
std::string Introspect(const TStandInOAuthServer& S, const std::string& Token)
{
    // Status and body must agree: this provider answers 200 for a live token and 401 for any
    // other. Every other combination is returned as "odd: ..." with the reply in it, so a failed
    // comparison shows what came.
    const THttpReply R = Http(S.Port(), "POST", "/introspect", Form({{"token", Token}}));
    if (R.Status == 200 && Member(R.Body, "active") == "true")
        return "active:" + Member(R.Body, "username").value_or("?");
    if (R.Status == 401 && Member(R.Body, "active") == "false")
        return "inactive";
    return "odd: " + std::to_string(R.Status) + " " + R.Body;
}

// The expected values are written out rather than computed, so a mistake in the hashing cannot
// hide in both sides. The padding takes at least 9 bytes: 55 + 9 = 64 fills one block exactly,
// while 56 + 9 = 65 needs a second one.
TEST(StandInOAuth, PkceChallengeIsSha256InBase64Url)
{
    struct Row { std::string Verifier; const char* Challenge; };
    const Row Rows[] = {
        {Verifier, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
        {"", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"},
        {"abc", "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"},
        // The length padding fits in the last block, and then just does not.
        {std::string(55, 'x'), "1eKFaDzU78AtAhpcYgFGlJWJAQBdb3HongmJ-sd-QHI"},
        {std::string(56, 'x'), "BMJiYTcO51QVSdFt7jIMcj4_0UZx5moJmv4KN3wWiI4"},
        {std::string(1000, 'a'), "Qe3s5C1j6Nm_UVqbppMuHCDLyfWl0TRkWttdsblzfqM"},
    };
    for (const Row& R : Rows)
        EXPECT_EQ(PkceChallenge(R.Verifier), R.Challenge) << R.Verifier.size() << " bytes";
}

// Walks one provider through the life of its codes and tokens. Later steps use codes and tokens
// from earlier ones, and the counts at the end cover every request made, so a step added or
// removed in between changes them.
TEST(StandInOAuth, SignInExchangeRefreshAndIntrospection)
{
    TStandInOAuthServer S;
    EXPECT_EQ(S.BaseUrl(), "http://127.0.0.1:" + std::to_string(S.Port()));

    // This state contains a space, '/', '&' and '='. If it were sent back without encoding,
    // QueryOf would find a parameter x of its own and a shortened state.
    const std::string Location = Authorize(S, AuthorizeParams("s 1/2&x=y"));
    ASSERT_TRUE(StartsWith(Location, RedirectUri + "?code=")) << Location;
    auto Back = QueryOf(Location);
    EXPECT_EQ(Back.size(), 2u) << Location;
    EXPECT_EQ(Back["state"], "s 1/2&x=y") << "the state comes back as sent: " << Location;
    const std::string Code = Back["code"];
    EXPECT_NE(Code.find('/'), std::string::npos) << "a code needs decoding, as Google's do: " << Location;
    // QueryOf reads only what follows a '?', so one is put before the bare query.
    EXPECT_EQ(QueryOf("?" + S.LastAuthorizeQuery())["scope"], Scope);

    THttpReply R = PostToken(S, Exchange(Code));
    ASSERT_EQ(R.Status, 200) << R.Body;
    EXPECT_EQ(R.Headers["content-type"], "application/json");
    EXPECT_EQ(R.Headers["connection"], "close");
    EXPECT_EQ(R.Headers["cache-control"], "no-store");
    const std::string Access = Member(R.Body, "access_token").value_or("");
    const std::string RefreshToken = Member(R.Body, "refresh_token").value_or("");
    EXPECT_TRUE(StartsWith(Access, "at-")) << R.Body;
    EXPECT_TRUE(StartsWith(RefreshToken, "rt-")) << R.Body;
    EXPECT_EQ(Member(R.Body, "token_type"), "Bearer");
    EXPECT_EQ(Member(R.Body, "expires_in"), "3600");
    EXPECT_EQ(Member(R.Body, "scope"), Scope);
    // Equal as text, which holds because Form always writes the same parameters in the same order
    // with the same encoding.
    EXPECT_EQ(S.LastTokenForm(), Form(Exchange(Code)));
    EXPECT_TRUE(S.IsLiveAccessToken(Access));
    EXPECT_EQ(Introspect(S, Access), "active:alice");
    EXPECT_EQ(Introspect(S, "at-made-up"), "inactive");

    // Each row spoils one field of an otherwise good exchange. The first reuses Code, spent by the
    // exchange above. The wrong verifier has 43 characters, the shortest length allowed, so it
    // fails on the comparison and not on its length as "abc" does.
    struct Fault { const char* Name; const char* Field; std::string Value; const char* Description; };
    const Fault Faults[] = {
        {"code used twice", "code", Code, "authorization code already used"},
        {"unknown code", "code", "4/nonsense", "unknown authorization code"},
        {"wrong verifier", "code_verifier", std::string(43, 'v'), "code_verifier does not match the code_challenge"},
        {"verifier too short", "code_verifier", "abc", "code_verifier must be 43 to 128 unreserved characters"},
        {"no verifier", "code_verifier", "", "code_verifier must be 43 to 128 unreserved characters"},
        {"other redirect_uri", "redirect_uri", "http://127.0.0.1:4712/", "redirect_uri differs from the authorization request"},
        {"other client", "client_id", "someone-else", "client_id differs from the authorization request"},
    };
    for (const Fault& F : Faults) {
        // Every row gets a code of its own, since a failed attempt uses it up. The empty verifier
        // is not a null pointer, so With leaves the field in the form with no value.
        R = PostToken(S, With(Exchange(FreshCode(S)), F.Field, F.Value.c_str()));
        EXPECT_EQ(R.Status, 400) << F.Name;
        EXPECT_EQ(Member(R.Body, "error"), "invalid_grant") << F.Name << ": " << R.Body;
        EXPECT_EQ(Member(R.Body, "error_description"), F.Description) << F.Name;
    }
    // A failed exchange burns its code as a successful one does.
    const std::string Tried = FreshCode(S);
    EXPECT_EQ(PostToken(S, With(Exchange(Tried), "code_verifier", std::string(43, 'v').c_str())).Status, 400);
    R = PostToken(S, Exchange(Tried));
    EXPECT_EQ(Member(R.Body, "error_description"), "authorization code already used") << R.Body;

    // Without rotation the answer has no refresh token and the old one goes on working.
    S.SetAccessTokenLifetime(60);
    // This is still the refresh token of the first exchange. It is used twice more below, once to
    // be rotated and once to be refused.
    R = Refresh(S, RefreshToken);
    ASSERT_EQ(R.Status, 200) << R.Body;
    const std::string Second = Member(R.Body, "access_token").value_or("");
    EXPECT_TRUE(StartsWith(Second, "at-")) << R.Body;
    EXPECT_NE(Second, Access);
    EXPECT_EQ(Member(R.Body, "expires_in"), "60");
    EXPECT_EQ(Member(R.Body, "refresh_token"), std::nullopt) << R.Body;
    EXPECT_EQ(Introspect(S, Second), "active:alice");

    // From here on each refresh answers with a new refresh token and makes the one it was given
    // useless.
    S.SetRotateRefreshTokens(true);
    R = Refresh(S, RefreshToken);
    ASSERT_EQ(R.Status, 200) << R.Body;
    const std::string Rotated = Member(R.Body, "refresh_token").value_or("");
    EXPECT_TRUE(StartsWith(Rotated, "rt-")) << R.Body;
    EXPECT_NE(Rotated, RefreshToken);
    EXPECT_EQ(Member(Refresh(S, RefreshToken).Body, "error"), "invalid_grant") << "the old one is spent";
    R = Refresh(S, Rotated);
    EXPECT_EQ(R.Status, 200) << R.Body;
    const std::string Latest = Member(R.Body, "refresh_token").value_or("");

    // Ends the access tokens already handed out; the refresh tokens are separate and are revoked
    // by the next call below.
    S.ExpireAccessTokens();
    for (const std::string& Token : {Access, Second}) {
        EXPECT_FALSE(S.IsLiveAccessToken(Token));
        EXPECT_EQ(Introspect(S, Token), "inactive");
    }
    S.RevokeRefreshTokens();
    R = Refresh(S, Latest);
    EXPECT_EQ(R.Status, 400);
    EXPECT_EQ(Member(R.Body, "error"), "invalid_grant") << R.Body;

    std::string BobsRefresh;
    // Issued after the expiry and the revocation, and still good: both affect only the tokens that
    // existed when they were called. The token from the refresh also belongs to bob, so the user
    // goes with the refresh token.
    const std::string Bobs = S.IssueTokens("bob", &BobsRefresh);
    EXPECT_EQ(Introspect(S, Bobs), "active:bob");
    R = Refresh(S, BobsRefresh);
    EXPECT_EQ(R.Status, 200) << R.Body;
    EXPECT_EQ(Introspect(S, Member(R.Body, "access_token").value_or("")), "active:bob");

    R = PostToken(S, {{"grant_type", "password"}});
    EXPECT_EQ(Member(R.Body, "error"), "unsupported_grant_type") << R.Body;
    EXPECT_EQ(Http(S.Port(), "GET", "/userinfo").Status, 404);

    // The exchanges are 1 good one, 7 faults and 2 tries of the burnt code, 10 in all. With 6
    // refreshes and the refused password grant that makes 17 token requests, so refused ones count
    // too. The sign-ins are 1 + 7 + 1 = 9.
    const std::vector<std::string> Grants = S.GrantTypes();
    EXPECT_EQ(std::count(Grants.begin(), Grants.end(), "authorization_code"), 10);
    EXPECT_EQ(std::count(Grants.begin(), Grants.end(), "refresh_token"), 6);
    EXPECT_EQ(Grants.back(), "password");
    EXPECT_EQ(S.TokenRequests(), 17);
    EXPECT_EQ(S.AuthorizeRequests(), 9);
    EXPECT_EQ(S.IntrospectRequests(), 7);
}

TEST(StandInOAuth, AuthorizeModesAndClientsWithoutPkce)
{
    TStandInOAuthServer S;
    S.SetSignInUser("carol");
    // Fixed is what the redirect must carry besides the code, and Code says whether there must be
    // one. For the wrong state Fixed stays empty and unused, because that state is only known to
    // differ from the one sent.
    struct Mode { const char* Name; TAuthorizeMode Mode; std::map<std::string, std::string> Fixed; bool Code; };
    const Mode Modes[] = {
        {"normal", TAuthorizeMode::Normal, {{"state", "st"}}, true},
        {"wrong state", TAuthorizeMode::WrongState, {}, true},
        {"access denied", TAuthorizeMode::AccessDenied,
         {{"error", "access_denied"}, {"error_description", "The user said no"}, {"state", "st"}}, false},
        {"no code", TAuthorizeMode::NoCode, {{"state", "st"}}, false},
    };
    for (const Mode& M : Modes) {
        S.SetAuthorizeMode(M.Mode);
        const std::string Location = Authorize(S, AuthorizeParams("st"));
        EXPECT_TRUE(StartsWith(Location, RedirectUri + "?")) << M.Name << ": " << Location;
        std::map<std::string, std::string> Back = QueryOf(Location);
        const std::string Code = Back["code"];
        // The code is taken out first since its value is not known in advance; the rest can then
        // be compared as a whole, which also catches a parameter too many.
        Back.erase("code");
        if (M.Mode == TAuthorizeMode::WrongState) {
            EXPECT_NE(Back["state"], "st") << Location;
            EXPECT_FALSE(Back["state"].empty()) << Location;
        } else {
            EXPECT_EQ(Back, M.Fixed) << M.Name << ": " << Location;
        }
        EXPECT_EQ(!Code.empty(), M.Code) << M.Name << ": " << Location;
        // The code that comes with a wrong state is a working one, so nothing but the state tells
        // a client that the answer is not its own.
        if (M.Code) {
            const THttpReply R = PostToken(S, Exchange(Code));
            EXPECT_EQ(R.Status, 200) << M.Name << ": " << R.Body;
            EXPECT_EQ(Introspect(S, Member(R.Body, "access_token").value_or("")), "active:carol") << M.Name;
        }
    }
    // The last row left the provider in the mode without codes, and the checks below need them
    // again.
    S.SetAuthorizeMode(TAuthorizeMode::Normal);
    // Without a state from the client there is none to send back.
    const std::string Location = Authorize(S, With(AuthorizeParams(""), "state", nullptr));
    EXPECT_EQ(QueryOf(Location).size(), 1u) << Location;
    EXPECT_EQ(QueryOf(Location).count("code"), 1u) << Location;

    // A redirect URI with a query of its own gets the answer appended to it.
    const TParams WithQuery = With(AuthorizeParams("st"), "redirect_uri", "http://127.0.0.1:4711/done?account=a%26b");
    EXPECT_TRUE(StartsWith(Authorize(S, WithQuery), "http://127.0.0.1:4711/done?account=a%26b&code="));

    // A null Value drops the field from the request. The short challenge has 7 characters where
    // the base64url form of a SHA-256 hash has 43.
    struct Refusal { const char* Name; const char* Field; const char* Value; };
    const Refusal Refusals[] = {
        {"no challenge", "code_challenge", nullptr},
        {"plain method", "code_challenge_method", "plain"},
        {"no method", "code_challenge_method", nullptr},
        {"a challenge too short for SHA-256", "code_challenge", "c2hvcnQ"},
        {"implicit flow", "response_type", "token"},
        {"no redirect_uri", "redirect_uri", nullptr},
    };
    for (const Refusal& F : Refusals) {
        // Calls Http directly because Authorize expects a 302. A refused request is answered to
        // the browser itself and must not redirect, not even when its redirect_uri is fine.
        const THttpReply R = Http(S.Port(), "GET", "/authorize?" + Form(With(AuthorizeParams("st"), F.Field, F.Value)));
        EXPECT_EQ(R.Status, 400) << F.Name;
        EXPECT_EQ(R.Headers.count("location"), 0u) << F.Name;
    }
}

// Puts the token endpoint into each of its faults in turn, with a refresh token that is good
// throughout, so the fault alone decides the answer.
TEST(StandInOAuth, TokenFaults)
{
    TStandInOAuthServer S;
    std::string RefreshToken;
    S.IssueTokens("alice", &RefreshToken);
    struct Row {
        const char* Name;
        TTokenFault Fault;
        int Status;
        const char* ContentType;
        std::string Body;  // the start of it for HugeBody
    };
    const Row Rows[] = {
        {"server error", TTokenFault::ServerError, 500, "application/json", "{\"error\":\"server_error\"}"},
        {"invalid client", TTokenFault::InvalidClient, 401, "application/json", "{\"error\":\"invalid_client\"}"},
        {"not JSON", TTokenFault::NotJson, 200, "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"huge body", TTokenFault::HugeBody, 200, "application/json", "{\"access_token\":\"" + std::string(1000, 'x')},
        {"empty body", TTokenFault::EmptyBody, 200, "application/json", ""},
        {"no access token", TTokenFault::NoAccessToken, 200, "application/json", "{\"token_type\":\"Bearer\"}"},
    };
    for (const Row& R : Rows) {
        S.SetTokenFault(R.Fault);
        // Asked twice to show that a fault stays set until it is changed and is not used up by the
        // first request.
        for (int Time = 0; Time < 2; ++Time) {
            const THttpReply A = Refresh(S, RefreshToken);
            EXPECT_EQ(A.Status, R.Status) << R.Name;
            EXPECT_EQ(A.Headers.at("content-type"), R.ContentType) << R.Name;
            EXPECT_EQ(A.Body.substr(0, R.Body.size()), R.Body) << R.Name;
            if (R.Fault == TTokenFault::HugeBody) {
                // The header announces 64 << 20 = 67108864 bytes, of which Http reads the first
                // 1048576 and then hangs up.
                EXPECT_EQ(A.Headers.at("content-length"), std::to_string(64 << 20));
                EXPECT_EQ(A.Body.size(), std::size_t{1} << 20) << "read up to the client's cap";
            } else {
                EXPECT_EQ(A.Body.size(), std::stoul(A.Headers.at("content-length"))) << R.Name;
                // For the HTML page the table holds only the beginning, so its full text is not
                // compared. The empty body needs this comparison, as the one by prefix above holds
                // for any answer.
                if (R.Fault != TTokenFault::NotJson) {
                    EXPECT_EQ(A.Body, R.Body) << R.Name;
                }
            }
        }
    }
    S.SetTokenFault(TTokenFault::None);
    EXPECT_EQ(Refresh(S, RefreshToken).Status, 200) << "the refresh token outlived the faults";
    // Six faults with two requests each, and the good one after them: 6 * 2 + 1 = 13.
    EXPECT_EQ(S.TokenRequests(), 13);
}

// Destroys the provider while three clients keep their connections open. A destructor that waited
// for any of them to finish would never come back, as none of them does anything until it has
// returned.
TEST(StandInOAuth, DestructorReturnsWhileClientsHoldOn)
{
    auto S = std::make_unique<TStandInOAuthServer>();
    std::string RefreshToken;
    S->IssueTokens("alice", &RefreshToken);
    S->SetTokenFault(TTokenFault::HugeBody);
    // One reads a little of a huge answer and then nothing, one sent half a request, one sent nothing.
    const int Huge = Connect(S->Port());
    ASSERT_GE(Huge, 0);
    const std::string Body = Form({{"grant_type", "refresh_token"}, {"refresh_token", RefreshToken}});
    SendAll(Huge, "POST /token HTTP/1.1\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body);
    char Some[1024];
    // Waiting for the first bytes proves that the provider has taken the request, so the count of
    // 1 below does not depend on timing.
    EXPECT_GT(::recv(Huge, Some, sizeof Some, 0), 0);
    const int Half = Connect(S->Port());
    // Announces 100 bytes and sends 11, which leaves the provider waiting for the rest. Such a
    // request is not counted.
    SendAll(Half, "POST /token HTTP/1.1\r\nContent-Length: 100\r\n\r\ngrant_type=");
    const int Silent = Connect(S->Port());
    ASSERT_GE(Half, 0);
    ASSERT_GE(Silent, 0);
    EXPECT_EQ(S->TokenRequests(), 1);
    // Must come before the sockets are closed below; closing them first would release the provider
    // from its waits and leave nothing to test.
    S.reset();
    for (int Fd : {Huge, Half, Silent}) {
        char Rest[65536];
        // Reads away what was still under way until the connection ends; the timeout set in
        // Connect bounds each wait.
        while (::recv(Fd, Rest, sizeof Rest, 0) > 0) {
        }
        ::close(Fd);
    }
}

// ---------------------------------------------------------------------------------------------------
// Dovecot with bearer tokens


// A blocking POP3 line client; "<closed>" when the server has gone.
class TPop3 {
public:
    explicit TPop3(int Port) : Fd(Connect(Port)) {}
    // The object owns the descriptor, and for that reason copying is deleted: two copies would
    // close it twice.
    ~TPop3() { ::close(Fd); }
    TPop3(const TPop3&) = delete;
    TPop3& operator=(const TPop3&) = delete;

    // Only sends. The answer has to be fetched with Line or Block before the next command, or
    // later reads will be one answer behind.
    void Command(const std::string& Line) { SendAll(Fd, Line + "\r\n"); }
    // Returns the next line without its CRLF. One recv can bring several lines or part of one, so
    // the buffer is searched first and what follows the line stays there for the next call.
    std::string Line()
    {
        for (;;) {
            const std::size_t End = Buffer.find("\r\n");
            if (End != std::string::npos) {
                std::string L = Buffer.substr(0, End);
                Buffer.erase(0, End + 2);
                return L;
            }
            char Chunk[4096];
            const ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, 0);
            if (N <= 0)
                return "<closed>";
            Buffer.append(Chunk, static_cast<std::size_t>(N));
        }
    }
    // Reads a multi-line answer, with the status line first and the final "." last. A first line
    // with -ERR has no such ending, so it is returned alone instead of waiting for more.
    std::vector<std::string> Block()
    {
        std::vector<std::string> Lines;
        do
            Lines.push_back(Line());
        while (Lines.back() != "." && Lines.back() != "<closed>" && !StartsWith(Lines.front(), "-ERR"));
        return Lines;
    }

private:
    int Fd;
    std::string Buffer;
};

// The literal is split after \x01 because a hex escape takes every hex digit that follows, and the
// 'a' of "auth" is one.
std::string XOAuth2(const std::string& User, const std::string& Token)
{
    return Base64("user=" + User + "\x01" "auth=Bearer " + Token + "\x01\x01");
}

// RFC 7628's GS2 header names the user; host and port are optional and Dovecot ignores them.
std::string OAuthBearer(const std::string& User, const std::string& Token)
{
    return Base64("n,a=" + User + ",\x01" "auth=Bearer " + Token + "\x01\x01");
}

class OAuthDovecot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves Server null; the test body does not run after a skip in SetUp.
        if (!TDovecot::Available())
            GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d and openssl)";
        Server = std::make_unique<TDovecot>(true, Provider.Port());
        // alice is set up for tokens and bob with a password, so the rows below can try each kind
        // of credential on the wrong user.
        Server->AddTokenUser("alice");
        Server->AddUser("bob", "secret");
        Server->AddMessage("alice", "Subject: for alice\n\nx\n");
    }

    // Declared before Server so that it is destroyed after it: Dovecot is given this port and may
    // ask the provider for as long as it runs.
    TStandInOAuthServer Provider;
    std::unique_ptr<TDovecot> Server;
};

TEST_F(OAuthDovecot, BearerTokensAndPasswordsSideBySide)
{
    const std::string Token = Provider.IssueTokens("alice", nullptr);
    {
        TPop3 C(Server->PlainPort());
        EXPECT_TRUE(StartsWith(C.Line(), "+OK"));
        C.Command("CAPA");
        const std::vector<std::string> Capa = C.Block();
        // Compares the whole capability line, so a missing or an additional mechanism fails as
        // well as another order.
        EXPECT_NE(std::find(Capa.begin(), Capa.end(), "SASL PLAIN XOAUTH2 OAUTHBEARER"), Capa.end())
            << ::testing::PrintToString(Capa);
    }

    // Each step a client line and the server's whole answer to it.
    struct Step { std::string Send; std::string Expect; };
    // Introspects says whether the provider must have been asked during the row. It must not be
    // for passwords or for a cancelled attempt, even when alice's token is sent as the password.
    struct Row { const char* Name; std::vector<Step> Steps; bool Introspects; };
    const std::string Ok = "+OK Logged in.";
    const std::string Failed = "-ERR [AUTH] Authentication failed.";
    const std::string Go = "+ ";
    // XOAUTH2's refusal is Google's JSON, OAUTHBEARER's RFC 7628's; either wants one more client line
    // before the -ERR, and an empty one does for both.
    const std::string Denied = "+ " + Base64("{\"status\":\"401\",\"schemes\":\"bearer\",\"scope\":\"mail\"}");
    const std::string Invalid = "+ " + Base64("{\"status\":\"invalid_token\"}");
    // In the PLAIN row the length 11 is given explicitly, 1 + 3 + 1 + 6, because the string begins
    // with a NUL and would otherwise come out empty.
    const std::vector<Row> Rows = {
        {"XOAUTH2 with initial response", {{"AUTH XOAUTH2 " + XOAuth2("alice", Token), Ok}}, true},
        {"XOAUTH2 in two steps", {{"AUTH XOAUTH2", Go}, {XOAuth2("alice", Token), Ok}}, true},
        {"OAUTHBEARER with initial response", {{"AUTH OAUTHBEARER " + OAuthBearer("alice", Token), Ok}}, true},
        {"OAUTHBEARER in two steps", {{"AUTH OAUTHBEARER", Go}, {OAuthBearer("alice", Token), Ok}}, true},
        {"XOAUTH2 with a bad token", {{"AUTH XOAUTH2 " + XOAuth2("alice", "at-bad"), Denied}, {"", Failed}}, true},
        {"OAUTHBEARER with a bad token",
         {{"AUTH OAUTHBEARER " + OAuthBearer("alice", "at-bad"), Invalid}, {"AQ==", Failed}}, true},
        {"OAUTHBEARER with a bad token, answered with an empty line",
         {{"AUTH OAUTHBEARER " + OAuthBearer("alice", "at-bad"), Invalid}, {"", Failed}}, true},
        {"XOAUTH2 with bob's password as the token",
         {{"AUTH XOAUTH2 " + XOAuth2("bob", "secret"), Denied}, {"", Failed}}, true},
        {"XOAUTH2 with alice's token for bob", {{"AUTH XOAUTH2 " + XOAuth2("bob", Token), Denied}, {"", Failed}}, true},
        {"XOAUTH2 cancelled", {{"AUTH XOAUTH2", Go}, {"*", "-ERR Authentication aborted by client."}}, false},
        {"the token as a password", {{"USER alice", "+OK"}, {"PASS " + Token, Failed}}, false},
        {"bob's password", {{"USER bob", "+OK"}, {"PASS secret", Ok}}, false},
        {"bob's password with PLAIN", {{"AUTH PLAIN " + Base64(std::string("\0bob\0secret", 11)), Ok}}, false},
    };
    for (const Row& R : Rows) {
        // Compared with the count after the row. Only a rise is asked for, not a number, so it
        // does not matter how often Dovecot asks.
        const int Before = Provider.IntrospectRequests();
        // A new connection for each row, so that a refused or cancelled attempt leaves nothing
        // behind for the next.
        TPop3 C(Server->PlainPort());
        EXPECT_TRUE(StartsWith(C.Line(), "+OK")) << R.Name;
        std::string Last;
        for (const Step& S : R.Steps) {
            C.Command(S.Send);
            Last = C.Line();
            EXPECT_EQ(Last, S.Expect) << R.Name << ": after '" << S.Send << "'\n" << Server->Log();
        }
        // STAT is valid only after login, so this shows that the mailbox really opened and not
        // just that the line said so.
        if (StartsWith(Last, "+OK")) {
            C.Command("STAT");
            EXPECT_TRUE(StartsWith(C.Line(), "+OK")) << R.Name;
        }
        EXPECT_EQ(Provider.IntrospectRequests() > Before, R.Introspects) << R.Name;
    }

    // The same token has logged alice in several times above, so an answer kept from then would
    // let it in again.
    Provider.ExpireAccessTokens();
    TPop3 C(Server->PlainPort());
    // Takes the greeting out of the way; otherwise it would be read as the answer to AUTH.
    C.Line();
    C.Command("AUTH XOAUTH2 " + XOAuth2("alice", Token));
    EXPECT_EQ(C.Line(), Denied) << "no cache keeps an expired token alive";
    C.Command("");
    EXPECT_EQ(C.Line(), Failed);
}

}  // namespace
