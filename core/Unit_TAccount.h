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
    // The desktop keyring's entry that holds Password, set only once the keyring confirmed storing
    // exactly this password; Accounts.dat then names the entry instead of holding the password. An
    // entry is never rewritten: a new password gets a new entry, so an undo copy's pair stays true.
    std::string KeyringId = {};
    // Accounts.dat named a keyring entry that has not (yet) given its password: Password is empty and
    // must never be used to log in.
    bool PasswordUnread = false;
    bool operator==(const TAccount&) const = default;
};

using TAccountList = std::vector<std::unique_ptr<TAccount>>;

}  // namespace ostrel
