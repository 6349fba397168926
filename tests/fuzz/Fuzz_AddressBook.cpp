// The vCard, CSV and LDIF readers on raw input, and on input carried as a value in each format: a name
// quoted, base64-encoded or quoted-printable must come back as the very text it was.
#include <QByteArray>

#include "FuzzSupport.h"
#include "Unit_Csv.h"
#include "Unit_Ldif.h"
#include "Unit_VCard.h"

using namespace ostrel;

namespace {

void CheckContacts(const std::vector<TContact>& Contacts)
{
    for (const TContact& C : Contacts) {
        // Readers drop empty values and hand over the rest trimmed.
        OSTREL_REQUIRE(!C.Address.isEmpty() && C.Address == C.Address.trimmed());
        const QString Clean = CleanAddress(C.Address);
        if (IsMailAddress(Clean)) {
            OSTREL_REQUIRE(Clean.size() <= 254);
            for (const QChar c : Clean)
                OSTREL_REQUIRE(c.unicode() > 0x20 && c.unicode() < 0x7F);
        }
    }
}

QByteArray QuotedPrintable(const QByteArray& In)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray Out;
    for (qsizetype i = 0; i < In.size(); ++i) {
        if (i > 0 && i % 25 == 0)
            Out += "=\r\n";  // a soft line break every 75 characters
        const auto b = static_cast<unsigned char>(In[i]);
        Out += '=';
        Out += Hex[b >> 4];
        Out += Hex[b & 15];
    }
    return Out;
}

const TContact* Only(const std::vector<TContact>& Contacts)
{
    return Contacts.size() == 1 ? &Contacts[0] : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view View = fuzz::Input(Data, Size);
    const QByteArray In(View.data(), qsizetype(View.size()));

    CheckContacts(ReadVCards(In));
    bool IsCsv = false;
    const auto Csv = ReadCsv(In, &IsCsv);
    OSTREL_REQUIRE(IsCsv || Csv.empty());
    CheckContacts(Csv);
    bool IsLdif = false;
    const auto Ldif = ReadLdif(In, &IsLdif);
    OSTREL_REQUIRE(IsLdif || Ldif.empty());
    CheckContacts(Ldif);

    // Carried as a name, the input comes back decoded as every reader decodes a value of unknown set.
    const QString Expected = DecodeText(In).simplified();
    QByteArray Doubled = In;
    Doubled.replace("\"", "\"\"");
    const auto FromCsv = ReadCsv("Name,Email\r\n\"" + Doubled + "\",a@example.com\r\n", &IsCsv);
    OSTREL_REQUIRE(IsCsv && Only(FromCsv) && FromCsv[0].Name == Expected && FromCsv[0].Address == "a@example.com");

    const auto FromLdif = ReadLdif("dn: cn=x\ncn:: " + In.toBase64() + "\nmail: a@example.com\n", &IsLdif);
    OSTREL_REQUIRE(IsLdif && Only(FromLdif) && FromLdif[0].Name == Expected);

    // 2.1 reads a backslash before ";" as an escape, so only inputs without one come back unchanged.
    if (!In.contains('\\')) {
        const auto FromVCard = ReadVCards("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" +
                                          QuotedPrintable(In) + "\r\nEMAIL:a@example.com\r\nEND:VCARD\r\n");
        OSTREL_REQUIRE(Only(FromVCard) && FromVCard[0].Name == Expected);
    }
    return 0;
}
