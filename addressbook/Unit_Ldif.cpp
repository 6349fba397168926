/*
 * Turns LDIF text into contacts in one pass. Read takes unfolded lines from NextLine and hands
 * them to Take, which fills the one Record being built; a blank line or the end of the text calls
 * Finish, which makes contacts of that Record and clears it. The first attribute of a record
 * decides whether the rest counts, and SawDn remembers across records that at least one began with
 * dn.
 */
#include "Unit_Ldif.h"

#include <QByteArrayView>
#include <QStringList>

#include <utility>

namespace ostrel {
namespace {

struct TRecord {
    bool HasDn = false;
    bool Started = false;  // an attribute other than "version" was seen
    QString CommonName;
    QString GivenName;
    QString Surname;
    std::vector<QString> Addresses;
};

bool Named(QByteArrayView Attribute, const char* Name) noexcept
{
    return Attribute.compare(QByteArrayView(Name), Qt::CaseInsensitive) == 0;
}

class TLdifReader {
public:
    explicit TLdifReader(const QByteArray& Text) : Text(Text) {}

    std::vector<TContact> Read(bool& IsLdif)
    {
        QByteArrayView Line;
        bool Blank = false;
        while (NextLine(Line, Blank)) {
            if (Blank)
                Finish();
            else if (!Line.startsWith('#'))
                Take(Line);
        }
        // The last record may have no blank line after it; if it had one, Record is empty by now
        // and this adds nothing.
        Finish();
        IsLdif = SawDn;
        if (!SawDn)
            Contacts.clear();
        return std::move(Contacts);
    }

private:
    bool NextPhysicalLine(QByteArrayView& Line)
    {
        return NextTextLine(Text, Pos, Line);
    }

    // A line with its continuations (lines that begin with one blank) joined, comments included: a
    // folded comment is still one comment. Blank tells the line ends a record.
    bool NextLine(QByteArrayView& Line, bool& Blank)
    {
        if (!NextPhysicalLine(Line))
            return false;
        Blank = Line.trimmed().isEmpty();
        bool Joined = false;
        // A line of blanks ends the record, so the next line is not joined to it even when that
        // begins with a blank.
        while (Pos < Text.size() && Text[Pos] == ' ' && !Blank) {
            QByteArrayView More;
            NextPhysicalLine(More);
            if (!Joined) {
                Scratch = Line.toByteArray();
                Joined = true;
            }
            Scratch.append(More.sliced(1));
        }
        // The view is taken only after the last append, which may move Scratch's buffer; it holds
        // until a later line is joined.
        if (Joined)
            Line = Scratch;
        return true;
    }

    void Take(QByteArrayView Line)
    {
        const qsizetype Colon = Line.indexOf(':');
        if (Colon <= 0)
            return;
        QByteArrayView Attribute = Line.first(Colon).trimmed();
        // Options are cut off, so "cn;lang-en" is matched as "cn".
        if (const qsizetype Option = Attribute.indexOf(';'); Option >= 0)
            Attribute = Attribute.first(Option);
        QByteArrayView Raw = Line.sliced(Colon + 1);
        // A second colon marks Base64: "cn:: QW5u" leaves "QW5u" in Raw, which decodes to "Ann".
        const bool Base64 = Raw.startsWith(':');
        if (Base64 || Raw.startsWith('<'))
            Raw = Raw.sliced(1);
        while (!Raw.isEmpty() && Raw.front() == ' ')
            Raw = Raw.sliced(1);

        // "version" leaves Started false, so the dn may still follow it, even after a blank line.
        // Any other first attribute than dn makes Take skip the whole record.
        if (!Record.Started) {
            if (Named(Attribute, "version"))
                return;
            Record.Started = true;
            Record.HasDn = Named(Attribute, "dn");
            SawDn = SawDn || Record.HasDn;
        }
        // A URL value ("attr:< file:///...") names a file to fetch, which an import never does.
        if (!Record.HasDn || Line.sliced(Colon + 1).startsWith('<'))
            return;
        const bool Address = Named(Attribute, "mail") || Named(Attribute, "mozillaSecondEmail") ||
                             Named(Attribute, "xmozillaSecondEmail") || Named(Attribute, "rfc822Mailbox");
        QString* Name = Named(Attribute, "cn")          ? &Record.CommonName
                        : Named(Attribute, "givenName") ? &Record.GivenName
                        : Named(Attribute, "sn")        ? &Record.Surname
                                                        : nullptr;
        // A name field keeps its first non-empty value, while each non-empty address is added,
        // repeats included.
        if (!Address && (!Name || !Name->isEmpty()))
            return;
        const QString Value =
            DecodeText(Base64 ? QByteArray::fromBase64(Raw.toByteArray()) : Raw.toByteArray()).simplified();
        if (Address) {
            if (!Value.isEmpty())
                Record.Addresses.push_back(Value);
        } else {
            *Name = Value;
        }
    }

    void Finish()
    {
        QString Name = Record.CommonName;
        if (Name.isEmpty()) {
            QStringList Parts;
            for (const QString* P : {&Record.GivenName, &Record.Surname})
                if (!P->isEmpty())
                    Parts.push_back(*P);
            Name = Parts.join(u' ');
        }
        // One contact per address, so a record without any gives none. The list may reach
        // MaxBookContacts + 1, which lets a size check tell too many from just enough.
        for (QString& A : Record.Addresses)
            if (Contacts.size() <= MaxBookContacts)
                Contacts.push_back(TContact{Name, std::move(A)});
        Record = TRecord{};
    }

    const QByteArray& Text;
    qsizetype Pos = 0;
    QByteArray Scratch;
    TRecord Record;
    bool SawDn = false;
    std::vector<TContact> Contacts;
};

}  // namespace

std::vector<TContact> ReadLdif(QByteArray Bytes, bool* IsLdif)
{
    // Text must be a named local, since the reader keeps only a reference to it.
    const QByteArray Text = ToUtf8Text(std::move(Bytes));
    bool Is = false;
    std::vector<TContact> Contacts = TLdifReader(Text).Read(Is);
    if (IsLdif)
        *IsLdif = Is;
    return Contacts;
}

}  // namespace ostrel
