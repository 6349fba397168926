// Writing the header block the message store keeps.
//
// The store is read back by our own parser, and a record must come back exactly as it went in, whatever
// a server put into it. So a value is written as it stands only when the parser cannot change it: no
// control bytes, no white space at its ends (the parser trims it), nothing that looks like an encoded
// word (the parser decodes those), lines short enough to fold. Anything else goes out as
// windows-1251 base64 encoded words, which the parser turns back into the very same bytes. Ordinary
// mail text, Cyrillic included, passes the test and stays readable in the file.
#include "Unit_Headers.h"

#include <array>
#include <span>
#include <vector>

namespace ostrel {

namespace {

// Lines are folded to stay near the customary 78 columns; a single token may run longer, but the limit
// below keeps every line well under the 998 bytes a header line may hold.
constexpr std::size_t FoldColumn = 78;
constexpr std::size_t MaxRawToken = 900;
constexpr std::string_view WordHead = "=?windows-1251?B?";
constexpr std::string_view WordTail = "?=";
// 42 bytes are 56 base64 characters: with head and tail a word is 75 characters, the longest allowed.
constexpr std::size_t WordBytes = 42;

bool IsControl(char c) noexcept
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

bool HasControl(std::string_view s) noexcept
{
    for (const char c : s)
        if (IsControl(c))
            return true;
    return false;
}

bool LooksEncoded(std::string_view s) noexcept { return s.find("=?") != std::string_view::npos; }

// RFC 5322 atext, and the 8-bit bytes of our code page, which we write as they are. A table: every byte
// of every name in a store of 100,000 messages is asked.
constexpr std::array<bool, 256> AtextTable = [] {
    std::array<bool, 256> T{};
    for (int b = 0; b < 256; ++b)
        T[static_cast<std::size_t>(b)] =
            b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    for (const char c : std::string_view("!#$%&'*+-/=?^_`{|}~"))
        T[static_cast<unsigned char>(c)] = true;
    return T;
}();

bool IsAtext(char c) noexcept { return AtextTable[static_cast<unsigned char>(c)]; }

void AppendBase64(std::string& Out, std::string_view Bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= Bytes.size(); i += 3) {
        const unsigned v = unsigned(static_cast<unsigned char>(Bytes[i])) << 16 |
                           unsigned(static_cast<unsigned char>(Bytes[i + 1])) << 8 |
                           unsigned(static_cast<unsigned char>(Bytes[i + 2]));
        Out += Alphabet[(v >> 18) & 63];
        Out += Alphabet[(v >> 12) & 63];
        Out += Alphabet[(v >> 6) & 63];
        Out += Alphabet[v & 63];
    }
    const std::size_t Rest = Bytes.size() - i;
    if (Rest > 0) {
        unsigned v = unsigned(static_cast<unsigned char>(Bytes[i])) << 16;
        if (Rest == 2)
            v |= unsigned(static_cast<unsigned char>(Bytes[i + 1])) << 8;
        Out += Alphabet[(v >> 18) & 63];
        Out += Alphabet[(v >> 12) & 63];
        Out += Rest == 2 ? Alphabet[(v >> 6) & 63] : '=';
        Out += '=';
    }
}

// Byte runs may be split anywhere: the code page has one byte per character.
std::vector<std::string> EncodedWords(std::string_view Bytes)
{
    std::vector<std::string> Words;
    for (std::size_t i = 0; i < Bytes.size(); i += WordBytes) {
        std::string W(WordHead);
        AppendBase64(W, Bytes.substr(i, WordBytes));
        W += WordTail;
        Words.push_back(std::move(W));
    }
    return Words;
}

// One field line and its continuations. Folding only ever turns a single space the parser would see
// anyway into CR LF + space, so unfolding gives back the very same value.
class TFieldWriter {
public:
    TFieldWriter(std::string& Out, std::string_view Name) : Out(Out)
    {
        Out += Name;
        Out += ':';
        Col = Name.size() + 1;
    }
    ~TFieldWriter() { Out += "\r\n"; }
    TFieldWriter(const TFieldWriter&) = delete;
    TFieldWriter& operator=(const TFieldWriter&) = delete;

    // A token after white space that may become a fold; even the first one of a field folds onto
    // the next line when it does not fit, so that no line with an encoded word passes 76 characters.
    // Open and Close go around T as part of it.
    void Token(std::string_view T, std::string_view Open = {}, std::string_view Close = {})
    {
        const std::size_t Size = Open.size() + T.size() + Close.size();
        if (Col > 1 && Col + 1 + Size > FoldColumn) {
            Out += "\r\n";
            Col = 0;
        }
        Out += ' ';
        Out += Open;
        Out += T;
        Out += Close;
        Col += 1 + Size;
    }

    // Text right after the previous token, with no room for a fold.
    void Glue(std::string_view T)
    {
        Out += T;
        Col += T.size();
    }

