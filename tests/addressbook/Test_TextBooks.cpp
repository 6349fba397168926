// vCard, CSV and LDIF address books as the programs that write them write them.
#include <gtest/gtest.h>

#include <QStringEncoder>

#include <string>
#include <utility>
#include <vector>

#include "ContactPairs.h"
#include "TempDir.h"
#include "Unit_Csv.h"
#include "Unit_Ldif.h"
#include "Unit_VCard.h"

using namespace ostrel;
using test::Pairs;
using test::TPairs;
using test::Bytes;

namespace {

// Copies the bytes as they are, without decoding, so that text in Windows-1251 or with broken
// characters reaches the readers unchanged.
QByteArray Q(const std::string& S)
{
    return QByteArray(S.data(), qsizetype(S.size()));
}

// One input and the name and address pairs it must give, in file order. Name is printed when a row
// fails.
struct TRow {
    const char* Name;
    std::string In;
    TPairs Out;
};

}  // namespace

// A contact is made for each address, not for each card: Ann's two addresses give two contacts
// with her name, and Bob, who has just a telephone number, gives none. Carl's EMAIL stands before
// his FN, so a name can be attached only once the whole card has been read.
TEST(VCard, CardsLinesAndProperties)
{
    // Unfolding has to work on bytes before they are decoded, since one fold separates \xD0 from
    // \x90, the two halves of a Cyrillic letter. It removes the line break and one blank or tab,
    // so Fitz and geralds become one word. The quoted LABEL holds a semicolon and a colon that
    // must not end the parameter or start the value. If the soft break after Jo= took in the END
    // line, the card would not close and Kim's would count as nested in it.
    const TRow Rows[] = {
        {"several 3.0 cards, CR LF, every EMAIL with its card's name",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nEMAIL;TYPE=INTERNET;TYPE=PREF:ann@example.com\r\n"
         "EMAIL;TYPE=INTERNET,WORK:ann.lee@work.example\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:carl@example.com\r\nFN:Carl\r\nEND:VCARD\r\n",
         {{"Ann Lee", "ann@example.com"}, {"Ann Lee", "ann.lee@work.example"}, {"Carl", "carl@example.com"}}},
        {"folded lines, by blank and by tab, LF only, also inside a UTF-8 character",
         "BEGIN:VCARD\nVERSION:3.0\nFN:\xD0\n \x90\xD0\xBD\xD0\xBD\xD0\xB0 Fitz\n\tgeralds\n"
         "EMAIL;TYPE=\n WORK:anna.fitzgeralds@exam\n ple.com\nEND:VCARD\n",
         {{"Анна Fitzgeralds", "anna.fitzgeralds@example.com"}}},
        {"group prefixes as Apple writes them",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Appleseed;Johnny;;;\r\nFN:Johnny Appleseed\r\n"
         "item1.EMAIL;type=INTERNET;type=pref:johnny@example.com\r\nitem1.X-ABLabel:_$!<Other>!$_\r\n"
         "item2.email;type=INTERNET:j.appleseed@example.org\r\nEND:VCARD\r\n",
         {{"Johnny Appleseed", "johnny@example.com"}, {"Johnny Appleseed", "j.appleseed@example.org"}}},
        {"4.0 with quoted parameter values and PREF",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Dora\r\nEMAIL;TYPE=\"work,home\";PREF=1:dora@example.net\r\n"
         "EMAIL;PID=1.1;LABEL=\"a;b:c\":dora2@example.net\r\nEND:VCARD\r\n",
         {{"Dora", "dora@example.net"}, {"Dora", "dora2@example.net"}}},
        {"2.1 bare parameters",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Eve\r\nEMAIL;INTERNET;PREF:eve@example.com\r\nEMAIL;INTERNET:\r\nEND:VCARD\r\n",
         {{"Eve", "eve@example.com"}}},
        {"a card cut off at the end of the file still counts",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fay\r\nEMAIL:fay@example.com\r\n",
         {{"Fay", "fay@example.com"}}},
        {"a nested 2.1 AGENT card is not a contact of its own, and its FN is not the outer one's",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:boss@example.com\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\n"
         "FN:Assistant\r\nEMAIL:assistant@example.com\r\nEND:VCARD\r\nFN:Boss\r\nEND:VCARD\r\n",
         {{"Boss", "boss@example.com"}}},
        {"lines outside cards and blank lines are ignored",
         "EMAIL:stray@example.com\r\n\r\nbegin:vcard\r\nversion:3.0\r\n\r\nfn:Gil\r\nemail:gil@example.com\r\n"
         "end:vcard\r\nEMAIL:after@example.com\r\n",
         {{"Gil", "gil@example.com"}}},
        {"byte order mark", "\xEF\xBB\xBF" "BEGIN:VCARD\nFN:Hal\nEMAIL:hal@example.com\nEND:VCARD\n",
         {{"Hal", "hal@example.com"}}},
        {"a value ending in = is no soft break outside quoted-printable",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ivy=\r\nEMAIL:ivy@example.com\r\nEND:VCARD\r\n",
         {{"Ivy=", "ivy@example.com"}}},
        {"a soft break never swallows the card's end",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:jo@example.com\r\nFN;ENCODING=QUOTED-PRINTABLE:Jo=\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:kim@example.com\r\nEND:VCARD\r\n",
         {{"Jo", "jo@example.com"}, {"", "kim@example.com"}}},
        {"text without cards", "Hello,\nthis is not a card.\n", {}},
    };
    // Comparing the full list also catches surplus contacts, such as the assistant of the nested
    // card or the stray addresses outside the cards.
    for (const TRow& r : Rows)
        EXPECT_EQ(Pairs(ReadVCards(Q(r.In))), r.Out) << r.Name;
}

