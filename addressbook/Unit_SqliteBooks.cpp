#include "Unit_SqliteBooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include <sqlite3.h>

#include "Unit_VCard.h"

namespace ostrel {
namespace {

bool IsRegularFile(const QString& Path)
{
    std::error_code Ignored;
    return std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(Path).toStdString()),
                                            Ignored);
}

// SQLite's own result code behind a failed statement: busy and locked mean the client holds the file.
bool IsLockedError(const QSqlError& E)
{
    bool Ok = false;
    const int Code = E.nativeErrorCode().toInt(&Ok) & 0xFF;
    return Ok && (Code == 5 || Code == 6);  // SQLITE_BUSY, SQLITE_LOCKED
}

bool IsNotDatabaseError(const QSqlError& E)
{
    bool Ok = false;
    const int Code = E.nativeErrorCode().toInt(&Ok) & 0xFF;
    return Ok && (Code == 26 || Code == 11);  // SQLITE_NOTADB, SQLITE_CORRUPT
}

QString ErrorOf(const QSqlError& E)
{
    if (IsLockedError(E))
        return BookLockedError();
    if (IsNotDatabaseError(E))
        return NotAddressBookError();
    return ReadFailedError(E.databaseText().isEmpty() ? E.text() : E.databaseText());
}

QString Quoted(QString Identifier)
{
    return u'"' + Identifier.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Thrown no further than ReadSqliteAddressBook: the first failed statement ends the reading.
struct TQueryFailed {
    QString Error;
};

// A book is a file anyone may hand over: no value longer than this is made (a view could build one of
// gigabytes from a few bytes), and no more than MaxReadBytes of values are read from one file.
constexpr int MaxValueBytes = 16 << 20;
constexpr qint64 MaxReadBytes = qint64(256) << 20;

// What one file's reading has taken so far, against the bounds.
struct TBudget {
    qint64 Bytes = 0;
    void Take(const QVariant& V)
    {
        Bytes += V.toByteArray().size();
        if (Bytes > MaxReadBytes)
            throw TQueryFailed{TooLargeError(Bytes, MaxReadBytes)};
    }
    static void Count(std::size_t Contacts)
    {
        if (Contacts > MaxBookContacts)
            throw TQueryFailed{TooManyContactsError()};
    }
};

// The connection's own safety catches: no schema of the file's may run functions or virtual tables
// it is not meant to (trusted_schema off), no writes to the schema even by a bug (defensive), and the
// length limit above. False when the driver gives no handle to set them on.
bool Harden(const QSqlDatabase& Db)
{
    const QVariant H = Db.driver()->handle();
    if (!H.isValid() || qstrcmp(H.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* Handle = *static_cast<sqlite3* const*>(H.data());
    if (!Handle)
        return false;
    int Set = -1;
    if (sqlite3_db_config(Handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &Set) != SQLITE_OK || Set != 1)
        return false;
    if (sqlite3_db_config(Handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &Set) != SQLITE_OK || Set != 0)
        return false;
    sqlite3_limit(Handle, SQLITE_LIMIT_LENGTH, MaxValueBytes);
    return sqlite3_limit(Handle, SQLITE_LIMIT_LENGTH, -1) == MaxValueBytes;
}

QSqlQuery Run(const QSqlDatabase& Db, const QString& Sql)
{
    QSqlQuery Q(Db);
    Q.setForwardOnly(true);
    if (!Q.exec(Sql))
        throw TQueryFailed{ErrorOf(Q.lastError())};
    return Q;
}

std::set<QString> Columns(const QSqlDatabase& Db, const QString& Table)
{
    std::set<QString> Names;
    QSqlQuery Q = Run(Db, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(Table)));
    while (Q.next())
        Names.insert(Q.value(1).toString().toLower());
    return Names;
}

QString JoinName(const QString& First, const QString& Last)
{
    const QString F = First.simplified(), L = Last.simplified();
    return F.isEmpty() || L.isEmpty() ? F + L : F + u' ' + L;
}

// Thunderbird: one row per property of a card. Since Thunderbird 102 a card's "_vCard" property holds
// the whole card and the other properties only copy some of its fields; older cards have none.
std::vector<TContact> ReadThunderbird(const QSqlDatabase& Db, TBudget& Budget)
{
    struct TCard {
        QString Primary, Second, Display, First, Last, VCard;
    };
    std::vector<TCard> Cards;
    QHash<QString, std::size_t> Index;
    QSqlQuery Q = Run(Db, QStringLiteral("SELECT card, name, value FROM properties"));
    while (Q.next()) {
        const QString Id = Q.value(0).toString();
        auto At = Index.constFind(Id);
        if (At == Index.constEnd()) {
            TBudget::Count(Cards.size() + 1);
            At = Index.insert(Id, Cards.size());
            Cards.emplace_back();
        }
        TCard& C = Cards[*At];
        const QString Name = Q.value(1).toString();
        QString* Field = Name == u"PrimaryEmail" ? &C.Primary
                         : Name == u"SecondEmail" ? &C.Second
                         : Name == u"DisplayName" ? &C.Display
                         : Name == u"FirstName"   ? &C.First
                         : Name == u"LastName"    ? &C.Last
                         : Name == u"_vCard"      ? &C.VCard
                                                  : nullptr;
        if (Field) {
            Budget.Take(Q.value(2));
            *Field = Q.value(2).toString();
        }
    }

    std::vector<TContact> Contacts;
    for (const TCard& C : Cards) {
        const QString Name = C.Display.simplified().isEmpty() ? JoinName(C.First, C.Last) : C.Display.simplified();
        std::vector<TContact> FromVCard = C.VCard.isEmpty() ? std::vector<TContact>{} : ReadVCards(C.VCard.toUtf8());
        if (!FromVCard.empty()) {
            for (TContact& T : FromVCard) {
                if (T.Name.isEmpty())
                    T.Name = Name;
                Contacts.push_back(std::move(T));
            }
            continue;
        }
        for (const QString* A : {&C.Primary, &C.Second})
            if (!A->trimmed().isEmpty())
                Contacts.push_back(TContact{Name, A->trimmed()});
    }
    return Contacts;
}

// Evolution: one table per book (named after the book's folder) with the whole vCard of each contact.
std::vector<TContact> ReadEvolution(const QSqlDatabase& Db, const QString& Table, TBudget& Budget)
{
    std::vector<TContact> Contacts;
    QSqlQuery Q = Run(Db, QStringLiteral("SELECT vcard FROM %1").arg(Quoted(Table)));
    while (Q.next()) {
        Budget.Take(Q.value(0));
        std::vector<TContact> Card = ReadVCards(Q.value(0).toString().toUtf8());
        std::move(Card.begin(), Card.end(), std::back_inserter(Contacts));
        TBudget::Count(Contacts.size());
    }
    return Contacts;
}

// A virtual table is code (a module) reading whatever it is pointed at, a view too: neither is a
// mail client's book.
bool IsVirtual(const QString& Sql)
{
    return Sql.simplified().startsWith(QStringLiteral("CREATE VIRTUAL"), Qt::CaseInsensitive);
}

TAddressBook ReadOpened(const QSqlDatabase& Db)
{
    TAddressBook Book;
    try {
        std::vector<QString> Tables;
        QSqlQuery Q = Run(Db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (Q.next())
            if (!IsVirtual(Q.value(1).toString()))
                Tables.push_back(Q.value(0).toString());
        TBudget Budget;
        bool Known = false;
        for (const QString& T : Tables) {
            const std::set<QString> C = Columns(Db, T);
            if (T.compare(u"properties", Qt::CaseInsensitive) == 0 && C.count(QStringLiteral("card")) && C.count(QStringLiteral("name")) &&
                C.count(QStringLiteral("value"))) {
                Known = true;
                std::vector<TContact> More = ReadThunderbird(Db, Budget);
                std::move(More.begin(), More.end(), std::back_inserter(Book.Contacts));
                TBudget::Count(Book.Contacts.size());
            } else if (C.count(QStringLiteral("uid")) && C.count(QStringLiteral("vcard"))) {
                Known = true;
                std::vector<TContact> More = ReadEvolution(Db, T, Budget);
                std::move(More.begin(), More.end(), std::back_inserter(Book.Contacts));
                TBudget::Count(Book.Contacts.size());
            }
        }
        if (!Known)
            Book.Error = NotAddressBookError();
    } catch (const TQueryFailed& F) {
        Book.Error = F.Error;
    }
    if (!Book.Error.isEmpty())
        Book.Contacts.clear();
    return Book;
}

std::atomic<unsigned> ConnectionCount{0};

// What the first page says about the file: whether it is SQLite at all, and whether it is kept with a
// write-ahead log (bytes 18 and 19 are 2 then).
struct THeader {
    bool IsSqlite = false;
    bool WriteAheadLog = false;
};

}  // namespace

TAddressBook ReadSqliteAddressBook(const QString& Path)
{
    if (!IsRegularFile(Path))
        return {{}, ReadFailedError(QFileInfo::exists(Path)
                                        ? QCoreApplication::translate("SqliteBooks", "it is not an ordinary file")
                                        : QCoreApplication::translate("SqliteBooks", "it does not exist"))};
    THeader Header;
    {
        QFile F(Path);
        if (!F.open(QIODevice::ReadOnly))
            return {{}, ReadFailedError(F.errorString())};
        const QByteArray First = F.read(100);
        Header.IsSqlite = First.startsWith(QByteArrayView("SQLite format 3\0", 16));
        Header.WriteAheadLog = First.size() >= 20 && (First[18] == 2 || First[19] == 2);
    }
    if (!Header.IsSqlite)
        return {{}, NotAddressBookError()};

    // Read-only is not enough for a database kept with a write-ahead log: opening one makes its -wal and
    // -shm files when they are missing, and leaves them behind. Without both files there is nothing
    // beyond the main file to read, so it is opened as immutable, which makes no file and takes no lock.
    // With both (the client is running) the log may hold the newest cards, so it is read the usual way;
    // SQLite then only marks its reading in the client's -shm, as for any other reader.
    const QString Absolute = QFileInfo(Path).absoluteFilePath();
    const bool Immutable =
        Header.WriteAheadLog && !(QFileInfo::exists(Absolute + "-wal") && QFileInfo::exists(Absolute + "-shm"));

    const QString Connection = QStringLiteral("ostrel-addressbook-%1").arg(++ConnectionCount);
    TAddressBook Book;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
        if (!Db.isValid()) {
            Book.Error =
                ReadFailedError(QCoreApplication::translate("SqliteBooks", "Qt's SQLite driver is not installed"));
        } else {
            // The busy timeout: a client in the middle of a write holds its lock for milliseconds; one that
            // keeps the file locked while it runs must not make the import hang.
            if (Immutable) {
                QUrl Url = QUrl::fromLocalFile(Absolute);
                Url.setQuery(QStringLiteral("mode=ro&immutable=1"));
                Db.setDatabaseName(Url.toString(QUrl::FullyEncoded));
                Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=1000"));
            } else {
                Db.setDatabaseName(Absolute);
                Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
            }
            if (!Db.open())
                Book.Error = ErrorOf(Db.lastError());
            else if (!Harden(Db))
                Book.Error = ReadFailedError(
                    QCoreApplication::translate("SqliteBooks", "Qt's SQLite driver gives no way to read it safely"));
            else
                Book = ReadOpened(Db);
            Db.close();
        }
    }
    QSqlDatabase::removeDatabase(Connection);
    return Book;
}

namespace {

// One book file of a Thunderbird profile, before its label is complete.
struct TProfileBook {
    QString Profile;      // the profile folder's canonical path
    QString ProfileName;  // its folder name
    int Order = 0;        // personal book, further books by number, collected addresses
    QString Label;
    QString Path;
};

// Thunderbird keeps the names the user gave further books in prefs.js:
//   user_pref("ldap_2.servers.Work.description", "Work");
//   user_pref("ldap_2.servers.Work.filename", "abook-1.sqlite");
std::map<QString, QString> BookNames(const QString& ProfileDir)
{
    QFile F(ProfileDir + "/prefs.js");
    if (!IsRegularFile(F.fileName()) || F.size() > MaxTextBookBytes || !F.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression Pref(
        QStringLiteral(R"re(^\s*user_pref\("ldap_2\.servers\.([^"]+)\.(filename|description)",\s*"((?:[^"\\]|\\.)*)"\);)re"),
        QRegularExpression::MultilineOption);
    std::map<QString, QString> Files, Descriptions;
    const QString Text = QString::fromUtf8(F.readAll());
    for (auto It = Pref.globalMatch(Text); It.hasNext();) {
        const auto M = It.next();
        QString Value;
        const QString Raw = M.captured(3);
        for (qsizetype i = 0; i < Raw.size(); ++i) {
            if (Raw[i] == u'\\' && i + 5 < Raw.size() && Raw[i + 1] == u'u') {
                bool Ok = false;
                const ushort Unit = Raw.mid(i + 2, 4).toUShort(&Ok, 16);
                if (Ok) {
                    Value += QChar(Unit);
                    i += 5;
                    continue;
                }
            }
            if (Raw[i] == u'\\' && i + 1 < Raw.size())
                ++i;
            Value += Raw[i];
        }
        (M.captured(2) == u"filename" ? Files : Descriptions)[M.captured(1)] = Value;
    }
    std::map<QString, QString> Names;
    for (const auto& [Key, File] : Files)
        if (auto D = Descriptions.find(Key); D != Descriptions.end() && !D->second.trimmed().isEmpty())
            Names[File] = D->second.trimmed();
    return Names;
}

void AddProfileBooks(const QString& ProfileDir, std::set<QString>& Seen, std::vector<TProfileBook>& Out)
{
    const QString Profile = QFileInfo(ProfileDir).canonicalFilePath();
    std::map<QString, QString> Names;
    bool NamesRead = false;
    const QStringList Files = QDir(ProfileDir).entryList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
    static const QRegularExpression Further(QStringLiteral(R"(^abook-(.+)\.sqlite$)"));
    for (const QString& File : Files) {
        TProfileBook B{Profile, QFileInfo(ProfileDir).fileName(), 0, {}, ProfileDir + u'/' + File};
        if (File == u"abook.sqlite") {
            B.Label =
                QStringLiteral("Thunderbird: ") + QCoreApplication::translate("SqliteBooks", "Personal Address Book");
        } else if (File == u"history.sqlite") {
            B.Order = 1 << 30;
            B.Label = QStringLiteral("Thunderbird: ") +
                      QCoreApplication::translate("SqliteBooks", "Collected Addresses (people you wrote to)");
        } else if (const auto M = Further.match(File); M.hasMatch()) {
            if (!NamesRead) {
                Names = BookNames(ProfileDir);
                NamesRead = true;
            }
            bool Numbered = false;
            const int Number = M.captured(1).toInt(&Numbered);
            B.Order = Numbered && Number > 0 && Number < (1 << 29) ? Number : (1 << 29);
            const auto Named = Names.find(File);
            const QString ByNumber = QCoreApplication::translate("SqliteBooks", "Address Book %1").arg(M.captured(1));
            B.Label = QStringLiteral("Thunderbird: ") + (Named != Names.end() ? Named->second : ByNumber);
        } else {
            continue;
        }
        if (!IsRegularFile(B.Path) || !Seen.insert(QFileInfo(B.Path).canonicalFilePath()).second)
            continue;
        Out.push_back(std::move(B));
    }
}

}  // namespace

std::vector<TLocalAddressBook> FindLocalAddressBooks(const QString& HomeDir, const QString& XdgDataHome)
{
    const QString Home = QDir::cleanPath(HomeDir);
    std::set<QString> Seen;
    std::vector<TProfileBook> Thunderbird;
    for (const char* Root : {"/.thunderbird", "/.mozilla-thunderbird", "/snap/thunderbird/common/.thunderbird",
                             "/.var/app/org.mozilla.Thunderbird/.thunderbird"}) {
        const QString Dir = Home + QLatin1String(Root);
        std::vector<TProfileBook> Found;
        for (const QString& Profile : QDir(Dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            AddProfileBooks(Dir + u'/' + Profile, Seen, Found);
        // Within a root by profile name, and in a profile by kind and number (the listing was by name).
        std::stable_sort(Found.begin(), Found.end(), [](const TProfileBook& A, const TProfileBook& B) {
            return std::pair(A.ProfileName, A.Order) < std::pair(B.ProfileName, B.Order);
        });
        std::move(Found.begin(), Found.end(), std::back_inserter(Thunderbird));
    }

    std::map<QString, std::set<QString>> ProfilesByName;
    for (const TProfileBook& B : Thunderbird)
        ProfilesByName[B.ProfileName].insert(B.Profile);
    std::vector<TLocalAddressBook> Books;
    for (TProfileBook& B : Thunderbird) {
        if (ProfilesByName.size() > 1 || ProfilesByName[B.ProfileName].size() > 1) {
            // Two profiles of one name (a Snap and a plain Thunderbird, say) are told apart by their place.
            const QString Which = ProfilesByName[B.ProfileName].size() > 1
                                      ? QDir(Home).relativeFilePath(QFileInfo(B.Path).path())
                                      : B.ProfileName;
            B.Label += QStringLiteral(" — ") + Which;
        }
        Books.push_back({std::move(B.Label), std::move(B.Path)});
    }

    const QString Data = XdgDataHome.isEmpty() ? Home + QStringLiteral("/.local/share") : XdgDataHome;
    const QString EvolutionDir = Data + QStringLiteral("/evolution/addressbook");
    QStringList Folders = QDir(EvolutionDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::stable_partition(Folders.begin(), Folders.end(), [](const QString& F) { return F == u"system"; });
    for (const QString& Folder : Folders) {
        const QString Path = EvolutionDir + u'/' + Folder + QStringLiteral("/contacts.db");
        if (!IsRegularFile(Path) || !Seen.insert(QFileInfo(Path).canonicalFilePath()).second)
            continue;
        const QString Name = Folder == u"system" ? QCoreApplication::translate("SqliteBooks", "Personal") : Folder;
        Books.push_back({QStringLiteral("Evolution: ") + Name, Path});
    }
    return Books;
}

}  // namespace ostrel
