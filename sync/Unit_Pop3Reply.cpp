/*
 * Turns raw POP3 lines into values, and a verb with its argument into a line to send, keeping no
 * state between calls. ReplyText cuts the text out of a status line for ResponseCode, and its
 * result has the shape SizeFromListText reads. Malformed input is answered with -1, false or an
 * empty result.
 */
#include "Unit_Pop3Reply.h"

#include <limits>

#include "Unit_Text.h"

namespace ostrel {
namespace {

bool StatusWord(std::string_view Line, std::string_view Word) noexcept
{
    // The word must fill the line or be followed by a blank, so "+OKAY" is not "+OK". The size
    // test comes first because Line[Word.size()] would be out of range on a line that is just the
    // word.
    return StartsWithText(Line, Word) && (Line.size() == Word.size() || Line[Word.size()] == ' ');
}

}  // namespace

TReplyKind ReplyKind(std::string_view StatusLine) noexcept
{
    if (StatusWord(StatusLine, "+OK"))
        return TReplyKind::Ok;
    if (StatusWord(StatusLine, "-ERR"))
        return TReplyKind::Err;
    return TReplyKind::Other;
}

std::string_view ReplyText(std::string_view StatusLine) noexcept
{
    const auto Blank = StatusLine.find(' ');
    return Blank == std::string_view::npos ? std::string_view() : StatusLine.substr(Blank + 1);
}

bool UnstuffLine(std::string& Line)
{
    if (Line == ".")
        return true;
    // ".." becomes "." and still returns false, so a text line of one dot is not mistaken for the
    // end.
    if (!Line.empty() && Line[0] == '.')
        Line.erase(0, 1);
    return false;
}

std::string UidFromUidlLine(std::string_view Line)
{
    const auto Blank = Line.find(' ');
    return std::string(Blank == std::string_view::npos ? Line : Line.substr(Blank + 1));
}

std::int32_t SizeFromListText(std::string_view Text) noexcept
{
    const auto Blank = Text.find(' ');
    if (Blank == std::string_view::npos)
        return -1;
    std::string_view Digits = Text.substr(Blank + 1);
    while (!Digits.empty() && (Digits.back() == ' ' || Digits.back() == '\t'))
        Digits.remove_suffix(1);
    // Ten digits suffice for 2147483647 and keep V at 9999999999 at most, so the 64-bit sum cannot
    // overflow; "2147483648" passes here and gives -1 at the end.
    if (Digits.empty() || Digits.size() > 10)
        return -1;
    std::int64_t V = 0;
    for (char c : Digits) {
        if (c < '0' || c > '9')
            return -1;
        V = V * 10 + (c - '0');
    }
    return V > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(V);
}

std::string ResponseCode(std::string_view StatusLine)
{
    const std::string_view Text = ReplyText(StatusLine);
    if (Text.empty() || Text[0] != '[')
        return {};
    const auto End = Text.find(']');
    // A code is short printable ASCII without blanks; anything else is ordinary text.
    if (End == std::string_view::npos || End == 1 || End > 64)
        return {};
    const std::string_view Code = Text.substr(1, End - 1);
    for (char c : Code)
        if (c <= ' ' || c > '~')
            return {};
    return UpperCase(Code);
}

void AddCapability(TCapabilities& Caps, std::string_view Line)
{
    std::vector<std::string> Words;
    std::size_t i = 0;
    while (i < Line.size()) {
        while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t'))
            ++i;
        const std::size_t Start = i;
        while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t')
            ++i;
        if (i > Start)
            Words.push_back(UpperCase(Line.substr(Start, i - Start)));
    }
    if (Words.empty())
        return;
    // The cap of 64 counts mechanisms over all lines added to the same Caps; "SASL PLAIN LOGIN"
    // adds two.
    if (Words[0] == "STLS")
        Caps.Stls = true;
    else if (Words[0] == "PIPELINING")
        Caps.Pipelining = true;
    else if (Words[0] == "SASL")
        for (std::size_t w = 1; w < Words.size() && Caps.Sasl.size() < 64; ++w)
            Caps.Sasl.push_back(Words[w]);
}

bool MakeCommand(std::string_view Verb, std::string_view Argument, std::string& Out)
{
    // The length 3 is spelled out because a view made from the bare literal would stop before its
    // NUL and not search for it. Out stays untouched on failure.
    if (Argument.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    Out.assign(Verb);
    if (!Argument.empty()) {
        Out += ' ';
        Out += Argument;
    }
    Out += "\r\n";
    return true;
}

}  // namespace ostrel
