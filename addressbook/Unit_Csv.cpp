#include "Unit_Csv.h"

#include <QByteArrayView>
#include <QStringList>

#include <deque>
#include <utility>

namespace ostrel {
namespace {

class TCsvReader {
public:
    TCsvReader(const QByteArray& Text, char Separator) : Text(Text), Separator(Separator) {}

    // The fields of the next record; false at the end of the text. Views stay valid until the next call.
    bool Next(std::vector<QByteArrayView>& Fields)
    {
        Fields.clear();
        Owned.clear();
        if (Pos >= Text.size())
            return false;
        const QByteArrayView All(Text);
        for (;;) {
            if (Pos < All.size() && All[Pos] == '"') {
                Fields.push_back(Quoted());
                // Spreadsheets ignore anything between a closing quote and the separator; so does this.
                while (Pos < All.size() && All[Pos] != Separator && All[Pos] != '\n')
                    ++Pos;
            } else {
                qsizetype End = Pos;
                while (End < All.size() && All[End] != Separator && All[End] != '\n')
                    ++End;
                QByteArrayView F = All.sliced(Pos, End - Pos);
                if (F.endsWith('\r') && (End == All.size() || All[End] == '\n'))
                    F.chop(1);
                Fields.push_back(F);
                Pos = End;
            }
            if (Pos < All.size() && All[Pos] == Separator) {
                ++Pos;
                continue;
            }
            ++Pos;  // the line break, or past the end
            return true;
        }
    }

private:
    // A field in double quotes, where a doubled quote stands for one and line breaks belong to the
    // value. A quote never closed runs to the end of the text.
    QByteArrayView Quoted()
    {
        const QByteArrayView All(Text);
        const qsizetype Start = Pos + 1;
        bool Doubled = false;
        qsizetype i = Start;
        for (;;) {
            const qsizetype Q = All.sliced(i).indexOf('"');
            if (Q < 0) {
                i = All.size();
                Pos = i;
                break;
            }
            i += Q;
            if (i + 1 < All.size() && All[i + 1] == '"') {
                Doubled = true;
                i += 2;
                continue;
            }
            Pos = i + 1;
            break;
        }
        const QByteArrayView Inside = All.sliced(Start, i - Start);
        if (!Doubled)
            return Inside;
        QByteArray& Plain = Owned.emplace_back(Inside.toByteArray());
        Plain.replace("\"\"", "\"");
        return Plain;
    }

    const QByteArray& Text;
    const char Separator;
    qsizetype Pos = 0;
    std::deque<QByteArray> Owned;  // a deque: growing it leaves earlier fields where they are
};

// The comma, semicolon or tab that the first line holds most of outside quotes; a comma on a tie.
char DetectSeparator(QByteArrayView Text)
{
    int Count[3] = {0, 0, 0};
    constexpr char Candidates[3] = {',', ';', '\t'};
    bool Quoted = false;
    for (const char c : Text) {
        if (c == '"')
            Quoted = !Quoted;
        else if (c == '\n' && !Quoted)
            break;
        else if (!Quoted)
            for (int k = 0; k < 3; ++k)
                Count[k] += c == Candidates[k];
    }
    int Best = 0;
    for (int k = 1; k < 3; ++k)
        if (Count[k] > Count[Best])
            Best = k;
    return Candidates[Best];
}

// The first column whose header is one of Names (in the order of Names), or -1.
int FindColumn(const std::vector<QString>& Headers, std::initializer_list<const char*> Names)
{
    for (const char* N : Names)
        for (std::size_t i = 0; i < Headers.size(); ++i)
            if (Headers[i].compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
                return int(i);
    return -1;
}

QString Cell(const std::vector<QByteArrayView>& Fields, int Column)
{
    if (Column < 0 || std::size_t(Column) >= Fields.size())
        return {};
    return DecodeText(Fields[std::size_t(Column)]).simplified();
}

}  // namespace

bool IsAddressColumn(const QString& Header)
{
    bool Address = false;
    qsizetype Start = -1;
    for (qsizetype i = 0; i <= Header.size(); ++i) {
        const bool Inside = i < Header.size() && Header[i].isLetterOrNumber();
        if (Inside && Start < 0)
            Start = i;
        if (Inside || Start < 0)
            continue;
        const QString Word = Header.sliced(Start, i - Start).toLower();
        Start = -1;
        if (Word == u"mail" || Word.endsWith(u"email"))
            Address = true;
        for (const char16_t* Describing : {u"type", u"label", u"display", u"name", u"kind", u"format"})
            if (Word == QStringView(Describing))
                return false;
    }
    return Address;
}

std::vector<TContact> ReadCsv(QByteArray Bytes, bool* IsCsv)
{
    if (IsCsv)
        *IsCsv = false;
    const QByteArray Text = ToUtf8Text(std::move(Bytes));
    TCsvReader Reader(Text, DetectSeparator(Text));
    std::vector<QByteArrayView> Fields;
    if (!Reader.Next(Fields))
        return {};

    std::vector<QString> Headers;
    std::vector<int> AddressColumns;
    for (const QByteArrayView F : Fields) {
        Headers.push_back(DecodeText(F).trimmed());
        if (IsAddressColumn(Headers.back()))
            AddressColumns.push_back(int(Headers.size() - 1));
    }
    if (AddressColumns.empty())
        return {};
    if (IsCsv)
        *IsCsv = true;
    // A display name is the name as the user wants it shown; the pieces are only the fallback.
    const int WholeName = FindColumn(Headers, {"Display Name", "Full Name", "Name"});
    const int NamePieces[3] = {FindColumn(Headers, {"First Name", "Given Name"}),
                               FindColumn(Headers, {"Middle Name", "Additional Name"}),
                               FindColumn(Headers, {"Last Name", "Family Name", "Surname"})};

    std::vector<TContact> Contacts;
    while (Reader.Next(Fields)) {
        QString Name;
        bool NameDone = false;
        for (const int Column : AddressColumns) {
            if (std::size_t(Column) >= Fields.size() || Fields[std::size_t(Column)].trimmed().isEmpty())
                continue;
            if (!NameDone) {
                NameDone = true;
                Name = Cell(Fields, WholeName);
                if (Name.isEmpty()) {
                    QStringList Pieces;
                    for (const int Piece : NamePieces)
                        if (const QString P = Cell(Fields, Piece); !P.isEmpty())
                            Pieces.push_back(P);
                    Name = Pieces.join(u' ');
                }
            }
            const QString Value = DecodeText(Fields[std::size_t(Column)]);
            for (const QStringView A : QStringView(Value).split(u":::")) {
                const QStringView Trimmed = A.trimmed();
                if (!Trimmed.isEmpty() && Contacts.size() <= MaxBookContacts)
                    Contacts.push_back(TContact{Name, Trimmed.toString()});
            }
        }
    }
    return Contacts;
}

}  // namespace ostrel
