// The mail folders below a folder, as the clients lay them out:
//   Thunderbird: mbox file "X" beside its summary "X.msf", subfolders of X in the folder "X.sbd" (with
//     its Maildir store, "X" is a Maildir folder instead);
//   Maildir++ (Evolution, Dovecot, Courier): subfolders ".A" and ".A.B" (A/B) beside cur/ new/ tmp/;
//   KMail: Maildir folders, the subfolders of "X" in the folder ".X.directory";
//   MH (Claws Mail, nmh): message files named by numbers.
// An mbox file with its ".msf" is listed even while empty: it is one of the client's folders. Without an
// ".msf" a file must begin with "From ". An MH folder without messages is listed only when it holds one
// of the MH programs' own files; otherwise it cannot be told from any empty folder.
#include <algorithm>
#include <filesystem>

#include "Unit_MailClientParts.h"
#include "Unit_MailDisk.h"
#include "Unit_MailFiles.h"

namespace ostrel {
namespace mailfiles {

std::string JoinPath(std::string_view Folder, std::string_view Name)
{
    if (Folder.empty())
        return std::string(Name);
    std::string Path(Folder);
    if (Path.back() != '/')
        Path += '/';
    return Path.append(Name);
}

std::string NormalPath(const std::string& Path)
{
    std::filesystem::path P(Path);
    if (P.is_relative()) {
        std::error_code Ignored;
        P = std::filesystem::absolute(P, Ignored);
    }
    std::string N = P.lexically_normal().string();
    while (N.size() > 1 && N.back() == '/')
        N.pop_back();
    return N;
}

}  // namespace mailfiles

namespace {

using namespace mailfiles;

// Deeper trees are no mail client's; the bound also ends a loop of bind mounts.
constexpr int MaxDepth = 32;

bool EndsWith(std::string_view S, std::string_view Suffix) noexcept
{
    return S.size() > Suffix.size() && S.substr(S.size() - Suffix.size()) == Suffix;
}

const TEntry* Find(const std::vector<TEntry>& Entries, const std::string& Name)
{
    const auto At = std::lower_bound(Entries.begin(), Entries.end(), Name,
                                     [](const TEntry& E, const std::string& N) { return E.Name < N; });
    return At != Entries.end() && At->Name == Name ? &*At : nullptr;
}

bool HasFolder(const std::vector<TEntry>& Entries, const char* Name)
{
    const TEntry* E = Find(Entries, Name);
    return E && E->Kind == TKind::Folder;
}

std::string BaseName(const std::string& Path)
{
    return Path.substr(Path.rfind('/') + 1);
}

class TTreeWalk {
public:
    explicit TTreeWalk(const std::string& P) : Prefix(P) {}

    void AddFolder(const std::string& Path, const std::string& Rel, TMailFormat Format, TFolderRole Role)
    {
        Found.push_back({Path, Prefix + (Rel.empty() ? DisplayName(BaseName(Path)) : Rel), Format, Role});
    }

    // A folder (no link) with Tail the part of its label that its own name gave; returns the role its
    // subfolders inherit. Containers are Thunderbird's ".sbd" and KMail's ".X.directory" folders, which
    // only hold the subfolders of a sibling.
    TFolderRole Visit(const std::string& Path, const std::string& Rel, std::string_view Tail, TFolderRole Parent,
                      int Depth, bool Container)
    {
        const TFolderRole Role = Container ? Parent : RoleOfTail(Tail, Parent);
        if (Depth > MaxDepth)
            return Role;
        const std::vector<TEntry> Entries = ListFolder(Path);
        const bool Maildir = !Container && (HasFolder(Entries, "cur") || HasFolder(Entries, "new"));
        const bool Mh = !Container && !Maildir && IsMhFolder(Entries);
        if (Maildir || Mh)
            AddFolder(Path, Rel, Maildir ? TMailFormat::Maildir : TMailFormat::Mh, Role);
        VisitChildren(Path, Rel, Entries, Maildir || Mh, Role, Depth);
        return Role;
    }

    std::vector<TMailFolder> Found;

private:
    enum class TItemKind { Mbox, Folder, Container };
    struct TItem {
        std::string Name;  // its part of the label
        std::string Path;
        TItemKind Kind;
    };

