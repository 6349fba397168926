// The mail of the clients installed for a user, found where each keeps it: Thunderbird (its own file),
// Evolution's local Maildir++, KMail's local Maildir and Claws Mail's MH mailboxes; and the user's own
// addresses from the clients' identities. A metadata file that is missing, unreadable or damaged only
// means that the names decide.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <set>

#include "Unit_MailClientParts.h"
#include "Unit_MailDisk.h"
#include "Unit_MailFiles.h"

namespace ostrel {
namespace mailfiles {

void AddOwnAddress(std::vector<std::string>& Addresses, std::string_view Address)
{
    const std::string A =
        QString::fromUtf8(Address.data(), static_cast<qsizetype>(Address.size())).trimmed().toLower().toStdString();
    if (A.find('@') == std::string::npos || A.find_first_of(" \t<>,;") != std::string::npos)
        return;
    if (std::find(Addresses.begin(), Addresses.end(), A) == Addresses.end())
        Addresses.push_back(A);
}

}  // namespace mailfiles

namespace {

using namespace mailfiles;

// The values of Key in an INI-style file (the groups starting with Group only, when it is given).
std::vector<std::string> IniValues(const std::string& Path, std::string_view Group, std::string_view Key)
{
    std::vector<std::string> Values;
    const std::optional<std::string> Text = ReadSmallFile(Path, 1 << 20);
    if (!Text)
        return Values;
    bool InGroup = Group.empty();
    std::string_view Rest = *Text;
    while (!Rest.empty()) {
        const std::size_t Eol = std::min(Rest.find('\n'), Rest.size());
        const std::string_view Line = Trimmed(Rest.substr(0, Eol));
        Rest.remove_prefix(std::min(Eol + 1, Rest.size()));
        if (!Line.empty() && Line.front() == '[') {
            InGroup = Group.empty() || Line.substr(0, Group.size()) == Group;
            continue;
        }
        const std::size_t Eq = Line.find('=');
        if (InGroup && Eq != std::string_view::npos && Trimmed(Line.substr(0, Eq)) == Key)
            Values.emplace_back(Trimmed(Line.substr(Eq + 1)));
    }
    return Values;
}

void AddFolders(TFoundMail& Found, std::set<std::string>& Paths, std::vector<TMailFolder> More)
{
    for (TMailFolder& F : More)
        if (Paths.insert(F.Path).second)
            Found.Folders.push_back(std::move(F));
}

// ~/.local/share/evolution/mail/local: a Maildir++ root that is the inbox itself, whatever its name.
std::vector<TMailFolder> FindEvolutionMail(const std::string& Home, TFoundMail& Found)
{
    const std::string Root = Home + "/.local/share/evolution/mail/local";
    std::vector<TMailFolder> Folders = FindFoldersUnder(Root, "Evolution: ");
    for (TMailFolder& F : Folders)
        if (F.Path == Root) {
            F.Label = "Evolution: " + QCoreApplication::translate("MailClients", "Inbox").toStdString();
            F.Role = TFolderRole::Wanted;
        }
    const std::string Sources = Home + "/.config/evolution/sources";
    for (const TEntry& E : ListFolder(Sources))
        if (E.Kind == TKind::File && E.Name.size() > 7 && E.Name.substr(E.Name.size() - 7) == ".source")
            for (const std::string& A : IniValues(Sources + '/' + E.Name, "[Mail Identity]", "Address"))
                AddOwnAddress(Found.OwnAddresses, A);
    return Folders;
}

// ~/.local/share/local-mail: inbox, sent-mail, drafts, outbox, trash, templates as Maildir folders.
std::vector<TMailFolder> FindKMailMail(const std::string& Home, TFoundMail& Found)
{
    const std::string Identities = Home + "/.config/emailidentities";
    for (const std::string& A : IniValues(Identities, "[Identity", "Email Address"))
        AddOwnAddress(Found.OwnAddresses, A);
    for (const std::string& List : IniValues(Identities, "[Identity", "Email Aliases"))
        for (std::size_t At = 0; At <= List.size();) {
            const std::size_t Comma = std::min(List.find(',', At), List.size());
            AddOwnAddress(Found.OwnAddresses, List.substr(At, Comma - At));
            At = Comma + 1;
        }
    return FindFoldersUnder(Home + "/.local/share/local-mail", "KMail: ");
}

std::optional<TFolderRole> ClawsRole(const QStringView Type)
{
    if (Type == u"inbox")
        return TFolderRole::Wanted;
    if (Type == u"outbox")  // Claws Mail's sent folder; its outgoing mail waits in the queue
        return TFolderRole::Sent;
    if (Type == u"queue" || Type == u"draft" || Type == u"trash")
        return TFolderRole::Skip;
    if (Type == u"junk")
        return TFolderRole::Spam;
    return std::nullopt;
}

// ~/.claws-mail/folderlist.xml: each <folder type="mh" name=".." path=".."> (its path relative to the home
// folder) holds nested <folderitem type=".." name=".." path=".."/> whose paths are relative to the mailbox.
std::vector<TMailFolder> ReadClawsFolderList(const std::string& Home, const std::string& Xml)
{
    std::vector<TMailFolder> Folders;
    struct TLevel {
        std::string Label, Dir;
        TFolderRole Role;
    };
    std::vector<TLevel> Levels;
    bool InMh = false;
    QXmlStreamReader X(QByteArray::fromRawData(Xml.data(), static_cast<qsizetype>(Xml.size())));
    const auto Attribute = [&X](const char* Name) {
        return X.attributes().value(QLatin1String(Name)).toString().toStdString();
    };
    while (!X.atEnd() && !X.hasError()) {
        const QXmlStreamReader::TokenType Token = X.readNext();
        if (Token == QXmlStreamReader::StartElement && X.name() == u"folder") {
            InMh = X.attributes().value(QLatin1String("type")) == u"mh";
            std::string Base = Attribute("path");
            if (Base.rfind("~/", 0) == 0)
                Base = Home + Base.substr(1);
            else if (Base.empty() || Base[0] != '/')
                Base = JoinPath(Home, Base);
            Levels.assign(1, {Attribute("name"), NormalPath(Base), TFolderRole::Wanted});
        } else if (Token == QXmlStreamReader::StartElement && X.name() == u"folderitem" && InMh && !Levels.empty()) {
            const TLevel& Parent = Levels.back();
            const std::string Path = Attribute("path"), Name = Attribute("name");
            if (Path.empty()) {
                Levels.push_back(Parent);
                continue;
            }
            // A subfolder's path is the whole path below the mailbox; one relative to its parent folder
            // is taken as well.
            std::string Dir = NormalPath(Path[0] == '/' ? Path : JoinPath(Levels.front().Dir, Path));
            if (KindOf(Dir) != TKind::Folder && Path[0] != '/' && Levels.size() > 1)
                Dir = NormalPath(JoinPath(Parent.Dir, Path));
            const std::optional<TFolderRole> Typed = ClawsRole(X.attributes().value(QLatin1String("type")));
            TLevel Level{JoinPath(Parent.Label, Name.empty() ? Path : Name), Dir,
                         Typed ? *Typed : RoleOfTail(Name, Parent.Role)};
            if (KindOf(Dir) == TKind::Folder)
                Folders.push_back({Dir, "Claws Mail: " + Level.Label, TMailFormat::Mh, Level.Role});
            Levels.push_back(std::move(Level));
        } else if (Token == QXmlStreamReader::EndElement && X.name() == u"folderitem" && InMh && Levels.size() > 1) {
            Levels.pop_back();
        } else if (Token == QXmlStreamReader::EndElement && X.name() == u"folder") {
            InMh = false;
            Levels.clear();
        }
    }
    return Folders;
}

std::vector<TMailFolder> FindClawsMail(const std::string& Home, TFoundMail& Found)
{
    const std::string Config = Home + "/.claws-mail";
    for (const std::string& A : IniValues(Config + "/accountrc", {}, "address"))
        AddOwnAddress(Found.OwnAddresses, A);
    std::vector<TMailFolder> Folders;
    if (const std::optional<std::string> Xml = ReadSmallFile(Config + "/folderlist.xml"))
        Folders = ReadClawsFolderList(Home, *Xml);
    // Without a usable folder list, Claws Mail's default mailbox ~/Mail, where its sent folder used to
    // be named "outbox". Only for a user of Claws Mail: another program may keep ~/Mail.
    if (Folders.empty() && KindOf(Config) == TKind::Folder) {
        const std::string Mailbox = Home + "/Mail";
        Folders = FindFoldersUnder(Mailbox, "Claws Mail: ");
        for (TMailFolder& F : Folders)
            if (F.Path == Mailbox + "/outbox")
                F.Role = TFolderRole::Sent;
    }
    return Folders;
}

}  // namespace

TFoundMail FindMailFolders(const std::string& Home)
{
    TFoundMail Found;
    if (Home.empty())
        return Found;
    const std::string H = NormalPath(Home);
    FindThunderbirdMail(H, Found);
    std::set<std::string> Paths;
    for (const TMailFolder& F : Found.Folders)
        Paths.insert(F.Path);
    AddFolders(Found, Paths, FindEvolutionMail(H, Found));
    AddFolders(Found, Paths, FindKMailMail(H, Found));
    AddFolders(Found, Paths, FindClawsMail(H, Found));
    return Found;
}

}  // namespace ostrel
