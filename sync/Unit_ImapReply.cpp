// IMAP responses read from raw bytes without trusting any of them. One pass over the bytes: lists
// are built on a stack of their own rather than by recursion, so a server cannot make the parser dive
// deeper than the limit, and every literal's size is checked against the bytes that are really there.
#include "Unit_ImapReply.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Unit_Text.h"

namespace ostrel {
namespace {

constexpr std::size_t None = std::string_view::npos;
constexpr std::uint64_t MaxImapNumber = std::numeric_limits<std::uint32_t>::max();

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool IsCtlOr8Bit(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7F;
}

// RFC 3501's ATOM-CHAR: what a tag, a response's name and a response code are made of.
constexpr bool IsAtomChar(char c) noexcept
{
    if (IsCtlOr8Bit(c))
        return false;
    switch (c) {
    case ' ': case '(': case ')': case '{': case '%': case '*': case '"': case '\\': case ']':
        return false;
    default:
        return true;
    }
}

// What an unquoted value may hold: besides ATOM-CHAR the flags' backslash ("\Seen", "\*"), LIST's
// wildcards and ']' (ASTRING-CHAR, legal in a mailbox name). '[' opens a bracketed section read on its own.
constexpr bool IsValueChar(char c) noexcept
{
    return !IsCtlOr8Bit(c) && c != ' ' && c != '(' && c != ')' && c != '{' && c != '"';
}

bool IsStatusName(std::string_view Name) noexcept
{
    return Name == "OK" || Name == "NO" || Name == "BAD" || Name == "BYE" || Name == "PREAUTH";
}

// RFC 3501's number (leading zeros allowed) within 32 bits.
std::optional<std::uint32_t> Number32(std::string_view Digits) noexcept
{
    if (Digits.empty())
        return std::nullopt;
    std::uint64_t V = 0;
    for (char c : Digits) {
        if (!IsDigit(c))
            return std::nullopt;
        V = V * 10 + std::uint64_t(c - '0');
        if (V > MaxImapNumber)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(V);
}

// Index just past the quoted string that opens at Pos, its unescaped bytes appended to Out when Out
// is given. None when it does not close on this line, or when a backslash escapes something other
// than '"' or '\' (RFC 3501 knows no other escape, so the string cannot be read as the server meant it).
std::size_t ReadQuoted(std::string_view S, std::size_t Pos, std::string* Out)
{
    for (std::size_t i = Pos + 1; i < S.size(); ++i) {
        char c = S[i];
        if (c == '"')
            return i + 1;
        if (c == '\\') {
            if (i + 1 == S.size() || (S[i + 1] != '"' && S[i + 1] != '\\'))
                return None;
            c = S[++i];
        } else if (c == '\r' || c == '\n' || c == '\0') {
            return None;
        }
        if (Out)
            Out->push_back(c);
    }
    return None;
}

// Index of the ']' that closes the '[' just before Pos. Brackets and parentheses inside must nest (a
// REFERRAL's "imap://[::1]/", HEADER.FIELDS' list of names) no deeper than MaxNesting; quoted strings
// may hold anything but a line end; everything else is printable ASCII. None otherwise.
std::size_t ClosingBracket(std::string_view S, std::size_t Pos, std::size_t MaxNesting)
{
    std::string Open(1, '[');
    while (Pos < S.size()) {
        const char c = S[Pos];
        if (c == '"') {
            Pos = ReadQuoted(S, Pos, nullptr);
            if (Pos == None)
                return None;
            continue;
        }
        if (c == '[' || c == '(') {
            if (Open.size() >= MaxNesting)
                return None;
            Open.push_back(c);
        } else if (c == ']' || c == ')') {
            if (Open.back() != (c == ']' ? '[' : '('))
                return None;
            Open.pop_back();
            if (Open.empty())
                return Pos;
        } else if (IsCtlOr8Bit(c)) {
            return None;
        }
        ++Pos;
    }
    return None;
}

// Index just past the literal ("{n}" or "{n+}", CR LF, n bytes) that opens at Pos, its bytes in Out.
std::size_t ReadLiteral(std::string_view S, std::size_t Pos, std::string& Out)
{
    std::size_t i = Pos + 1;
    const std::size_t Digits = i;
    std::uint64_t Size = 0;
    for (; i < S.size() && IsDigit(S[i]); ++i) {
        Size = Size * 10 + std::uint64_t(S[i] - '0');
        // More than the response holds can never be there; stopping here also keeps Size from wrapping.
        if (Size > S.size())
            return None;
    }
    if (i == Digits)
        return None;
    if (i < S.size() && S[i] == '+')
        ++i;
    if (S.substr(i, 3) != "}\r\n")
        return None;
    i += 3;
    if (S.size() - i < Size)
        return None;
    Out.assign(S.substr(i, std::size_t(Size)));
    return i + std::size_t(Size);
}

// The values after a data response's name, from Pos to the end of S.
bool ReadValues(std::string_view S, std::size_t Pos, std::vector<TImapValue>& Data, const TImapLimits& Limits)
{
    // Open[0] is the response itself, every further entry a list not yet closed.
    std::vector<std::vector<TImapValue>> Open(1);
    std::size_t Count = 0;
    for (;;) {
        while (Pos < S.size() && S[Pos] == ' ')
            ++Pos;
        if (Pos == S.size())
            break;
        const char c = S[Pos];
        if (c == '(') {
            if (Open.size() > Limits.MaxDepth)
                return false;
            Open.emplace_back();
            ++Pos;
            continue;
        }
        TImapValue V;
        bool ClosedList = false;
        if (c == ')') {
            if (Open.size() == 1)
                return false;
            V.Kind = TImapValue::TKind::List;
            V.Items = std::move(Open.back());
            Open.pop_back();
            ++Pos;
            ClosedList = true;
        } else if (c == '"') {
            V.Kind = TImapValue::TKind::String;
            Pos = ReadQuoted(S, Pos, &V.Text);
        } else if (c == '{') {
            V.Kind = TImapValue::TKind::String;
            Pos = ReadLiteral(S, Pos, V.Text);
        } else {
            const std::size_t Start = Pos;
            while (Pos < S.size()) {
                if (S[Pos] == '[') {
                    Pos = ClosingBracket(S, Pos + 1, Limits.MaxDepth + 1);
                    if (Pos == None)
                        return false;
                    ++Pos;
                } else if (IsValueChar(S[Pos])) {
                    ++Pos;
                } else {
                    break;
                }
            }
            // Nothing read: a control or 8-bit byte where a value belongs.
            if (Pos == Start)
                return false;
            const std::string_view Text = S.substr(Start, Pos - Start);
            if (SameText(Text, "NIL"))
                V.Kind = TImapValue::TKind::Nil;
            else
                V.Text.assign(Text);
        }
        if (Pos == None || ++Count > Limits.MaxValues)
            return false;
        Open.back().push_back(std::move(V));
        // Values are separated by blanks; only lists may touch (BODYSTRUCTURE's "(...)(...)", THREAD's).
        if (Pos < S.size() && S[Pos] != ' ' && S[Pos] != ')' && !(ClosedList && S[Pos] == '('))
            return false;
    }
    if (Open.size() != 1)
        return false;
    Data = std::move(Open.front());
    return true;
}

// Human-readable text (or a base64 challenge): RFC 3501's TEXT-CHAR, and the UTF-8 RFC 9051 allows
// there, so a server that words its refusals in Russian still refuses rather than breaks the session.
bool IsText(std::string_view Text) noexcept
{
    return Text.find_first_of(std::string_view("\0\r\n", 3)) == None;
}

// resp-text, after a status word's or the continuation's blank: an optional "[code text]", then text.
bool ReadRespText(std::string_view S, TImapResponse& Out, const TImapLimits& Limits)
{
    if (!S.empty() && S[0] == '[') {
        std::size_t i = 1;
        while (i < S.size() && IsAtomChar(S[i]) && S[i] != '[')
            ++i;
        if (i == 1 || i == S.size())
            return false;
        Out.Code = UpperCase(S.substr(1, i - 1));
        std::size_t End = i;
        if (S[i] == ' ') {
            End = ClosingBracket(S, i + 1, Limits.MaxDepth + 1);
            if (End == None)
                return false;
            Out.CodeText.assign(S.substr(i + 1, End - i - 1));
        } else if (S[i] != ']') {
            return false;
        }
        S.remove_prefix(End + 1);
        if (!S.empty() && S[0] == ' ')
            S.remove_prefix(1);
    }
    if (!IsText(S))
        return false;
    Out.Text.assign(S);
    return true;
}

// A tag is any ASTRING-CHAR but '+' (RFC 3501), so that it can never be taken for "*" or "+".
bool IsTag(std::string_view Tag) noexcept
{
    return !Tag.empty() && std::all_of(Tag.begin(), Tag.end(), [](char c) { return c == ']' || (IsAtomChar(c) && c != '+'); });
}

bool IsName(std::string_view Word) noexcept
{
    return !Word.empty() && std::all_of(Word.begin(), Word.end(), [](char c) { return IsAtomChar(c) && c != '['; });
}

// After "* ": a status response, or data with its values.
bool ReadUntagged(std::string_view Rest, TImapResponse& Out, const TImapLimits& Limits)
{
    std::string_view Word = Rest.substr(0, Rest.find(' '));
    if (!Word.empty() && IsDigit(Word[0])) {
        Out.Number = Number32(Word);
        if (!Out.Number || Word.size() == Rest.size())
            return false;
        Rest.remove_prefix(Word.size() + 1);
        Word = Rest.substr(0, Rest.find(' '));
    }
    if (!IsName(Word))
        return false;
    Out.Name = UpperCase(Word);
    Rest.remove_prefix(Word.size());
    if (IsStatusName(Out.Name))
        return !Out.Number && (Rest.empty() || ReadRespText(Rest.substr(1), Out, Limits));

    // EXISTS and RECENT count messages and may be 0; EXPUNGE and FETCH name one, which never is.
    const bool Counted = Out.Name == "EXISTS" || Out.Name == "RECENT";
    const bool Names = Out.Name == "EXPUNGE" || Out.Name == "FETCH";
    if ((Counted || Names) && !Out.Number)
        return false;
    if (Names && *Out.Number == 0)
        return false;
    if (!Rest.empty() && !ReadValues(Rest, 1, Out.Data, Limits))
        return false;
    if (Out.Name == "FETCH") {
        // One list of item names, each followed by its value: anything else cannot be looked up.
        if (Out.Data.size() != 1 || Out.Data[0].Kind != TImapValue::TKind::List)
            return false;
        const std::vector<TImapValue>& Items = Out.Data[0].Items;
        if (Items.size() % 2 != 0)
            return false;
        for (std::size_t i = 0; i < Items.size(); i += 2)
            if (Items[i].Kind != TImapValue::TKind::Atom)
                return false;
    }
    return true;
}

// UTF-8 from a code point the callers have checked.
void AppendUtf8(std::string& Out, char32_t Cp)
{
    if (Cp < 0x80) {
        Out += char(Cp);
    } else if (Cp < 0x800) {
        Out += char(0xC0 | (Cp >> 6));
        Out += char(0x80 | (Cp & 0x3F));
    } else if (Cp < 0x10000) {
        Out += char(0xE0 | (Cp >> 12));
        Out += char(0x80 | ((Cp >> 6) & 0x3F));
        Out += char(0x80 | (Cp & 0x3F));
    } else {
        Out += char(0xF0 | (Cp >> 18));
        Out += char(0x80 | ((Cp >> 12) & 0x3F));
        Out += char(0x80 | ((Cp >> 6) & 0x3F));
        Out += char(0x80 | (Cp & 0x3F));
    }
}

// The code point at Pos, Pos moved past it. The text is meant to be UTF-8, but a name that is not
// must still come out as some name rather than as bytes that break the wire form: a byte that does
// not start a well-formed sequence becomes U+FFFD on its own.
char32_t NextCodePoint(std::string_view S, std::size_t& Pos)
{
    const auto Lead = static_cast<unsigned char>(S[Pos]);
    if (Lead < 0x80) {
        ++Pos;
        return Lead;
    }
    std::size_t Length = 0;
    char32_t Cp = 0;
    char32_t Least = 0;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
        Cp = Lead & 0x1F;
        Least = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        Cp = Lead & 0x0F;
        Least = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Cp = Lead & 0x07;
        Least = 0x10000;
    }
    bool Good = Length != 0 && S.size() - Pos >= Length;
    for (std::size_t k = 1; Good && k < Length; ++k) {
        const auto c = static_cast<unsigned char>(S[Pos + k]);
        Good = (c & 0xC0) == 0x80;
        Cp = (Cp << 6) | (c & 0x3F);
    }
    if (!Good || Cp < Least || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) {
        ++Pos;
        return 0xFFFD;
    }
    Pos += Length;
    return Cp;
}

constexpr char MailboxBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

}  // namespace

std::optional<std::uint64_t> TrailingLiteral(std::string_view Line)
{
    if (Line.empty() || Line.back() != '}')
        return std::nullopt;
    std::size_t End = Line.size() - 1;
    if (End > 0 && Line[End - 1] == '+')
        --End;
    std::size_t Start = End;
    while (Start > 0 && IsDigit(Line[Start - 1]))
        --Start;
    if (Start == End || Start == 0 || Line[Start - 1] != '{')
        return std::nullopt;
    constexpr std::uint64_t Max = std::numeric_limits<std::int64_t>::max();
    std::uint64_t V = 0;
    for (std::size_t i = Start; i < End; ++i) {
        const auto d = std::uint64_t(Line[i] - '0');
        if (V > (Max - d) / 10)
            return std::nullopt;
        V = V * 10 + d;
    }
    return V;
}

bool ParseImapResponse(std::string_view Raw, TImapResponse& Out, const TImapLimits& Limits)
{
    Out = TImapResponse();
    const std::size_t Blank = Raw.find(' ');
    const std::string_view Head = Raw.substr(0, Blank);
    const std::string_view Rest = Blank == None ? std::string_view() : Raw.substr(Blank + 1);
    if (Head == "+") {
        // "+" alone is a continuation too: servers send it before a literal and as an empty challenge.
        Out.Kind = TImapResponse::TKind::Continuation;
        return ReadRespText(Rest, Out, Limits);
    }
    if (Blank == None)
        return false;
    if (Head == "*") {
        Out.Kind = TImapResponse::TKind::Untagged;
        return ReadUntagged(Rest, Out, Limits);
    }
    if (!IsTag(Head))
        return false;
    Out.Kind = TImapResponse::TKind::Tagged;
    Out.Tag.assign(Head);
    const std::string_view Word = Rest.substr(0, Rest.find(' '));
    Out.Name = UpperCase(Word);
    if (Out.Name != "OK" && Out.Name != "NO" && Out.Name != "BAD")
        return false;
    return Word.size() == Rest.size() || ReadRespText(Rest.substr(Word.size() + 1), Out, Limits);
}

const TImapValue* FetchItem(const TImapResponse& R, std::string_view Name)
{
    if (R.Data.size() != 1 || R.Data[0].Kind != TImapValue::TKind::List)
        return nullptr;
    const std::vector<TImapValue>& Items = R.Data[0].Items;
    for (std::size_t i = 0; i + 1 < Items.size(); i += 2)
        if (Items[i].Kind == TImapValue::TKind::Atom && SameText(Items[i].Text, Name))
            return &Items[i + 1];
    return nullptr;
}

std::optional<std::uint32_t> ImapNumber(std::string_view Text)
{
    // nz-number: no leading zero, so one number has one spelling.
    if (Text.empty() || Text.size() > 10 || Text[0] == '0')
        return std::nullopt;
    return Number32(Text);
}

std::string ImapSequenceSet(std::vector<std::uint32_t> Numbers)
{
    std::sort(Numbers.begin(), Numbers.end());
    Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
    // 0 names no message and has no place in a set.
    if (!Numbers.empty() && Numbers.front() == 0)
        Numbers.erase(Numbers.begin());
    std::string Out;
    for (std::size_t i = 0; i < Numbers.size();) {
        std::size_t j = i;
        while (j + 1 < Numbers.size() && std::uint64_t(Numbers[j + 1]) == std::uint64_t(Numbers[j]) + 1)
            ++j;
        if (!Out.empty())
            Out += ',';
        Out += std::to_string(Numbers[i]);
        if (j > i) {
            Out += ':';
            Out += std::to_string(Numbers[j]);
        }
        i = j + 1;
    }
    return Out;
}

std::optional<std::vector<std::uint32_t>> ParseImapSequenceSet(std::string_view Text, std::size_t MaxNumbers)
{
    std::vector<std::uint32_t> Out;
    std::uint64_t Total = 0;
    std::size_t Pos = 0;
    for (;;) {
        const std::size_t Comma = Text.find(',', Pos);
        const std::string_view Item = Text.substr(Pos, Comma == None ? None : Comma - Pos);
        const std::size_t Colon = Item.find(':');
        const std::optional<std::uint32_t> From = ImapNumber(Item.substr(0, Colon));
        const std::optional<std::uint32_t> To = Colon == None ? From : ImapNumber(Item.substr(Colon + 1));
        if (!From || !To)
            return std::nullopt;
        const std::uint64_t Low = std::min(*From, *To);
        const std::uint64_t High = std::max(*From, *To);
        // Counted before a single number is written, so "1:4294967295" costs nothing.
        Total += High - Low + 1;
        if (Total > MaxNumbers)
            return std::nullopt;
        for (std::uint64_t n = Low; n <= High; ++n)
            Out.push_back(static_cast<std::uint32_t>(n));
        if (Comma == None)
            break;
        Pos = Comma + 1;
    }
    return Out;
}

std::optional<std::string> ImapQuoted(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size() + 2);
    Out += '"';
    for (char c : Text) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0 || u == '\r' || u == '\n' || u >= 0x80)
            return std::nullopt;
        if (c == '"' || c == '\\')
            Out += '\\';
        Out += c;
    }
    Out += '"';
    return Out;
}

