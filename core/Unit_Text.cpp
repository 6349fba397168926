#include "Unit_Text.h"

#include <algorithm>

namespace ostrel {

std::string LowerCase(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), LowerChar);
    return r;
}

std::string UpperCase(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), UpperChar);
    return r;
}

bool SameText(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

bool ContainsText(std::string_view Haystack, std::string_view Needle) noexcept
{
    return !Needle.empty() && Haystack.find(Needle) != std::string_view::npos;
}

bool ContainsNoCase(std::string_view Haystack, std::string_view Needle) noexcept
{
    if (Needle.empty())
        return false;
    const auto Hit = std::search(Haystack.begin(), Haystack.end(), Needle.begin(), Needle.end(),
                                 [](char a, char b) { return LowerChar(a) == LowerChar(b); });
    return Hit != Haystack.end();
}

bool StartsWithText(std::string_view S, std::string_view Prefix) noexcept
{
    return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

std::size_t FindLineEnd(std::string_view S, std::size_t From) noexcept
{
    if (From >= S.size())
        return std::string_view::npos;
    const std::size_t Lf = S.find('\n', From);
    const std::size_t Cr = S.substr(From, Lf == std::string_view::npos ? std::string_view::npos : Lf - From).find('\r');
    return Cr == std::string_view::npos ? Lf : From + Cr;
}

int CompareText(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(UpperChar(a[i]));
        const auto cb = static_cast<unsigned char>(UpperChar(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace ostrel
