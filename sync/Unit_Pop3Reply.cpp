#include "Unit_Pop3Reply.h"

#include <limits>

#include "Unit_Text.h"

namespace ostrel {
namespace {

bool StatusWord(std::string_view Line, std::string_view Word) noexcept
{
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

bool MakeCommand(std::string_view Verb, std::string_view Argument, std::string& Out)
{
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
