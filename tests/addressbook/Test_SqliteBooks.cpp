// The SQLite address books of Thunderbird and Evolution, made here with their clients' schemas, and the
// search for them in a home folder.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <sys/stat.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ContactPairs.h"
#include "TempDir.h"
#include "Unit_AddressBookFile.h"
#include "Unit_SqliteBooks.h"

using namespace ostrel;
using test::Pairs;
using test::TPairs;
using test::TempDir;

namespace {

// A read-write connection of the test's own, as the mail client has one.
class TClient {
public:
    // The counter gives each client a connection name of its own (test-client-1, test-client-2 and
    // so on), so two clients can be open side by side. A failed open is recorded as a test failure
    // but does not stop the constructor.
    explicit TClient(const std::string& Path) : Name(QStringLiteral("test-client-%1").arg(++Count))
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        Db.setDatabaseName(QString::fromStdString(Path));
        EXPECT_TRUE(Db.open()) << Db.lastError().text().toStdString();
    }
    // The QSqlDatabase handle is a temporary that dies at the end of its statement. This matters
    // because Qt warns that a connection is still in use if a handle outlives removeDatabase().
    // When this is the last connection to a write-ahead log database, closing it also merges the
    // log into the main file and deletes the -wal and -shm files.
    ~TClient()
    {
        QSqlDatabase::database(Name).close();
        QSqlDatabase::removeDatabase(Name);
    }
    // A copy would carry the same connection name, and whichever object died first would close the
    // connection under the other.
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    // Runs the statements one by one, since Qt's SQLite driver takes a single statement per
    // exec(). The query is destroyed before the next round, so no unfinished statement keeps a
    // lock. A failing statement is reported with its text and the rest still run.
    void Run(const std::vector<QString>& Statements) const
    {
        for (const QString& S : Statements) {
            QSqlQuery Q(QSqlDatabase::database(Name));
            EXPECT_TRUE(Q.exec(S)) << S.toStdString() << ": " << Q.lastError().text().toStdString();
        }
    }

private:
    // Shared by all tests of the process and not reset between them, so a name is not used twice.
    static inline int Count = 0;
    QString Name;
};

// The temporary client lives until the end of the statement, so the file is closed again when this
// returns. Tests that need a client still running create a TClient themselves.
void MakeDatabase(const std::string& Path, const std::vector<QString>& Statements)
{
    TClient(Path).Run(Statements);
}

// Tables and indexes without rows, so that a test can append cards of its own or use it as a valid
// but empty book.
const std::vector<QString> ThunderbirdSchema = {
    "CREATE TABLE properties (card TEXT, name TEXT, value TEXT)",
    "CREATE INDEX properties_card ON properties(card)",
    "CREATE INDEX properties_name ON properties(name)",
    "CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, description TEXT)",
    "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card))",
};

// Cards of older Thunderbird (properties only), interleaved as edits leave them, and of Thunderbird 102
// and later (a whole vCard beside copies of some fields), and a mailing list.
const std::vector<QString> ThunderbirdCards = {
    "INSERT INTO properties VALUES ('c1', 'PrimaryEmail', 'ann@example.com')",
    "INSERT INTO properties VALUES ('c2', 'FirstName', 'Bob')",
    "INSERT INTO properties VALUES ('c1', 'DisplayName', 'Ann Lee')",
    "INSERT INTO properties VALUES ('c2', 'LastName', 'Stone')",
    "INSERT INTO properties VALUES ('c2', 'PrimaryEmail', 'bob@example.com')",
    "INSERT INTO properties VALUES ('c1', 'SecondEmail', 'ann@home.example')",
    "INSERT INTO properties VALUES ('c3', 'LastName', 'Nomail')",
    "INSERT INTO properties VALUES ('c4', 'PrimaryEmail', 'ivan@example.ru')",
    "INSERT INTO properties VALUES ('c4', 'DisplayName', 'Иван')",
    "INSERT INTO properties VALUES ('c4', '_vCard', 'BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Иван Петров\r\n"
    "EMAIL;PREF=1:ivan@example.ru\r\nEMAIL:ivan@work.example\r\nEND:VCARD\r\n')",
    "INSERT INTO properties VALUES ('c5', 'DisplayName', 'Cleo')",
    "INSERT INTO properties VALUES ('c5', '_vCard', 'BEGIN:VCARD\r\nVERSION:4.0\r\nEMAIL:cleo@example.com\r\nEND:VCARD\r\n')",
    "INSERT INTO lists VALUES ('l1', 'Team', '', '')",
    "INSERT INTO list_cards VALUES ('l1', 'c1')",
};
const TPairs ThunderbirdContacts = {
    {"Ann Lee", "ann@example.com"}, {"Ann Lee", "ann@home.example"}, {"Bob Stone", "bob@example.com"},
    {"Иван Петров", "ivan@example.ru"}, {"Иван Петров", "ivan@work.example"}, {"Cleo", "cleo@example.com"},
};

