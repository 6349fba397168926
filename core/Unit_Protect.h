// Protection of stored passwords: only the same user on the same machine can read them back.
//
// libsodium's secretbox with a random per-user key kept in the user's configuration folder (mode
// 0600), mixed with the machine id so that a copied key file and accounts file do not open elsewhere.
// The protected form is a short magic prefix, the nonce and the ciphertext.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class TSecretBox {
public:
    // KeyFile empty: DefaultKeyFile(). The key is read, or made, on first use.
    explicit TSecretBox(std::string KeyFile = {}, std::string MachineIdFile = "/etc/machine-id");
    ~TSecretBox();
    TSecretBox(const TSecretBox&) = delete;
    TSecretBox& operator=(const TSecretBox&) = delete;

    // The protected bytes, or nothing when no key can be had (the key file cannot be read or made).
    std::optional<std::string> Protect(std::string_view Plain);
    // The plain bytes, or nothing when Protected is not in the protected form or does not open with
    // this user's key on this machine.
    std::optional<std::string> Unprotect(std::string_view Protected);

    // "$XDG_CONFIG_HOME/ostrel/secret.key", or "~/.config/ostrel/secret.key".
    static std::string DefaultKeyFile();

private:
    bool LoadKey();
    std::string KeyFile;
    std::string MachineIdFile;
    std::string Key;  // empty until loaded
    bool Tried = false;
};

}  // namespace ostrel
