// Address book files told apart by their content and refused when they cannot be one; addresses as a
// white-list rule holds them; contacts merged into the white list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringEncoder>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ContactPairs.h"
#include "TempDir.h"
#include "Unit_AddressBookFile.h"
#include "Unit_Csv.h"
#include "Unit_ImportContacts.h"

using namespace ostrel;
using test::Pairs;
using test::TPairs;
using test::Bytes;
using test::TempDir;

namespace {

// A file of Size bytes that begins with Start and holds no data blocks beyond it.
void WriteSparse(const std::string& Path, const std::string& Start, off_t Size)
{
    TempDir::Write(Path, Start);
    // truncate lengthens the file here, and the added range reads as zero bytes, so a 2 GB row
    // costs next to no disk space.
    ASSERT_EQ(::truncate(Path.c_str(), Size), 0);
}

// What the program passes: the name in Windows-1251 when every character has a byte there.
std::optional<std::string> Win1251(const QString& Name)
{
    QStringEncoder Encoder("windows-1251");
    const QByteArray B = Encoder.encode(Name);
    // The flag is set by encode, so it is read after it. For Zoë, whose ë has no Windows-1251
    // byte, it turns the result into nullopt; without the check a replacement character would pass
    // for part of the name.
    if (Encoder.hasError())
        return std::nullopt;
    return B.toStdString();
}

}  // namespace

// IsMailAddress tolerates blanks and tabs around an address but none inside it, and wants one @
// and a dotted domain with no empty part. It does no cleaning: the mailto: and bare angle-bracket
// forms fail here and pass once CleanAddress has stripped them, so clean first.
TEST(MailAddress, WhatCounts)
{
    const std::pair<const char*, bool> Rows[] = {
        {"ann@example.com", true},
        {"  Ann.Lee+news@mail.example.co.uk \t", true},
        {"o'brien@example.ie", true},
        {"a@b.c", true},
        {"", false},
        {"ann", false},
        {"@example.com", false},
        {"ann@", false},
        {"ann@localhost", false},
        {"ann@example..com", false},
        {"ann@.example.com", false},
        {"ann@example.com.", false},
        {"ann@@example.com", false},
        {"ann@x@example.com", false},
        {"ann lee@example.com", false},
        {"<ann@example.com>", false},
        {"Ann <ann@example.com>", false},
        {"ann@example.com,bob@example.com", false},
        {"ann;bob@example.com", false},
        {"\"ann\"@example.com", false},
        {"ann@[192.0.2.1]", false},
        {"mailto:ann@example.com", false},
        {"анна@example.com", false},
        {"ann\x7F@example.com", false},
    };
    for (const auto& [In, Is] : Rows)
        EXPECT_EQ(IsMailAddress(QString::fromUtf8(In)), Is) << In;

    // 64 + 1 + 186 + 3 makes 254, and one more b makes 255. The local part stays at 64 in both, so
    // only the total length can decide the result.
    const QString Local(64, u'a');
    EXPECT_TRUE(IsMailAddress(Local + "@" + QString(186, u'b') + ".cc"));   // 254 characters
    EXPECT_FALSE(IsMailAddress(Local + "@" + QString(187, u'b') + ".cc"));  // 255
}

TEST(MailAddress, Cleaning)
{
    const std::pair<const char*, const char*> Rows[] = {
        {" ann@example.com ", "ann@example.com"},
        {"mailto:ann@example.com", "ann@example.com"},
        {"MailTo:ann@example.com?subject=Hi", "ann@example.com"},
        {"<ann@example.com>", "ann@example.com"},
        {"< ann@example.com >", "ann@example.com"},
        {"<mailto:ann@example.com>", "ann@example.com"},
        {"mailto:<ann@example.com>", "ann@example.com"},
        {"Ann <ann@example.com>", "Ann <ann@example.com>"},
        {"ann?x@example.com", "ann?x@example.com"},
        {"<>", ""},
        {"", ""},
    };
    for (const auto& [In, Out] : Rows)
        EXPECT_EQ(CleanAddress(In).toStdString(), Out) << In;
}