std::vector<QString> EvolutionBook()
{
    // The contact table repeats some vCard fields as columns of its own, while the whole card is
    // in the vcard column.
    const QString Columns =
        "uid TEXT PRIMARY KEY, Rev TEXT, file_as TEXT, file_as_localized TEXT, nickname TEXT, full_name TEXT, "
        "given_name TEXT, given_name_localized TEXT, family_name TEXT, family_name_localized TEXT, is_list INTEGER, "
        "list_show_addresses INTEGER, wants_html INTEGER, x509Cert INTEGER, pgpCert INTEGER, email_1 TEXT, "
        "email_2 TEXT, email_3 TEXT, email_4 TEXT, vcard TEXT, bdata TEXT";
    return {
        "CREATE TABLE folders (folder_id TEXT PRIMARY KEY, version INTEGER, multivalues TEXT, lc_collate TEXT, countrycode VARCHAR(2))",
        "CREATE TABLE keys (key TEXT PRIMARY KEY, value TEXT, folder_id TEXT REFERENCES folders)",
        "INSERT INTO folders VALUES ('folder_id', 12, 'email;tel', 'en_US.UTF-8', 'US')",
        "CREATE TABLE folder_id (" + Columns + ")",
        "CREATE TABLE folder_id_email_list (uid TEXT NOT NULL REFERENCES folder_id (uid) ON DELETE CASCADE, value TEXT, value_reverse TEXT)",
        "INSERT INTO folder_id (uid, full_name, email_1, vcard) VALUES ('pas-id-1', 'Dana Fox', 'dana@example.com', "
        "'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:pas-id-1\r\nX-EVOLUTION-FILE-AS:Fox\\, Dana\r\nFN:Dana Fox\r\n"
        "N:Fox;Dana;;;\r\nEMAIL;X-EVOLUTION-UI-SLOT=1;TYPE=WORK:dana@example.com\r\n"
        "EMAIL;X-EVOLUTION-UI-SLOT=2;TYPE=HOME:dana@home.example\r\nEND:VCARD')",
        "INSERT INTO folder_id_email_list VALUES ('pas-id-1', 'dana@example.com', 'moc.elpmaxe@anad')",
        "INSERT INTO folder_id (uid, full_name, vcard) VALUES ('pas-id-2', 'Eli', "
        "'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:pas-id-2\r\nN:Ray;Eli;;;\r\nEMAIL;TYPE=OTHER:eli@example.com\r\nEND:VCARD')",
    };
}
// These come from the vcard column: it supplies Dana's second address, and the name Eli Ray is
// built from N:Ray;Eli because that card has no FN.
const TPairs EvolutionContacts = {
    {"Dana Fox", "dana@example.com"}, {"Dana Fox", "dana@home.example"}, {"Eli Ray", "eli@example.com"}};

// Every file of a folder with the size and a hash of its bytes (a failure then prints a line, not pages).
std::map<std::string, std::string> Snapshot(const std::string& Dir)
{
    // Keyed by file name, so two snapshots also differ when a file has been added or removed, and
    // the order in which the directory lists its files does not matter.
    std::map<std::string, std::string> Files;
    for (const auto& E : std::filesystem::directory_iterator(Dir)) {
        const std::string Bytes = TempDir::Read(E.path().string());
        // std::hash is good enough here because both snapshots are taken in the same run; its
        // values need not agree between programs.
        Files[E.path().filename().string()] =
            std::to_string(Bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(Bytes));
    }
    return Files;
}

}  // namespace

