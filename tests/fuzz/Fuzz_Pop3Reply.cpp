// The POP3 reply parsers on every line of the input, as a server could send them: status lines, lines
// of a multi-line reply, UIDL and LIST lines, and arguments that must not smuggle a line break.
#include <charconv>
#include <limits>

#include "FuzzSupport.h"
#include "Unit_Pop3Reply.h"
#include "Unit_Text.h"

using namespace ostrel;

namespace {

void CheckLine(std::string_view Line)
{
    const TReplyKind Kind = ReplyKind(Line);
    if (Kind == TReplyKind::Ok)
        OSTREL_REQUIRE(StartsWithText(Line, "+OK"));
    if (Kind == TReplyKind::Err)
        OSTREL_REQUIRE(StartsWithText(Line, "-ERR"));

    // The text is a view into the line itself, never past its end.
    const std::string_view Text = ReplyText(Line);
    if (!Text.empty())
        OSTREL_REQUIRE(Text.data() >= Line.data() && Text.data() + Text.size() == Line.data() + Line.size());

    std::string Stuffed(Line);
    const bool Last = UnstuffLine(Stuffed);
    OSTREL_REQUIRE(Last == (Line == "."));
    if (!Last)
        OSTREL_REQUIRE(Stuffed == (!Line.empty() && Line[0] == '.' ? Line.substr(1) : Line));

    const std::string Uid = UidFromUidlLine(Line);
    OSTREL_REQUIRE(Uid.size() <= Line.size() && Line.ends_with(Uid));

    // A size that is read is the very number the text holds after its first blank.
    const std::int32_t Size = SizeFromListText(Line);
    OSTREL_REQUIRE(Size >= -1);
    if (Size >= 0) {
        std::string_view Digits = Line.substr(Line.find(' ') + 1);
        std::int64_t V = -1;
        const auto [End, Err] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), V);
        OSTREL_REQUIRE(Err == std::errc() && V == Size);
        for (const char* p = End; p != Digits.data() + Digits.size(); ++p)
            OSTREL_REQUIRE(*p == ' ' || *p == '\t');
    }

    // A response code is a short bracketed word at the start of the text, upper-cased.
    const std::string Code = ResponseCode(Line);
    if (!Code.empty()) {
        OSTREL_REQUIRE(Code.size() <= 63 && Text.size() > Code.size() + 1 && Text[0] == '[');
        OSTREL_REQUIRE(UpperCase(Text.substr(1, Code.size())) == Code && Text[Code.size() + 1] == ']');
        for (char c : Code)
            OSTREL_REQUIRE(c > ' ' && c <= '~' && !(c >= 'a' && c <= 'z'));
    }
    TCapabilities Caps;
    AddCapability(Caps, Line);
    OSTREL_REQUIRE(Caps.Sasl.size() <= 64);
    for (const std::string& M : Caps.Sasl)
        OSTREL_REQUIRE(!M.empty() && Line.size() >= M.size());

    std::string Command;
    if (MakeCommand("UIDL", Line, Command)) {
        OSTREL_REQUIRE(Command.ends_with("\r\n"));
        const std::string_view Body = std::string_view(Command).substr(0, Command.size() - 2);
        OSTREL_REQUIRE(Body.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    } else {
        OSTREL_REQUIRE(Line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    // The whole input once as one "line" (the argument check wants to see line breaks), then line by
    // line as the client splits a reply.
    CheckLine(In);
    std::size_t Start = 0;
    while (Start <= In.size()) {
        std::size_t End = In.find('\n', Start);
        if (End == std::string_view::npos)
            End = In.size();
        std::string_view Line = In.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        CheckLine(Line);
        Start = End + 1;
    }
    return 0;
}
