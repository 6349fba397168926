/*
 * Supplies the error sentences and the text rules the format readers share. A file's bytes pass
 * through ToUtf8Text once, and single values through DecodeText later. Addresses are kept as
 * written until CleanAddress strips their wrapping and IsMailAddress judges the rest, in that
 * order, since the brackets and colon of the wrapping would fail the test.
 */
#include "Unit_Contacts.h"

#include <QCoreApplication>
#include <QLocale>

#include <QStringDecoder>

#include "Unit_Ansi.h"

namespace ostrel {

QLocale NumbersOf(const QString& Sentence, const char* Source)
{
    // An untranslated sentence comes back equal to its source, which is the sign to use English
    // digits and grouping.
    return Sentence == QLatin1String(Source) ? QLocale(QLocale::English) : QLocale();
}

QString NotAddressBookError()
{
    return QCoreApplication::translate(
        "Contacts", "This file is not an address book (vCard, CSV, LDIF, Thunderbird or Evolution).");
}

QString TooLargeError(std::int64_t Bytes, std::int64_t Limit)
{
    // Rounded up, so that a file just over the limit never reads as being at it.
    constexpr std::int64_t MB = std::int64_t(1) << 20;
    // 64 MB and one byte reads as 65 MB against at most 64.
    return QCoreApplication::translate("Contacts",
                                       "This file is too large to be an address book (%1 MB; at most %2 MB).")
        .arg((Bytes + MB - 1) / MB)
        .arg(Limit / MB);
}

QString ReadFailedError(const QString& Reason)
{
    QString R = Reason.trimmed();
    if (R.isEmpty())
        R = QCoreApplication::translate("Contacts", "unknown error");
    if (!R.endsWith(u'.'))
        R += u'.';
    return QCoreApplication::translate("Contacts", "The file could not be read: %1").arg(R);
}

QString BookLockedError()
{
    return QCoreApplication::translate(
        "Contacts", "The address book is in use by another program; close the mail client and try again.");
}

QString NoAddressesError()
{
    return QCoreApplication::translate("Contacts", "No e-mail addresses were found in this file.");
}

QString TooManyContactsError()
{
    // The macro only marks the text for the translators and yields it unchanged, so one literal
    // serves both the lookup and the comparison in NumbersOf.
    const char* Source = QT_TRANSLATE_NOOP("Contacts", "This address book holds more than %1 addresses, more than "
                                                       "Ostrel imports at once; nothing was imported.");
    const QString Sentence = QCoreApplication::translate("Contacts", Source);
    // NumbersOf needs the sentence with %1 still in it; once filled in, it would no longer equal
    // the source.
    return Sentence.arg(NumbersOf(Sentence, Source).toString(static_cast<qulonglong>(MaxBookContacts)));
}

bool IsMailAddress(QStringView Text)
{
    const QStringView A = Text.trimmed();
    if (A.isEmpty() || A.size() > 254)
        return false;
    qsizetype At = -1;
    for (qsizetype i = 0; i < A.size(); ++i) {
        const char16_t c = A[i].unicode();
        if (c < 0x21 || c > 0x7E)
            return false;
        switch (c) {
        case '<': case '>': case '(': case ')': case ',': case ';': case ':': case '"': case '[': case ']':
            return false;
        case '@':
            if (At >= 0)
                return false;
            At = i;
            break;
        default:
            break;
        }
    }
    // Covers both no "@" at all (-1) and nothing before it (0).
    if (At <= 0)
        return false;
    const QStringView Domain = A.mid(At + 1);
    // A bare host name is never what a white-list entry means, so the domain needs a dot.
    if (Domain.isEmpty() || Domain.front() == u'.' || Domain.back() == u'.' || !Domain.contains(u'.') ||
        Domain.contains(u".."))
        return false;
    return true;
}

QString CleanAddress(QString Text)
{
    Text = Text.trimmed();
    // Both orders occur: "<mailto:a@b.c>" from HTML-minded exporters, "mailto:<a@b.c>" rarely.
    for (int Round = 0; Round < 2; ++Round) {
        if (Text.size() >= 2 && Text.front() == u'<' && Text.back() == u'>')
            Text = Text.mid(1, Text.size() - 2).trimmed();
        if (Text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
            Text.remove(0, 7);
            const qsizetype Query = Text.indexOf(u'?');
            if (Query >= 0)
                Text.truncate(Query);
            Text = Text.trimmed();
        }
    }
    return Text;
}

QByteArray ToUtf8Text(QByteArray Bytes)
{
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return Bytes.mid(3);
    // The mark gives the byte order and is skipped by hand, two bytes, before decoding.
    const bool Le = Bytes.startsWith("\xFF\xFE");
    if (Le || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder Decoder(Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString S = Decoder(QByteArrayView(Bytes).sliced(2));
        return S.toUtf8();
    }
    return Bytes;
}

QString DecodeText(QByteArrayView Bytes)
{
    // Decided for each value on its own, so one file may mix both encodings. Plain ASCII reads the
    // same either way.
    if (Bytes.isValidUtf8())
        return QString::fromUtf8(Bytes);
    return FromAnsi(std::string_view(Bytes.data(), static_cast<std::size_t>(Bytes.size())));
}

bool NextTextLine(const QByteArray& Text, qsizetype& Pos, QByteArrayView& Line)
{
    if (Pos >= Text.size())
        return false;
    qsizetype End = Text.indexOf('\n', Pos);
    if (End < 0)
        End = Text.size();
    // A view into Text, valid only while Text lives unchanged.
    Line = QByteArrayView(Text).sliced(Pos, End - Pos);
    if (Line.endsWith('\r'))
        Line.chop(1);
    // May land one past the size when the last line has no LF, which the test at the top allows
    // for. A final LF adds no empty line: after "a\n" Pos is 2, the size, and the next call
    // returns false.
    Pos = End + 1;
    return true;
}

}  // namespace ostrel
