/*
 * Runs a small OAuth2 provider on a loopback port inside the test process, so that a client can be
 * taken through the authorization code flow with PKCE, token refresh and token checks, and through
 * failures the test picks. One thread accepts connections and starts a worker for each; a worker
 * reads a single request, routes it by path and sends one answer. Codes, tokens, counters and the
 * test's settings sit in one state object behind one mutex, used by the workers and by the public
 * setters and getters alike. A code from /authorize is exchanged at /token, and the access token
 * from there is what /introspect accepts. Destruction stops the listener first and then joins the
 * threads.
 */
#include "StandInOAuthServer.h"

#include "LoopbackListener.h"
#include "TestConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

namespace ostrel::test {

namespace {

// 1 MiB, applied to the request head and to the body separately.
constexpr std::size_t MaxRequest = std::size_t{1} << 20;
constexpr std::size_t HugeSize = std::size_t{64} << 20;
// What is still read after the answer, so that a client's late bytes do not turn the close into a
// reset that could cost it the answer.
constexpr std::size_t MaxDrain = std::size_t{1} << 20;

// ---------------------------------------------------------------------------------------------------
// SHA-256 (FIPS 180-4), only for checking PKCE verifiers: the test library stays free of crypto
// libraries.

constexpr std::array<std::uint32_t, 64> K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// N must lie between 1 and 31: with 0 the left shift would be by 32 bits, which is undefined for a
// 32-bit value.
constexpr std::uint32_t Rotr(std::uint32_t X, int N)
{
    return (X >> N) | (X << (32 - N));
}

// Pads a copy of the message to whole 64-byte blocks and folds each block into H. The whole
// message is held in memory, which is fine for verifiers of at most 128 characters.
std::array<unsigned char, 32> Sha256(std::string_view Data)
{
    std::array<std::uint32_t, 8> H = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string M(Data);
    // Taken from Data, not M, because the length field counts the message without its padding.
    const std::uint64_t Bits = std::uint64_t{Data.size()} * 8;
    M += '\x80';
    // Leaves exactly 8 bytes of the last block for the length. A 43-byte verifier grows to 44 with
    // the 0x80 byte, then to 56, then to 64: one block. A 56-byte one has no room left, is padded
    // to 120 and takes two blocks.
    while (M.size() % 64 != 56)
        M += '\0';
    // The length goes in with its most significant byte first.
    for (int I = 7; I >= 0; --I)
        M += static_cast<char>((Bits >> (8 * I)) & 0xff);

    for (std::size_t Block = 0; Block < M.size(); Block += 64) {
        std::array<std::uint32_t, 64> W{};
        for (int I = 0; I < 16; ++I) {
            // Reads big-endian words whatever the host's byte order. The cast to unsigned char
            // keeps bytes from 0x80 up from being sign-extended over the bits already collected.
            for (int B = 0; B < 4; ++B)
                W[I] = (W[I] << 8) | static_cast<unsigned char>(M[Block + 4 * I + B]);
        }
        for (int I = 16; I < 64; ++I) {
            const std::uint32_t S0 = Rotr(W[I - 15], 7) ^ Rotr(W[I - 15], 18) ^ (W[I - 15] >> 3);
            const std::uint32_t S1 = Rotr(W[I - 2], 17) ^ Rotr(W[I - 2], 19) ^ (W[I - 2] >> 10);
            W[I] = W[I - 16] + S0 + W[I - 7] + S1;
        }
        std::array<std::uint32_t, 8> V = H;
        for (int I = 0; I < 64; ++I) {
            const std::uint32_t S1 = Rotr(V[4], 6) ^ Rotr(V[4], 11) ^ Rotr(V[4], 25);
            const std::uint32_t Ch = (V[4] & V[5]) ^ (~V[4] & V[6]);
            const std::uint32_t T1 = V[7] + S1 + Ch + K[I] + W[I];
            const std::uint32_t S0 = Rotr(V[0], 2) ^ Rotr(V[0], 13) ^ Rotr(V[0], 22);
            const std::uint32_t Maj = (V[0] & V[1]) ^ (V[0] & V[2]) ^ (V[1] & V[2]);
            const std::uint32_t T2 = S0 + Maj;
            // Moves every working variable one place up, so V[4] now holds the former V[3] and
            // still needs T1 added, while V[0] is replaced. T1 and T2 must be computed before this
            // shift.
            for (int J = 7; J > 0; --J)
                V[J] = V[J - 1];
            V[4] += T1;
            V[0] = T1 + T2;
        }
        for (int I = 0; I < 8; ++I)
            H[I] += V[I];
    }
    std::array<unsigned char, 32> Out{};
    for (int I = 0; I < 32; ++I)
        Out[I] = static_cast<unsigned char>(H[I / 4] >> (24 - 8 * (I % 4)));
    return Out;
}

// Base64 with '-' and '_' and without '=' padding, as PKCE wants it. 32 bytes are 256 bits: 42
// full groups of 6 take 252, the last 4 bits are filled up with two zero bits, and the result has
// 43 characters.
std::string Base64Url(const unsigned char* Data, std::size_t Size)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string Out;
    std::uint32_t Acc = 0;
    int Held = 0;
    for (std::size_t I = 0; I < Size; ++I) {
        // Acc is never cleared: old bits drop out at the top, and at most 13 low bits (5 left over
        // plus 8 new) matter at a time.
        Acc = (Acc << 8) | Data[I];
        Held += 8;
        while (Held >= 6) {
            Held -= 6;
            Out += Alphabet[(Acc >> Held) & 0x3f];
        }
    }
    if (Held > 0)
        Out += Alphabet[(Acc << (6 - Held)) & 0x3f];
    return Out;
}

// ---------------------------------------------------------------------------------------------------
// Forms, queries and JSON

bool IsUnreserved(char C)
{
    // isalnum needs the cast, since a negative char is outside the range it is defined for.
    return std::isalnum(static_cast<unsigned char>(C)) || C == '-' || C == '.' || C == '_' || C == '~';
}

// RFC 7636's code verifier: 43 to 128 unreserved characters.
bool IsVerifier(const std::string& S)
{
    if (S.size() < 43 || S.size() > 128)
        return false;
    for (char C : S) {
        if (!IsUnreserved(C))
            return false;
    }
    return true;
}

// 43 is the length of a SHA-256 digest in unpadded base64url, so a challenge of another length
// cannot come from S256.
bool IsChallenge(const std::string& S)
{
    if (S.size() != 43)
        return false;
    for (char C : S) {
        if (!std::isalnum(static_cast<unsigned char>(C)) && C != '-' && C != '_')
            return false;
    }
    return true;
}

// Returns -1 for anything that is not a hex digit, which FormDecode uses to recognise a broken
// escape. 'B' becomes 'b' and gives 11.
int HexValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
}

