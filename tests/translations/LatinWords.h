// What may stay in Latin script inside a Russian text: names of products, protocols, formats and
// files, which Russian desktop programs write as they are. Any other Latin word is English left over.
#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ostrel::test {

inline bool MayStayLatin(const QString& Word)
{
    static const QSet<QString> Names = {
        "Ostrel", "POP3", "IMAP", "OAuth2", "OAuth", "TLS", "SSL", "STARTTLS", "STLS", "SASL", "APOP",
        "XOAUTH2", "OAUTHBEARER", "IDLE", "Microsoft", "Google", "Gmail", "Outlook", "Yahoo", "Fastmail",
        "Thunderbird", "Evolution", "KMail", "Claws", "Sylpheed", "Mutt", "Geary", "Betterbird", "vCard",
        "CSV", "LDIF", "mbox", "Maildir", "MH", "UID", "UIDL", "UIDVALIDITY", "SHA", "SHA256", "SHA-256",
        "Linux", "D-Bus", "KDE", "GNOME", "Windows", "Unicode", "UTF", "ASCII", "HTML", "URL", "ID", "IP",
        "DNS", "Ctrl", "Alt", "Shift", "Del", "Esc", "Enter", "Tab", "F1", "Junk", "Spam", "Trash", "INBOX",
        "Sent", "Bulk", "Mail", "Email", "eml", "dat", "ini", "txt", "html", "wav", "qm", "localhost",
    };
    if (Names.contains(Word))
        return true;
    // Capitals and digits: acronyms and protocol words (CAPA, PIPELINING, RFC822).
    static const QRegularExpression Acronym("^[A-Z0-9]+$");
    return Word.size() > 1 && Acronym.match(Word).hasMatch();
}

// The Latin words of Text that may not stay, with markup, %1-style placeholders, accelerators and
// file names (Accounts.dat) taken out first.
inline QStringList EnglishWordsIn(QString Text)
{
    static const QRegularExpression Markup("<[^>]*>|&[a-z]+;|%L?[0-9]+|[A-Za-z0-9_.-]+\\.(dat|ini|txt|html|eml|desktop|qm|db|sqlite|vcf|csv|ldif|mbox)\\b|https?://\\S+");
    Text.remove(Markup);
    Text.remove('&');
    static const QRegularExpression Word("[A-Za-z][A-Za-z0-9]*");
    QStringList Out;
    for (auto It = Word.globalMatch(Text); It.hasNext();) {
        const QString W = It.next().captured();
        if (W.size() > 1 && !MayStayLatin(W))
            Out << W;
    }
    return Out;
}

}  // namespace ostrel::test