// A value is decoded in two steps, first the transfer encoding and then the character set.
// =C8=E2=E0=ED becomes four bytes, which Windows-1251 reads as Иван.
TEST(VCard, EncodingsAndCharacterSets)
{
    // In quoted-printable an = at the end of a line joins it to the next without a blank, so
    // J=C3=BC= and rgen make Jürgen. Parameters may come bare or as ENCODING=, and in either
    // order. Without a CHARSET, bytes that are not valid UTF-8 are read as Windows-1251: CE EB FC
    // E3 E0 gives Ольга. The literal with García is split after \xED because the compiler would
    // take the following a as another hex digit.
    const TRow Rows[] = {
        {"2.1 quoted-printable name with soft line breaks",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BC=\r\nrgen;;;\r\n"
         "EMAIL;INTERNET:juergen@example.de\r\nEND:VCARD\r\n",
         {{"Jürgen Müller", "juergen@example.de"}}},
        {"windows-1251 quoted-printable Cyrillic, broken across lines",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=windows-1251;ENCODING=QUOTED-PRINTABLE:=C8=E2=E0=ED =CF=E5=\r\n"
         "=F2=F0=EE=E2\r\nEMAIL;PREF;INTERNET:ivan@example.ru\r\nEND:VCARD\r\n",
         {{"Иван Петров", "ivan@example.ru"}}},
        {"2.1 bare QUOTED-PRINTABLE before CHARSET, koi8-r",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;QUOTED-PRINTABLE;CHARSET=KOI8-R:=F0=C5=D4=D2=CF=D7;=E9=D7=C1=CE\r\n"
         "EMAIL;INTERNET:petrov@example.ru\r\nEND:VCARD\r\n",
         {{"Иван Петров", "petrov@example.ru"}}},
        {"iso-8859-1 without transfer encoding",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1:Jos\xE9 Garc\xED" "a\r\nEMAIL:jose@example.es\r\nEND:VCARD\r\n",
         {{"José García", "jose@example.es"}}},
        {"UTF-8 Cyrillic FN without parameters", "BEGIN:VCARD\nVERSION:3.0\nFN:Мария Иванова\nEMAIL:maria@example.ru\nEND:VCARD\n",
         {{"Мария Иванова", "maria@example.ru"}}},
        {"bytes that are not UTF-8 read as Windows-1251",
         "BEGIN:VCARD\nVERSION:3.0\nFN:\xCE\xEB\xFC\xE3\xE0\nEMAIL:olga@example.ru\nEND:VCARD\n",
         {{"Ольга", "olga@example.ru"}}},
        {"an unknown character set is taken for UTF-8",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=x-made-up:Zo\xC3\xAB\r\nEMAIL:zoe@example.com\r\nEND:VCARD\r\n",
         {{"Zoë", "zoe@example.com"}}},
        {"3.0 base64 (ENCODING=b) and 2.1 BASE64 values",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;ENCODING=b;CHARSET=utf-8:0JDQvdC90LA=\r\nEMAIL;ENCODING=b:YW5uYUBleGFtcGxlLnJ1\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;BASE64:TGVv\r\nEMAIL:leo@example.com\r\nEND:VCARD\r\n",
         {{"Анна", "anna@example.ru"}, {"Leo", "leo@example.com"}}},
        {"quoted-printable address",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Max\r\nEMAIL;ENCODING=QUOTED-PRINTABLE:max=40example.com\r\nEND:VCARD\r\n",
         {{"Max", "max@example.com"}}},
    };
    for (const TRow& r : Rows)
        EXPECT_EQ(Pairs(ReadVCards(Q(r.In))), r.Out) << r.Name;
}