std::optional<std::string> DecodeMailboxName(std::string_view Wire)
{
    std::string Out;
    std::size_t i = 0;
    while (i < Wire.size()) {
        const char c = Wire[i];
        if (IsCtlOr8Bit(c))
            return std::nullopt;
        if (c != '&') {
            Out += c;
            ++i;
            continue;
        }
        const std::size_t End = Wire.find('-', i + 1);
        if (End == None)
            return std::nullopt;
        if (End == i + 1) {
            Out += '&';
            i = End + 1;
            continue;
        }
        std::uint32_t Bits = 0;
        int BitCount = 0;
        char32_t High = 0;  // a high surrogate waiting for its low half
        for (std::size_t k = i + 1; k < End; ++k) {
            const int Digit = Base64DigitValue(Wire[k], ',');
            if (Digit < 0)
                return std::nullopt;
            Bits = (Bits << 6) | std::uint32_t(Digit);
            BitCount += 6;
            if (BitCount < 16)
                continue;
            BitCount -= 16;
            const char32_t Unit = (Bits >> BitCount) & 0xFFFF;
            Bits &= (1u << BitCount) - 1;
            if (High != 0) {
                if (Unit < 0xDC00 || Unit > 0xDFFF)
                    return std::nullopt;
                AppendUtf8(Out, 0x10000 + ((High - 0xD800) << 10) + (Unit - 0xDC00));
                High = 0;
            } else if (Unit >= 0xD800 && Unit <= 0xDBFF) {
                High = Unit;
            } else if (Unit >= 0xDC00 && Unit <= 0xDFFF) {
                return std::nullopt;
            } else if ((Unit >= 0x20 && Unit <= 0x7E) || Unit == 0) {
                // Printable ASCII has one form only, the plain one, or names that look alike would
                // differ; a NUL has no place in a name at all.
                return std::nullopt;
            } else {
                AppendUtf8(Out, Unit);
            }
        }
        // What is left over is the zero padding of the last digit: fewer than 6 bits, all 0. More
        // means an odd number of bytes or a superfluous digit.
        if (High != 0 || BitCount >= 6 || Bits != 0)
            return std::nullopt;
        i = End + 1;
    }
    return Out;
}

