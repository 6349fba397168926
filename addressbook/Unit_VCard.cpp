/*
 * Turns vCard text into contacts, one for each address of a card. TReader::Read takes logical
 * lines, with folds and soft breaks undone; Take splits each into a TProperty, undoes transfer
 * encoding, character set and backslash escapes in that order, and stores the result in Card.
 * Depth counts open BEGIN:VCARD lines, and only properties at depth 1 reach Card. Finish makes
 * contacts of Card when the outer END comes or the text runs out. A TProperty holds views into the
 * text or Scratch, so it must be used up before the next line is read.
 */
#include "Unit_VCard.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <utility>

namespace ostrel {
namespace {

// Only a to z are folded, so the result does not depend on the locale and bytes above 127 must
// match exactly.
bool SameAscii(QByteArrayView A, QByteArrayView B) noexcept
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 32);
        if (b >= 'a' && b <= 'z')
            b = char(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

bool StartsWithAscii(QByteArrayView S, QByteArrayView Prefix) noexcept
{
    return S.size() >= Prefix.size() && SameAscii(S.first(Prefix.size()), Prefix);
}

bool ContainsAscii(QByteArrayView S, QByteArrayView Needle) noexcept
{
    for (qsizetype i = 0; i + Needle.size() <= S.size(); ++i)
        if (SameAscii(S.sliced(i, Needle.size()), Needle))
            return true;
    return false;
}

int HexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray DecodeQuotedPrintable(QByteArrayView In)
{
    QByteArray Out;
    Out.reserve(In.size());
    for (qsizetype i = 0; i < In.size(); ++i) {
        // Needs two hex digits after the "=": "=C3" gives 12 * 16 + 3 = 195. Anything else, as in
        // "=ZZ", is copied as it stands.
        if (In[i] == '=' && i + 2 < In.size() && HexValue(In[i + 1]) >= 0 && HexValue(In[i + 2]) >= 0) {
            Out += char(HexValue(In[i + 1]) * 16 + HexValue(In[i + 2]));
            i += 2;
        } else if (In[i] != '=' || i + 1 < In.size()) {
            Out += In[i];  // a lone "=" stands for itself, except a soft break left at the very end
        }
    }
    return Out;
}

// The first ":" outside double quotes: 4.0 allows quoted parameter values, which may hold one.
qsizetype ValueColon(QByteArrayView Line) noexcept
{
    bool Quoted = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        if (Line[i] == '"')
            Quoted = !Quoted;
        else if (Line[i] == ':' && !Quoted)
            return i;
    }
    return -1;
}

// Calls F for each ";"-separated piece of Head outside double quotes.
template <typename F>
void ForEachPiece(QByteArrayView Head, F&& Each)
{
    bool Quoted = false;
    qsizetype Start = 0;
    // The loop runs one step past the last character so that the last piece, which no ";" follows,
    // is passed on too; an empty Head gives one empty piece.
    for (qsizetype i = 0; i <= Head.size(); ++i) {
        if (i < Head.size() && Head[i] == '"') {
            Quoted = !Quoted;
        } else if (i == Head.size() || (Head[i] == ';' && !Quoted)) {
            Each(Head.sliced(Start, i - Start));
            Start = i + 1;
        }
    }
}

QByteArrayView Unquoted(QByteArrayView V) noexcept
{
    V = V.trimmed();
    // A lone quote is both front and back, hence the size test.
    if (V.size() >= 2 && V.front() == '"' && V.back() == '"')
        V = V.sliced(1, V.size() - 2);
    return V;
}

enum class TTransfer { None, QuotedPrintable, Base64 };

struct TProperty {
    QByteArrayView Name;  // without its group
    TTransfer Transfer = TTransfer::None;
    QByteArrayView Charset;
    QByteArrayView Value;
};

bool ParseProperty(QByteArrayView Line, TProperty& P)
{
    const qsizetype Colon = ValueColon(Line);
    if (Colon < 0)
        return false;
    P = TProperty{};
    P.Value = Line.sliced(Colon + 1);
    bool First = true;
    ForEachPiece(Line.first(Colon), [&](QByteArrayView Piece) {
        if (First) {
            First = false;
            const qsizetype Dot = Piece.lastIndexOf('.');
            P.Name = (Dot >= 0 ? Piece.sliced(Dot + 1) : Piece).trimmed();
            return;
        }
        const qsizetype Eq = Piece.indexOf('=');
        // 2.1 writes some parameters bare: "EMAIL;INTERNET;QUOTED-PRINTABLE:".
        const QByteArrayView Key = Eq < 0 ? QByteArrayView() : Piece.first(Eq).trimmed();
        // A bare parameter has no key, so its whole text becomes Val and is tested as an encoding
        // below.
        const QByteArrayView Val = Eq < 0 ? Piece.trimmed() : Unquoted(Piece.sliced(Eq + 1));
        if (Eq >= 0 && SameAscii(Key, "CHARSET")) {
            P.Charset = Val;
        } else if (Eq < 0 || SameAscii(Key, "ENCODING")) {
            // The short form "B" counts only after "ENCODING=", while the long names also count
            // bare. Other words, such as INTERNET, change nothing.
            if (SameAscii(Val, "QUOTED-PRINTABLE"))
                P.Transfer = TTransfer::QuotedPrintable;
            else if (SameAscii(Val, "BASE64") || (Eq >= 0 && SameAscii(Val, "B")))
                P.Transfer = TTransfer::Base64;
        }
    });
    return true;
}

// Declared character sets turned into text, one decoder per name for the whole file.
class TCharsets {
public:
    QString Decode(QByteArrayView Charset, QByteArrayView Bytes)
    {
        if (Charset.isEmpty() || SameAscii(Charset, "UTF-8") || SameAscii(Charset, "UTF8"))
            return DecodeText(Bytes);
        for (auto& [Name, Decoder] : Decoders)
            if (SameAscii(Name, Charset))
                return Use(Decoder, Bytes);
        QStringDecoder Decoder(Charset.toByteArray().constData());
        // Real files name one or two sets; a file naming thousands must not make every lookup long.
        if (Decoders.size() >= 8)
            return Use(Decoder, Bytes);
        // Unknown names are stored too, so a repeated one finds its invalid decoder here and Use
        // falls back to DecodeText.
        Decoders.emplace_back(Charset.toByteArray(), std::move(Decoder));
        return Use(Decoders.back().second, Bytes);
    }

private:
    static QString Use(QStringDecoder& Decoder, QByteArrayView Bytes)
    {
        // A name the system does not know is most likely a misspelt UTF-8.
        if (!Decoder.isValid())
            return DecodeText(Bytes);
        // A value cut in the middle of a character leaves state in the shared decoder, which would
        // otherwise spill into the next value.
        Decoder.resetState();
        return Decoder.decode(Bytes);
    }
    std::vector<std::pair<QByteArray, QStringDecoder>> Decoders;
};

// Backslash escapes of 3.0 and 4.0 values. 2.1 escapes only the ";" of structured values, and a
// backslash elsewhere is a character of the value (a Windows path, say).
QString Unescape(QStringView In, bool Legacy)
{
    QString Out;
    Out.reserve(In.size());
    for (qsizetype i = 0; i < In.size(); ++i) {
        const QChar c = In[i];
        if (c != u'\\' || i + 1 == In.size()) {
            Out += c;
            continue;
        }
        const QChar Next = In[i + 1];
        // In 2.1 "C:\new" keeps its backslash and the n is read next as a plain character; in 3.0
        // the same text gets a line break after "C:".
        if (Legacy && Next != u';') {
            Out += c;
            continue;
        }
        Out += (Next == u'n' || Next == u'N') ? QChar(u'\n') : Next;
        // Skipping the escaped character keeps it from starting an escape itself: two backslashes
        // and an n give one backslash and an n.
        ++i;
    }
    return Out;
}

// The ";"-separated components of a structured value, each unescaped.
std::vector<QString> Components(QStringView In, bool Legacy)
{
    std::vector<QString> Out;
    qsizetype Start = 0;
    for (qsizetype i = 0; i <= In.size(); ++i) {
        if (i < In.size() && In[i] == u'\\') {
            ++i;
        } else if (i == In.size() || In[i] == u';') {
            // The split comes before the unescaping, or an escaped ";" would split too:
            // "Doe\;Roe;Ann" gives "Doe;Roe" and "Ann".
            Out.push_back(Unescape(In.sliced(Start, i - Start), Legacy));
            Start = i + 1;
        }
    }
    return Out;
}

struct TCard {
    // Set by the VERSION line, so properties ahead of that line are read by the 3.0 and 4.0 escape
    // rules.
    bool Legacy = false;
    QString FormattedName;
    QString StructuredName;
    std::vector<QString> Addresses;
};

class TReader {
public:
    explicit TReader(const QByteArray& Text) : Text(Text) {}

