/*
 * Reads one file into contacts or a single error sentence, with each stage able to end the work.
 * The path is measured and opened, its first bytes pick SQLite or text, and that choice sets the
 * size limit tested before the content is read. SQLite goes to its own reader by path, while text
 * is loaded whole and offered to the vCard, LDIF and CSV readers in turn. Both routes meet in the
 * same final checks on addresses and count.
 */
#include "Unit_AddressBookFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "Unit_Csv.h"
#include "Unit_Ldif.h"
#include "Unit_SqliteBooks.h"
#include "Unit_VCard.h"

namespace ostrel {
namespace {

constexpr char SqliteMagic[] = "SQLite format 3";  // with its NUL, 16 bytes

// Closes the descriptor on each early return of the reader; copying is deleted because a copy
// would close the same descriptor twice.
class TFd {
public:
    explicit TFd(int Fd) : Fd(Fd) {}
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Fd;
};

QString NotOrdinary() { return QCoreApplication::translate("AddressBookFile", "it is not an ordinary file"); }

QString ErrnoError(int Errno)
{
    return ReadFailedError(qt_error_string(Errno));
}

// At most Limit + 1 bytes from the start, so that a file that grew past the limit since it was measured
// is still told apart.
bool ReadAll(int Fd, std::int64_t Expected, std::int64_t Limit, QByteArray& Out, int& Errno)
{
    // The spare byte lets the loop see the end without growing: for 10 measured bytes the buffer
    // is 11, the first read gives 10, the next gives 0.
    Out.resize(qsizetype(std::min(Expected, Limit) + 1));
    qsizetype Done = 0;
    while (Done < Out.size()) {
        const ssize_t n = ::pread(Fd, Out.data() + Done, std::size_t(Out.size() - Done), off_t(Done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Errno = errno;
            return false;
        }
        if (n == 0)
            break;
        Done += n;
        // A full buffer means the file grew. It doubles up to Limit + 1 and no further, so a
        // result longer than Limit tells the caller it is too large.
        if (Done == Out.size() && Done <= Limit)
            Out.resize(std::min<qsizetype>(Out.size() * 2, qsizetype(Limit + 1)));
    }
    Out.truncate(Done);
    return true;
}

bool StartsWithVCard(const QByteArray& Text)
{
    qsizetype i = 0;
    while (i < Text.size() && std::isspace(static_cast<unsigned char>(Text[i])))
        ++i;
    // The length is capped at what remains, since slicing past the end is not allowed; a shorter
    // text just compares unequal.
    return QByteArrayView(Text).sliced(i).first(std::min<qsizetype>(11, Text.size() - i))
               .compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0;
}

TAddressBook ReadText(const QByteArray& Bytes)
{
    const QByteArray Text = ToUtf8Text(Bytes);
    // A text book never holds a NUL; UTF-16 ones lost theirs in the conversion above.
    if (Text.trimmed().isEmpty() || Text.contains('\0'))
        return {{}, NotAddressBookError()};
    // The opening alone decides for vCard, so a damaged one is not tried as LDIF or CSV.
    if (StartsWithVCard(Text))
        return {ReadVCards(Text), {}};
    bool Is = false;
    std::vector<TContact> Contacts = ReadLdif(Text, &Is);
    if (!Is)
        Contacts = ReadCsv(Text, &Is);
    if (!Is)
        return {{}, NotAddressBookError()};
    return {std::move(Contacts), {}};
}

}  // namespace

TAddressBook ReadAddressBookFile(const QString& Path)
{
    const QByteArray Name = QFile::encodeName(Path);
    struct stat St {};
    // Checked before opening: opening a device or a FIFO may block or do something to it.
    if (::stat(Name.constData(), &St) != 0)
        return {{}, ErrnoError(errno)};
    if (!S_ISREG(St.st_mode))
        return {{}, ReadFailedError(NotOrdinary())};
    // The path may have changed since stat: O_NONBLOCK keeps a FIFO from holding up the open, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const TFd File(::open(Name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (File.Fd < 0)
        return {{}, ErrnoError(errno)};
    // Asks the opened file itself, whatever the path names by now; the size used below comes from
    // here.
    if (::fstat(File.Fd, &St) != 0)
        return {{}, ErrnoError(errno)};
    if (!S_ISREG(St.st_mode))
        return {{}, ReadFailedError(NotOrdinary())};

    char First[sizeof SqliteMagic] = {};
    // A file under 16 bytes gives a short read and so counts as text.
    const bool Sqlite = ::pread(File.Fd, First, sizeof First, 0) == ssize_t(sizeof First) &&
                        std::equal(First, First + sizeof First, SqliteMagic);
    const std::int64_t Limit = Sqlite ? MaxDatabaseBookBytes : MaxTextBookBytes;
    if (std::int64_t(St.st_size) > Limit)
        return {{}, TooLargeError(St.st_size, Limit)};

    TAddressBook Book;
    if (Sqlite) {
        Book = ReadSqliteAddressBook(Path);
    } else {
        QByteArray Bytes;
        int Errno = 0;
        if (!ReadAll(File.Fd, St.st_size, Limit, Bytes, Errno))
            return {{}, ErrnoError(Errno)};
        if (Bytes.size() > Limit)
            return {{}, TooLargeError(Bytes.size(), Limit)};
        Book = ReadText(Bytes);
    }
    // One valid address is enough to keep the whole book, invalid entries included. An empty book
    // also ends here, as none_of is true for no elements.
    if (Book.Error.isEmpty() && std::none_of(Book.Contacts.begin(), Book.Contacts.end(), [](const TContact& C) {
            return IsMailAddress(CleanAddress(C.Address));
        }))
        Book.Error = NoAddressesError();
    if (Book.Error.isEmpty() && Book.Contacts.size() > MaxBookContacts)
        Book.Error = TooManyContactsError();
    if (!Book.Error.isEmpty())
        Book.Contacts.clear();
    return Book;
}

}  // namespace ostrel
