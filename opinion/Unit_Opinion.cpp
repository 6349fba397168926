#include "Unit_Opinion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

// Robinson's prior: a token seen n times weighs as n observations against Strength observations of
// Prior. The values are those the best-known header-and-body filters settled on.
constexpr double Strength = 0.45;
constexpr double Prior = 0.5;
// Tokens closer to 0.5 than this say nothing and are left out; at most MaxClues strongest count.
constexpr double MinDeviation = 0.1;
constexpr std::size_t MaxClues = 150;

constexpr std::string_view FirstLine = "Ostrel opinion 1";

void Add(std::uint32_t& N, std::uint32_t More) noexcept
{
    N = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{N} + More, UINT32_MAX));
}

void Down(std::uint32_t& N) noexcept
{
    if (N > 0)
        --N;
}

// The probability that a chi-square variable with V degrees of freedom (V even) exceeds X2. With at
// most MaxClues clues, V / 2 <= 150: where exp(-X2 / 2) underflows (X2 / 2 > 700), every term of the
// sum is below e^-300, so the underflow to 0 is the right answer.
double Chi2Q(double X2, std::size_t V)
{
    const double M = X2 / 2.0;
    double Term = std::exp(-M);
    double Sum = Term;
    for (std::size_t i = 1; i < V / 2; ++i) {
        Term *= M / static_cast<double>(i);
        Sum += Term;
    }
    return std::min(Sum, 1.0);
}

// The natural logarithm of a product of many factors in (0, 1], kept from underflowing by moving its
// exponent aside now and then.
class TLogProduct {
public:
    void Times(double F)
    {
        Mantissa *= F;
        if (Mantissa < 1e-200) {
            int E = 0;
            Mantissa = std::frexp(Mantissa, &E);
            Exponent += E;
        }
    }
    double Log() const { return std::log(Mantissa) + Exponent * std::numbers::ln2; }

private:
    double Mantissa = 1.0;
    long Exponent = 0;
};

struct TClue {
    double Prob;
    std::uint32_t Wanted;
};

template <typename T>
bool ReadNumber(std::string_view Text, T& Out, int Base = 10)
{
    if (Text.empty())
        return false;
    const auto R = std::from_chars(Text.data(), Text.data() + Text.size(), Out, Base);
    return R.ec == std::errc() && R.ptr == Text.data() + Text.size();
}

// Splits Line at tabs into exactly N fields.
bool Fields(std::string_view Line, std::string_view* Out, std::size_t N)
{
    for (std::size_t i = 0; i < N; ++i) {
        const auto Tab = Line.find('\t');
        if ((Tab == std::string_view::npos) != (i + 1 == N))
            return false;
        Out[i] = Line.substr(0, Tab);
        if (Tab != std::string_view::npos)
            Line.remove_prefix(Tab + 1);
    }
    return true;
}

}  // namespace

void TOpinion::Learn(std::span<const TToken> Tokens, bool Spam, std::uint32_t Day)
{
    Add(Spam ? SpamCount : WantedCount, 1);
    for (const TToken T : Tokens) {
        TTokenCounts& C = Counts[T];
        Add(Spam ? C.Spam : C.Wanted, 1);
        C.Day = std::max(C.Day, Day);
    }
    Bound();
}

void TOpinion::Unlearn(std::span<const TToken> Tokens, bool Spam)
{
    Down(Spam ? SpamCount : WantedCount);
    for (const TToken T : Tokens) {
        const auto It = Counts.find(T);
        if (It == Counts.end())
            continue;
        Down(Spam ? It->second.Spam : It->second.Wanted);
        if (It->second.Spam == 0 && It->second.Wanted == 0)
            Counts.erase(It);
    }
}

void TOpinion::Merge(const TOpinion& Other)
{
    Add(WantedCount, Other.WantedCount);
    Add(SpamCount, Other.SpamCount);
    for (const auto& [T, O] : Other.Counts) {
        TTokenCounts& C = Counts[T];
        Add(C.Wanted, O.Wanted);
        Add(C.Spam, O.Spam);
        C.Day = std::max(C.Day, O.Day);
    }
    Bound();
}