// Each row builds a closed database, reads it, and then checks the contacts, the folder and Qt's
// list of connections.
TEST(SqliteBooks, ReadInPlaceAndLeftAsTheyWere)
{
    struct Row {
        const char* Name;
        const char* File;
        const char* JournalMode;
        std::vector<QString> Statements;
        TPairs Out;
    };
    // The schema has to come first, as the inserts need its tables.
    std::vector<QString> Thunderbird = ThunderbirdSchema;
    Thunderbird.insert(Thunderbird.end(), ThunderbirdCards.begin(), ThunderbirdCards.end());
    // The rows cover both journal modes for both programs. A book without cards is expected to
    // give no contacts and no error at this level. The last folder name matters if the path is
    // handed to SQLite as a file URI: there # would start a fragment, ? a query, and %20 would
    // turn into a blank, so an unescaped path would lead to another file.
    const Row Rows[] = {
        {"Thunderbird, rollback journal", "abook.sqlite", "DELETE", Thunderbird, ThunderbirdContacts},
        {"Thunderbird, write-ahead log, closed", "history.sqlite", "WAL", Thunderbird, ThunderbirdContacts},
        {"Thunderbird without cards", "abook-1.sqlite", "WAL", ThunderbirdSchema, {}},
        {"Evolution, rollback journal", "contacts.db", "DELETE", EvolutionBook(), EvolutionContacts},
        {"Evolution, write-ahead log, closed, in a folder with URL characters", "Books #1 ?%20/contacts.db", "WAL",
         EvolutionBook(), EvolutionContacts},
    };
    for (const Row& r : Rows) {
        TempDir T;
        const std::string Path = T / r.File;
        // One of the file names contains a folder, which SQLite would not create by itself.
        std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
        // The mode is set before the tables are made. WAL is recorded in the database file and
        // outlasts the connection, so the reader meets a write-ahead log database even though no
        // log lies beside it.
        std::vector<QString> Statements = {QStringLiteral("PRAGMA journal_mode=%1").arg(r.JournalMode)};
        Statements.insert(Statements.end(), r.Statements.begin(), r.Statements.end());
        MakeDatabase(Path, Statements);
        const std::string Dir = std::filesystem::path(Path).parent_path().string();
        const auto Before = Snapshot(Dir);
        // Exactly one file proves that the database was closed properly. A leftover -wal or -shm
        // would mean that the row tests another situation than its name says.
        ASSERT_EQ(Before.size(), 1u) << r.Name;

        const TAddressBook Book = ReadSqliteAddressBook(QString::fromStdString(Path));
        EXPECT_EQ(Book.Error.toStdString(), "") << r.Name;
        EXPECT_EQ(Pairs(Book.Contacts), r.Out) << r.Name;
        // Opening a WAL database normally creates -wal and -shm files, so this catches files left
        // behind as well as changed bytes.
        EXPECT_EQ(Snapshot(Dir), Before) << r.Name;
        // MakeDatabase() has removed its own connection by now, so a name still listed here would
        // be one the reader left registered.
        EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty()) << r.Name;
    }
}

// ReadAddressBookFile() has to recognise the SQLite content although the name ends in .vcf.
TEST(SqliteBooks, TheFileNameDoesNotDecide)
{
    TempDir T;
    std::vector<QString> Thunderbird = ThunderbirdSchema;
    Thunderbird.insert(Thunderbird.end(), ThunderbirdCards.begin(), ThunderbirdCards.end());
    MakeDatabase(T / "export.vcf", Thunderbird);
    const TAddressBook Book = ReadAddressBookFile(QString::fromStdString(T / "export.vcf"));
    EXPECT_EQ(Book.Error.toStdString(), "");
    EXPECT_EQ(Pairs(Book.Contacts), ThunderbirdContacts);

    // Here an empty book is an error. ReadSqliteAddressBook() returns the same kind of book
    // without one, as the row without cards in the test above shows.
    MakeDatabase(T / "empty.sqlite", ThunderbirdSchema);
    EXPECT_EQ(ReadAddressBookFile(QString::fromStdString(T / "empty.sqlite")).Error, NoAddressesError());
}