    // Safe text that keeps its own spaces: folds go in front of spaces it already has. A fold never
    // goes in front of a lone space, so no continuation line is white space only.
    void Folded(std::string_view Text)
    {
        std::size_t Start = 0;
        bool FirstPiece = true;
        while (Start < Text.size()) {
            std::size_t End = Text.find(' ', Start + 1);
            if (End == std::string_view::npos)
                End = Text.size();
            const std::string_view Piece = Text.substr(Start, End - Start);
            if (FirstPiece) {
                Out += ' ';
                ++Col;
            } else if (Piece.size() > 1 && Col + Piece.size() > FoldColumn) {
                Out += "\r\n";
                Col = 0;
            }
            Out += Piece;
            Col += Piece.size();
            FirstPiece = false;
            Start = End;
        }
    }

private:
    std::string& Out;
    std::size_t Col = 0;
};

// Whether s[i] starts "=?", which the parser would take for an encoded word.
bool StartsEncoded(std::string_view s, std::size_t i) noexcept { return s[i] == '=' && i + 1 < s.size() && s[i + 1] == '?'; }

// Subject and Organization: the parser trims the value and decodes encoded words in it. One pass over
// the text: every stored subject is asked at every save.
bool IsSafeText(std::string_view s) noexcept
{
    if (s.empty())
        return true;
    if (s.front() == ' ' || s.back() == ' ')
        return false;
    // Each piece runs from a space (or the start) to the next space: the folds go there.
    std::size_t PieceStart = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsControl(s[i]) || StartsEncoded(s, i))
            return false;
        if (s[i] == ' ') {
            if (i - PieceStart > MaxRawToken)
                return false;
            PieceStart = i;
        }
    }
    return s.size() - PieceStart <= MaxRawToken;
}

void WriteText(TFieldWriter& W, std::string_view Text)
{
    if (IsSafeText(Text)) {
        W.Folded(Text);
        return;
    }
    for (const std::string& Word : EncodedWords(Text))
        W.Token(Word);
}

// Words of atext separated by single spaces read back unchanged without quotes, and look the way
// names usually look in mail.
bool IsPlainPhrase(std::string_view s) noexcept
{
    if (s.empty() || s.size() > MaxRawToken)
        return false;
    bool AfterSpace = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (StartsEncoded(s, i))
            return false;
        if (c == ' ') {
            if (AfterSpace)
                return false;
            AfterSpace = true;
        } else if (IsAtext(c)) {
            AfterSpace = false;
        } else {
            return false;
        }
    }
    return !AfterSpace;
}

void WriteName(TFieldWriter& W, std::string_view Name)
{
    if (Name.empty())
        return;
    if (IsPlainPhrase(Name)) {
        W.Token(Name);
        return;
    }
    if (!HasControl(Name) && !LooksEncoded(Name)) {
        std::string Quoted = "\"";
        for (const char c : Name) {
            if (c == '"' || c == '\\')
                Quoted += '\\';
            Quoted += c;
        }
        Quoted += '"';
        if (Quoted.size() <= MaxRawToken) {
            W.Token(Quoted);
            return;
        }
    }
    for (const std::string& Word : EncodedWords(Name))
        W.Token(Word);
}

// What the parser takes from between < and > unchanged: it trims white space, ends the address at the
// first ">", treats an earlier "<" as a broken address, reads "@relay:box" as a source route and
// decodes content made only of encoded words.
bool IsSafeAddress(std::string_view a) noexcept
{
    if (a.empty())
        return true;
    if (a.size() + 2 > MaxRawToken || a.front() == ' ' || a.back() == ' ')
        return false;
    const bool SourceRoute = a.front() == '@';
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = a[i];
        if (IsControl(c) || c == '<' || c == '>' || StartsEncoded(a, i) || (SourceRoute && c == ':'))
            return false;
    }
    return true;
}

void WriteAddress(TFieldWriter& W, std::string_view Address)
{
    if (IsSafeAddress(Address)) {
        W.Token(Address, "<", ">");
        return;
    }
    std::vector<std::string> Words = EncodedWords(Address);
    std::string First(1, '<');
    First += Words.front();
    Words.front() = std::move(First);
    Words.back() += '>';
    for (const std::string& Word : Words)
        W.Token(Word);
}

void WriteAddressField(std::string& Out, std::string_view Name, std::span<const EmailAddressItem> List)
{
    TFieldWriter W(Out, Name);
    bool First = true;
    for (const EmailAddressItem& Item : List) {
        if (!First)
            W.Glue(",");
        First = false;
        WriteName(W, Item.Name);
        // Always in angle brackets, even without a name: "<>" is how an empty address survives.
        WriteAddress(W, Item.Address);
    }
}

}  // namespace

std::string WriteHeaderBlock(const TMyMessage& Msg)
{
    std::string Out;
    AppendHeaderBlock(Out, Msg);
    return Out;
}

void AppendHeaderBlock(std::string& Out, const TMyMessage& Msg)
{
    WriteAddressField(Out, "From", std::span(&Msg.From, 1));
    if (Msg.Sender != EmailAddressItem{})
        WriteAddressField(Out, "Sender", std::span(&Msg.Sender, 1));
    if (!Msg.ReplyTo.empty())
        WriteAddressField(Out, "Reply-To", Msg.ReplyTo);
    if (!Msg.Recipients.empty())
        WriteAddressField(Out, "To", Msg.Recipients);
    if (!Msg.CCList.empty())
        WriteAddressField(Out, "Cc", Msg.CCList);
    {
        TFieldWriter W(Out, "Subject");
        WriteText(W, Msg.Subject);
    }
    if (!Msg.Organization.empty()) {
        TFieldWriter W(Out, "Organization");
        WriteText(W, Msg.Organization);
    }
    Out += "\r\n.\r\n";
}

}  // namespace ostrel
