// Thunderbird's prefs.js, and the folder URIs its identities name their folders by.
#include "Unit_ThunderbirdPrefs.h"

#include <algorithm>

#include "Unit_MailClientParts.h"
#include "Unit_MailDisk.h"

namespace ostrel::mailfiles {
namespace {

// Appends one code point as one to four UTF-8 bytes: the lead byte holds the top bits and each
// later byte six more. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void AppendUtf8(std::string& Out, char32_t c)
{
    if (c < 0x80) {
        Out += static_cast<char>(c);
    } else if (c < 0x800) {
        Out += static_cast<char>(0xC0 | (c >> 6));
        Out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        Out += static_cast<char>(0xE0 | (c >> 12));
        Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (c >> 18));
        Out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Rejects the whole text at the first character that is not a hex digit, so "2F" gives 47 and "2G"
// nothing. There is no overflow check: callers pass two or four digits.
std::optional<unsigned> HexValue(std::string_view S)
{
    unsigned v = 0;
    for (char c : S) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}

// A JavaScript string literal at S[At] ("..." with backslash escapes, \uXXXX as UTF-16); At ends past it.
std::optional<std::string> JsString(std::string_view S, std::size_t& At)
{
    // At stays put when there is no opening quote, which lets ReadPrefs read the same spot as a
    // bare value.
    if (At >= S.size() || S[At] != '"')
        return std::nullopt;
    std::string Out;
    char32_t High = 0;  // the first half of a surrogate pair
    for (++At; At < S.size(); ++At) {
        char c = S[At];
        if (c == '"') {
            ++At;
            return Out;
        }
        if (c != '\\' || At + 1 >= S.size()) {
            Out += c;
            continue;
        }
        c = S[++At];
        if (c == 'u' && At + 4 < S.size()) {
            if (const auto Unit = HexValue(S.substr(At + 1, 4))) {
                At += 4;
                // A first half writes nothing by itself; it waits in High for its second half.
                // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                if (*Unit >= 0xD800 && *Unit < 0xDC00) {
                    High = *Unit;
                } else if (*Unit >= 0xDC00 && *Unit < 0xE000 && High) {
                    AppendUtf8(Out, 0x10000 + ((High - 0xD800) << 10) + (*Unit - 0xDC00));
                    High = 0;
                } else {
                    AppendUtf8(Out, *Unit);
                }
                continue;
            }
        }
        Out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    // The closing quote never came; At is now at the end of S.
    return std::nullopt;
}

std::string PercentDecoded(std::string_view S)
{
    std::string Out;
    for (std::size_t i = 0; i < S.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands.
        const std::optional<unsigned> Byte =
            S[i] == '%' && i + 2 < S.size() ? HexValue(S.substr(i + 1, 2)) : std::nullopt;
        if (Byte) {
            Out += static_cast<char>(*Byte);
            i += 2;
        } else {
            Out += S[i];
        }
    }
    return Out;
}

}  // namespace

std::map<std::string, std::string> ReadPrefs(const std::string& Path)
{
    std::map<std::string, std::string> Prefs;
    const std::optional<std::string> Text = ReadSmallFile(Path);
    if (!Text)
        return Prefs;
    std::string_view Rest = *Text;
    while (!Rest.empty()) {
        // The last line may lack its newline: find then gives npos, and min turns that into the
        // rest of the text.
        const std::size_t Eol = std::min(Rest.find('\n'), Rest.size());
        const std::string_view Line = Trimmed(Rest.substr(0, Eol));
        Rest.remove_prefix(std::min(Eol + 1, Rest.size()));
        constexpr std::string_view Call = "user_pref(";
        if (!Line.starts_with(Call))
            continue;
        std::size_t At = Call.size();
        const std::optional<std::string> Name = JsString(Line, At);
        while (At < Line.size() && (Line[At] == ' ' || Line[At] == ','))
            ++At;
        if (!Name)
            continue;
        // A name set twice keeps its last value. An unterminated string leaves At at the line's
        // end, so no ')' is found and the line is skipped.
        if (const std::optional<std::string> Value = JsString(Line, At))
            Prefs[*Name] = *Value;
        else if (const std::size_t Close = Line.find(')', At); Close != std::string_view::npos)
            Prefs[*Name] = std::string(Trimmed(Line.substr(At, Close - At)));
    }
    return Prefs;
}

std::optional<TFolderUri> ParseFolderUri(std::string_view Uri)
{
    const std::size_t Scheme = Uri.find("://");
    if (Scheme == std::string_view::npos)
        return std::nullopt;
    Uri.remove_prefix(Scheme + 3);
    const std::size_t Slash = std::min(Uri.find('/'), Uri.size());
    const std::string_view Authority = Uri.substr(0, Slash);
    const std::size_t At = Authority.rfind('@');
    TFolderUri F;
    F.User = At == std::string_view::npos ? std::string() : PercentDecoded(Authority.substr(0, At));
    F.Host = PercentDecoded(At == std::string_view::npos ? Authority : Authority.substr(At + 1));
    // i stands on a slash at the start of each round. Empty segments are dropped, so "//Sent/"
    // gives just "Sent"; without any slash the loop doesn't run and Path stays empty.
    for (std::size_t i = Slash; i < Uri.size();) {
        const std::size_t Next = std::min(Uri.find('/', i + 1), Uri.size());
        if (Next > i + 1)
            F.Path = JoinPath(F.Path, PercentDecoded(Uri.substr(i + 1, Next - i - 1)));
        i = Next;
    }
    if (F.Host.empty() || F.Path.empty())
        return std::nullopt;
    return F;
}

std::string SbdPath(const std::string& UriPath)
{
    std::string Out;
    // Every part but the last gets ".sbd", so "A/B/C" becomes "A.sbd/B.sbd/C" and a lone "Sent" is
    // unchanged.
    for (std::size_t At = 0; At < UriPath.size();) {
        const std::size_t Slash = std::min(UriPath.find('/', At), UriPath.size());
        if (!Out.empty())
            Out += ".sbd/";
        Out.append(UriPath, At, Slash - At);
        At = Slash + 1;
    }
    return Out;
}

}  // namespace ostrel::mailfiles
