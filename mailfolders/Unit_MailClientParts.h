// What the search for the mail clients' folders shares between its files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Unit_MailFiles.h"

namespace ostrel::mailfiles {

// A folder name as the user knows it: IMAP's modified UTF-7 (RFC 3501), in which Thunderbird's ImapMail
// and Dovecot's Maildir++ store names beyond ASCII, decoded; any other name as it is.
std::string DisplayName(std::string_view OnDisk);

// The role of a folder whose label below its root is Tail ("Sent/2023"): the role of the innermost part
// whose name has one, else Parent. Mail kept below a sent or trash folder is sent mail or trash too.
TFolderRole RoleOfTail(std::string_view Tail, TFolderRole Parent);

std::string JoinPath(std::string_view Folder, std::string_view Name);

// Without the blanks and the CR of a CR LF around it, as the lines of the clients' text files come.
inline std::string_view Trimmed(std::string_view S) noexcept
{
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t' || S.front() == '\r'))
        S.remove_prefix(1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r'))
        S.remove_suffix(1);
    return S;
}
// Absolute, without "." and ".." parts, doubled or trailing "/": folders are compared by these paths.
std::string NormalPath(const std::string& Path);

// Adds an address lower-cased and trimmed, unless it is empty, no address or already there.
void AddOwnAddress(std::vector<std::string>& Addresses, std::string_view Address);

// Thunderbird's profiles (plain, snap, flatpak): their folders and the identities' addresses.
void FindThunderbirdMail(const std::string& Home, TFoundMail& Found);

}  // namespace ostrel::mailfiles