    void VisitChildren(const std::string& Path, const std::string& Rel, const std::vector<TEntry>& Entries,
                       bool MailFolder, TFolderRole Role, int Depth)
    {
        std::vector<TItem> Items;
        for (const TEntry& E : Entries) {
            const std::string Child = JoinPath(Path, E.Name);
            if (E.Kind == TKind::File) {
                // In a Maildir or MH folder the files are its messages and the client's own files.
                if (MailFolder || E.Name[0] == '.' || EndsWith(E.Name, ".msf"))
                    continue;
                const TEntry* Summary = Find(Entries, E.Name + ".msf");
                if ((Summary && Summary->Kind == TKind::File) || BeginsWithFrom(Child, false))
                    Items.push_back({DisplayName(E.Name), Child, TItemKind::Mbox});
            } else if (E.Kind == TKind::Folder) {
                if (MailFolder && (E.Name == "cur" || E.Name == "new" || E.Name == "tmp"))
                    continue;
                if (EndsWith(E.Name, ".sbd")) {
                    Items.push_back({DisplayName(E.Name.substr(0, E.Name.size() - 4)), Child, TItemKind::Container});
                } else if (E.Name[0] == '.' && EndsWith(E.Name, ".directory") && E.Name.size() > 11) {
                    Items.push_back({DisplayName(E.Name.substr(1, E.Name.size() - 11)), Child, TItemKind::Container});
                } else if (E.Name[0] == '.') {
                    if (E.Name.size() > 1 && E.Name != ".." && IsMaildir(Child))
                        Items.push_back({MaildirPlusName(E.Name), Child, TItemKind::Folder});
                } else {
                    Items.push_back({DisplayName(E.Name), Child, TItemKind::Folder});
                }
            }
        }
        // Depth first in the order of the names, each folder followed by the container of its subfolders.
        std::stable_sort(Items.begin(), Items.end(), [](const TItem& A, const TItem& B) {
            return std::pair(A.Name, A.Kind == TItemKind::Container) <
                   std::pair(B.Name, B.Kind == TItemKind::Container);
        });
        const std::string* LastName = nullptr;
        TFolderRole LastRole = Role;
        for (const TItem& I : Items) {
            const std::string Label = JoinPath(Rel, I.Name);
            switch (I.Kind) {
            case TItemKind::Mbox:
                LastRole = RoleOfTail(I.Name, Role);
                AddFolder(I.Path, Label, TMailFormat::Mbox, LastRole);
                break;
            case TItemKind::Folder:
                LastRole = Visit(I.Path, Label, I.Name, Role, Depth + 1, false);
                break;
            case TItemKind::Container: {
                const TFolderRole Inherited = LastName && *LastName == I.Name ? LastRole : RoleOfTail(I.Name, Role);
                Visit(I.Path, Label, I.Name, Inherited, Depth + 1, true);
                break;
            }
            }
            LastName = &I.Name;
        }
    }

    // ".Sent.2023" is the Maildir++ folder Sent/2023.
    static std::string MaildirPlusName(const std::string& Name)
    {
        std::string Label;
        for (std::size_t At = 1; At <= Name.size();) {
            const std::size_t Dot = std::min(Name.find('.', At), Name.size());
            if (Dot > At)
                Label = JoinPath(Label, DisplayName(std::string_view(Name).substr(At, Dot - At)));
            At = Dot + 1;
        }
        return Label;
    }

    std::string Prefix;
};

}  // namespace

std::vector<TMailFolder> FindFoldersUnder(const std::string& Path, const std::string& Prefix)
{
    if (Path.empty())
        return {};
    const std::string Root = NormalPath(Path);
    TTreeWalk Walk(Prefix);
    switch (KindOf(Root)) {
    case TKind::Folder:
        Walk.Visit(Root, "", BaseName(Root), TFolderRole::Wanted, 0, false);
        break;
    case TKind::File:
        if (KindOf(Root + ".msf") == TKind::File || BeginsWithFrom(Root, true))
            Walk.AddFolder(Root, "", TMailFormat::Mbox, RoleFromName(BaseName(Root)));
        break;
    default:
        break;
    }
    return std::move(Walk.Found);
}

std::vector<TMailFolder> MailFoldersAt(const std::string& Path)
{
    if (const auto Format = DetectMailFormat(Path)) {
        const auto Slash = Path.find_last_of('/');
        return {{Path, Path, *Format, RoleFromName(Slash == std::string::npos ? Path : Path.substr(Slash + 1))}};
    }
    return FindFoldersUnder(Path, Path + "/");
}

}  // namespace ostrel
