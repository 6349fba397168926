// The client's lines of the two SASL mechanisms that carry an OAuth2 bearer token: pure functions over
// bytes, so every rule is tested without a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Standard base64 with padding (RFC 4648), as SASL lines carry their data.
std::string Base64(std::string_view Bytes);

// What follows "AUTH XOAUTH2" once the server said "+": base64 of
// "user=" User "\x01auth=Bearer " Token "\x01\x01". Nothing when User or Token holds a byte that
// would end a field (0x01) or a line, or the token is not the printable ASCII tokens are made of.
std::optional<std::string> XOAuth2Response(std::string_view User, std::string_view Token);

// The same for "AUTH OAUTHBEARER" (RFC 7628): base64 of "n,a=" User ",\x01auth=Bearer " Token
// "\x01\x01", with ',' and '=' of the user name escaped as "=2C" and "=3D".
std::optional<std::string> OAuthBearerResponse(std::string_view User, std::string_view Token);

// What the client answers when the server sends an error as a challenge ("+ <base64 JSON>"): XOAUTH2
// takes an empty line, OAUTHBEARER a single 0x01 (RFC 7628, 3.2.3); the server then ends the attempt.
std::string SaslErrorAcknowledgement(bool OAuthBearer);

// Whether a line is a SASL challenge ("+" alone or "+ " and data), which is neither "+OK" nor "-ERR".
bool IsContinuation(std::string_view Line) noexcept;

// Whether Token is made only of the printable ASCII characters bearer tokens use (no blank, no
// control): anything else would change what the server reads.
bool IsTokenText(std::string_view Token) noexcept;

}  // namespace ostrel