    std::vector<TContact> Read()
    {
        QByteArrayView Line;
        while (NextLogicalLine(Line))
            Take(Line);
        if (Depth > 0)
            Finish();
        return std::move(Contacts);
    }

private:
    bool NextPhysicalLine(QByteArrayView& Line)
    {
        if (HavePeeked) {
            HavePeeked = false;
            Line = Peeked;
            return true;
        }
        return NextTextLine(Text, Pos, Line);
    }

    bool PeekPhysicalLine(QByteArrayView& Line)
    {
        if (!HavePeeked && !NextPhysicalLine(Peeked))
            return false;
        HavePeeked = true;
        Line = Peeked;
        return true;
    }

    // A line with its folds (a line break followed by a blank or tab) undone and, for a quoted-printable
    // value, its soft line breaks ("=" at the end) joined. Most lines have neither and stay a view.
    bool NextLogicalLine(QByteArrayView& Line)
    {
        do {
            if (!NextPhysicalLine(Line))
                return false;
        } while (Line.trimmed().isEmpty());
        const qsizetype Colon = Line.indexOf(':');
        // With a colon in the line, only the part before it is searched, so a value that mentions
        // the words does not switch soft breaks on.
        const bool Qp = ContainsAscii(Colon < 0 ? Line : Line.first(Colon), "QUOTED-PRINTABLE");
        bool Joined = false;
        QByteArrayView Next;
        while (PeekPhysicalLine(Next)) {
            // A value whose last "=" stands just before END:VCARD must not swallow that line, or
            // the card would stay open; DecodeQuotedPrintable drops the "=" left over.
            const bool SoftBreak = Qp && (Joined ? QByteArrayView(Scratch) : Line).endsWith('=') &&
                                   !StartsWithAscii(Next, "END:VCARD");
            const bool Fold = !Next.isEmpty() && (Next[0] == ' ' || Next[0] == '\t');
            if (!SoftBreak && !Fold)
                break;
            if (!Joined) {
                Scratch = Line.toByteArray();
                Joined = true;
            }
            // "J=C3=" followed by "=BCrgen" becomes "J=C3=BCrgen". A soft break wins over a fold,
            // so a blank at the start of Next is then kept as text.
            if (SoftBreak) {
                Scratch.chop(1);
                Scratch.append(Next);
            } else {
                Scratch.append(Next.sliced(1));
            }
            // Marks the peeked line as used; a line that ends the loop stays peeked for the next
            // call.
            HavePeeked = false;
        }
        if (Joined)
            Line = Scratch;
        return true;
    }