// Each file name suggests the wrong format or none. The first row also puts a byte order mark, an
// empty line and an indent before BEGIN:VCARD. In the last, the entry "invalid" is kept because
// the column also holds a valid address; with none the file is refused, as Refusals shows.
// ImportContacts is what later counts such entries out.
TEST(AddressBookFile, KindByContentNotByName)
{
    struct Row { const char* File; std::string Bytes; TPairs Out; };
    const Row Rows[] = {
        {"contacts.csv", "\xEF\xBB\xBF\r\n  BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n",
         {{"Ann", "ann@example.com"}}},
        {"book.vcf", "Name,E-mail Address\r\nBob,bob@example.com\r\n", {{"Bob", "bob@example.com"}}},
        {"book", "dn: cn=Cy,mail=cy@example.com\ncn: Cy\nmail: cy@example.com\n", {{"Cy", "cy@example.com"}}},
        // An LDIF's dn names "mail" too; it must not be taken for a one-column CSV.
        {"book.csv", "dn: mail=dee@example.com\nmail: dee@example.com\n", {{"", "dee@example.com"}}},
        {"export.txt", "mail\ninvalid\neve@example.com\n", {{"", "invalid"}, {"", "eve@example.com"}}},
    };
    for (const Row& r : Rows) {
        TempDir T;
        TempDir::Write(T / r.File, r.Bytes);
        const TAddressBook Book = ReadAddressBookFile(QString::fromStdString(T / r.File));
        EXPECT_EQ(Book.Error.toStdString(), "") << r.File;
        EXPECT_EQ(Pairs(Book.Contacts), r.Out) << r.File;
    }
}

