#include "SoakConfig.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace ostrel::test {
namespace {

std::string Env(const char* Name)
{
    const char* V = std::getenv(Name);
    return V ? V : "";
}

// A number the user typed: anything else is a mistake worth stopping for, not a reason to soak with
// some other value than the one asked for.
std::uint64_t Number(const char* Name, const std::string& Text)
{
    std::size_t Used = 0;
    const unsigned long long N = std::stoull(Text, &Used, 0);
    if (Used != Text.size())
        throw std::invalid_argument(std::string(Name) + " is not a number: " + Text);
    return N;
}

}  // namespace

TSoakConfig SoakConfigFromEnvironment()
{
    TSoakConfig C;
    const std::string Form = Env("OSTREL_SOAK");
    if (Form == "long") {
        C.Form = "long";
        C.DovecotMessages = 2000;
        C.ScriptedMessages = 1000;
        C.Rounds = 60;
        C.Arrivals = 150;
        C.Removals = 4;
        C.UserMarks = 30;
        C.RunLimitSeconds = 600;
    } else if (Form.empty() || Form == "short") {
        // Small enough to stay well inside CI's couple of minutes under ThreadSanitizer too, large
        // enough that cancels land in the middle of fetching.
        C.Form = "short";
        C.DovecotMessages = 120;
        C.ScriptedMessages = 120;
        C.Rounds = 10;
        C.Arrivals = 12;
        C.Removals = 2;
        C.UserMarks = 6;
        C.RunLimitSeconds = 120;
    } else {
        throw std::invalid_argument("OSTREL_SOAK is 'short' or 'long', not '" + Form + "'");
    }
    if (const std::string R = Env("OSTREL_SOAK_ROUNDS"); !R.empty())
        C.Rounds = static_cast<int>(Number("OSTREL_SOAK_ROUNDS", R));
    if (const std::string S = Env("OSTREL_SOAK_SEED"); !S.empty())
        C.Seed = Number("OSTREL_SOAK_SEED", S);
    else
        C.Seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    return C;
}

}  // namespace ostrel::test
