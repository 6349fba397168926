// The mail clients' folders found on disk: roles from names, the layouts of Thunderbird, Maildir++, KMail
// and MH below a folder, and a home folder with Thunderbird, Evolution, KMail and Claws Mail set up as
// those clients leave it, metadata included.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "Unit_MailFiles.h"

namespace ostrel {

// GoogleTest prints a role through this when a comparison fails; it stands in the enum's own
// namespace so that argument-dependent lookup finds it. The enumerator's value is the index into
// Names, so the strings must keep the enum's order and a new enumerator needs its string here.
std::ostream& operator<<(std::ostream& Out, TFolderRole R)
{
    const char* Names[] = {"Wanted", "Sent", "Spam", "Skip"};
    return Out << Names[static_cast<int>(R)];
}

// Indexed by value like the roles above, so Names must keep the order of TMailFormat.
std::ostream& operator<<(std::ostream& Out, TMailFormat F)
{
    const char* Names[] = {"Mbox", "Maildir", "Mh"};
    return Out << Names[static_cast<int>(F)];
}

}  // namespace ostrel

using namespace ostrel;
using test::TempDir;

namespace {

namespace fs = std::filesystem;
using enum TFolderRole;
using enum TMailFormat;

// A complete mbox of one message: the "From " line, one header, a blank line and a body. A file
// holding it can be told for mail by its content alone, and it adds exactly one to a message
// count.
constexpr std::string_view Message = "From a@example.com Mon Jan  1 10:00:00 2024\nSubject: x\n\nbody\n";

// Files and folders below Root: a name ending in "/" is a folder, a name ending in "/@" a Maildir.
void Make(const std::string& Root, std::initializer_list<std::pair<std::string_view, std::string_view>> Items)
{
    // Entries are made in the order given, and each may stand alone: no entry for a parent folder
    // is needed first.
    for (const auto& [Rel, Bytes] : Items) {
        // The two parts are joined as they stand, with no separator added. A Root without a final
        // "/" therefore needs names that begin with one, as in "/Inbox", while names below
        // T.Path() go without.
        const std::string Path = Root + std::string(Rel);
        // Such a name ends in "@" and not in "/", so without this branch it would become a plain
        // file called "@".
        if (Rel.ends_with("/@")) {
            // Only the "@" is cut off, the slash stays: "/.Sent/@" becomes "/.Sent/" and then
            // "/.Sent/cur", "/.Sent/new" and "/.Sent/tmp". A Maildir is known by these three
            // folders.
            for (const char* Sub : {"cur", "new", "tmp"})
                fs::create_directories(Path.substr(0, Path.size() - 1) + Sub);
        } else if (Rel.ends_with('/')) {
            fs::create_directories(Path);
        } else {
            // Names such as "/Inbox.sbd/Work" arrive before anything has made their folder, so
            // this relies on Write creating missing parents.
            TempDir::Write(Path, Bytes);
        }
    }
}

// A found folder as the tests expect it: its path relative to the test's folder.
struct TFound {
    // The tables below fill the fields by position, so their order here is part of every expected
    // row.
    std::string Label, Path;
    TMailFormat Format;
    TFolderRole Role;
    // Compares all four fields, which lets whole vectors be compared at once, the order of the
    // folders included.
    bool operator==(const TFound&) const = default;
    friend std::ostream& operator<<(std::ostream& Out, const TFound& F)
    {
        // Printed in the shape of a row in the expected tables, so that a failure can be held
        // against the source directly.
        return Out << "{\"" << F.Label << "\", \"" << F.Path << "\", " << F.Format << ", " << F.Role << "}";
    }
};

// Turns found folders into comparable rows by cutting Root off each path, since the temporary
// folder differs from run to run. The order of the folders is kept.
std::vector<TFound> Relative(const std::vector<TMailFolder>& Folders, const std::string& Root)
{
    std::vector<TFound> Found;
    for (const TMailFolder& F : Folders) {
        // A search that may match only at position 0, which makes it a test for the prefix. It is
        // an EXPECT, so the loop goes on after a failure.
        EXPECT_EQ(F.Path.rfind(Root, 0), 0u) << F.Path;
        // substr throws when the start lies past the end, so the start is capped at the path's
        // length: a wrong path shorter than Root gives "" and a readable failure. A folder that is
        // Root itself gives "" too, as in the "M: maildir" row.
        Found.push_back({F.Label, F.Path.substr(std::min(Root.size(), F.Path.size())), F.Format, F.Role});
    }
    return Found;
}

// The role hangs on the last part of the name, taken as a whole and without regard to case, in
// other scripts too. "Sentimental" and "My Sent Stuff" hold the word but stay Wanted, and "Unsent
// Messages" is Skip, not Sent. A name that matches nothing, the empty one included, is Wanted.
TEST(RoleFromName, NamesInManyLanguagesAndOfManyClients)
{
    // Besides plain names the table has the forms that names take on disk: a leading dot, dots as
    // separators, the endings ".sbd" and ".directory", a final slash, and IMAP's modified UTF-7
    // between "&" and "-". "Envoye\xcc\x81s" spells its accent as a separate combining character
    // and must match like the composed form.
    const std::pair<const char*, TFolderRole> Cases[] = {
        {"Inbox", Wanted}, {"INBOX", Wanted}, {"Archives", Wanted}, {"Work", Wanted}, {"", Wanted},
        {"Sentimental", Wanted}, {"My Sent Stuff", Wanted}, {"R&D-2", Wanted},
        {"Sent", Sent}, {"sent items", Sent}, {"SENT MAIL", Sent}, {"Sent Messages", Sent}, {"sent-mail", Sent},
        {"[Gmail]/Sent Mail", Sent}, {"Gesendet", Sent}, {"Gesendete Elemente", Sent}, {"Envoyés", Sent},
        {"ENVOYÉS", Sent}, {"Envoye\xcc\x81s", Sent}, {"Éléments envoyés", Sent}, {"Enviados", Sent},
        {"Отправленные", Sent}, {"ОТПРАВЛЕННЫЕ", Sent}, {"&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-", Sent},
        {".Sent", Sent}, {".INBOX.Sent", Sent}, {"Sent.sbd", Sent}, {".sent-mail.directory", Sent},
        {"Local Folders/Sent/", Sent},
        {"Junk", Spam}, {"spam", Spam}, {"[Gmail]/Spam", Spam}, {"Junk E-mail", Spam}, {"Junk Email", Spam},
        {"Bulk Mail", Spam}, {"Courrier indésirable", Spam}, {"Correo no deseado", Spam}, {"Спам", Spam},
        {"СПАМ", Spam}, {"&BCEEPwQwBDw-", Spam}, {".Junk", Spam},
        {"Trash", Skip}, {"[Gmail]/Trash", Skip}, {"[Gmail]/Drafts", Skip}, {"[Gmail]/All Mail", Skip},
        {"Deleted Items", Skip}, {"Drafts", Skip}, {"Outbox", Skip}, {"Queue", Skip}, {"Templates", Skip},
        {"Unsent Messages", Skip}, {"Papierkorb", Skip}, {"Entwürfe", Skip}, {"Entw&APw-rfe", Skip},
        {"Corbeille", Skip}, {"Brouillons", Skip}, {"Papelera", Skip}, {"Borradores", Skip}, {"Корзина", Skip},
        {"Черновики", Skip}, {"Local Folders/Trash.sbd", Skip}, {".Drafts", Skip},
    };
    // The name is added to the message because the compared roles alone would not tell which row
    // failed.
    for (const auto& [Name, Role] : Cases)
        EXPECT_EQ(RoleFromName(Name), Role) << Name;
}

// A file counts as a folder here if it has a ".msf" summary beside it or begins as an mbox.
// Everything else in the tree is there to be passed over.
TEST(FindFoldersUnder, ThunderbirdTreeWithSummariesAndSubfolders)
{
    TempDir T;
    const std::string Root = T / "Local Folders";
    // "Sent" and "empty.txt" are both empty files, and only the summary beside "Sent" makes it a
    // folder. "Junk" has no summary but holds mail, so it is found as well. The filter rules, the
    // log, the JSON file and the notes have neither.
    Make(Root, {
        {"/Inbox", Message}, {"/Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->"},
        {"/Inbox.sbd/Work", Message}, {"/Inbox.sbd/Work.msf", ""},
        {"/Inbox.sbd/Work.sbd/Deep", Message},  // no summary yet: found by its content
        {"/Sent", ""}, {"/Sent.msf", ""},        // empty, but a folder of the client's
        {"/Trash", ""}, {"/Trash.msf", ""}, {"/Trash.sbd/Old", Message}, {"/Trash.sbd/Old.msf", ""},
        {"/Unsent Messages", ""}, {"/Unsent Messages.msf", ""},
        {"/Archives", ""}, {"/Archives.msf", ""}, {"/Archives.sbd/2023", Message}, {"/Archives.sbd/2023.msf", ""},
        {"/Junk", Message},
        {"/Maildirish/@", ""}, {"/Maildirish.msf", ""},  // Thunderbird's Maildir store
        {"/msgFilterRules.dat", "version=\"9\"\nlogging=\"no\"\n"}, {"/filterlog.html", "<html></html>"},
        {"/folderTree.json", "{}"}, {"/notes.txt", "Hello\n"}, {"/empty.txt", ""},
        {"/Orphan.sbd/Child", Message},  // subfolders of a folder whose own file is gone
    });
    // Real mail outside Root, as targets for the links made next: if a link were followed, extra
    // rows would show up in the result.
    Make(T.Path(), {{"elsewhere/Mine", Message}, {"elsewhere/Box/@", ""}});
    fs::create_symlink(T / "elsewhere/Mine", Root + "/Linked");
    // With this summary the link has all that a folder of the client has, so only its being a link
    // keeps it out.
    TempDir::Write(Root + "/Linked.msf", "");
    // Named like the subfolders of a folder "LinkedDir"; followed, it would bring in both Mine and
    // Box.
    fs::create_symlink(T / "elsewhere", Root + "/LinkedDir.sbd");
    fs::create_symlink(T / "elsewhere/Box", Root + "/LinkedBox");

    // The vectors are compared in order, so a parent must come before its children and siblings
    // must be sorted by name. The ".sbd" parts stay in the path but not in the label:
    // "/Inbox.sbd/Work.sbd/Deep" is "Inbox/Work/Deep". "Orphan" has no row of its own, as only its
    // subfolders exist.
    const std::vector<TFound> Expected = {
        {"TB: Archives", "/Archives", Mbox, Wanted},
        {"TB: Archives/2023", "/Archives.sbd/2023", Mbox, Wanted},
        {"TB: Inbox", "/Inbox", Mbox, Wanted},
        {"TB: Inbox/Work", "/Inbox.sbd/Work", Mbox, Wanted},
        {"TB: Inbox/Work/Deep", "/Inbox.sbd/Work.sbd/Deep", Mbox, Wanted},
        {"TB: Junk", "/Junk", Mbox, Spam},
        {"TB: Maildirish", "/Maildirish", Maildir, Wanted},
        {"TB: Orphan/Child", "/Orphan.sbd/Child", Mbox, Wanted},
        {"TB: Sent", "/Sent", Mbox, Sent},
        {"TB: Trash", "/Trash", Mbox, Skip},
        {"TB: Trash/Old", "/Trash.sbd/Old", Mbox, Skip},  // mail below the trash is trash
        {"TB: Unsent Messages", "/Unsent Messages", Mbox, Skip},
    };
    // Relative insists that each path starts with Root exactly as spelled here. The second call,
    // with its "..", can pass only if the search cleans up the path it is given before building
    // others from it.
    EXPECT_EQ(Relative(FindFoldersUnder(Root, "TB: "), Root), Expected);
    // The same folder named with a trailing "/" and a detour.
    EXPECT_EQ(Relative(FindFoldersUnder(T / "elsewhere/../Local Folders/", "TB: "), Root), Expected);
}

// Three ways to nest folders, each in its own tree below one temporary folder, followed by single
// picks that are a file, no mail, missing or a link.
TEST(FindFoldersUnder, MaildirPlusPlusKMailAndMhLayouts)
{
    TempDir T;
    // In Maildir++ all subfolders lie side by side in the top folder, and dots in the name mark
    // the levels: "/.Sent.2023" is "Sent/2023". The first entry makes the top folder a Maildir
    // itself. "/.cache/" has the leading dot but not the three inner folders, so it is no mail
    // folder.
    Make(T / "maildir", {
        {"/@", ""}, {"/.Sent/@", ""}, {"/.Sent.2023/@", ""}, {"/.Junk/@", ""}, {"/.Drafts/@", ""},
        {"/.&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-/@", ""}, {"/.cache/", ""}, {"/.Work/@", ""},
    });
    // The top folder comes first, labelled with its own name and with an empty relative path.
    // "Sent/2023" is Sent although "2023" says nothing: the role comes down from the parent.
    EXPECT_EQ(Relative(FindFoldersUnder(T / "maildir", "M: "), T / "maildir"),
              (std::vector<TFound>{
                  {"M: maildir", "", Maildir, Wanted},
                  {"M: Drafts", "/.Drafts", Maildir, Skip},
                  {"M: Junk", "/.Junk", Maildir, Spam},
                  {"M: Sent", "/.Sent", Maildir, Sent},
                  {"M: Sent/2023", "/.Sent.2023", Maildir, Sent},
                  {"M: Work", "/.Work", Maildir, Wanted},
                  {"M: Отправленные", "/.&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-", Maildir, Sent},
              }));

    // KMail keeps the children of "inbox" in a sibling called ".inbox.directory", and so on at
    // each level. The path "/.inbox.directory/.lists.directory/kde" therefore reads as
    // "inbox/lists/kde".
    Make(T / "local-mail", {
        {"/inbox/@", ""}, {"/.inbox.directory/lists/@", ""}, {"/.inbox.directory/.lists.directory/kde/@", ""},
        {"/sent-mail/@", ""}, {"/trash/@", ""},
    });
    // No row for "local-mail" itself: unlike the tree before, its top folder is not a Maildir.
    EXPECT_EQ(Relative(FindFoldersUnder(T / "local-mail", "K: "), T / "local-mail"),
              (std::vector<TFound>{
                  {"K: inbox", "/inbox", Maildir, Wanted},
                  {"K: inbox/lists", "/.inbox.directory/lists", Maildir, Wanted},
                  {"K: inbox/lists/kde", "/.inbox.directory/.lists.directory/kde", Maildir, Wanted},
                  {"K: sent-mail", "/sent-mail", Maildir, Sent},
                  {"K: trash", "/trash", Maildir, Skip},
              }));

    // An MH folder is told by its numbered messages, or when empty by an MH program's own file.
    Make(T / "Mail", {
        {"/inbox/1", "Subject: x\n\n"}, {"/inbox/2", "Subject: y\n\n"}, {"/inbox/sub/7", "Subject: z\n\n"},
        {"/draft/.mh_sequences", ""}, {"/queue/.claws_mark", ""}, {"/empty/", ""}, {"/misc/readme", "text"},
    });
    // "draft" and "queue" hold no messages and are found by their marker files alone. "empty" has
    // neither messages nor a marker, and the file in "misc" is not named by a number, so both are
    // left out.
    EXPECT_EQ(Relative(FindFoldersUnder(T / "Mail", "C: "), T / "Mail"),
              (std::vector<TFound>{
                  {"C: draft", "/draft", Mh, Skip},
                  {"C: inbox", "/inbox", Mh, Wanted},
                  {"C: inbox/sub", "/inbox/sub", Mh, Wanted},
                  {"C: queue", "/queue", Mh, Skip},
              }));

    // A single mbox picked by the user, and things that are no mail.
    Make(T.Path(), {{"Saved", Message}, {"Letter", "Subject: x\n\n"}});
    // A picked file is taken by its content and labelled with its file name. The root for the
    // comparison is the temporary folder, so that "Saved" remains as the path.
    EXPECT_EQ(Relative(FindFoldersUnder(T / "Saved", "F: "), T.Path()),
              (std::vector<TFound>{{"F: Saved", "Saved", Mbox, Wanted}}));
    // It starts with a header but has no "From " line, so it is a single message and not an mbox.
    EXPECT_TRUE(FindFoldersUnder(T / "Letter", "F: ").empty());
    EXPECT_TRUE(FindFoldersUnder(T / "missing", "F: ").empty());
    fs::create_symlink(T / "Mail", T / "LinkedMail");
    // The folder behind the link gave four rows a moment ago; picked through the link it must give
    // none.
    EXPECT_TRUE(FindFoldersUnder(T / "LinkedMail", "F: ").empty());
}

// ---- A whole home folder ----

// Every file and folder below Dir, with its size and times: the access time of files too, as a mail
// client takes an mbox read since its last change for one without new mail.
std::map<std::string, std::string> Snapshot(const std::string& Dir)
{
    std::map<std::string, std::string> S;
    // Yields what lies below Dir but not Dir itself, and by default does not descend into linked
    // folders.
    for (const auto& E : fs::recursive_directory_iterator(Dir)) {
        struct stat St;
        // lstat describes a link itself instead of its target, so a link that is replaced or
        // retargeted can show up as a change.
        EXPECT_EQ(::lstat(E.path().c_str(), &St), 0);
        std::string& State = S[E.path().string()];
        // st_mode holds the file type along with the permissions, so an entry swapped for one of
        // another kind differs here too.
        State = "mode " + std::to_string(St.st_mode) + ", modified " + std::to_string(St.st_mtim.tv_sec) + "." +
                std::to_string(St.st_mtim.tv_nsec);
        // Access times are taken of regular files only. Listing a folder may move the folder's own
        // access time, and this very walk lists them all, so including those would report changes
        // that the snapshot caused.
        if (S_ISREG(St.st_mode))
            State += ", size " + std::to_string(St.st_size) + ", accessed " + std::to_string(St.st_atim.tv_sec) + "." +
                     std::to_string(St.st_atim.tv_nsec);
    }
    return S;
}

// What differs between two snapshots, one line an entry.
std::vector<std::string> Changes(const std::map<std::string, std::string>& Before,
                                 const std::map<std::string, std::string>& After)
{
    // The first pass goes through the old entries and reports what vanished or differs; it cannot
    // see additions, so a second pass looks for paths that only the new snapshot has. Equal
    // snapshots give an empty list.
    std::vector<std::string> Lines;
    for (const auto& [Path, State] : Before) {
        const auto It = After.find(Path);
        if (It == After.end())
            Lines.push_back(Path + ": gone");
        else if (It->second != State)
            Lines.push_back(Path + ": " + State + " -> " + It->second);
    }
    for (const auto& [Path, State] : After)
        if (!Before.count(Path))
            Lines.push_back(Path + ": new");
    return Lines;
}

// Shared by two tests. Any folder, message or address added here also changes the expected rows,
// the expected addresses or the message total in them.
void MakeHome(const TempDir& T)
{
    // An absolute path, because the preferences and the folder cache written below name folders by
    // absolute path.
    const std::string Profile = T / ".thunderbird/abcd1234.default-release";
    Make(T.Path(), {
        {".thunderbird/profiles.ini",
         "[Install4F96D1932A9F858E]\nDefault=abcd1234.default-release\nLocked=1\n\n"
         "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd1234.default-release\nDefault=1\n\n"
         "[General]\nStartWithLastProfile=1\nVersion=2\n"},
    });
    // The metadata has to overrule the names. "Outgoing Copies" and "INBOX/Copies" are Sent
    // because an identity files its copies there; "Unfinished" and "Forms" are Skip as its drafts
    // and templates. The third identity has copies switched off, so its folder, Inbox, must stay
    // Wanted. In the cache, 1073741828 and 1073741824 share the bit 1073741824, which 4100 lacks;
    // the two folders carrying it are expected as Spam, so the bit must be tested and not the
    // whole value.
    Make(Profile, {
        {"/prefs.js",
         "// Mozilla User Preferences\n\n"
         "user_pref(\"mail.account.account1.identities\", \"id1\");\n"
         "user_pref(\"mail.identity.id1.draft_folder\", \"mailbox://nobody@Local%20Folders/Unfinished\");\n"
         "user_pref(\"mail.identity.id1.fcc_folder\", \"mailbox://nobody@Local%20Folders/Outgoing%20Copies\");\n"
         "user_pref(\"mail.identity.id1.fullName\", \"Ann Lee\");\n"
         "user_pref(\"mail.identity.id1.useremail\", \"Ann.Lee@Example.COM\");\n"
         "user_pref(\"mail.identity.id2.fcc_folder\", \"imap://ann%40work.example@imap.work.example/INBOX/Copies\");\n"
         "user_pref(\"mail.identity.id2.stationery_folder\", \"imap://ann%40work.example@imap.work.example/Forms\");\n"
         "user_pref(\"mail.identity.id2.useremail\", \"ann@work.example\");\n"
         "user_pref(\"mail.identity.id3.fcc\", false);\n"
         "user_pref(\"mail.identity.id3.fcc_folder\", \"mailbox://nobody@Local%20Folders/Inbox\");\n"
         "user_pref(\"mail.identity.id3.useremail\", \"ann.lee@example.com\");\n"
         "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
         "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
         "user_pref(\"mail.server.server1.type\", \"none\");\n"
         "user_pref(\"mail.server.server1.userName\", \"nobody\");\n"
         "user_pref(\"mail.server.server2.directory\", \"" + Profile + "/ImapMail/imap.work.example\");\n"
         "user_pref(\"mail.server.server2.hostname\", \"imap.work.example\");\n"
         "user_pref(\"mail.server.server2.userName\", \"ann@work.example\");\n"},
        // Keyed by summary file; one key from before the profile was moved, one without ".msf".
        {"/folderCache.json",
         "{\"" + Profile + "/Mail/Local Folders/Rubbish.msf\": {\"flags\": 1073741828, \"totalMsgs\": 3},"
         "\"" + Profile + "/Mail/Local Folders/Inbox.msf\": {\"flags\": 4100},"
         "\"/old/home/.thunderbird/abcd1234.default-release/ImapMail/imap.work.example/Filtered\": "
         "{\"flags\": 1073741824},"
         "\"" + Profile + "/Mail/Local Folders/Trash.msf\": {\"flags\": 256, \"folderName\": \"Trash\"}}"},
        {"/Mail/Local Folders/Inbox", Message}, {"/Mail/Local Folders/Inbox.msf", ""},
        {"/Mail/Local Folders/Outgoing Copies", Message}, {"/Mail/Local Folders/Outgoing Copies.msf", ""},
        {"/Mail/Local Folders/Unfinished", ""}, {"/Mail/Local Folders/Unfinished.msf", ""},
        {"/Mail/Local Folders/Rubbish", Message}, {"/Mail/Local Folders/Rubbish.msf", ""},
        {"/Mail/Local Folders/Trash", ""}, {"/Mail/Local Folders/Trash.msf", ""},
        {"/Mail/Local Folders/Archives", Message}, {"/Mail/Local Folders/Archives.msf", ""},
        {"/Mail/Local Folders/msgFilterRules.dat", "version=\"9\"\n"},
        {"/ImapMail/imap.work.example/INBOX", Message}, {"/ImapMail/imap.work.example/INBOX.msf", ""},
        {"/ImapMail/imap.work.example/INBOX.sbd/Copies", Message},
        {"/ImapMail/imap.work.example/INBOX.sbd/Copies.msf", ""},
        {"/ImapMail/imap.work.example/Filtered", Message}, {"/ImapMail/imap.work.example/Filtered.msf", ""},
        {"/ImapMail/imap.work.example/Forms", ""}, {"/ImapMail/imap.work.example/Forms.msf", ""},
    });

    // The top folder is the inbox itself, and the one message lies in its "cur". "folders.db" is
    // not a mail folder and must not appear.
    Make(T / ".local/share/evolution/mail/local", {
        {"/@", ""}, {"/.Sent/@", ""}, {"/.Drafts/@", ""}, {"/.Junk/@", ""}, {"/.Trash/@", ""},
        {"/.Outbox/@", ""}, {"/.Templates/@", ""}, {"/.Projects/@", ""},
        {"/cur/1700000000.1.host:2,S", "Subject: evolution\n\nbody\n"}, {"/folders.db", "SQLite format 3"},
    });
    // Only the Address under [Mail Identity] is the user's own. The same key under [Mail
    // Transport] and the ReplyTo value are there to be ignored.
    Make(T / ".config/evolution/sources", {
        {"/1700000000.1.host.source",
         "[Data Source]\nDisplayName=ann@evo.example\nEnabled=true\n\n"
         "[Mail Identity]\nAddress=Ann@Evo.Example\nName=Ann Lee\nReplyTo=list@evo.example\n"},
        {"/1700000000.2.host.source",
         "[Authentication]\nUser=someone\n\n[Mail Transport]\nAddress=relay@evo.example\n"},
        {"/system-address-book.source", "[Data Source]\nDisplayName=Personal\n\n[Address Book]\nBackendName=local\n"},
    });

    // All folders are empty, so they can be found only by their Maildir structure.
    Make(T / ".local/share/local-mail", {
        {"/inbox/@", ""}, {"/sent-mail/@", ""}, {"/drafts/@", ""}, {"/outbox/@", ""}, {"/trash/@", ""},
        {"/templates/@", ""}, {"/.inbox.directory/lists/@", ""},
    });
    // The aliases are one comma-separated value and must come out as two addresses, after the main
    // one.
    Make(T / ".config", {
        {"/emailidentities",
         "[General]\nDefault Identity=1234\n\n[Identity #0]\nEmail Address=ann@kmail.example\n"
         "Email Aliases=ann.lee@kmail.example,A.Lee@KMail.example\nIdentity=Default\nName=Ann Lee\n"},
    });

    // The list's types decide here: "Posted" is an outbox and thus Sent, "Rubbish" is junk and
    // thus Spam. "gone" is listed but has no folder on disk, so it gets no row. The empty folder
    // "INBOX" in the home is a trap for the IMAP entry of that path, which must not be looked up
    // as a local folder.
    Make(T.Path(), {
        {".claws-mail/folderlist.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<folderlist>\n"
         "  <folder type=\"mh\" name=\"Mailbox\" path=\"Mail\" sort=\"0\" collapsed=\"0\">\n"
         "    <folderitem type=\"inbox\" name=\"inbox\" path=\"inbox\" threaded=\"1\" />\n"
         "    <folderitem type=\"outbox\" name=\"Posted\" path=\"posted\" />\n"
         "    <folderitem type=\"queue\" name=\"queue\" path=\"queue\" />\n"
         "    <folderitem type=\"draft\" name=\"draft\" path=\"draft\" />\n"
         "    <folderitem type=\"trash\" name=\"trash\" path=\"trash\" />\n"
         "    <folderitem type=\"junk\" name=\"Rubbish\" path=\"rubbish\" />\n"
         "    <folderitem type=\"normal\" name=\"lists &amp; more\" path=\"lists\">\n"
         "      <folderitem type=\"normal\" name=\"claws\" path=\"lists/claws\" />\n"
         "    </folderitem>\n"
         "    <folderitem type=\"normal\" name=\"gone\" path=\"gone\" />\n"
         "  </folder>\n"
         "  <folder type=\"imap\" name=\"Work\" account_id=\"2\">\n"
         "    <folderitem type=\"inbox\" name=\"INBOX\" path=\"INBOX\" />\n"
         "  </folder>\n</folderlist>\n"},
        {".claws-mail/accountrc",
         "[Account: 1]\naccount_name=ann@claws.example\nis_default=1\nname=Ann Lee\naddress=Ann@Claws.Example\n"},
        {"Mail/inbox/1", "Subject: one\n\n"}, {"Mail/inbox/2", "Subject: two\n\n"}, {"Mail/posted/", ""},
        {"Mail/queue/", ""}, {"Mail/draft/", ""}, {"Mail/trash/", ""}, {"Mail/rubbish/", ""},
        {"Mail/lists/", ""}, {"Mail/lists/claws/3", "Subject: three\n\n"},
        {"INBOX/", ""},
    });
}

TEST(FindMailFolders, AHomeWithEveryClientAndItsMetadata)
{
    TempDir T;
    MakeHome(T);
    const std::string Home = T.Path();
    const TFoundMail Found = FindMailFolders(Home);
    // These two prefixes only keep the rows below short; the paths are relative to the home.
    const std::string Tb = ".thunderbird/abcd1234.default-release/";
    const std::string Evo = ".local/share/evolution/mail/local";
    // Clients come in a fixed order. Thunderbird's rows are sorted by bytes, so "Local Folders"
    // precedes "imap.work.example", while Claws Mail's follow its folder list. With one
    // Thunderbird profile the label does not name it, and "&amp;" from the XML has become "&".
    const std::vector<TFound> Expected = {
        {"Thunderbird: Local Folders/Archives", Tb + "Mail/Local Folders/Archives", Mbox, Wanted},
        {"Thunderbird: Local Folders/Inbox", Tb + "Mail/Local Folders/Inbox", Mbox, Wanted},
        {"Thunderbird: Local Folders/Outgoing Copies", Tb + "Mail/Local Folders/Outgoing Copies", Mbox, Sent},
        {"Thunderbird: Local Folders/Rubbish", Tb + "Mail/Local Folders/Rubbish", Mbox, Spam},
        {"Thunderbird: Local Folders/Trash", Tb + "Mail/Local Folders/Trash", Mbox, Skip},
        {"Thunderbird: Local Folders/Unfinished", Tb + "Mail/Local Folders/Unfinished", Mbox, Skip},
        {"Thunderbird: imap.work.example/Filtered", Tb + "ImapMail/imap.work.example/Filtered", Mbox, Spam},
        {"Thunderbird: imap.work.example/Forms", Tb + "ImapMail/imap.work.example/Forms", Mbox, Skip},
        {"Thunderbird: imap.work.example/INBOX", Tb + "ImapMail/imap.work.example/INBOX", Mbox, Wanted},
        {"Thunderbird: imap.work.example/INBOX/Copies", Tb + "ImapMail/imap.work.example/INBOX.sbd/Copies", Mbox, Sent},
        {"Evolution: Inbox", Evo, Maildir, Wanted},
        {"Evolution: Drafts", Evo + "/.Drafts", Maildir, Skip},
        {"Evolution: Junk", Evo + "/.Junk", Maildir, Spam},
        {"Evolution: Outbox", Evo + "/.Outbox", Maildir, Skip},
        {"Evolution: Projects", Evo + "/.Projects", Maildir, Wanted},
        {"Evolution: Sent", Evo + "/.Sent", Maildir, Sent},
        {"Evolution: Templates", Evo + "/.Templates", Maildir, Skip},
        {"Evolution: Trash", Evo + "/.Trash", Maildir, Skip},
        {"KMail: drafts", ".local/share/local-mail/drafts", Maildir, Skip},
        {"KMail: inbox", ".local/share/local-mail/inbox", Maildir, Wanted},
        {"KMail: inbox/lists", ".local/share/local-mail/.inbox.directory/lists", Maildir, Wanted},
        {"KMail: outbox", ".local/share/local-mail/outbox", Maildir, Skip},
        {"KMail: sent-mail", ".local/share/local-mail/sent-mail", Maildir, Sent},
        {"KMail: templates", ".local/share/local-mail/templates", Maildir, Skip},
        {"KMail: trash", ".local/share/local-mail/trash", Maildir, Skip},
        {"Claws Mail: Mailbox/inbox", "Mail/inbox", Mh, Wanted},
        {"Claws Mail: Mailbox/Posted", "Mail/posted", Mh, Sent},
        {"Claws Mail: Mailbox/queue", "Mail/queue", Mh, Skip},
        {"Claws Mail: Mailbox/draft", "Mail/draft", Mh, Skip},
        {"Claws Mail: Mailbox/trash", "Mail/trash", Mh, Skip},
        {"Claws Mail: Mailbox/Rubbish", "Mail/rubbish", Mh, Spam},
        {"Claws Mail: Mailbox/lists & more", "Mail/lists", Mh, Wanted},
        {"Claws Mail: Mailbox/lists & more/claws", "Mail/lists/claws", Mh, Wanted},
    };
    EXPECT_EQ(Relative(Found.Folders, Home), Expected);
    EXPECT_EQ(Found.OwnAddresses,
              (std::vector<std::string>{"ann.lee@example.com", "ann@work.example", "ann@evo.example",
                                        "ann@kmail.example", "ann.lee@kmail.example", "a.lee@kmail.example",
                                        "ann@claws.example"}));
}

TEST(FindMailFolders, FindingAndReadingChangeNothingOnDisk)
{
    TempDir T;
    MakeHome(T);
    // Must be taken after MakeHome and before the search, so that only the search and the reading
    // lie between the snapshots.
    const auto Before = Snapshot(T.Path());
    const TFoundMail Found = FindMailFolders(T.Path());
    // Without this floor the test would pass when nothing was found and so nothing was read. The
    // home above has 33 folders.
    ASSERT_GT(Found.Folders.size(), 20u);
    std::uint64_t Messages = 0;
    // Every folder is read, those marked Skip as well, so that each format's reader is covered by
    // the comparison.
    for (const TMailFolder& F : Found.Folders) {
        const TReadStats S = ReadMailFolder(F, [](std::string_view) {});
        EXPECT_EQ(S.Error, "") << F.Path;
        Messages += S.Messages;
    }
    // Seven mbox files with one message each, one message in Evolution's inbox and three in the MH
    // folders: 7 + 1 + 3 = 11.
    EXPECT_EQ(Messages, 11u);
    // Compared with an empty list rather than checked for emptiness, so that a failure prints each
    // changed path. Where the file system records access times, a reader that leaves its trace on
    // an mbox is caught here.
    EXPECT_EQ(Changes(Before, Snapshot(T.Path())), std::vector<std::string>{});
}

// The fallbacks: profiles found without their index, roles taken from names when the metadata
// cannot be read, and Claws Mail's default mailbox without a folder list.
TEST(FindMailFolders, ProfilesWithoutIniInSnapAndFlatpakAndDamagedMetadata)
{
    TempDir T;
    // No profiles.ini: profiles are the folders with a prefs.js. Unreadable metadata leaves the names to decide.
    Make(T / "snap/thunderbird/common/.thunderbird/snapprof.default", {
        {"/prefs.js", test::Bytes("\xff\xfe\0user_pref(\"mail.identity.id1.fcc_folder\", \"mailbox://nob")},
        {"/folderCache.json", "{\"broken\": [1, 2"},
        {"/Mail/Local Folders/Sent", Message}, {"/Mail/Local Folders/Sent.msf", ""},
        {"/Mail/Local Folders/Junk", ""}, {"/Mail/Local Folders/Junk.msf", ""},
    });
    // This INBOX has no summary, so it is found by its content; the readable preferences supply
    // the first of the two expected addresses.
    Make(T / ".var/app/org.mozilla.Thunderbird/.thunderbird/flat.default", {
        {"/prefs.js", "user_pref(\"mail.identity.id1.useremail\", \"flat@example.com\");\n"},
        {"/ImapMail/imap.example.com/INBOX", Message},
    });
    // Neither a profile folder nor a client's mail root that is a link is followed.
    Make(T / "elsewhere/linked.default", {{"/prefs.js", ""}, {"/Mail/Local Folders/Inbox", Message}});
    fs::create_directories(T / ".thunderbird");
    // The target has a prefs.js and an Inbox with mail, so it would pass for a profile if the link
    // were followed.
    fs::create_symlink(T / "elsewhere/linked.default", T / ".thunderbird/linked.default");
    Make(T / "elsewhere/local-mail", {{"/inbox/@", ""}});
    fs::create_directories(T / ".local/share");
    // Stands just where KMail's mail root is looked for, with a proper Maildir behind it; the
    // expected rows have no KMail entry.
    fs::create_symlink(T / "elsewhere/local-mail", T / ".local/share/local-mail");
    // Claws Mail without its folder list: its default mailbox.
    Make(T.Path(), {{".claws-mail/accountrc", "address=claws@example.com\n"}, {"Mail/inbox/1", "Subject: x\n\n"},
                    {"Mail/outbox/.mh_sequences", ""}, {"Mail/queue/", ""}});

    const TFoundMail Found = FindMailFolders(T.Path());
    const std::string Snap = "snap/thunderbird/common/.thunderbird/snapprof.default/Mail/Local Folders/";
    // Two profiles were found, so each label names its own. Without the list, Claws Mail's labels
    // lack a mailbox name. Its "outbox" is Sent although RoleFromName gives Skip for "Outbox", so
    // the client's own meaning goes first. "queue" is empty and has no marker file, so it is
    // missing.
    EXPECT_EQ(Relative(Found.Folders, T.Path()),
              (std::vector<TFound>{
                  {"Thunderbird (snapprof.default): Local Folders/Junk", Snap + "Junk", Mbox, Spam},
                  {"Thunderbird (snapprof.default): Local Folders/Sent", Snap + "Sent", Mbox, Sent},
                  {"Thunderbird (flat.default): imap.example.com/INBOX",
                   ".var/app/org.mozilla.Thunderbird/.thunderbird/flat.default/ImapMail/imap.example.com/INBOX", Mbox,
                   Wanted},
                  {"Claws Mail: inbox", "Mail/inbox", Mh, Wanted},
                  {"Claws Mail: outbox", "Mail/outbox", Mh, Sent},
              }));
    // The cut-off preferences of the first profile contribute no address, and their damage does
    // not stop the other sources from being read.
    EXPECT_EQ(Found.OwnAddresses, (std::vector<std::string>{"flat@example.com", "claws@example.com"}));

    // ~/Mail alone is not Claws Mail's: another program may keep it.
    fs::remove_all(T / ".claws-mail");
    // The Mail folder still holds its message, so only the removed settings folder makes the
    // difference. Binding the loop to a member keeps the whole temporary result alive until the
    // loop ends.
    for (const TMailFolder& F : FindMailFolders(T.Path()).Folders)
        EXPECT_EQ(F.Label.rfind("Claws Mail", 0), std::string::npos) << F.Label;
}

}  // namespace