TEST(SqliteBooks, ReadsTheLogOfARunningClient)
{
    TempDir T;
    const std::string Path = T / "abook.sqlite";
    // Set on the first connection, the mode is still in force for the client opened later.
    std::vector<QString> Setup = {"PRAGMA journal_mode=WAL"};
    Setup.insert(Setup.end(), ThunderbirdSchema.begin(), ThunderbirdSchema.end());
    Setup.push_back("INSERT INTO properties VALUES ('c1', 'PrimaryEmail', 'old@example.com')");
    MakeDatabase(Path, Setup);

    // The client keeps running: what it writes now stays in its -wal until it checkpoints.
    TClient Client(Path);
    Client.Run({"PRAGMA wal_autocheckpoint=0", "INSERT INTO properties VALUES ('c2', 'PrimaryEmail', 'new@example.com')"});
    auto Before = Snapshot(T.Path());
    // Without these two files the test would pass for the wrong reason, so it stops here if either
    // is missing.
    ASSERT_TRUE(Before.count("abook.sqlite-wal") && Before.count("abook.sqlite-shm"));

    const TAddressBook Book = ReadSqliteAddressBook(QString::fromStdString(Path));
    EXPECT_EQ(Book.Error.toStdString(), "");
    // Both addresses prove that main file and log were read together. The names are empty because
    // the cards have no name properties.
    EXPECT_EQ(Pairs(Book.Contacts), (TPairs{{"", "old@example.com"}, {"", "new@example.com"}}));
    // The shared-memory index is the readers' and writers' common scratch; the data is untouched.
    auto After = Snapshot(T.Path());
    Before.erase("abook.sqlite-shm");
    After.erase("abook.sqlite-shm");
    // The -wal is still part of the comparison, so the reader must neither merge the log nor
    // delete it when it closes.
    EXPECT_EQ(After, Before);
}

// The client holds the lock during the first read and has released it before the second.
TEST(SqliteBooks, ALockedBookIsReportedNotWaitedFor)
{
    TempDir T;
    const std::string Path = T / "abook.sqlite";
    // No journal mode is set, so the book has SQLite's default rollback journal. The test depends
    // on it: in WAL mode an exclusive transaction would not keep readers out.
    std::vector<QString> Setup = ThunderbirdSchema;
    Setup.push_back("INSERT INTO properties VALUES ('c1', 'PrimaryEmail', 'ann@example.com')");
    MakeDatabase(Path, Setup);

    TClient Client(Path);
    // The transaction stays open after Run() returns, because it belongs to the connection and not
    // to the query.
    Client.Run({"BEGIN EXCLUSIVE", "INSERT INTO properties VALUES ('c2', 'PrimaryEmail', 'bob@example.com')"});
    const TAddressBook Locked = ReadSqliteAddressBook(QString::fromStdString(Path));
    EXPECT_EQ(Locked.Error, BookLockedError());
    // Ann was committed before the lock was taken, but a locked book gives no partial result.
    EXPECT_TRUE(Locked.Contacts.empty());

    // The commit releases the lock, and the same file now reads in full with both addresses.
    Client.Run({"COMMIT"});
    EXPECT_EQ(Pairs(ReadSqliteAddressBook(QString::fromStdString(Path)).Contacts),
              (TPairs{{"", "ann@example.com"}, {"", "bob@example.com"}}));
}

TEST(SqliteBooks, OtherDatabasesAreNotAddressBooks)
{
    struct Row {
        const char* Name;
        std::vector<QString> Statements;
    };
    const Row Rows[] = {
        {"another program's tables", {"CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)", "INSERT INTO moz_places VALUES (1, 'x')"}},
        {"a properties table of another shape", {"CREATE TABLE properties (key TEXT, value TEXT)"}},
        {"a vcard column without uid", {"CREATE TABLE cards (id TEXT, vcard TEXT)"}},
        {"no tables", {"PRAGMA user_version=1"}},
    };
    for (const Row& r : Rows) {
        TempDir T;
        MakeDatabase(T / "db.sqlite", r.Statements);
        const TAddressBook Book = ReadAddressBookFile(QString::fromStdString(T / "db.sqlite"));
        EXPECT_EQ(Book.Error, NotAddressBookError()) << r.Name;
        EXPECT_TRUE(Book.Contacts.empty()) << r.Name;
    }

    TempDir T;
    // The explicit length 16 keeps the zero byte that ends the SQLite signature; a plain C string
    // would stop after 15. The signature is right, but the filler makes the page size field
    // 0x5A5A, or 23130, which is not a power of two, so SQLite cannot open the file as a database.
    TempDir::Write(T / "damaged.sqlite", std::string("SQLite format 3\0", 16) + std::string(4000, '\x5A'));
    EXPECT_EQ(ReadAddressBookFile(QString::fromStdString(T / "damaged.sqlite")).Error, NotAddressBookError());
}

