// Thunderbird's prefs.js, and the folder URIs its identities name their folders by.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::mailfiles {

// prefs.js: one  user_pref("name", value);  a line. String values unquoted and unescaped, the others
// (numbers, true, false) as written. Empty when the file is missing or unreadable.
std::map<std::string, std::string> ReadPrefs(const std::string& Path);

// The folder a URI names: its server (user and host) and its path on that server, "[Gmail]/Sent Mail".
struct TFolderUri {
    std::string User, Host, Path;
};

// "mailbox://nobody@Local%20Folders/Sent", "imap://ann%40example.com@imap.example.com/INBOX/Copies"; nothing
// for a URI without a host or a folder.
std::optional<TFolderUri> ParseFolderUri(std::string_view Uri);

// "[Gmail]/Sent Mail" is kept as "[Gmail].sbd/Sent Mail" below the account's folder.
std::string SbdPath(const std::string& UriPath);

}  // namespace ostrel::mailfiles