TEST(AddressBookFile, Refusals)
{
    // NotBook means that no format was recognised, NoAddresses that one was but gave no usable
    // address.
    const std::string NotBook = NotAddressBookError().toStdString();
    const std::string NoAddresses = NoAddressesError().toStdString();
    const std::string NotFile = "The file could not be read: it is not an ordinary file.";
    // off_t keeps the products out of int: 2048 * MiB is 2147483648, one more than a 32-bit int
    // holds.
    constexpr off_t MiB = off_t(1) << 20;
    struct Row {
        const char* Name;
        std::function<void(const std::string& Path)> Make;
        std::string Error;
    };
    // A size in the message is rounded up to whole MB, so 64 MiB plus one byte reads 65 MB. The
    // higher limit of 1024 MB goes with content that starts as SQLite does, so the start of the
    // file matters even when its size is the reason for refusing it.
    const Row Rows[] = {
        {"empty file", [](const std::string& P) { TempDir::Write(P, ""); }, NotBook},
        {"blanks only", [](const std::string& P) { TempDir::Write(P, " \r\n\t\n"); }, NotBook},
        {"binary", [](const std::string& P) { TempDir::Write(P, Bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10")); }, NotBook},
        {"NUL in otherwise good text",
         [](const std::string& P) { TempDir::Write(P, Bytes("Email\nann@example.com\0\n")); }, NotBook},
        {"prose", [](const std::string& P) { TempDir::Write(P, "Dear Ann,\nthanks for the e-mail.\n"); }, NotBook},
        {"vCard without EMAIL",
         [](const std::string& P) { TempDir::Write(P, "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nTEL:123\nEND:VCARD\n"); }, NoAddresses},
        {"CSV header only", [](const std::string& P) { TempDir::Write(P, "Name,Email\n"); }, NoAddresses},
        {"CSV without a single valid address",
         [](const std::string& P) { TempDir::Write(P, "Name,Email\nAnn,ann at example dot com\nBob,bob@\n"); }, NoAddresses},
        {"LDIF without mail", [](const std::string& P) { TempDir::Write(P, "dn: cn=Ann\ncn: Ann\n"); }, NoAddresses},
        {"missing", [](const std::string&) {}, "The file could not be read: No such file or directory."},
        {"folder", [](const std::string& P) { std::filesystem::create_directories(P); }, NotFile},
        // Opened, a FIFO would wait for a writer forever.
        {"FIFO", [](const std::string& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0); }, NotFile},
        {"2 GB text, sparse", [&](const std::string& P) { WriteSparse(P, "Name,Email\n", 2048 * MiB); },
         "This file is too large to be an address book (2048 MB; at most 64 MB)."},
        {"one byte over the limit", [&](const std::string& P) { WriteSparse(P, "BEGIN:VCARD\n", 64 * MiB + 1); },
         "This file is too large to be an address book (65 MB; at most 64 MB)."},
        {"2 GB SQLite, sparse", [&](const std::string& P) { WriteSparse(P, Bytes("SQLite format 3\0"), 2048 * MiB); },
         "This file is too large to be an address book (2048 MB; at most 1024 MB)."},
        // At the limit the size is no reason; the content is.
        {"exactly at the limit", [&](const std::string& P) { WriteSparse(P, "", 64 * MiB); }, NotBook},
    };
    for (const Row& r : Rows) {
        TempDir T;
        const std::string Path = T / "book";
        r.Make(Path);
        const TAddressBook Book = ReadAddressBookFile(QString::fromStdString(Path));
        EXPECT_EQ(Book.Error.toStdString(), r.Error) << r.Name;
        EXPECT_TRUE(Book.Contacts.empty()) << r.Name;
    }
}

// "a@b.cc:::" repeated once made 7.46 million contacts of a 64 MiB file: past the cap a book of any
// format is refused whole, and the readers stop keeping contacts one past it.
TEST(AddressBookFile, MoreContactsThanAnImportTakesAreRefusedWhole)
{
    TempDir T;
    std::string Many = "E-mail Address\n";
    // With the cap at 100,000 this makes 25,001 lines of five addresses, 125,005 in all; four a
    // line would already be 100,004. The address is the same throughout, so the cap counts
    // contacts before any duplicates are dropped.
    for (std::size_t i = 0; i < MaxBookContacts / 4 + 1; ++i)
        Many += "a@b.cc:::a@b.cc:::a@b.cc:::a@b.cc:::a@b.cc\n";
    std::string Cards;
    // The <= makes one card more than the cap, the smallest book that must be refused.
    for (std::size_t i = 0; i <= MaxBookContacts; ++i)
        Cards += "BEGIN:VCARD\nEMAIL:p" + std::to_string(i) + "@example.com\nEND:VCARD\n";
    for (const auto& [Name, Bytes] : {std::pair{"many.csv", Many}, std::pair{"many.vcf", Cards}}) {
        TempDir::Write(T / Name, Bytes);
        const TAddressBook Book = ReadAddressBookFile(QString::fromStdString(T / Name));
        EXPECT_EQ(Book.Error, TooManyContactsError()) << Name;
        EXPECT_TRUE(Book.Contacts.empty()) << Name;
    }
    // The extra contact is how a caller tells a book over the cap from one exactly at it; a reader
    // stopping at the cap itself would let the excess vanish unnoticed.
    EXPECT_EQ(ReadCsv(QByteArray::fromStdString(Many), nullptr).size(), MaxBookContacts + 1) << "one past, no more";
    EXPECT_EQ(TooManyContactsError(), "This address book holds more than 100,000 addresses, more than Ostrel imports "
                                      "at once; nothing was imported.");
}

TEST(ImportContacts, MergesIntoTheWhiteList)
{
    TAddressList White;
    White.push_back(std::make_unique<TAddressItem>(TAddressItem{"Known@Example.com", "Old", 7, 100.0, 5000}));
    White.push_back(std::make_unique<TAddressItem>(TAddressItem{"@example.org", "", 0, 90.0, 0}));
    const std::vector<TContact> Contacts = {
        {"Ann Lee", "ann@example.com"},
        {"K", " KNOWN@example.COM "},
        {"Not one", "ann at example.com"},
        {"Иван  Петров", "<mailto:Ivan@Example.ru>"},
        {"Ann again", "ANN@EXAMPLE.COM"},
        {"Smiley 😀", "smiley@example.org"},
        {"", ""},
        {" Bob\n Stone ", "bob@example.com"},
        {"Zoë", "zoe@example.com"},
    };
    std::vector<QString> Asked;
    const auto Convert = [&](const QString& Name) {
        Asked.push_back(Name);
        return Win1251(Name);
    };
    const TImportSummary S = ImportContacts(White, Contacts, 45000.5, Convert);
    EXPECT_EQ(S, (TImportSummary{5, 2, 2}));

    // Entries already there keep their spelling, comment and numbers, and new ones follow in book
    // order with the 45000.5 passed in. A name that cannot be converted costs only the comment:
    // Smiley and Zoë are still listed, with an empty one.
    const std::vector<TAddressItem> Expected = {
        {"Known@Example.com", "Old", 7, 100.0, 5000},
        {"@example.org", "", 0, 90.0, 0},
        {"ann@example.com", "Ann Lee", 0, 45000.5, 0},
        {"Ivan@Example.ru", "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2", 0, 45000.5, 0},
        {"smiley@example.org", "", 0, 45000.5, 0},
        {"bob@example.com", "Bob Stone", 0, 45000.5, 0},
        {"zoe@example.com", "", 0, 45000.5, 0},
    };
    ASSERT_EQ(White.size(), Expected.size());
    for (std::size_t i = 0; i < Expected.size(); ++i)
        EXPECT_EQ(*White[i], Expected[i]) << i;
    // Convert is asked once for each added contact, not for a known or invalid one, and gets the
    // name with runs of white space, line breaks included, already reduced to one space and the
    // ends trimmed.
    EXPECT_EQ(Asked, (std::vector<QString>{"Ann Lee", "Иван Петров", "Smiley 😀", "Bob Stone", "Zoë"}));

    // A second import of the same book adds nothing; every address it names is now known.
    EXPECT_EQ(ImportContacts(White, Contacts, 45001.0, Convert), (TImportSummary{0, 7, 2}));
    EXPECT_EQ(White.size(), Expected.size());
    // Without a conversion every comment stays empty.
    EXPECT_EQ(ImportContacts(White, {{"Name", "new@example.com"}}, 1.0, nullptr), (TImportSummary{1, 0, 0}));
    EXPECT_EQ(White.back()->Comment, "");
}

// The numbers are added, already listed and not an address, in that order. A zero count drops its
// part, and with nothing added the text opens with "No new addresses" and a colon replaces the
// semicolon. "already listed" reads the same for 1 and 15, while the other two parts have a
// singular.
TEST(ImportContacts, Summary)
{
    const std::pair<TImportSummary, const char*> Rows[] = {
        {{12, 3, 1}, "Added 12 addresses to the white list; 3 already listed, 1 not an address."},
        {{1, 0, 0}, "Added 1 address to the white list."},
        {{2, 1, 0}, "Added 2 addresses to the white list; 1 already listed."},
        {{3, 0, 2}, "Added 3 addresses to the white list; 2 not addresses."},
        {{0, 15, 0}, "No new addresses: 15 already listed."},
        {{0, 1, 4}, "No new addresses: 1 already listed, 4 not addresses."},
        {{0, 0, 1}, "No new addresses: 1 not an address."},
        {{0, 0, 0}, "No new addresses."},
    };
    for (const auto& [S, Text] : Rows)
        EXPECT_EQ(ImportSummaryText(S).toStdString(), Text);
}
