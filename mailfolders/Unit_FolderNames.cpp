// Folder names: the role a name gives a folder, in the languages mail clients and providers name their
// special folders in, and IMAP's encoding of names in the folders' file names.
#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>

#include "Unit_MailClientParts.h"
#include "Unit_MailFiles.h"
#include "Unit_Text.h"

namespace ostrel {
namespace mailfiles {
namespace {

// Written lower-case; looked up case-folded, so "SENT ITEMS" and "ОТПРАВЛЕННЫЕ" match too. Inbox, Archives
// and every other name are wanted mail. Gmail's All Mail holds the sent mail and the spam as well, and
// Thunderbird's Unsent Messages is its queue.
constexpr std::string_view SentNames[] = {
    "sent", "sent items", "sent mail", "sent messages", "sent-mail", "sentmail", "sent-items",
    "gesendet", "gesendete elemente", "gesendete objekte", "gesendete nachrichten", "gesendete e-mails",
    "envoyés", "éléments envoyés", "messages envoyés", "courrier envoyé", "envoyes", "elements envoyes",
    "enviados", "elementos enviados", "mensajes enviados", "correo enviado", "enviado",
    "inviati", "posta inviata", "elementi inviati",
    "itens enviados", "enviadas", "mensagens enviadas",
    "verzonden", "verzonden items", "verzonden berichten",
    "wysłane", "elementy wysłane", "odeslané", "odeslaná pošta", "elküldött", "elküldött elemek",
    "skickat", "skickade", "skickade objekt", "sendt", "sendte", "sendte elementer", "lähetetyt",
    "gönderilenler", "gönderilmiş öğeler",
    "отправленные", "отправленные письма", "отправленные сообщения", "надіслані", "відправлені",
};

// A name has to match as a whole: "Spam" is found here, while "Spam reports" stays wanted mail.
constexpr std::string_view SpamNames[] = {
    "junk", "spam", "junk e-mail", "junk email", "junk mail", "junkmail", "bulk mail", "bulk",
    "junk-e-mail", "spamverdacht", "unerwünscht",
    "courrier indésirable", "indésirables", "pourriel", "pourriels", "spams",
    "correo no deseado", "no deseado", "correo basura",
    "posta indesiderata", "lixo eletrônico", "ongewenste e-mail", "wiadomości-śmieci", "nevyžádaná pošta",
    "skräppost", "uønsket e-mail", "uønsket post", "roskaposti",
    "спам", "нежелательная почта", "нежелательные", "спам-повідомлення",
};

// Deleted mail, drafts, outgoing queues, templates and the folders that show all mail at once.
constexpr std::string_view SkipNames[] = {
    "trash", "deleted items", "deleted messages", "deleted", "bin", "drafts", "draft", "outbox", "queue",
    "templates", "template", "unsent messages", "unsent", "all mail",
    "papierkorb", "gelöschte elemente", "gelöschte objekte", "gelöscht", "entwürfe", "postausgang", "vorlagen",
    "alle nachrichten",
    "corbeille", "éléments supprimés", "messages supprimés", "elements supprimes", "brouillons", "boîte d'envoi",
    "boite d'envoi", "modèles", "modeles", "tous les messages",
    "papelera", "elementos eliminados", "eliminados", "borradores", "bandeja de salida", "plantillas", "todos",
    "cestino", "posta eliminata", "elementi eliminati", "bozze", "posta in uscita", "modelli", "tutti i messaggi",
    "lixeira", "itens excluídos", "rascunhos", "caixa de saída", "modelos",
    "prullenbak", "verwijderde items", "concepten", "postvak uit", "sjablonen", "alle berichten",
    "kosz", "elementy usunięte", "kopie robocze", "skrzynka nadawcza", "szablony", "koš", "koncepty",
    "papperskorgen", "borttagna objekt", "utkast", "utkorgen", "papirkurv", "slettet post", "slettede elementer",
    "kladder", "udbakke", "roskakori", "luonnokset", "lähtevät",
    "корзина", "удалённые", "удаленные", "удалённые письма", "удаленные письма", "черновики", "исходящие",
    "шаблоны", "вся почта", "кошик", "чернетки", "вихідні",
};

// Both the table's names and the names looked up pass through here, so they agree. Composing
// matters for file names that store "é" as "e" and a combining accent, as macOS may: they would
// otherwise miss the single character in the tables.
QString Key(const QString& Name)
{
    return Name.trimmed().normalized(QString::NormalizationForm_C).toCaseFolded();
}

const QHash<QString, TFolderRole>& RoleTable()
{
    // Built once, on the first call, which C++ makes safe between threads; afterwards it is only
    // read.
    static const QHash<QString, TFolderRole> Table = [] {
        QHash<QString, TFolderRole> T;
        const auto Add = [&T](const auto& Names, TFolderRole Role) {
            for (std::string_view N : Names)
                T.insert(Key(QString::fromUtf8(N.data(), static_cast<qsizetype>(N.size()))), Role);
        };
        // insert replaces an earlier entry, so a name put in two tables would take the role added
        // last.
        Add(SentNames, TFolderRole::Sent);
        Add(SpamNames, TFolderRole::Spam);
        Add(SkipNames, TFolderRole::Skip);
        return T;
    }();
    return Table;
}

// One "&...-" run's inside; false when it is no modified UTF-7 (an "&" in a name such as "R&D-2").
bool DecodeRun(std::string_view Run, QString& Out)
{
    // Collects 6 bits per digit and takes off a UTF-16 unit whenever 16 are there. "BB4" has the
    // values 1, 1 and 56, which make 18 bits: the upper 16 are 0x041E, the Cyrillic "О", and two
    // zero bits are left as padding.
    std::u16string Units;
    std::uint32_t Bits = 0;
    int Count = 0;
    for (char c : Run) {
        // Modified UTF-7 writes a comma where Base64 has a slash, because a slash may separate
        // folders.
        const int v = Base64DigitValue(c, ',');
        if (v < 0)
            return false;
        // Older bits drop out at the top unharmed: at most 20 bits are pending at a time.
        Bits = (Bits << 6) | static_cast<std::uint32_t>(v);
        Count += 6;
        if (Count >= 16) {
            Count -= 16;
            const char16_t Unit = static_cast<char16_t>((Bits >> Count) & 0xFFFF);
            // Printable ASCII is never encoded; a run that decodes to it was meant as text.
            if (Unit >= 0x20 && Unit <= 0x7E)
                return false;
            Units.push_back(Unit);
        }
    }
    // Whole units leave 0, 2 or 4 bits, all zero. Six or more mean a digit too many, and a set bit
    // means the run was not encoded text. The "D" of "R&D-2" completes no unit and fails here.
    if (Units.empty() || Count >= 6 || (Bits & ((1u << Count) - 1)) != 0)
        return false;
    // Converted as a whole, since a character beyond 16 bits comes as two units that belong
    // together.
    Out += QString::fromUtf16(Units.data(), static_cast<qsizetype>(Units.size()));
    return true;
}

}  // namespace

std::string DisplayName(std::string_view OnDisk)
{
    // The usual case: the bytes go back as they are, without a trip through UTF-16.
    if (OnDisk.find('&') == std::string_view::npos)
        return std::string(OnDisk);
    QString Out;
    std::size_t At = 0;
    // Each pass copies the plain text before an "&", decodes up to the next "-" and goes on behind
    // it. If any run fails, the whole name is returned as it was, not half decoded.
    for (std::size_t Amp; (Amp = OnDisk.find('&', At)) != std::string_view::npos;) {
        const std::string_view Plain = OnDisk.substr(At, Amp - At);
        Out += QString::fromUtf8(Plain.data(), static_cast<qsizetype>(Plain.size()));
        const std::size_t Dash = OnDisk.find('-', Amp + 1);
        if (Dash == std::string_view::npos)
            return std::string(OnDisk);
        // "&-" stands for the ampersand itself: "A &- B" becomes "A & B".
        if (Dash == Amp + 1)
            Out += u'&';
        else if (!DecodeRun(OnDisk.substr(Amp + 1, Dash - Amp - 1), Out))
            return std::string(OnDisk);
        At = Dash + 1;
    }
    const std::string_view Rest = OnDisk.substr(At);
    Out += QString::fromUtf8(Rest.data(), static_cast<qsizetype>(Rest.size()));
    return Out.toStdString();
}

// Goes down the path and lets the deepest part with a role of its own decide: "Sent/2023" is Sent
// and "Trash/Sent" is Sent as well, while "Spam/Inbox" stays Spam because Inbox names no role.
// With no such part the result is Parent.
TFolderRole RoleOfTail(std::string_view Tail, TFolderRole Parent)
{
    TFolderRole Role = Parent;
    for (std::size_t At = 0; At <= Tail.size();) {
        const std::size_t Slash = std::min(Tail.find('/', At), Tail.size());
        // Empty parts, from a leading or doubled slash, are passed over.
        if (Slash > At)
            if (const TFolderRole Own = RoleFromName(Tail.substr(At, Slash - At)); Own != TFolderRole::Wanted)
                Role = Own;
        At = Slash + 1;
    }
    return Role;
}

}  // namespace mailfiles

TFolderRole RoleFromName(std::string_view Name)
{
    // Closing slashes go first; otherwise "Mail/Sent/" would leave an empty name after the cut at
    // the last slash.
    while (!Name.empty() && Name.back() == '/')
        Name.remove_suffix(1);
    if (const std::size_t Slash = Name.rfind('/'); Slash != std::string_view::npos)
        Name.remove_prefix(Slash + 1);
    QString N = QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size()));
    // Thunderbird keeps the subfolders of "Sent" in "Sent.sbd", so that directory takes the role
    // of "Sent".
    if (N.endsWith(QLatin1String(".sbd"), Qt::CaseInsensitive))
        N.chop(4);
    // The 11 is the leading dot and the ten characters of ".directory": ".inbox.directory" has 16,
    // which leaves the 5 of "inbox". The size test makes sure a name remains.
    if (N.startsWith(u'.') && N.endsWith(QLatin1String(".directory")) && N.size() > 11)
        N = N.mid(1, N.size() - 11);  // KMail's ".inbox.directory" holds the subfolders of "inbox"
    else if (N.startsWith(u'.'))
        N = N.mid(N.lastIndexOf(u'.') + 1);  // Maildir++: ".INBOX.Sent" is Sent within INBOX
    // Decoding waits until the path and the file-name marks are off, so that a dot or slash it
    // might bring out is not taken for one of them.
    N = QString::fromStdString(mailfiles::DisplayName(N.toStdString()));
    // A name the tables do not hold counts as wanted mail.
    return mailfiles::RoleTable().value(mailfiles::Key(N), TFolderRole::Wanted);
}

}  // namespace ostrel