// application/x-www-form-urlencoded, which a browser also uses for the query of a form's GET. A broken
// escape stays as it is.
std::string FormDecode(std::string_view S)
{
    std::string Out;
    for (std::size_t I = 0; I < S.size(); ++I) {
        if (S[I] == '+') {
            Out += ' ';
        } else if (S[I] == '%' && I + 2 < S.size() && HexValue(S[I + 1]) >= 0 && HexValue(S[I + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the slash. The two digits are then skipped, so the
            // result is not decoded a second time.
            Out += static_cast<char>(HexValue(S[I + 1]) * 16 + HexValue(S[I + 2]));
            I += 2;
        } else {
            Out += S[I];
        }
    }
    return Out;
}

std::string FormEncode(std::string_view S)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string Out;
    for (char C : S) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7f too.
        const auto B = static_cast<unsigned char>(C);
        if (IsUnreserved(C)) {
            Out += C;
        } else if (C == ' ') {
            Out += '+';
        } else {
            Out += '%';
            Out += Hex[B >> 4];
            Out += Hex[B & 0xf];
        }
    }
    return Out;
}

using TForm = std::vector<std::pair<std::string, std::string>>;

// Splits first and decodes afterwards, so an escaped '&' or '=' stays part of its value. Order and
// duplicates are kept. "a=1&&b" gives (a, 1) and (b, empty), and "a=b=c" gives (a, b=c), as only
// the first '=' separates.
TForm ParseForm(std::string_view S)
{
    TForm Form;
    std::size_t I = 0;
    while (I < S.size()) {
        std::size_t End = S.find('&', I);
        if (End == std::string_view::npos)
            End = S.size();
        const std::string_view Pair = S.substr(I, End - I);
        if (!Pair.empty()) {
            const std::size_t Eq = Pair.find('=');
            if (Eq == std::string_view::npos)
                Form.emplace_back(FormDecode(Pair), "");
            else
                Form.emplace_back(FormDecode(Pair.substr(0, Eq)), FormDecode(Pair.substr(Eq + 1)));
        }
        I = End + 1;
    }
    return Form;
}

// The first value: a parameter given twice is a client fault the checks below then see as a mismatch
// at most, never as a crash.
std::optional<std::string> Field(const TForm& Form, std::string_view Name)
{
    for (const auto& [Key, Value] : Form) {
        if (Key == Name)
            return Value;
    }
    // Distinct from a parameter that is present but empty. Comparing this result with a string
    // makes a missing parameter unequal, which the checks below use to refuse absent and wrong
    // values in one test.
    return std::nullopt;
}