// Checks which property gives the name and how its escapes are undone, which depends on the
// version of the card.
TEST(VCard, Names)
{
    // Wraps the given lines in a card with one fixed address, so that each row gives a contact
    // even when it has no name. The lines have to bring their own CR LF.
    const auto Card = [](const std::string& Version, const std::string& Lines) {
        return "BEGIN:VCARD\r\nVERSION:" + Version + "\r\n" + Lines + "EMAIL:x@example.com\r\nEND:VCARD\r\n";
    };
    struct Row { const char* Name; std::string In; std::string Out; };
    // N is split at semicolons that are not escaped, and only then are the escapes undone:
    // O\;Neil\, Jr.;Pat has the family name O;Neil, Jr. and the given name Pat. Middle name,
    // prefix and suffix are left out, so Doe;John;Quincy;Dr.;Jr. gives John Doe. In 4.0 a \n
    // becomes a blank, while in 2.1 the same two characters in C:\new stay as they are.
    const Row Rows[] = {
        {"FN wins over N", Card("3.0", "N:Doe;John;;;\r\nFN:Johnny D.\r\n"), "Johnny D."},
        {"N alone: given then family", Card("3.0", "N:Doe;John;Quincy;Dr.;Jr.\r\n"), "John Doe"},
        {"N with the family name only", Card("3.0", "N:Cher;;;;\r\n"), "Cher"},
        {"N with the given name only", Card("4.0", "N:;Madonna;;;\r\n"), "Madonna"},
        {"an empty FN falls back to N", Card("3.0", "FN:\r\nN:Doe;Jane;;;\r\n"), "Jane Doe"},
        {"escaped comma and semicolon", Card("3.0", "N:O\\;Neil\\, Jr.;Pat;;;\r\n"), "Pat O;Neil, Jr."},
        {"escaped line break and backslash in FN", Card("4.0", "FN:Smith\\nJones \\\\ Co\r\n"), "Smith Jones \\ Co"},
        {"2.1 keeps a backslash but escapes ;", Card("2.1", "FN:C:\\new\r\n"), "C:\\new"},
        {"2.1 N with escaped ;", Card("2.1", "N:A\\;B;C\r\n"), "C A;B"},
        {"no name at all", Card("3.0", "ORG:Acme\r\n"), ""},
    };
    for (const Row& r : Rows) {
        const auto C = ReadVCards(Q(r.In));
        // Stops before C[0] would be read from an empty result.
        ASSERT_EQ(C.size(), 1u) << r.Name;
        EXPECT_EQ(C[0].Name.toStdString(), r.Out) << r.Name;
    }
}