// A book is a file anyone may send: its schema must not get to run code or build values of gigabytes
// while Ostrel reads it. The first one is the one that once took 3 GB and half a minute.
TEST(SqliteBooks, AHostileSchemaIsNotRunAndOversizedValuesAreRefused)
{
    const QString Card = "'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eve\r\nEMAIL:eve@example.com\r\nEND:VCARD\r\n'";
    struct Row {
        const char* Name;
        std::vector<QString> Statements;
        // Empty means that some error is expected, without saying which.
        QString Error;
    };
    // Creating a view does not run it, so the first database is quick to make. Reading its table
    // book would run the view big and build three cards of 200,000,000 characters. The next two
    // have the right column names, but in a virtual table and in a view. The last is an ordinary
    // table whose single value passes 20 MiB (20971520 is 20 * 1024 * 1024), so there it is the
    // size that counts.
    const Row Rows[] = {
        {"a view building huge cards behind a full-text table",
         {"CREATE VIEW big AS SELECT 'u' || x AS uid, printf('%.*c', 200000000, 'v') AS vcard "
          "FROM (SELECT 1 AS x UNION SELECT 2 UNION SELECT 3)",
          "CREATE VIRTUAL TABLE book USING fts4(content=\"big\", uid, vcard)"},
         NotAddressBookError()},
        {"a full-text table of cards", {"CREATE VIRTUAL TABLE book USING fts4(uid, vcard)",
                                         "INSERT INTO book VALUES ('u1', " + Card + ")"},
         NotAddressBookError()},
        {"a view of cards", {"CREATE TABLE t (a TEXT)", "CREATE VIEW book AS SELECT 'u1' AS uid, " + Card + " AS vcard"},
         NotAddressBookError()},
        {"a card of 20 MiB", {"CREATE TABLE book (uid TEXT, vcard TEXT)",
                              "INSERT INTO book VALUES ('u1', " + Card + " || printf('%.*c', 20971520, 'x'))"},
         QString()},
    };
    for (const Row& r : Rows) {
        TempDir T;
        MakeDatabase(T / "db.sqlite", r.Statements);
        // Taken after the database is made, so that the memory spent on building the 20 MiB value
        // is not charged to the reader.
        rusage Before{};
        getrusage(RUSAGE_SELF, &Before);
        const TAddressBook Book = ReadAddressBookFile(QString::fromStdString(T / "db.sqlite"));
        rusage After{};
        getrusage(RUSAGE_SELF, &After);
        EXPECT_TRUE(Book.Contacts.empty()) << r.Name;
        if (r.Error.isEmpty())
            EXPECT_FALSE(Book.Error.isEmpty()) << r.Name;
        else
            EXPECT_EQ(Book.Error, r.Error) << r.Name;
        // On Linux ru_maxrss is the highest memory use of the process so far, in KiB, and does not
        // fall again. The difference is therefore how far this read raised the peak. The limit is
        // 100 MiB, or 102400 KiB; a single value of 200,000,000 bytes takes about 195312 KiB and
        // would exceed it.
        EXPECT_LT(After.ru_maxrss - Before.ru_maxrss, 100 * 1024) << r.Name << ": the peak memory jumped (KiB)";
    }

    // An ordinary book beside such a table is still read, and its cards only.
    TempDir T;
    // The extra table has a uid and a vcard column like the contact table, but it is virtual. Its
    // presence must not spoil the whole book, and its card must not get in.
    std::vector<QString> Mixed = EvolutionBook();
    Mixed.push_back("CREATE VIRTUAL TABLE extra USING fts4(uid, vcard)");
    Mixed.push_back("INSERT INTO extra VALUES ('u9', " + Card + ")");
    MakeDatabase(T / "contacts.db", Mixed);
    const TAddressBook Book = ReadAddressBookFile(QString::fromStdString(T / "contacts.db"));
    EXPECT_TRUE(Book.Error.isEmpty()) << Book.Error.toStdString();
    for (const TContact& C : Book.Contacts)
        EXPECT_NE(C.Address, "eve@example.com");
}