    void Take(QByteArrayView Line)
    {
        TProperty P;
        if (!ParseProperty(Line, P))
            return;
        // A card inside a card raises Depth to 2 and leaves Card alone; its END brings Depth back
        // to 1, and the outer card goes on.
        if (SameAscii(P.Name, "BEGIN")) {
            if (SameAscii(P.Value.trimmed(), "VCARD") && ++Depth == 1)
                Card = TCard{};
            return;
        }
        if (SameAscii(P.Name, "END")) {
            // A stray END leaves Depth at 0; below that, the next BEGIN would not reach 1 and its
            // card would be lost.
            if (SameAscii(P.Value.trimmed(), "VCARD") && Depth > 0 && --Depth == 0)
                Finish();
            return;
        }
        if (Depth != 1)
            return;
        if (SameAscii(P.Name, "VERSION")) {
            Card.Legacy = P.Value.trimmed() == "2.1";
        } else if (SameAscii(P.Name, "EMAIL")) {
            const QString A = Unescape(Value(P), Card.Legacy).trimmed();
            if (!A.isEmpty())
                Card.Addresses.push_back(A);
        } else if (SameAscii(P.Name, "FN")) {
            if (Card.FormattedName.isEmpty())
                Card.FormattedName = Unescape(Value(P), Card.Legacy).simplified();
        } else if (SameAscii(P.Name, "N")) {
            if (Card.StructuredName.isEmpty())
                Card.StructuredName = GivenFamily(Components(Value(P), Card.Legacy));
        }
    }

    QString Value(const TProperty& P)
    {
        switch (P.Transfer) {
        case TTransfer::QuotedPrintable:
            return Charsets.Decode(P.Charset, DecodeQuotedPrintable(P.Value));
        case TTransfer::Base64:
            return Charsets.Decode(P.Charset, QByteArray::fromBase64(P.Value.toByteArray()));
        case TTransfer::None:
            break;
        }
        return Charsets.Decode(P.Charset, P.Value);
    }

    static QString GivenFamily(const std::vector<QString>& N)
    {
        // N puts the family name first: "Doe;Ann" becomes "Ann Doe". Components after the second
        // are left out.
        const QString Family = N.size() > 0 ? N[0].simplified() : QString();
        const QString Given = N.size() > 1 ? N[1].simplified() : QString();
        if (Given.isEmpty() || Family.isEmpty())
            return Given + Family;
        return Given + u' ' + Family;
    }

    void Finish()
    {
        const QString& Name = Card.FormattedName.isEmpty() ? Card.StructuredName : Card.FormattedName;
        // The list may reach MaxBookContacts + 1, and that extra entry is what makes
        // TBudget::Count throw when ReadEvolution adds these contacts to its own.
        for (QString& A : Card.Addresses)
            if (Contacts.size() <= MaxBookContacts)
                Contacts.push_back(TContact{Name, std::move(A)});
        Card = TCard{};
        Depth = 0;
    }

    const QByteArray& Text;
    qsizetype Pos = 0;
    QByteArrayView Peeked;
    bool HavePeeked = false;
    QByteArray Scratch;
    TCharsets Charsets;
    int Depth = 0;
    TCard Card;
    std::vector<TContact> Contacts;
};

}  // namespace

std::vector<TContact> ReadVCards(QByteArray Bytes)
{
    // The reader keeps a reference to Text, so Text must live here until Read returns. Bytes
    // without a card give an empty list, on which ReadThunderbird falls back to the card's other
    // properties.
    const QByteArray Text = ToUtf8Text(std::move(Bytes));
    return TReader(Text).Read();
}

}  // namespace ostrel