// The header row decides which columns hold names and addresses; a data row then gives one contact
// for each address found in it.
TEST(Csv, Exports)
{
    // Quotes protect separators and line breaks, so Ann's note runs over two lines without ending
    // her row, and a doubled quote stands for one. Empty name parts leave no extra blank: Ann,,Lee
    // gives Ann Lee, while Bob,J.,Stone keeps the middle name. Google puts several addresses into
    // one cell with ::: between them. In the German file the separator is the semicolon, so the
    // comma in Müller, Hans belongs to the name. Rows without an address, such as Ed's, are
    // skipped, and short rows are read as far as they go.
    const TRow Rows[] = {
        {"Outlook: quoted commas and line breaks, two address columns, type and display columns ignored",
         "First Name,Middle Name,Last Name,Notes,E-mail Address,E-mail Type,E-mail Display Name,E-mail 2 Address,E-mail 2 Type\r\n"
         "Ann,,Lee,\"Met at the fair, 2019\r\nCall \"\"after\"\" six\",ann@example.com,SMTP,Ann Lee (ann@example.com),ann.lee@work.example,SMTP\r\n"
         "Bob,J.,Stone,,bob@example.com,SMTP,Bob,,\r\n",
         {{"Ann Lee", "ann@example.com"}, {"Ann Lee", "ann.lee@work.example"}, {"Bob J. Stone", "bob@example.com"}}},
        {"Thunderbird: Display Name wins, empty display falls back to first and last",
         "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name\n"
         "Carl,Berg,\"Berg, Carl\",,carl@example.com,carl@home.example,\n"
         "Dina,Ray,,,dina@example.com,,\n"
         "Bob,Stone,\"Bob \"\"The Builder\"\" Stone\",,bob@example.com,,\n"
         "Ed,,,,,,\n",
         {{"Berg, Carl", "carl@example.com"}, {"Berg, Carl", "carl@home.example"}, {"Dina Ray", "dina@example.com"},
          {"Bob \"The Builder\" Stone", "bob@example.com"}}},
        {"Google: several addresses in one cell",
         "Name,Given Name,Additional Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,E-mail 2 - Type,E-mail 2 - Value\n"
         "Fay Wu,Fay,,Wu,* Home ::: Work,fay@example.com ::: fay@work.example,Other,fay@other.example\n",
         {{"Fay Wu", "fay@example.com"}, {"Fay Wu", "fay@work.example"}, {"Fay Wu", "fay@other.example"}}},
        {"semicolons, as a German spreadsheet writes, with a comma in a plain field",
         "Name;E-Mail;Telefon\nMüller, Hans;hans@example.de;0301234\n",
         {{"Müller, Hans", "hans@example.de"}}},
        {"tabs", "Full Name\tEmail Address\nGus Green\tgus@example.com\n", {{"Gus Green", "gus@example.com"}}},
        {"byte order mark and a lone mail column", "\xEF\xBB\xBF" "mail\nhal@example.com\n\n", {{"", "hal@example.com"}}},
        {"Windows-1251 bytes, short rows, last line without a break",
         "Email,Name\nolga@example.ru,\xCE\xEB\xFC\xE3\xE0\n\nivy@example.com", {{"Ольга", "olga@example.ru"}, {"", "ivy@example.com"}}},
        {"an unclosed quote runs to the end", "Email,Name\n\"jo@example.com,Jo\n", {{"", "jo@example.com,Jo"}}},
        {"Mailing Address is postal", "Name,Mailing Address,Work Email\nKay,\"1 Main St, Town\",kay@example.com\n",
         {{"Kay", "kay@example.com"}}},
    };
    for (const TRow& r : Rows) {
        // Starts with the opposite of the expected answer, so a reader that left the flag alone
        // would fail.
        bool IsCsv = false;
        EXPECT_EQ(Pairs(ReadCsv(Q(r.In), &IsCsv)), r.Out) << r.Name;
        EXPECT_TRUE(IsCsv) << r.Name;
    }
}

// The same text goes through both byte orders and has to give the same contact.
TEST(Csv, Utf16AsOutlookWritesIt)
{
    const QString Text = QStringLiteral("First Name,Last Name,E-mail Address\r\nЁжик,Туманов,yozhik@example.ru\r\n");
    for (const auto Order : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        // The byte order mark is written first, and it is what tells the two orders apart.
        QStringEncoder Encoder(Order, QStringEncoder::Flag::WriteBom);
        // The encoder returns a lazy object; naming the type QByteArray makes the conversion
        // happen here.
        const QByteArray Bytes = Encoder(Text);
        bool IsCsv = false;
        EXPECT_EQ(Pairs(ReadCsv(Bytes, &IsCsv)), (TPairs{{"Ёжик Туманов", "yozhik@example.ru"}}));
        EXPECT_TRUE(IsCsv);
    }
}

// An empty result alone could also be a CSV file without contacts, so the flag is what tells the
// caller that the text is something else.
TEST(Csv, NotCsvWithoutAnAddressColumn)
{
    // The last input does hold an address, but under a display name column. The header decides,
    // not what the cells look like.
    for (const char* In : {"", "Name,Phone\nAnn,123\n", "Just a line of prose, with a comma\n", "E-mail Type,E-mail Display Name\nSMTP,x@example.com\n"}) {
        bool IsCsv = true;
        EXPECT_TRUE(ReadCsv(In, &IsCsv).empty()) << In;
        EXPECT_FALSE(IsCsv) << In;
    }
}