TVerdict TOpinion::Judge(std::span<const TToken> Tokens) const
{
    TVerdict V;
    V.Ready = Ready();
    if (!V.Ready)
        return V;
    std::vector<TClue> Clues;
    Clues.reserve(Tokens.size());
    const double NWanted = WantedCount;
    const double NSpam = SpamCount;
    for (const TToken T : Tokens) {
        const auto It = Counts.find(T);
        if (It == Counts.end())
            continue;
        const TTokenCounts& C = It->second;
        // A token counted more often than messages were (counts merged from a damaged file) is capped.
        const double W = std::min(C.Wanted / NWanted, 1.0);
        const double S = std::min(C.Spam / NSpam, 1.0);
        if (W + S <= 0)
            continue;
        const double P = S / (W + S);
        const double N = static_cast<double>(C.Wanted) + C.Spam;
        const double F = (Strength * Prior + N * P) / (Strength + N);
        if (std::abs(F - 0.5) >= MinDeviation)
            Clues.push_back({F, C.Wanted});
    }
    if (Clues.empty())
        return V;
    if (Clues.size() > MaxClues) {
        std::nth_element(Clues.begin(), Clues.begin() + MaxClues, Clues.end(), [](const TClue& A, const TClue& B) {
            return std::abs(A.Prob - 0.5) > std::abs(B.Prob - 0.5);
        });
        Clues.resize(MaxClues);
    }
    TLogProduct H;  // the product of f: tiny when the clues say wanted
    TLogProduct S;  // the product of 1 - f: tiny when they say spam
    double Strongest = 0.5;
    for (const TClue& C : Clues) {
        // Clamped so that a token seen only one way cannot make a logarithm infinite.
        const double F = std::clamp(C.Prob, 1e-6, 1 - 1e-6);
        H.Times(F);
        S.Times(1 - F);
        if (F < Strongest || (F == Strongest && C.Wanted > V.Similar)) {
            Strongest = F;
            V.Similar = C.Wanted;
        }
    }
    const std::size_t Df = 2 * Clues.size();
    // Each near 1 when its side's clues are far stronger than chance would make them.
    const double Wanted = 1.0 - Chi2Q(-2.0 * H.Log(), Df);
    const double Spam = 1.0 - Chi2Q(-2.0 * S.Log(), Df);
    V.Spamminess = std::clamp((Spam - Wanted + 1.0) / 2.0, 0.0, 1.0);
    return V;
}

void TOpinion::Prune(std::size_t Keep)
{
    if (Counts.size() <= Keep)
        return;
    struct TEntry {
        std::uint64_t Total;
        std::uint32_t Day;
        TToken Token;
    };
    std::vector<TEntry> All;
    All.reserve(Counts.size());
    for (const auto& [T, C] : Counts)
        All.push_back({std::uint64_t{C.Wanted} + C.Spam, C.Day, T});
    const std::size_t Drop = Counts.size() - Keep;
    // Rare first; among equally rare, the oldest; the token breaks ties so the result is the same on
    // every machine.
    std::nth_element(All.begin(), All.begin() + static_cast<std::ptrdiff_t>(Drop), All.end(),
                     [](const TEntry& A, const TEntry& B) {
                         return std::tie(A.Total, A.Day, A.Token) < std::tie(B.Total, B.Day, B.Token);
                     });
    for (std::size_t i = 0; i < Drop; ++i)
        Counts.erase(All[i].Token);
}

void TOpinion::Clear()
{
    WantedCount = SpamCount = 0;
    Counts.clear();
}

void TOpinion::SetMessages(std::uint32_t Wanted, std::uint32_t Spam) noexcept
{
    WantedCount = Wanted;
    SpamCount = Spam;
}

void TOpinion::SetToken(TToken T, const TTokenCounts& C)
{
    if (C.Wanted == 0 && C.Spam == 0)
        return;
    Counts[T] = C;
}

void TOpinion::Bound()
{
    if (Counts.size() > MaxOpinionTokens)
        Prune(MaxOpinionTokens / 10 * 9);
}

std::string EncodeOpinion(const TOpinion& O)
{
    std::vector<std::pair<TToken, TTokenCounts>> Rows(O.Table().begin(), O.Table().end());
    // Sorted, so that the same knowledge always gives the same bytes.
    std::sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::string Out(FirstLine);
    Out += "\nM\t" + std::to_string(O.WantedMessages()) + '\t' + std::to_string(O.SpamMessages()) + '\n';
    Out.reserve(Out.size() + Rows.size() * 28);
    char Hex[9];
    for (const auto& [T, C] : Rows) {
        const auto R = std::to_chars(Hex, Hex + 8, T, 16);
        const std::size_t Len = static_cast<std::size_t>(R.ptr - Hex);
        Out.append(8 - Len, '0');
        Out.append(Hex, Len);
        Out += '\t' + std::to_string(C.Wanted) + '\t' + std::to_string(C.Spam) + '\t' + std::to_string(C.Day) + '\n';
    }
    return Out;
}

bool DecodeOpinion(std::string_view Bytes, TOpinion& O)
{
    O.Clear();
    const auto FirstEnd = Bytes.find('\n');
    if (FirstEnd == std::string_view::npos || Bytes.substr(0, FirstEnd) != FirstLine)
        return false;
    Bytes.remove_prefix(FirstEnd + 1);
    std::size_t Read = 0;
    while (!Bytes.empty()) {
        const auto End = Bytes.find('\n');
        if (End == std::string_view::npos)
            break;  // a last line without its end may have been cut short
        const std::string_view Line = Bytes.substr(0, End);
        Bytes.remove_prefix(End + 1);
        std::string_view F[4];
        if (Line.starts_with("M\t")) {
            std::uint32_t W = 0, S = 0;
            if (Fields(Line.substr(2), F, 2) && ReadNumber(F[0], W) && ReadNumber(F[1], S))
                O.SetMessages(W, S);
            continue;
        }
        TToken T = 0;
        TTokenCounts C;
        if (!Fields(Line, F, 4) || F[0].size() != 8 || !ReadNumber(F[0], T, 16) || !ReadNumber(F[1], C.Wanted) ||
            !ReadNumber(F[2], C.Spam) || !ReadNumber(F[3], C.Day))
            continue;
        // A file grown past the bound by hand is read only as far as the bound.
        if (++Read > MaxOpinionTokens)
            break;
        O.SetToken(T, C);
    }
    return true;
}

}  // namespace ostrel
