// Contacts read from an address book, the results the readers hand back, and the rules shared by every
// format: what counts as a mail address and how the text of a file is decoded.
//
// Pure functions: safe on any number of threads at once.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

// One address of an address book entry. An entry with several addresses gives one contact for each,
// all with the entry's name. Address is the text as the file holds it: CleanAddress and IsMailAddress
// decide later whether it is one.
struct TContact {
    QString Name;
    QString Address;
    bool operator==(const TContact&) const = default;
};

// What reading a file gave. Error is empty when the file was read; otherwise it is a sentence for the
// user and Contacts is empty.
struct TAddressBook {
    std::vector<TContact> Contacts;
    QString Error;
};

// More contacts than this in one book are refused whole ("a@b.cc:::" repeated makes millions from a few
// megabytes): the readers stop keeping contacts one past it, so memory stays bounded whatever the file.
inline constexpr std::size_t MaxBookContacts = 100000;

// A text address book larger than this is refused before it is read: the largest real ones are a few
// megabytes, and the whole file is held in memory while it is parsed.
inline constexpr std::int64_t MaxTextBookBytes = std::int64_t(64) << 20;
// The same for a mail client's database, which SQLite reads page by page.
inline constexpr std::int64_t MaxDatabaseBookBytes = std::int64_t(1) << 30;

// The sentences of TAddressBook::Error, in the user's language.
QString NotAddressBookError();
QString TooLargeError(std::int64_t Bytes, std::int64_t Limit);
QString ReadFailedError(const QString& Reason);
QString BookLockedError();
QString NoAddressesError();
QString TooManyContactsError();

// How the numbers of Sentence (Source, marked for the translators, in the user's language) are written:
// as in English while it is the English text, as the user's locale writes them in a translation.
QLocale NumbersOf(const QString& Sentence, const char* Source);

// A plain mail address such as a white-list rule holds: after trimming, exactly one "@" with a mailbox
// name before it and a domain of at least two non-empty dot-separated labels after it; printable ASCII
// only, without blanks or any of <>(),;:"[] ; at most 254 characters.
bool IsMailAddress(QStringView Text);

// Text as address books write an address turned into the bare address: trimmed, without a leading
// "mailto:" (any case) or the query after it, and without surrounding angle brackets.
QString CleanAddress(QString Text);

// The bytes of a text file as UTF-8 without a byte order mark: a UTF-8 mark is dropped and UTF-16
// with a mark (either order) is converted; anything else is returned unchanged.
QByteArray ToUtf8Text(QByteArray Bytes);

// A value from a text file: UTF-8 where its bytes are valid UTF-8, otherwise Windows-1251, which is
// what Russian address books were written in before UTF-8.
QString DecodeText(QByteArrayView Bytes);

// The line of Text that starts at Pos, without its LF or CR LF; Pos moves past it. False at the end.
bool NextTextLine(const QByteArray& Text, qsizetype& Pos, QByteArrayView& Line);

}  // namespace ostrel