// The name of a column has to tell an address from what merely stands near one, such as its type,
// label or display name.
TEST(Csv, AddressColumns)
{
    // Case, hyphens, blanks and numbers make no difference, and mozillaSecondEmail shows that
    // words run together are recognised too. On the other side, Hotmail and Mailing Address
    // contain the letters mail without being address columns.
    const std::pair<const char*, bool> Headers[] = {
        {"E-mail Address", true},  {"E-mail 2 Address", true}, {"Email", true},        {"Primary Email", true},
        {"Secondary Email", true}, {"E-mail", true},           {"EMAIL ADDRESS", true}, {"mail", true},
        {"E-mail 1 - Value", true}, {"mozillaSecondEmail", true}, {"Work Email", true},  {"E-Mail-Adresse", true},
        {"E-mail Type", false},    {"E-mail Display Name", false}, {"E-mail 1 - Label", false}, {"Email Kind", false},
        {"Mailing Address", false}, {"Hotmail", false},        {"Name", false},         {"", false},
    };
    for (const auto& [Header, Is] : Headers)
        EXPECT_EQ(IsAddressColumn(QString::fromUtf8(Header)), Is) << Header;
}

// A blank line ends a record, and two in a row, as after Bob's, do not make an empty one.
TEST(Ldif, Records)
{
    const TRow Rows[] = {
        {"Thunderbird export: base64 cn, second address, folded line, comments, version",
         "version: 1\n"
         "# exported by hand\n"
         "dn: cn=Ann Lee,mail=ann@example.com\nobjectclass: top\nobjectclass: person\ngivenName: Ann\nsn: Lee\n"
         "cn: Ann Lee\nmail: ann@example.com\nmozillaSecondEmail: ann@ho\n me.example\nmodifytimestamp: 0Z\n\n"
         "dn:: Y2490JzQsNGA0LjRjw==\ncn:: 0JzQsNGA0LjRjw==\nmail:: bWFyaWFAZXhhbXBsZS5ydQ==\n",
         {{"Ann Lee", "ann@example.com"}, {"Ann Lee", "ann@home.example"}, {"Мария", "maria@example.ru"}}},
        {"no cn: given name and surname; attribute names in any case, with options; CR LF",
         "dn: uid=bob\r\nGIVENNAME: Bob\r\nSN: Stone\r\nMail;lang-en: bob@example.com\r\n\r\n\r\n"
         "dn: uid=cy\r\nsn: Cy\r\nMAIL: cy@example.com\r\n",
         {{"Bob Stone", "bob@example.com"}, {"Cy", "cy@example.com"}}},
        {"a folded comment is all comment; a URL value is not fetched",
         "# mail: not@example.com\n  mail: still-comment@example.com\n"
         "dn: cn=Dee\ncn: Dee\nmail:< file:///etc/passwd\nmail: dee@example.com\n",
         {{"Dee", "dee@example.com"}}},
        {"a record without a mail value gives nothing", "dn: cn=List\nobjectclass: groupOfNames\nmember: cn=x,mail=x@example.com\n", {}},
    };
    for (const TRow& r : Rows) {
        // The flag must become true even for the last row, which is LDIF although it gives no
        // contact: the address there is part of a member value and not a mail attribute.
        bool IsLdif = false;
        EXPECT_EQ(Pairs(ReadLdif(Q(r.In), &IsLdif)), r.Out) << r.Name;
        EXPECT_TRUE(IsLdif) << r.Name;
    }
}

// A dn line is what makes a text LDIF. Without it neither a version line nor attributes that look
// right are enough, and the third input gives no contact for Ann although it has a cn and a mail.
TEST(Ldif, NotLdifWithoutDn)
{
    for (const char* In : {"", "version: 1\n", "cn: Ann\nmail: ann@example.com\n", "Name,Email\nAnn,ann@example.com\n",
                           "BEGIN:VCARD\nEMAIL:a@example.com\nEND:VCARD\n"}) {
        // Set to true beforehand, so the reader has to clear it itself, for empty input as well.
        bool IsLdif = true;
        EXPECT_TRUE(ReadLdif(In, &IsLdif).empty()) << In;
        EXPECT_FALSE(IsLdif) << In;
    }
}
