/*
 * Compares, searches and folds byte text, fills sentence templates in and reads them back.
 * SameText and StartsWithText rest on CompareText, so they share one case folding. Cut splits a
 * template into literals and placeholder numbers, and TReader matches a text against these pieces,
 * going back to try another split when one fails. Retell joins both directions: it reads a
 * sentence into parts, has each part told again and fills the translated template with the
 * results. The parts are views into the text that was read, which must outlive them.
 */
#include "Unit_Text.h"

#include <algorithm>
#include <array>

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
    // find reports an empty needle at position 0, so it has to be refused beforehand.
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
    // substr throws for a start beyond the end, and an exception leaving a noexcept function ends
    // the program.
    if (From >= S.size())
        return std::string_view::npos;
    const std::size_t Lf = S.find('\n', From);
    // The search for a CR stops at the LF, or covers the rest when there is none. In "ab\r\n" from
    // 0, Lf is 3 and Cr is 2, so 2 is returned. Cr counts from From, hence the sum below.
    const std::size_t Cr = S.substr(From, Lf == std::string_view::npos ? std::string_view::npos : Lf - From).find('\r');
    return Cr == std::string_view::npos ? Lf : From + Cr;
}

int CompareText(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
        const auto ca = static_cast<unsigned char>(UpperChar(a[i]));
        const auto cb = static_cast<unsigned char>(UpperChar(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// The placeholder %1 ... %9 at Template[i], as its index from 0, or -1.
int PlaceholderAt(std::string_view Template, std::size_t i) noexcept
{
    if (Template[i] != '%' || i + 1 >= Template.size() || Template[i + 1] < '1' || Template[i + 1] > '9')
        return -1;
    return Template[i + 1] - '1';
}

// A template cut at its placeholders: Literals has one piece more than Numbers.
struct TCutTemplate {
    std::vector<std::string_view> Literals;
    std::vector<std::size_t> Numbers;  // from 1
};

// "Hi %1, %2" gives the literals "Hi ", ", " and "" with the numbers 1 and 2. Placeholders side by
// side get an empty literal between them, and "%10" reads as %1 followed by "0".
TCutTemplate Cut(std::string_view Template)
{
    TCutTemplate T;
    std::size_t From = 0;
    for (std::size_t i = 0; i < Template.size(); ++i)
        if (const int N = PlaceholderAt(Template, i); N >= 0) {
            T.Literals.push_back(Template.substr(From, i - From));
            T.Numbers.push_back(static_cast<std::size_t>(N) + 1);
            From = i + 2;
            ++i;
        }
    T.Literals.push_back(Template.substr(From));
    return T;
}

// Reads the placeholders from the K-th on, the K-th starting at At, trying every place the literal
// after it occurs at until the rest reads as well.
struct TReader {
    std::string_view Text;
    const TCutTemplate& T;
    std::vector<std::string_view>& Parts;
    const std::function<bool(std::size_t, std::string_view)>& Fits;

    // Stores the part before asking Fits, so a refused try leaves its value in Parts until a later
    // try overwrites it.
    bool Take(std::size_t K, std::string_view Part) const
    {
        Parts[T.Numbers[K] - 1] = Part;
        return !Fits || Fits(T.Numbers[K], Part);
    }

    // Shorter parts are tried first. For "%1 in %2" and the text "a in b in c", %1 is "a" and %2
    // "b in c"; if Fits refuses that, %1 becomes "a in b" and %2 "c".
    bool From(std::size_t At, std::size_t K) const
    {
        const std::string_view After = T.Literals[K + 1];
        // The last placeholder has only one reading: the closing literal must end the text, and
        // everything before it is the part.
        if (K + 1 == T.Numbers.size()) {
            if (Text.size() - At < After.size() || !Text.substr(At).ends_with(After))
                return false;
            return Take(K, Text.substr(At, Text.size() - At - After.size()));
        }
        // An empty literal occurs everywhere, so End then moves one byte at a time, up to and
        // including the end of the text.
        for (std::size_t End = Text.find(After, At); End != std::string_view::npos;
             End = After.empty() ? (End < Text.size() ? End + 1 : std::string_view::npos) : Text.find(After, End + 1))
            if (Take(K, Text.substr(At, End - At)) && From(End + After.size(), K + 1))
                return true;
        return false;
    }
};

}  // namespace

std::string FilledIn(std::string_view Template, std::span<const std::string_view> Parts)
{
    // Only an estimate for reserve: a part used more than once may still make Out grow.
    std::size_t Size = Template.size();
    for (const std::string_view P : Parts)
        Size += P.size();
    std::string Out;
    Out.reserve(Size);
    std::size_t From = 0;
    for (std::size_t i = Template.find('%'); i != std::string_view::npos; i = Template.find('%', i + 1)) {
        const int N = PlaceholderAt(Template, i);
        // From stays put, so a "%" that is not replaced goes out with the next run of literal
        // text.
        if (N < 0 || static_cast<std::size_t>(N) >= Parts.size())
            continue;
        Out.append(Template.substr(From, i - From));
        // The search runs over Template and not over Out, so a "%1" inside a part is never
        // replaced in its turn.
        Out.append(Parts[static_cast<std::size_t>(N)]);
        From = i + 2;
        ++i;
    }
    Out.append(Template.substr(From));
    return Out;
}

std::string FilledIn(std::string_view Template, std::initializer_list<std::string_view> Parts)
{
    return FilledIn(Template, std::span<const std::string_view>(Parts.begin(), Parts.size()));
}

bool ReadFilledIn(std::string_view Text, std::string_view Template, std::vector<std::string_view>& Parts,
                  const std::function<bool(std::size_t Number, std::string_view Part)>& Fits)
{
    const TCutTemplate T = Cut(Template);
    std::size_t Count = 0;
    for (const std::size_t N : T.Numbers)
        Count = std::max(Count, N);
    // Sized by the highest number, not by how many placeholders there are: a template with only %2
    // gives two parts, the first empty.
    Parts.assign(Count, {});
    // TReader needs at least one placeholder to start from, so a plain template is compared whole.
    if (T.Numbers.empty())
        return Text == Template;
    if (!Text.starts_with(T.Literals.front()))
        return false;
    return TReader{Text, T, Parts, Fits}.From(T.Literals.front().size(), 0);
}

std::string Translated(TTranslate Translate, const char* Context, const char* Source)
{
    return Translate ? Translate(Context, Source) : std::string(Source);
}

bool Retell(std::string_view Text, std::span<const TSentence> Sentences, TTranslate Translate,
            const std::function<bool(char Kind, std::string_view Part, std::string& Told)>& Part, std::string& Out)
{
    std::vector<std::string_view> Parts;
    for (const TSentence& S : Sentences) {
        // New for each sentence, so that nothing told for a sentence that did not fit reaches the
        // next one. Nine places are enough for %1 to %9.
        std::array<std::string, 9> Told;
        const auto Fits = [&](std::size_t Number, std::string_view P) {
            // A placeholder without a letter in S.Parts refuses the reading. Told may still hold
            // text from an earlier try of the same sentence, so Part has to assign it and not
            // append to it.
            return Number <= S.Parts.size() && Part(S.Parts[Number - 1], P, Told[Number - 1]);
        };
        if (!ReadFilledIn(Text, S.Template, Parts, Fits))
            continue;
        std::vector<std::string_view> Views(Told.begin(), Told.begin() + static_cast<std::ptrdiff_t>(Parts.size()));
        // Parts go by number, so a translation may put its placeholders in another order.
        Out = FilledIn(Translated(Translate, S.Context, S.Template), Views);
        return true;
    }
    return false;
}

}  // namespace ostrel