std::string EncodeMailboxName(std::string_view Utf8)
{
    std::string Out;
    std::uint32_t Bits = 0;
    int BitCount = 0;
    bool Shifted = false;
    const auto Shift = [&](char16_t Unit) {
        Bits = (Bits << 16) | Unit;
        BitCount += 16;
        while (BitCount >= 6) {
            BitCount -= 6;
            Out += MailboxBase64[(Bits >> BitCount) & 0x3F];
        }
        Bits &= (1u << BitCount) - 1;
    };
    const auto Unshift = [&] {
        if (!Shifted)
            return;
        if (BitCount > 0)
            Out += MailboxBase64[(Bits << (6 - BitCount)) & 0x3F];
        Out += '-';
        Bits = 0;
        BitCount = 0;
        Shifted = false;
    };
    std::size_t i = 0;
    while (i < Utf8.size()) {
        const char32_t Cp = NextCodePoint(Utf8, i);
        if (Cp >= 0x20 && Cp <= 0x7E) {
            Unshift();
            Out += char(Cp);
            if (Cp == '&')
                Out += '-';
            continue;
        }
        if (!Shifted) {
            Out += '&';
            Shifted = true;
        }
        if (Cp >= 0x10000) {
            Shift(char16_t(0xD800 + ((Cp - 0x10000) >> 10)));
            Shift(char16_t(0xDC00 + ((Cp - 0x10000) & 0x3FF)));
        } else {
            Shift(char16_t(Cp));
        }
    }
    Unshift();
    return Out;
}

}  // namespace ostrel
