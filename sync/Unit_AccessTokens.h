// The OAuth2 access tokens of the accounts that sign in so, kept in memory only (never on disk) and
// shared by the runs of one program session. Each is filed under the refresh token it came from, so a
// new sign-in (a new refresh token) never meets the old one's access token.
//
// Threads: any; every call takes the lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ostrel {

// A token this close to its end is refreshed before a session uses it: a session may last minutes.
inline constexpr std::int64_t AccessTokenMarginMs = 5 * 60 * 1000;

class TAccessTokens {
public:
    // The access token for RefreshToken that lives at least AccessTokenMarginMs past NowMs, or empty.
    std::string Get(const std::string& RefreshToken, std::int64_t NowMs) const;
    // ExpiresInSeconds counted from NowMs.
    void Put(const std::string& RefreshToken, std::string AccessToken, std::int64_t NowMs, long long ExpiresInSeconds);
    // The access token is no good (the server refused it, the account signed in anew).
    void Forget(const std::string& RefreshToken);

private:
    struct TEntry {
        std::string AccessToken;
        std::int64_t ExpiresAtMs = 0;
    };
    mutable std::mutex Lock;
    std::map<std::string, TEntry> Tokens;
};

// Milliseconds of a monotonic clock, for the times above.
std::int64_t SteadyNowMs();

}  // namespace ostrel