TEST(SqliteBooks, MoreCardsThanAnImportTakesAreRefusedWhole)
{
    TempDir T;
    std::vector<QString> Statements = ThunderbirdSchema;
    // The recursion starts at 1 and goes on while i is below the limit plus one, so it makes
    // exactly one card too many: a limit of 3 would give c1 to c4. The addresses are all
    // different, so dropping duplicates cannot bring the number back under the limit.
    Statements.push_back("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         QString::number(MaxBookContacts + 1) +
                         ") INSERT INTO properties SELECT 'c' || i, 'PrimaryEmail', 'p' || i || '@example.com' FROM n");
    MakeDatabase(T / "abook.sqlite", Statements);
    const TAddressBook Book = ReadAddressBookFile(QString::fromStdString(T / "abook.sqlite"));
    EXPECT_EQ(Book.Error, TooManyContactsError());
    // The book is not cut down to the permitted number, which would lose contacts unnoticed.
    EXPECT_TRUE(Book.Contacts.empty());
}

TEST(LocalAddressBooks, EveryProfileAndPackageOnce)
{
    TempDir T;
    const std::string Home = T.Path() + "home";
    // The files hold a single byte and are no databases, yet they are expected in the result: the
    // search goes by place, name and kind of file and leaves the content to the reader.
    const auto Touch = [&](const std::string& Rel) { TempDir::Write(Home + "/" + Rel, "x"); };
    const std::string Main = ".thunderbird/abcd.default-release/";
    // The numbers show the order wanted: abook-2 before abook-10, which sorting as text would turn
    // round. places.sqlite, the -wal file and the .bak copy are there to be passed over.
    for (const char* F : {"abook.sqlite", "abook-1.sqlite", "abook-2.sqlite", "abook-10.sqlite", "abook-x.sqlite",
                          "history.sqlite", "places.sqlite", "abook.sqlite-wal", "abook.sqlite.bak"})
        Touch(Main + F);
    TempDir::Write(Home + "/" + Main + "prefs.js",
                   "user_pref(\"ldap_2.servers.Work.description\", \"Work \\\"B\\u00FCro\\\"\");\n"
                   "user_pref(\"ldap_2.servers.Work.filename\", \"abook-1.sqlite\");\n"
                   "user_pref(\"ldap_2.servers.pab.description\", \"chrome://messenger/locale/addressbook/addressBook.properties\");\n");
    // The name fits, but the link leads to a device and not to a regular file; the folder made
    // next is refused for the same reason.
    std::filesystem::create_symlink("/dev/null", Home + "/" + Main + "abook-3.sqlite");
    std::filesystem::create_directories(Home + "/" + Main + "abook-4.sqlite");
    std::filesystem::create_directories(Home + "/.thunderbird/Crash Reports");
    Touch(".thunderbird/zz.second/abook.sqlite");
    // Debian's old folder is often a link to the usual one.
    std::filesystem::create_directory_symlink(Home + "/.thunderbird", Home + "/.mozilla-thunderbird");
    // This profile folder has the same name as the first one, which makes the short name ambiguous
    // in the labels.
    Touch("snap/thunderbird/common/.thunderbird/abcd.default-release/history.sqlite");
    Touch(".var/app/org.mozilla.Thunderbird/.thunderbird/flat.default/abook.sqlite");
    const std::string Evolution = T.Path() + "data/evolution/addressbook/";
    TempDir::Write(Evolution + "system/contacts.db", "x");
    TempDir::Write(Evolution + "1234.5@host/contacts.db", "x");
    std::filesystem::create_directories(Evolution + "empty");
    std::filesystem::create_directories(Evolution + "linked");
    // A second way to the system book, which must be listed once, under its own folder.
    std::filesystem::create_symlink(Evolution + "system/contacts.db", Evolution + "linked/contacts.db");

    const auto Books = FindLocalAddressBooks(QString::fromStdString(Home), QString::fromStdString(T.Path() + "data"));
    // Two profiles are called abcd.default-release, so their labels carry the path from the home
    // folder. zz.second and flat.default are unique and appear by folder name alone.
    const std::string Tb = "Thunderbird: ", First = " — .thunderbird/abcd.default-release";
    const std::string Snap = " — snap/thunderbird/common/.thunderbird/abcd.default-release";
    // The order is part of the result: Thunderbird before Evolution, and system, shown as
    // Personal, before 1234.5@host although it would sort after it.
    const std::vector<std::pair<std::string, std::string>> Expected = {
        {Tb + "Personal Address Book" + First, Home + "/" + Main + "abook.sqlite"},
        {Tb + "Work \"Büro\"" + First, Home + "/" + Main + "abook-1.sqlite"},
        {Tb + "Address Book 2" + First, Home + "/" + Main + "abook-2.sqlite"},
        {Tb + "Address Book 10" + First, Home + "/" + Main + "abook-10.sqlite"},
        {Tb + "Address Book x" + First, Home + "/" + Main + "abook-x.sqlite"},
        {Tb + "Collected Addresses (people you wrote to)" + First, Home + "/" + Main + "history.sqlite"},
        {Tb + "Personal Address Book — zz.second", Home + "/.thunderbird/zz.second/abook.sqlite"},
        {Tb + "Collected Addresses (people you wrote to)" + Snap,
         Home + "/snap/thunderbird/common/.thunderbird/abcd.default-release/history.sqlite"},
        {Tb + "Personal Address Book — flat.default", Home + "/.var/app/org.mozilla.Thunderbird/.thunderbird/flat.default/abook.sqlite"},
        {"Evolution: Personal", Evolution + "system/contacts.db"},
        {"Evolution: 1234.5@host", Evolution + "1234.5@host/contacts.db"},
    };
    std::vector<std::pair<std::string, std::string>> Got;
    for (const TLocalAddressBook& B : Books)
        Got.emplace_back(B.Label.toStdString(), B.Path.toStdString());
    EXPECT_EQ(Got, Expected);
}

