// One POP3 mailbox.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

struct TAccount {
    // Takes part in synchronisation; a new account is active.
    bool Active = true;
    // Unique among accounts without regard to case; keys the status rows and each message's Account.
    std::string Name;
    std::string Server;
    std::int32_t Port = 0;
    std::string User;
    std::string Password;
    bool operator==(const TAccount&) const = default;
};

using TAccountList = std::vector<std::unique_ptr<TAccount>>;

}  // namespace ostrel
