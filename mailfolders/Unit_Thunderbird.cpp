// Thunderbird's profiles: the folders of Mail/ and ImapMail/ (and of accounts kept elsewhere), with the
// roles Thunderbird itself gives them. Those come from two places: the folder flags cached in
// folderCache.json, and the folders the identities in prefs.js file their sent mail, drafts and templates
// in, given as URIs ("mailbox://nobody@Local%20Folders/Sent", "imap://ann%40example.com@imap.example.com/
// Outgoing") of the account's server and the folder's path within it.
#include <sys/stat.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "Unit_MailClientParts.h"
#include "Unit_MailDisk.h"
#include "Unit_ThunderbirdPrefs.h"

namespace ostrel::mailfiles {
namespace {

bool StartsWith(std::string_view S, std::string_view Prefix) noexcept
{
    return S.substr(0, Prefix.size()) == Prefix;
}

bool EndsWith(std::string_view S, std::string_view Suffix) noexcept
{
    return S.size() >= Suffix.size() && S.substr(S.size() - Suffix.size()) == Suffix;
}

std::string Lower(std::string_view S)
{
    std::string L(S);
    for (char& c : L)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return L;
}
// "…/Mail/Local Folders/Sent" -> "Mail/Local Folders/Sent": the same folder whichever path the profile had.
std::string ProfileTail(std::string_view Path)
{
    if (EndsWith(Path, ".msf"))
        Path.remove_suffix(4);
    if (StartsWith(Path, "Mail/") || StartsWith(Path, "ImapMail/"))
        return std::string(Path);
    const std::size_t Mail = Path.rfind("/Mail/"), Imap = Path.rfind("/ImapMail/");
    constexpr std::size_t None = std::string_view::npos;
    const std::size_t At = Mail == None ? Imap : Imap == None ? Mail : std::max(Mail, Imap);
    return At == std::string_view::npos ? std::string() : std::string(Path.substr(At + 1));
}

std::optional<TFolderRole> RoleOfFlags(std::uint64_t Flags)
{
    constexpr std::uint64_t Trash = 0x100, SentMail = 0x200, Drafts = 0x400, Queue = 0x800, Inbox = 0x1000,
                            Archive = 0x4000, Templates = 0x400000, Junk = 0x40000000;
    if (Flags & (Inbox | Archive))
        return TFolderRole::Wanted;
    if (Flags & Junk)
        return TFolderRole::Spam;
    if (Flags & (Trash | Drafts | Queue | Templates))
        return TFolderRole::Skip;
    if (Flags & SentMail)
        return TFolderRole::Sent;
    return std::nullopt;
}

// folderCache.json: an object keyed by each folder's summary file (or the folder), each value with the
// folder's "flags". Keyed here by the path without ".msf" and by its tail below the profile.
std::map<std::string, TFolderRole> ReadFolderCache(const std::string& Profile)
{
    std::map<std::string, TFolderRole> Roles;
    const std::optional<std::string> Text = ReadSmallFile(Profile + "/folderCache.json", 64 << 20);
    if (!Text)
        return Roles;
    const QJsonDocument Doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(Text->data(), static_cast<qsizetype>(Text->size())));
    const QJsonObject Folders = Doc.object();
    for (auto It = Folders.begin(); It != Folders.end(); ++It) {
        const QJsonValue V = It.value().toObject().value(QLatin1String("flags"));
        bool Ok = V.isDouble() && V.toDouble() >= 0;
        const std::uint64_t Flags = V.isDouble() ? static_cast<std::uint64_t>(std::max(V.toDouble(), 0.0))
                                                 : V.toString().toULongLong(&Ok);
        const std::optional<TFolderRole> Role = Ok ? RoleOfFlags(Flags) : std::nullopt;
        if (!Role)
            continue;
        std::string Key = It.key().toStdString();
        if (EndsWith(Key, ".msf"))
            Key.resize(Key.size() - 4);
        if (const std::string Tail = ProfileTail(Key); !Tail.empty())
            Roles.emplace(Tail, *Role);
        Roles.emplace(std::move(Key), *Role);
    }
    return Roles;
}

struct TProfile {
    std::string Dir, Name;
};

std::vector<TProfile> FindProfiles(const std::string& Home)
{
    std::vector<TProfile> Profiles;
    std::set<std::pair<dev_t, ino_t>> Seen;
    const auto Add = [&](std::string Dir, std::string Name) {
        Dir = NormalPath(Dir);
        struct stat St;
        if (::lstat(Dir.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || !Seen.insert({St.st_dev, St.st_ino}).second)
            return;
        Profiles.push_back({Dir, Name.empty() ? Dir.substr(Dir.rfind('/') + 1) : std::move(Name)});
    };
    for (const char* Where : {"/.thunderbird", "/.mozilla-thunderbird", "/snap/thunderbird/common/.thunderbird",
                              "/.var/app/org.mozilla.Thunderbird/.thunderbird"}) {
        const std::string Root = Home + Where;
        if (KindOf(Root) != TKind::Folder)
            continue;
        // profiles.ini first, in its order: [ProfileN] with Name=, Path= and IsRelative=.
        if (const std::optional<std::string> Ini = ReadSmallFile(Root + "/profiles.ini")) {
            std::string Name, Path;
            bool Relative = true, InProfile = false;
            const auto Flush = [&] {
                if (InProfile && !Path.empty())
                    Add(Relative ? JoinPath(Root, Path) : Path, Name);
                Name.clear();
                Path.clear();
                Relative = true;
            };
            std::string_view Rest = *Ini;
            while (!Rest.empty()) {
                const std::size_t Eol = std::min(Rest.find('\n'), Rest.size());
                const std::string_view Line = Trimmed(Rest.substr(0, Eol));
                Rest.remove_prefix(std::min(Eol + 1, Rest.size()));
                if (StartsWith(Line, "[")) {
                    Flush();
                    InProfile = StartsWith(Line, "[Profile");
                } else if (StartsWith(Line, "Name=")) {
                    Name = Line.substr(5);
                } else if (StartsWith(Line, "Path=")) {
                    Path = Line.substr(5);
                } else if (StartsWith(Line, "IsRelative=")) {
                    Relative = Line.substr(11) != "0";
                }
            }
            Flush();
        }
        // Then any other folder with a prefs.js: a profile that profiles.ini has lost.
        for (const TEntry& E : ListFolder(Root))
            if (E.Kind == TKind::Folder && KindOf(Root + '/' + E.Name + "/prefs.js") == TKind::File)
                Add(Root + '/' + E.Name, {});
    }
    // Two profiles of one name (a snap's and a plain one) are told apart by their place.
    for (TProfile& P : Profiles)
        if (std::count_if(Profiles.begin(), Profiles.end(), [&](const TProfile& Q) { return Q.Name == P.Name; }) > 1 &&
            StartsWith(P.Dir, Home + '/'))
            P.Name = P.Dir.substr(Home.size() + 1);
    return Profiles;
}

// The path of the folder a URI names, below the directory of the account whose server it is.
std::string FolderOfUri(const TFolderUri& Uri, const std::map<std::string, std::string>& Prefs,
                        const std::string& Profile)
{
    // mail.server.<key>.hostname, .userName, .directory-rel ("[ProfD]Mail/Local Folders"), .directory
    constexpr std::string_view Servers = "mail.server.";
    for (auto It = Prefs.lower_bound(std::string(Servers)); It != Prefs.end() && StartsWith(It->first, Servers); ++It) {
        if (!EndsWith(It->first, ".hostname") || Lower(It->second) != Lower(Uri.Host))
            continue;
        const std::string Key = It->first.substr(0, It->first.size() - 8);
        const auto Pref = [&](const char* Field) {
            const auto P = Prefs.find(Key + Field);
            return P == Prefs.end() ? std::string() : P->second;
        };
        if (!Uri.User.empty() && !Pref("userName").empty() && Lower(Pref("userName")) != Lower(Uri.User))
            continue;
        std::string Dir = Pref("directory-rel");
        if (StartsWith(Dir, "[ProfD]"))
            Dir = JoinPath(Profile, Dir.substr(7));
        else
            Dir = Pref("directory");
        if (!Dir.empty())
            return NormalPath(JoinPath(Dir, SbdPath(Uri.Path)));
    }
    return {};
}

void ApplyIdentityFolder(const TFolderUri& Uri, TFolderRole Role, const std::string& Exact,
                         std::vector<TMailFolder>& Folders, std::vector<bool>& Decided)
{
    // The path from the server's directory; else the account folder named after the host (Thunderbird's
    // custom), else the folder's own path below any account.
    const std::string Tails[] = {Exact, '/' + JoinPath(Uri.Host, SbdPath(Uri.Path)), '/' + SbdPath(Uri.Path)};
    for (std::size_t Level = 0; Level < 3; ++Level) {
        bool Matched = false;
        for (std::size_t i = 0; i < Folders.size(); ++i) {
            const bool Match = Level == 0 ? !Exact.empty() && Folders[i].Path == Exact
                                          : EndsWith(Folders[i].Path, Tails[Level]);
            if (Match && !Decided[i]) {
                Folders[i].Role = Role;
                Decided[i] = true;
            }
            Matched = Matched || Match;
        }
        if (Matched)
            return;
    }
}

}  // namespace

void FindThunderbirdMail(const std::string& Home, TFoundMail& Found)
{
    const std::vector<TProfile> Profiles = FindProfiles(Home);
    for (const TProfile& P : Profiles) {
        const std::string Prefix = Profiles.size() > 1 ? "Thunderbird (" + P.Name + "): " : "Thunderbird: ";
        const std::map<std::string, std::string> Prefs = ReadPrefs(P.Dir + "/prefs.js");

        std::vector<TMailFolder> Folders;
        std::set<std::string> Paths;
        const auto AddAll = [&](std::vector<TMailFolder> More) {
            for (TMailFolder& F : More)
                if (Paths.insert(F.Path).second)
                    Folders.push_back(std::move(F));
        };
        AddAll(FindFoldersUnder(P.Dir + "/Mail", Prefix));
        AddAll(FindFoldersUnder(P.Dir + "/ImapMail", Prefix));
        // An account whose local directory the user moved out of the profile.
        for (const auto& [Name, Value] : Prefs)
            if (StartsWith(Name, "mail.server.") && EndsWith(Name, ".directory") && StartsWith(Value, "/") &&
                !StartsWith(Value, P.Dir + '/') && KindOf(Value) == TKind::Folder)
                AddAll(FindFoldersUnder(Value, Prefix + DisplayName(Value.substr(Value.rfind('/') + 1)) + '/'));

        // The folder flags first: they are what Thunderbird shows. Then the identities' folders.
        std::vector<bool> Decided(Folders.size(), false);
        const std::map<std::string, TFolderRole> Cached = ReadFolderCache(P.Dir);
        for (std::size_t i = 0; i < Folders.size(); ++i) {
            const std::string Relative =
                StartsWith(Folders[i].Path, P.Dir + '/') ? Folders[i].Path.substr(P.Dir.size() + 1) : "";
            for (const std::string& Key : {Folders[i].Path, ProfileTail(Folders[i].Path), Relative}) {
                const auto It = Key.empty() ? Cached.end() : Cached.find(Key);
                if (It != Cached.end()) {
                    Folders[i].Role = It->second;
                    Decided[i] = true;
                    break;
                }
            }
        }
        // mail.identity.<key>.fcc_folder (unless .fcc is false), .draft_folder, .stationery_folder, .useremail
        constexpr std::string_view Identities = "mail.identity.";
        const auto First = Prefs.lower_bound(std::string(Identities));
        for (auto It = First; It != Prefs.end() && StartsWith(It->first, Identities); ++It) {
            const std::string& Name = It->first;
            if (EndsWith(Name, ".useremail")) {
                AddOwnAddress(Found.OwnAddresses, It->second);
                continue;
            }
            const bool Sent = EndsWith(Name, ".fcc_folder");
            if (!Sent && !EndsWith(Name, ".draft_folder") && !EndsWith(Name, ".stationery_folder"))
                continue;
            if (Sent) {
                const auto Fcc = Prefs.find(Name.substr(0, Name.size() - 7));
                if (Fcc != Prefs.end() && Fcc->second == "false")
                    continue;
            }
            if (const std::optional<TFolderUri> Uri = ParseFolderUri(It->second))
                ApplyIdentityFolder(*Uri, Sent ? TFolderRole::Sent : TFolderRole::Skip, FolderOfUri(*Uri, Prefs, P.Dir),
                                    Folders, Decided);
        }
        std::move(Folders.begin(), Folders.end(), std::back_inserter(Found.Folders));
    }
}

}  // namespace ostrel::mailfiles