TEST(LocalAddressBooks, OneProfileNeedsNoProfileName)
{
    TempDir T;
    const std::string Home = T.Path() + "home";
    // The collected addresses are written first, so the expected order cannot come from the order
    // of creation.
    TempDir::Write(Home + "/.thunderbird/p.default/history.sqlite", "x");
    TempDir::Write(Home + "/.thunderbird/p.default/abook.sqlite", "x");
    TempDir::Write(Home + "/.local/share/evolution/addressbook/system/contacts.db", "x");
    TempDir::Write(T.Path() + "xdg/evolution/addressbook/other/contacts.db", "x");

    // With a single Thunderbird profile there is nothing to tell apart, and the labels end without
    // a profile name.
    std::vector<TLocalAddressBook> Expected = {
        {"Thunderbird: Personal Address Book", QString::fromStdString(Home + "/.thunderbird/p.default/abook.sqlite")},
        {"Thunderbird: Collected Addresses (people you wrote to)", QString::fromStdString(Home + "/.thunderbird/p.default/history.sqlite")},
        {"Evolution: Personal", QString::fromStdString(Home + "/.local/share/evolution/addressbook/system/contacts.db")},
    };
    // With an empty data folder the search falls back to .local/share in the home folder.
    EXPECT_EQ(FindLocalAddressBooks(QString::fromStdString(Home), {}), Expected);
    // A trailing slash on the home folder must not show up as a double slash in the paths.
    EXPECT_EQ(FindLocalAddressBooks(QString::fromStdString(Home + "/"), {}), Expected);

    // A given data folder replaces .local/share and is not added to it, so the system book drops
    // out of the list.
    Expected.back() = {"Evolution: other", QString::fromStdString(T.Path() + "xdg/evolution/addressbook/other/contacts.db")};
    EXPECT_EQ(FindLocalAddressBooks(QString::fromStdString(Home), QString::fromStdString(T.Path() + "xdg")), Expected);
    // A home folder that does not exist gives an empty list.
    EXPECT_TRUE(FindLocalAddressBooks(QString::fromStdString(T.Path() + "nobody"), {}).empty());
}
