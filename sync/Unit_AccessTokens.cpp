/*
 * Keeps tokens in a map under a mutex, each with an absolute end time in milliseconds. Get and Put
 * take the time from their caller, so both need the same clock, which SteadyNowMs supplies.
 */
#include "Unit_AccessTokens.h"

#include <chrono>

namespace ostrel {

std::string TAccessTokens::Get(const std::string& RefreshToken, std::int64_t NowMs) const
{
    std::lock_guard L(Lock);
    const auto It = Tokens.find(RefreshToken);
    // A token put at 0 for 3600 s ends at 3600000: it is still given out at 3300000 and withheld
    // from 3300001 on.
    if (It == Tokens.end() || It->second.ExpiresAtMs - NowMs < AccessTokenMarginMs)
        return {};
    return It->second.AccessToken;
}

void TAccessTokens::Put(const std::string& RefreshToken, std::string AccessToken, std::int64_t NowMs,
                        long long ExpiresInSeconds)
{
    std::lock_guard L(Lock);
    Tokens[RefreshToken] = {std::move(AccessToken), NowMs + ExpiresInSeconds * 1000};
}

void TAccessTokens::Forget(const std::string& RefreshToken)
{
    std::lock_guard L(Lock);
    Tokens.erase(RefreshToken);
}

std::int64_t SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace ostrel