std::string JoinQuery(const TForm& Form)
{
    std::string Out;
    for (const auto& [Key, Value] : Form)
        Out += (Out.empty() ? "" : "&") + FormEncode(Key) + "=" + FormEncode(Value);
    return Out;
}

std::string Json(std::string_view S)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string Out = "\"";
    for (char C : S) {
        const auto B = static_cast<unsigned char>(C);
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += C;
        } else if (B < 0x20) {
            Out += "\\u00";
            Out += Hex[B >> 4];
            Out += Hex[B & 0xf];
        } else {
            Out += C;
        }
    }
    return Out + "\"";
}

std::string Lower(std::string S)
{
    for (char& C : S)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return S;
}

std::string Trimmed(std::string_view S)
{
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
        S.remove_prefix(1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r'))
        S.remove_suffix(1);
    return std::string(S);
}

// ---------------------------------------------------------------------------------------------------
// HTTP

struct TRequest {
    std::string Method;
    std::string Path;
    std::string Query;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;
};

// Built by brace lists in many places, so the order of the members matters: status, content type,
// body, headers. An empty ContentType leaves that header out, as the redirects do.
struct TAnswer {
    int Status = 200;
    std::string ContentType;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers{};
    bool Huge = false;  // Body is only the start of HugeSize bytes, the rest is 'x'
};

TAnswer Text(int Status, std::string Body)
{
    return {Status, "text/plain; charset=utf-8", std::move(Body) + "\n"};
}

TAnswer JsonAnswer(int Status, std::string Body)
{
    return {Status, "application/json", std::move(Body)};
}

TAnswer OAuthError(int Status, const std::string& Error, const std::string& Description)
{
    // Both strings go through Json because the description can contain text from the client, such
    // as an unknown grant type.
    return JsonAnswer(Status, "{\"error\":" + Json(Error) + ",\"error_description\":" + Json(Description) + "}");
}

const char* Reason(int Status)
{
    switch (Status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 500: return "Internal Server Error";
    default: return "Unknown";
    }
}

using TConnection = TTestConnection;

// The answer is out: the sending side closes, and whatever the client still sends is read until it
// closes too.
void Finish(TConnection& C)
{
    // Only the sending direction closes here, so the client sees the end of the answer while its
    // own bytes can still be read.
    C.ShutdownSending();
    // Emptied so that the limit counts just what arrives from here on. The loop ends when Receive
    // fails or MaxDrain bytes have come in.
    C.Buffer.clear();
    while (C.Buffer.size() < MaxDrain && C.Receive()) {
    }
}


enum class TGot { Request, Refused, Gone };

// Refused: Refusal is the answer. Gone: the client went away (or the server stops) first.
TGot ReadRequest(TConnection& C, TRequest& R, TAnswer& Refusal)
{
    auto Refuse = [&](int Status, std::string Why) {
        Refusal = Text(Status, std::move(Why));
        return TGot::Refused;
    };
    // Reads until the blank line that ends the head. The size is checked before each further read,
    // so a client that never sends that line is cut off with 413.
    std::size_t HeadEnd;
    while ((HeadEnd = C.Buffer.find("\r\n\r\n")) == std::string::npos) {
        if (C.Buffer.size() > MaxRequest)
            return Refuse(413, "request head too large");
        if (!C.Receive())
            return TGot::Gone;
    }
    const std::string Head = C.Buffer.substr(0, HeadEnd);
    // Whatever came in after the blank line is already the start of the body and stays in the
    // buffer.
    C.Buffer.erase(0, HeadEnd + 4);

    std::size_t LineEnd = Head.find("\r\n");
    const std::string RequestLine = Head.substr(0, LineEnd);
    const std::size_t S1 = RequestLine.find(' ');
    // A missing first space carries over into S2, so the one test below covers both. "GET /token
    // HTTP/1.1" gives S1 = 3 and S2 = 10. A target with a raw space in it fails too, because the
    // text after the second space is then not the version.
    const std::size_t S2 = S1 == std::string::npos ? S1 : RequestLine.find(' ', S1 + 1);
    if (S2 == std::string::npos || RequestLine.compare(S2 + 1, 7, "HTTP/1.") != 0)
        return Refuse(400, "malformed request line");
    R.Method = RequestLine.substr(0, S1);
    const std::string Target = RequestLine.substr(S1 + 1, S2 - S1 - 1);
    const std::size_t Question = Target.find('?');
    // With no '?' the position is npos and substr takes the whole target.
    R.Path = Target.substr(0, Question);
    R.Query = Question == std::string::npos ? "" : Target.substr(Question + 1);

    // LineEnd is the end of the line handled last, starting with the request line. It becomes npos
    // after the last header, or at once if there are no headers.
    while (LineEnd != std::string::npos) {
        const std::size_t From = LineEnd + 2;
        LineEnd = Head.find("\r\n", From);
        const std::string Line = Head.substr(From, LineEnd == std::string::npos ? std::string::npos : LineEnd - From);
        const std::size_t Colon = Line.find(':');
        if (Colon == std::string::npos || Colon == 0)
            return Refuse(400, "malformed header line");
        // Names are lowered because HTTP header names are case-insensitive and the lookups below
        // use lower case. If a header is repeated, the last one wins.
        R.Headers[Lower(Line.substr(0, Colon))] = Trimmed(std::string_view(Line).substr(Colon + 1));
    }

    // Neither browsers nor the clients under test send chunked requests; refusing them keeps this short.
    if (R.Headers.count("transfer-encoding"))
        return Refuse(411, "send a Content-Length");
    std::size_t Length = 0;
    if (auto It = R.Headers.find("content-length"); It != R.Headers.end()) {
        const std::string& V = It->second;
        // Checked by hand because stoull would accept a sign or trailing text, and throw on an
        // empty string or an overflow. Twelve digits always fit in 64 bits.
        if (V.empty() || V.size() > 12 || V.find_first_not_of("0123456789") != std::string::npos)
            return Refuse(400, "malformed Content-Length");
        Length = std::stoull(V);
    }
    if (Length > MaxRequest)
        return Refuse(413, "request body too large");
    // A client that sent this header may hold its body back until it gets the interim answer, and
    // waiting for the body without sending one would stall both sides. It is skipped when the
    // whole body is already here.
    if (Length > C.Buffer.size() && Lower(R.Headers["expect"]) == "100-continue"
        && !C.Send("HTTP/1.1 100 Continue\r\n\r\n"))
        return TGot::Gone;
    while (C.Buffer.size() < Length) {
        if (!C.Receive())
            return TGot::Gone;
    }
    R.Body = C.Buffer.substr(0, Length);
    C.Buffer.erase(0, Length);
    return TGot::Request;
}

void SendAnswer(TConnection& C, const TAnswer& A)
{
    // For a huge answer the announced length is the full HugeSize, with Body counted in.
    const std::size_t Length = A.Huge ? HugeSize : A.Body.size();
    std::string Head = "HTTP/1.1 " + std::to_string(A.Status) + " " + Reason(A.Status) + "\r\n";
    if (!A.ContentType.empty())
        Head += "Content-Type: " + A.ContentType + "\r\n";
    for (const auto& [Name, Value] : A.Headers)
        Head += Name + ": " + Value + "\r\n";
    // RFC 6749 5.1: token answers are never to be cached.
    Head += "Cache-Control: no-store\r\n"
            "Content-Length: " + std::to_string(Length) + "\r\n"
            "Connection: close\r\n\r\n";
    if (!C.Send(Head) || !C.Send(A.Body))
        return;
    if (A.Huge) {
        const std::string Chunk(64 * 1024, 'x');
        // Body has gone out already, so only the remainder is sent. With the 17 bytes that start
        // the token answer, that is 1023 full chunks and one of 65519 bytes. A client that hangs
        // up midway just ends the loop.
        for (std::size_t Left = HugeSize - A.Body.size(); Left > 0;) {
            const std::size_t N = std::min(Left, Chunk.size());
            if (!C.Send(std::string_view(Chunk).substr(0, N)))
                return;
            Left -= N;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The provider

struct TCode {
    // What the authorization request said, kept so that the exchange can be held against it.
    std::string ClientId;
    std::string RedirectUri;
    std::string Challenge;
    std::string User;
    std::string Scope;
    bool Used = false;
};

struct TRefresh {
    std::string User;
    std::string ClientId;  // empty for tokens from IssueTokens: any client may use them
    std::string Scope;
    bool Live = true;
};

struct TAccess {
    std::string User;
    bool Live = true;
};

// What the serving threads share with the test: all of it under Mutex.
struct TState {
    // Not recursive. Authorize, Token and Introspect take it, as do the server's public methods,
    // so the helpers marked as called under it must not lock again, nor call any of those three.
    mutable std::mutex Mutex;
    std::string SignInUser = "alice";
    TAuthorizeMode AuthorizeMode = TAuthorizeMode::Normal;
    int Lifetime = 3600;
    bool Rotate = false;
    bool RefuseAllAccess = false;
    TTokenFault Fault = TTokenFault::None;

    std::map<std::string, TCode> Codes;
    std::map<std::string, TRefresh> RefreshTokens;
    std::map<std::string, TAccess> AccessTokens;

    int Authorizes = 0;
    int Tokens = 0;
    int Introspections = 0;
    std::string LastQuery;
    std::string LastForm;
    std::vector<std::string> Grants;

    // Seeded per server, so tokens differ from one run to the next and a test cannot rely on fixed
    // values. Drawing a number changes the generator, which is why it needs the mutex too.
    std::mt19937_64 Random{std::random_device{}()};

    // Callers hold Mutex.
    std::string Fresh(const std::string& Prefix)
    {
        static constexpr char Hex[] = "0123456789abcdef";
        std::string Out = Prefix;
        // Two 64-bit numbers of 16 hex digits each: "at-" yields a token of 35 characters.
        for (int I = 0; I < 2; ++I) {
            std::uint64_t V = Random();
            for (int J = 0; J < 16; ++J, V >>= 4)
                Out += Hex[V & 0xf];
        }
        return Out;
    }

    // Callers hold Mutex. RefreshToken empty: no new refresh token in the answer.
    TAnswer Grant(const std::string& User, const std::string& Scope, const std::string& RefreshToken)
    {
        // Registered before the answer is built, so the token is already live when the client
        // receives it.
        const std::string Access = Fresh("at-");
        AccessTokens[Access] = {User, true};
        // Lifetime is only what the client is told. No clock runs here: a token stays live past
        // that time until ExpireAccessTokens marks it dead.
        std::string Body = "{\"access_token\":" + Json(Access) + ",\"token_type\":\"Bearer\",\"expires_in\":"
                           + std::to_string(Lifetime);
        if (!RefreshToken.empty())
            Body += ",\"refresh_token\":" + Json(RefreshToken);
        if (!Scope.empty())
            Body += ",\"scope\":" + Json(Scope);
        return JsonAnswer(200, Body + "}");
    }

    TAnswer Authorize(const TRequest& R)
    {
        // Held for the whole request, so the settings cannot change halfway through it.
        std::lock_guard Lock(Mutex);
        // Counted and recorded before any check, so refused requests show up in the test's figures
        // as well.
        ++Authorizes;
        LastQuery = R.Query;
        if (R.Method != "GET")
            return {405, "text/plain", "GET only\n", {{"Allow", "GET"}}};
        const TForm Q = ParseForm(R.Query);
        const std::string RedirectUri = Field(Q, "redirect_uri").value_or("");
        const std::string ClientId = Field(Q, "client_id").value_or("");
        // Kept optional so that an empty state is echoed back as empty while an absent one is not
        // invented.
        const std::optional<std::string> State = Field(Q, "state");
        // A real provider shows an error page here rather than redirecting to a client it cannot trust.
        if (Field(Q, "response_type") != "code")
            return Text(400, "response_type must be code");
        if (ClientId.empty() || RedirectUri.empty())
            return Text(400, "client_id and redirect_uri are required");
        if (Field(Q, "code_challenge_method") != "S256")
            return Text(400, "code_challenge_method must be S256");
        const std::string Challenge = Field(Q, "code_challenge").value_or("");
        if (!IsChallenge(Challenge))
            return Text(400, "code_challenge must be 43 base64url characters");

        TForm Back;
        switch (AuthorizeMode) {
        case TAuthorizeMode::Normal:
        case TAuthorizeMode::WrongState: {
            // The slash, as in Google's codes, makes a client that forgets to decode the query fail.
            const std::string Code = Fresh("4/");
            // No sign-in page is shown: the configured user is taken as signed in. The name is
            // stored with the code, so a later SetSignInUser does not change who this code belongs
            // to.
            Codes[Code] = {ClientId, RedirectUri, Challenge, SignInUser, Field(Q, "scope").value_or(""), false};
            Back.emplace_back("code", Code);
            // The code sent along is genuine and could be exchanged, so only the client's own
            // check of the state can stop it here.
            if (AuthorizeMode == TAuthorizeMode::WrongState)
                Back.emplace_back("state", Fresh("forged-"));
            else if (State)
                Back.emplace_back("state", *State);
            break;
        }
        case TAuthorizeMode::AccessDenied:
            Back.emplace_back("error", "access_denied");
            Back.emplace_back("error_description", "The user said no");
            if (State)
                Back.emplace_back("state", *State);
            break;
        case TAuthorizeMode::NoCode:
            if (State)
                Back.emplace_back("state", *State);
            break;
        }
        std::string Location = RedirectUri;
        // A redirect URI with a query of its own is extended: one ending in "cb?x=1" gets
        // "&code=4%2F..." and so on. In NoCode mode without a state there is nothing to add and
        // the URI goes back bare.
        if (!Back.empty())
            Location += (RedirectUri.find('?') == std::string::npos ? "?" : "&") + JoinQuery(Back);
        return {302, "", "", {{"Location", Location}}};
    }

    TAnswer Token(const TRequest& R)
    {
        std::lock_guard Lock(Mutex);
        ++Tokens;
        LastForm = R.Body;
        const TForm F = ParseForm(R.Body);
        const std::string GrantType = Field(F, "grant_type").value_or("");
        // One entry per request, in order of arrival and before the method check. A request
        // without grant_type adds an empty string, which keeps the list as long as the counter.
        Grants.push_back(GrantType);
        if (R.Method != "POST")
            return {405, "text/plain", "POST only\n", {{"Allow", "POST"}}};

        // A fault answers before the grant is looked at, so it burns no authorization code and
        // rotates no refresh token. The same request can still succeed once the fault is set back
        // to None. It stays in force until then.
        switch (Fault) {
        case TTokenFault::None: break;
        case TTokenFault::ServerError: return JsonAnswer(500, "{\"error\":\"server_error\"}");
        case TTokenFault::InvalidClient: return JsonAnswer(401, "{\"error\":\"invalid_client\"}");
        case TTokenFault::NotJson:
            return {200, "text/html; charset=utf-8",
                    "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
                    "<body><p>Please sign in to continue.</p></body></html>\n"};
        case TTokenFault::HugeBody: {
            TAnswer A = JsonAnswer(200, "{\"access_token\":\"");
            // The opening string is never closed: the filler of 'x' runs on to the announced
            // length, so the body is not valid JSON even when read to its end.
            A.Huge = true;
            return A;
        }
        case TTokenFault::EmptyBody: return JsonAnswer(200, "");
        case TTokenFault::NoAccessToken: return JsonAnswer(200, "{\"token_type\":\"Bearer\"}");
        }

        if (GrantType == "authorization_code")
            return ExchangeCode(F);
        if (GrantType == "refresh_token")
            return Refresh(F);
        if (GrantType.empty())
            return OAuthError(400, "invalid_request", "grant_type is missing");
        return OAuthError(400, "unsupported_grant_type", "grant_type " + GrantType + " is not supported here");
    }

    // Callers hold Mutex.
    TAnswer ExchangeCode(const TForm& F)
    {
        // A missing code is looked up as an empty string, which no entry has because every key
        // starts with "4/".
        auto It = Codes.find(Field(F, "code").value_or(""));
        if (It == Codes.end())
            return OAuthError(400, "invalid_grant", "unknown authorization code");
        TCode& Code = It->second;
        if (Code.Used)
            return OAuthError(400, "invalid_grant", "authorization code already used");
        // Burnt by any attempt, as real providers do: a second try with a better verifier is no use.
        Code.Used = true;
        if (Field(F, "client_id") != Code.ClientId)
            return OAuthError(400, "invalid_grant", "client_id differs from the authorization request");
        if (Field(F, "redirect_uri") != Code.RedirectUri)
            return OAuthError(400, "invalid_grant", "redirect_uri differs from the authorization request");
        const std::string Verifier = Field(F, "code_verifier").value_or("");
        if (!IsVerifier(Verifier))
            return OAuthError(400, "invalid_grant", "code_verifier must be 43 to 128 unreserved characters");
        // One comparison is enough because Authorize lets no method but S256 through.
        if (PkceChallenge(Verifier) != Code.Challenge)
            return OAuthError(400, "invalid_grant", "code_verifier does not match the code_challenge");
        const std::string RefreshToken = Fresh("rt-");
        RefreshTokens[RefreshToken] = {Code.User, Code.ClientId, Code.Scope, true};
        return Grant(Code.User, Code.Scope, RefreshToken);
    }

    // Callers hold Mutex.
    TAnswer Refresh(const TForm& F)
    {
        auto It = RefreshTokens.find(Field(F, "refresh_token").value_or(""));
        if (It == RefreshTokens.end() || !It->second.Live)
            return OAuthError(400, "invalid_grant", "refresh token unknown, expired or revoked");
        // A copy, taken while Live is still true. Rotation below marks the stored entry dead and
        // then files this copy under the new name, which must be live.
        const TRefresh Old = It->second;
        const std::optional<std::string> ClientId = Field(F, "client_id");
        // A request that leaves client_id out is accepted; only a different one is refused.
        if (!Old.ClientId.empty() && ClientId && *ClientId != Old.ClientId)
            return OAuthError(400, "invalid_grant", "refresh token was issued to another client");
        // Stays empty without rotation. Grant then leaves refresh_token out of the answer, and the
        // client goes on using the one it has.
        std::string Next;
        if (Rotate) {
            It->second.Live = false;
            Next = Fresh("rt-");
            RefreshTokens[Next] = Old;
        }
        return Grant(Old.User, Old.Scope, Next);
    }

    TAnswer Introspect(const TRequest& R)
    {
        std::lock_guard Lock(Mutex);
        ++Introspections;
        if (R.Method != "POST")
            return {405, "text/plain", "POST only\n", {{"Allow", "POST"}}};
        auto It = AccessTokens.find(Field(ParseForm(R.Body), "token").value_or(""));
        // Unknown, expired and refused tokens get the same 401, so a client cannot tell them apart
        // by the answer.
        if (It == AccessTokens.end() || !It->second.Live || RefuseAllAccess)
            return JsonAnswer(401, "{\"active\": false}");
        return JsonAnswer(200, "{\"active\": true, \"username\": " + Json(It->second.User) + "}");
    }
};

// Compares the exact path, without the query, which ReadRequest has split off. The method is left
// to the handlers, so that a wrong one is still counted.
TAnswer Route(TState& State, const TRequest& R)
{
    if (R.Path == "/authorize")
        return State.Authorize(R);
    if (R.Path == "/token")
        return State.Token(R);
    if (R.Path == "/introspect")
        return State.Introspect(R);
    return Text(404, "no such endpoint: " + R.Path);
}

void Serve(TConnection& C, TState& State)
{
    TRequest R;
    TAnswer A;
    const TGot Got = ReadRequest(C, R, A);
    if (Got == TGot::Gone)
        return;
    // For a refused request, ReadRequest has already put the answer into A.
    if (Got == TGot::Request)
        A = Route(State, R);
    SendAnswer(C, A);
    // Unread request bytes would make the close a reset; for an oversized request that is what it
    // deserves.
    if (A.Status != 413)
        Finish(C);
}

// Lives in a std::list because its thread keeps a reference to it: list nodes do not move when
// others are added or erased.
struct TWorker {
    std::atomic<bool> Done{false};
    std::thread Thread;
};

void Run(TState& State, const TLoopbackListener& Listener)
{
    std::list<TWorker> Workers;
    // Accept returning a negative number ends the loop and with it the server.
    for (int Fd; (Fd = Listener.Accept(SOCK_CLOEXEC)) >= 0;) {
        // Finished workers are collected at each new connection, so a long test does not pile up
        // threads. Only those with Done set are joined, which keeps a slow connection from holding
        // up the next.
        for (auto It = Workers.begin(); It != Workers.end();) {
            if (It->Done) {
                It->Thread.join();
                It = Workers.erase(It);
            } else {
                ++It;
            }
        }
        TWorker& W = Workers.emplace_back();
        try {
            // Captures references to State, Listener and its own list entry; they stay valid
            // because Run joins each worker before it erases the entry or returns.
            W.Thread = std::thread([&State, &Listener, &W, Fd] {
                TConnection C(Fd, Listener.WakeFd(), MaxDrain);
                try {
                    Serve(C, State);
                } catch (const std::exception&) {
                    // Only allocation can throw in here; the connection ends and the server carries on.
                }
                ::close(Fd);
                // Comes last, after the socket is closed, so the join in Run has next to nothing
                // left to wait for.
                W.Done = true;
            });
        } catch (const std::exception&) {
            ::close(Fd);
            // The thread did not start, so the entry has nothing to join and must go: the final
            // loop would otherwise call join on an empty thread, which throws.
            Workers.pop_back();
        }
    }
    // Waits for connections still being served, since they use State and Listener, which are
    // destroyed soon after this returns.
    for (TWorker& W : Workers)
        W.Thread.join();
}

}  // namespace

// The S256 transformation: the SHA-256 digest of the verifier's characters as 43 characters of
// unpadded base64url. ExchangeCode calls it to check a verifier.
std::string PkceChallenge(const std::string& Verifier)
{
    const std::array<unsigned char, 32> Digest = Sha256(Verifier);
    return Base64Url(Digest.data(), Digest.size());
}

// On the heap, so the serving thread's pointer to it does not depend on where the server object
// lies. State and Listener are declared before Thread and so are constructed before it and
// destroyed after it.
struct TStandInOAuthServer::TImpl {
    TState State;
    TLoopbackListener Listener{"the stand-in OAuth2 server", 16};
    std::thread Thread;
};

TStandInOAuthServer::TStandInOAuthServer() : Impl(std::make_unique<TImpl>())
{
    // Started in the constructor's body, when State and Listener are complete.
    Impl->Thread = std::thread([I = Impl.get()] { Run(I->State, I->Listener); });
}

TStandInOAuthServer::~TStandInOAuthServer()
{
    // Must come before the join: Run leaves its loop only when Accept fails, and the join would
    // otherwise wait on a server that is still accepting.
    Impl->Listener.Stop();
    Impl->Thread.join();
}

int TStandInOAuthServer::Port() const
{
    return Impl->Listener.Port();
}

std::string TStandInOAuthServer::BaseUrl() const
{
    // Has no trailing slash, so a path such as "/token" can be appended directly.
    return "http://127.0.0.1:" + std::to_string(Port());
}

void TStandInOAuthServer::SetSignInUser(std::string User)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.SignInUser = std::move(User);
}

void TStandInOAuthServer::SetAuthorizeMode(TAuthorizeMode Mode)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.AuthorizeMode = Mode;
}

void TStandInOAuthServer::SetAccessTokenLifetime(int Seconds)
{
    std::lock_guard Lock(Impl->State.Mutex);
    // Affects answers given from now on; a token already issued neither lives longer nor dies
    // sooner.
    Impl->State.Lifetime = Seconds;
}

void TStandInOAuthServer::SetRotateRefreshTokens(bool On)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Rotate = On;
}

