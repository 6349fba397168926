// The IMAP response parser on what a server could send: the input cut into responses the way the
// client reads them (a line, and where it announces a literal the bytes and the line after them), each
// parsed, written back and parsed again; and the IMAP client's small encodings on the same bytes.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

#include "FuzzSupport.h"
#include "Unit_ImapReply.h"
#include "Unit_Text.h"

using namespace ostrel;

namespace {

using TKind = TImapValue::TKind;

// A string_view over a heap block of exactly its size, so that a read past the end is a
// sanitizer report rather than a read of the next byte of a larger string.
class TExact {
public:
    explicit TExact(std::string_view S) : Size(S.size()), Bytes(new char[S.size() ? S.size() : 1])
    {
        if (Size)
            std::memcpy(Bytes.get(), S.data(), Size);
    }
    std::string_view View() const { return {Bytes.get(), Size}; }

private:
    std::size_t Size;
    std::unique_ptr<char[]> Bytes;
};

void WriteValue(const TImapValue& V, std::string& Out)
{
    switch (V.Kind) {
    case TKind::Atom:
        Out += V.Text;
        break;
    case TKind::Nil:
        Out += "NIL";
        break;
    case TKind::String:
        // Always a literal: any bytes fit in one.
        Out += "{" + std::to_string(V.Text.size()) + "}\r\n" + V.Text;
        break;
    case TKind::List:
        Out += '(';
        for (std::size_t i = 0; i < V.Items.size(); ++i) {
            if (i > 0)
                Out += ' ';
            WriteValue(V.Items[i], Out);
        }
        Out += ')';
        break;
    }
}

// The response again as a server could have sent it.
std::string Write(const TImapResponse& R)
{
    std::string Out;
    if (R.Kind == TImapResponse::TKind::Continuation)
        Out = "+";
    else
        Out = (R.Kind == TImapResponse::TKind::Tagged ? R.Tag : "*") +
              (R.Number ? " " + std::to_string(*R.Number) : std::string()) + " " + R.Name;
    for (const TImapValue& V : R.Data) {
        Out += ' ';
        WriteValue(V, Out);
    }
    if (!R.Code.empty())
        Out += " [" + R.Code + (R.CodeText.empty() ? "" : " " + R.CodeText) + "]";
    if (!R.Text.empty())
        Out += " " + R.Text;
    return Out;
}

// Lists deepest, and values in all.
void Measure(const std::vector<TImapValue>& Values, std::size_t Depth, std::size_t& MaxDepth, std::size_t& Count)
{
    MaxDepth = std::max(MaxDepth, Depth);
    for (const TImapValue& V : Values) {
        ++Count;
        OSTREL_REQUIRE(V.Kind == TKind::List || V.Items.empty());
        OSTREL_REQUIRE(V.Kind != TKind::List || V.Text.empty());
        OSTREL_REQUIRE(V.Kind != TKind::Nil || V.Text.empty());
        OSTREL_REQUIRE(V.Kind != TKind::Atom || (!V.Text.empty() && !SameText(V.Text, "NIL")));
        if (V.Kind == TKind::List)
            Measure(V.Items, Depth + 1, MaxDepth, Count);
    }
}

bool IsUtf8WithoutNul(std::string_view S)
{
    std::size_t i = 0;
    while (i < S.size()) {
        const auto c = static_cast<unsigned char>(S[i]);
        std::size_t Length = c == 0 ? 0 : c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                                                                      : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (Length == 0 || S.size() - i < Length)
            return false;
        char32_t Cp = Length == 1 ? c : c & (0x7F >> Length);
        for (std::size_t k = 1; k < Length; ++k) {
            const auto t = static_cast<unsigned char>(S[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            Cp = (Cp << 6) | (t & 0x3F);
        }
        const char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (Cp < Least[Length] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF))
            return false;
        i += Length;
    }
    return true;
}

void CheckResponse(std::string_view Raw)
{
    TImapResponse R;
    if (!ParseImapResponse(Raw, R)) {
        // A stricter limit never lets through what the default one refused.
        TImapResponse Tight;
        OSTREL_REQUIRE(!ParseImapResponse(Raw, Tight, {.MaxDepth = 2, .MaxValues = 20}));
        return;
    }
    std::size_t Depth = 0;
    std::size_t Count = 0;
    Measure(R.Data, 0, Depth, Count);
    OSTREL_REQUIRE(Depth <= TImapLimits().MaxDepth && Count <= TImapLimits().MaxValues);
    OSTREL_REQUIRE(R.Name == UpperCase(R.Name) && R.Code == UpperCase(R.Code));
    OSTREL_REQUIRE((R.Kind == TImapResponse::TKind::Tagged) == !R.Tag.empty());
    OSTREL_REQUIRE(R.Kind != TImapResponse::TKind::Continuation || (R.Name.empty() && R.Data.empty()));
    OSTREL_REQUIRE(R.Text.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos);
    const bool Status = R.Kind == TImapResponse::TKind::Continuation || R.Name == "OK" || R.Name == "NO" ||
                        R.Name == "BAD" || R.Name == "BYE" || R.Name == "PREAUTH";
    if (R.Kind == TImapResponse::TKind::Tagged)
        OSTREL_REQUIRE(R.Name == "OK" || R.Name == "NO" || R.Name == "BAD");
    if (Status)
        OSTREL_REQUIRE(R.Data.empty() && !R.Number);
    else
        OSTREL_REQUIRE(R.Code.empty() && R.CodeText.empty() && R.Text.empty());

    // Written back the way it was read, it reads the same.
    const std::string Again = Write(R);
    TImapResponse R2;
    OSTREL_REQUIRE(ParseImapResponse(TExact(Again).View(), R2));
    OSTREL_REQUIRE(R2 == R);

    // Within a tighter limit it is either the same or refused.
    TImapResponse Tight;
    if (ParseImapResponse(Raw, Tight, {.MaxDepth = 2, .MaxValues = 20}))
        OSTREL_REQUIRE(Tight == R && Count <= 20 && Depth <= 2);

    if (R.Name == "FETCH") {
        OSTREL_REQUIRE(R.Number && *R.Number > 0 && R.Data.size() == 1 && R.Data[0].Kind == TKind::List);
        const std::vector<TImapValue>& Items = R.Data[0].Items;
        OSTREL_REQUIRE(Items.size() % 2 == 0);
        for (std::size_t i = 0; i < Items.size(); i += 2) {
            OSTREL_REQUIRE(Items[i].Kind == TKind::Atom);
            // The first item of that name, whatever the case it is asked in.
            const TImapValue* V = FetchItem(R, LowerCase(Items[i].Text));
            OSTREL_REQUIRE(V && V >= &Items[1] && V <= &Items[i + 1] && (V - &Items[0]) % 2 == 1);
            OSTREL_REQUIRE(SameText((V - 1)->Text, Items[i].Text));
        }
    }
    for (std::string_view Name : {"UID", "BODY[HEADER]", "BODY[]", ""})
        if (FetchItem(R, Name))
            OSTREL_REQUIRE(R.Data.size() == 1 && R.Data[0].Kind == TKind::List);
}

// The size a line announces, read another way.
void CheckTrailingLiteral(std::string_view Line)
{
    const std::optional<std::uint64_t> Size = TrailingLiteral(Line);
    std::optional<std::uint64_t> Expected;
    const std::size_t Open = Line.rfind('{');
    if (Open != std::string_view::npos && Line.ends_with('}')) {
        std::string_view Digits = Line.substr(Open + 1, Line.size() - Open - 2);
        if (Digits.ends_with('+'))
            Digits.remove_suffix(1);
        std::uint64_t V = 0;
        const auto [End, Err] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), V);
        if (!Digits.empty() && Err == std::errc() && End == Digits.data() + Digits.size() && Digits[0] != '+' &&
            V <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            Expected = V;
    }
    OSTREL_REQUIRE(Size == Expected);
}

void CheckSequenceSets(std::string_view In)
{
    if (const auto Numbers = ParseImapSequenceSet(In, 10000)) {
        OSTREL_REQUIRE(!Numbers->empty() && Numbers->size() <= 10000);
        std::vector<std::uint32_t> Sorted = *Numbers;
        std::sort(Sorted.begin(), Sorted.end());
        Sorted.erase(std::unique(Sorted.begin(), Sorted.end()), Sorted.end());
        OSTREL_REQUIRE(Sorted.front() > 0);
        const std::string Set = ImapSequenceSet(*Numbers);
        OSTREL_REQUIRE(ParseImapSequenceSet(Set, 10000) == Sorted);
        // Nothing shorter says the same.
        OSTREL_REQUIRE(Set.size() <= In.size() || Sorted.size() < Numbers->size());
    }
    // Numbers from the raw bytes, 0 among them.
    std::vector<std::uint32_t> Numbers;
    for (std::size_t i = 0; i + 4 <= In.size() && Numbers.size() < 1000; i += 4) {
        std::uint32_t N;
        std::memcpy(&N, In.data() + i, 4);
        Numbers.push_back(N % 64 == 0 ? N : N % 64);  // small ones too, so that runs form
    }
    std::vector<std::uint32_t> Sorted = Numbers;
    std::sort(Sorted.begin(), Sorted.end());
    Sorted.erase(std::unique(Sorted.begin(), Sorted.end()), Sorted.end());
    if (!Sorted.empty() && Sorted.front() == 0)
        Sorted.erase(Sorted.begin());
    const std::string Set = ImapSequenceSet(Numbers);
    if (Sorted.empty())
        OSTREL_REQUIRE(Set.empty() && !ParseImapSequenceSet(Set));
    else
        OSTREL_REQUIRE(ParseImapSequenceSet(Set, std::numeric_limits<std::size_t>::max()) == Sorted);
}

void CheckStrings(std::string_view In)
{
    if (const auto N = ImapNumber(In))
        OSTREL_REQUIRE(*N > 0 && std::to_string(*N) == In);

    if (const auto Quoted = ImapQuoted(In)) {
        TImapResponse R;
        OSTREL_REQUIRE(ParseImapResponse(TExact("* X " + *Quoted).View(), R));
        OSTREL_REQUIRE(R.Data.size() == 1 && R.Data[0].Kind == TKind::String && R.Data[0].Text == In);
    } else {
        OSTREL_REQUIRE(std::any_of(In.begin(), In.end(), [](char c) {
            return c == '\0' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x80;
        }));
    }

    // A name read from the server is UTF-8; written back and read again it is the same name.
    if (const auto Name = DecodeMailboxName(In)) {
        OSTREL_REQUIRE(IsUtf8WithoutNul(*Name));
        const std::string Wire = EncodeMailboxName(*Name);
        OSTREL_REQUIRE(DecodeMailboxName(Wire) == Name);
        OSTREL_REQUIRE(Wire.size() <= In.size() || In.find("-&") != std::string_view::npos);
    }
    // What the program sends is printable ASCII, and reads back as the name it meant.
    const std::string Wire = EncodeMailboxName(In);
    for (char c : Wire)
        OSTREL_REQUIRE(c >= 0x20 && c <= 0x7E);
    const auto Back = DecodeMailboxName(Wire);
    if (IsUtf8WithoutNul(In))
        OSTREL_REQUIRE(Back && *Back == In);
    else if (Back)
        OSTREL_REQUIRE(IsUtf8WithoutNul(*Back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    // The whole input as one response, straight from libFuzzer's exactly sized buffer.
    CheckResponse(In);
    CheckStrings(In);
    CheckSequenceSets(In);

    // Then as a stream the client reads: a line, and while a line announces a literal, CR LF, the
    // literal's bytes (as many as there are) and the next line.
    std::size_t Pos = 0;
    while (Pos < In.size()) {
        std::string Raw;
        for (;;) {
            const std::size_t Eol = In.find("\r\n", Pos);
            const std::string_view Line = In.substr(Pos, Eol == std::string_view::npos ? std::string_view::npos : Eol - Pos);
            Pos = Eol == std::string_view::npos ? In.size() : Eol + 2;
            Raw += Line;
            CheckTrailingLiteral(Line);
            const auto Announced = TrailingLiteral(Line);
            if (!Announced || Eol == std::string_view::npos)
                break;
            const std::size_t Take = static_cast<std::size_t>(std::min<std::uint64_t>(*Announced, In.size() - Pos));
            Raw += "\r\n";
            Raw += In.substr(Pos, Take);
            Pos += Take;
        }
        CheckResponse(TExact(Raw).View());
        CheckStrings(TExact(Raw).View());
    }
    return 0;
}