void TStandInOAuthServer::SetTokenFault(TTokenFault Fault)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Fault = Fault;
}

void TStandInOAuthServer::ExpireAccessTokens()
{
    // Marks the entries dead rather than removing them. Tokens issued afterwards are live again,
    // so a client that refreshes gets back in.
    std::lock_guard Lock(Impl->State.Mutex);
    for (auto& [Token, A] : Impl->State.AccessTokens)
        A.Live = false;
}

void TStandInOAuthServer::RefuseAllAccessTokens()
{
    std::lock_guard Lock(Impl->State.Mutex);
    // Also covers tokens issued later, so refreshing does not help a client. There is no call that
    // turns it off again, and a test that needs the normal state takes a new server.
    Impl->State.RefuseAllAccess = true;
}

void TStandInOAuthServer::RevokeRefreshTokens()
{
    // Access tokens already handed out stay live; the client notices at its next refresh, which
    // gets invalid_grant.
    std::lock_guard Lock(Impl->State.Mutex);
    for (auto& [Token, R] : Impl->State.RefreshTokens)
        R.Live = false;
}

// Gives a test a signed-in user without the browser steps, and without touching the request
// counters. Both tokens are always created and registered; the refresh token is handed over only
// if the pointer is not null.
std::string TStandInOAuthServer::IssueTokens(const std::string& User, std::string* RefreshToken)
{
    std::lock_guard Lock(Impl->State.Mutex);
    TState& S = Impl->State;
    const std::string Refresh = S.Fresh("rt-");
    // The empty client lets any client_id refresh it, and the empty scope leaves "scope" out of
    // the answers to those refreshes.
    S.RefreshTokens[Refresh] = {User, "", "", true};
    const std::string Access = S.Fresh("at-");
    S.AccessTokens[Access] = {User, true};
    if (RefreshToken)
        *RefreshToken = Refresh;
    return Access;
}

bool TStandInOAuthServer::IsLiveAccessToken(const std::string& Token) const
{
    std::lock_guard Lock(Impl->State.Mutex);
    auto It = Impl->State.AccessTokens.find(Token);
    // Looks at the token's own mark only, so it can say true while RefuseAllAccessTokens makes
    // /introspect refuse the same token.
    return It != Impl->State.AccessTokens.end() && It->second.Live;
}

int TStandInOAuthServer::AuthorizeRequests() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.Authorizes;
}

int TStandInOAuthServer::TokenRequests() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.Tokens;
}

int TStandInOAuthServer::IntrospectRequests() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.Introspections;
}

std::string TStandInOAuthServer::LastAuthorizeQuery() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    // Returned by value, and copied while the lock is held, so a worker storing the next query
    // cannot disturb the caller's string.
    return Impl->State.LastQuery;
}

std::string TStandInOAuthServer::LastTokenForm() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    // The body as received, still form-encoded, so a test can check the encoding as well as the
    // values.
    return Impl->State.LastForm;
}

std::vector<std::string> TStandInOAuthServer::GrantTypes() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.Grants;
}

}  // namespace ostrel::test
