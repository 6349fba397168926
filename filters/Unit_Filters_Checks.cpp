// The built-in tests on subject, recipients and sender. Positions below count bytes; a byte outside
// the text belongs to no class.
#include "Unit_Filters.h"

#include "Unit_CharClass.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// Calls F for every word of S: the runs between single spaces, empty ones included.
template <class TFn>
bool AnyWord(std::string_view S, TFn F)
{
    std::size_t Start = 0;
    for (;;) {
        const auto Space = S.find(' ', Start);
        if (F(S.substr(Start, Space == std::string_view::npos ? std::string_view::npos : Space - Start)))
            return true;
        if (Space == std::string_view::npos)
            return false;
        Start = Space + 1;
    }
}

// Counter that grows at each byte passing Grow and falls to zero at any other; true once it reaches Limit.
template <class TFn>
bool RunReaches(std::string_view S, std::size_t Limit, TFn Grow)
{
    std::size_t Run = 0;
    for (char c : S) {
        Run = Grow(c) ? Run + 1 : 0;
        if (Run >= Limit)
            return true;
    }
    return false;
}

// Vowels raise the counter, "y" leaves it, anything else clears it.
bool VowelRun(std::string_view S)
{
    int Run = 0;
    for (char c : S) {
        if (IsVowel(c))
            ++Run;
        else if (c != 'y' && c != 'Y')
            Run = 0;
        if (Run >= 3)
            return true;
    }
    return false;
}

bool AllConsonants(std::string_view S)
{
    for (char c : S)
        if (!IsConsonant(c))
            return false;
    return true;
}

bool IsSeparator(char c) noexcept { return c == ' ' || c == '_' || c == '-' || c == '.'; }

std::string LettersAndDigits(std::string_view S)
{
    std::string R;
    for (char c : S)
        if (IsLetter(c) || IsDigit(c))
            R += LowerChar(c);
    return R;
}

std::string_view SenderLocalPart(const TMyMessage& M) { return LocalPart(M.From.Address); }

}  // namespace

bool CheckSubjectLength(const TMyMessage& M) { return M.SubjectText.size() < 2 || M.SubjectText.size() > 80; }

bool CheckDoubleSpace(const TMyMessage& M) { return M.Subject.find("  ") != std::string::npos; }

bool CheckMixedAlphabet(const TMyMessage& M)
{
    return AnyWord(M.Subject, [](std::string_view W) {
        bool Latin = false, Upper = false;
        for (char c : W) {
            const auto b = static_cast<unsigned char>(c);
            Latin = Latin || (b >= 0x41 && b <= 0x7A);
            Upper = Upper || b >= 0xC0;
        }
        return Latin && Upper;
    });
}

bool CheckRepeatedChars(const TMyMessage& M)
{
    const std::string& S = M.Subject;
    if (S.size() < 4)
        return false;
    int Run = 0;
    for (std::size_t p = 0; p + 1 < S.size(); ++p) {
        Run = LowerChar(S[p]) == LowerChar(S[p + 1]) ? Run + 1 : 0;
        if (Run >= 4)
            return true;
    }
    return false;
}

bool CheckSpacedLetters(const TMyMessage& M)
{
    const std::string& S = M.Subject;
    if (S.size() < 8)
        return false;
    int Count = 0;
    for (std::size_t p = 1; p + 1 < S.size(); ++p)
        if (S[p] != ' ' && IsSeparator(S[p - 1]) && IsSeparator(S[p + 1]))
            ++Count;
    return Count >= 4;
}

bool CheckVowellessWord(const TMyMessage& M)
{
    return AnyWord(M.Subject, [](std::string_view W) { return W.size() >= 2 && AllConsonants(W); });
}

bool CheckConsonantRun(const TMyMessage& M)
{
    return M.Subject.size() >= 5 && RunReaches(M.Subject, 5, IsConsonant);
}

bool CheckConsonantEnding(const TMyMessage& M)
{
    const std::string_view S = M.Subject;
    return S.size() >= 5 && AllConsonants(S.substr(S.size() - 4));
}

bool CheckVowelRun(const TMyMessage& M) { return M.Subject.size() >= 3 && VowelRun(M.Subject); }

bool CheckDigitBesideLetter(const TMyMessage& M)
{
    const std::string& S = M.Subject;
    if (S.size() < 3)
        return false;
    for (std::size_t p = 0; p < S.size(); ++p)
        if (IsDigit(S[p]) && ((p > 0 && IsLetter(S[p - 1])) || (p + 1 < S.size() && IsLetter(S[p + 1]))))
            return true;
    return false;
}

bool CheckDigitsOnly(const TMyMessage& M)
{
    if (M.Subject.empty())
        return false;
    for (char c : M.Subject)
        if (!IsDigit(c))
            return false;
    return true;
}

bool CheckSpecialSigns(const TMyMessage& M)
{
    return M.Subject.find_first_of("$%|\x86") != std::string::npos || M.Subject.find("__") != std::string::npos;
}

bool CheckAtSign(const TMyMessage& M)
{
    const std::string_view S = M.Subject;
    const auto At = S.find('@');
    if (At == std::string_view::npos || At + 1 == S.size())
        return false;
    const auto Stop = S.find_first_of(". ", At + 1);
    return Stop == std::string_view::npos || S[Stop] == ' ';
}

bool CheckTimeStamp(const TMyMessage& M)
{
    const std::string& S = M.Subject;
    if (S.size() < 28 || S.find(':') == std::string::npos)
        return false;
    // 0-based p is the first colon; it may stand at most 7 bytes before the end (1-based length - 7).
    for (std::size_t p = 1; p + 7 <= S.size() - 1; ++p)
        if (S[p] == ':' && S[p + 3] == ':' && IsDigit(S[p - 1]) && IsDigit(S[p + 1]) && IsDigit(S[p + 2]) &&
            IsDigit(S[p + 4]))
            return true;
    return false;
}

bool CheckLeftoverPrefix(const TMyMessage& M)
{
    for (std::string_view P : {"Re:", "Fw:", "Fwd:", "Re[", "Fw[", "Fwd[", "Re ", "Fw ", "Fwd "})
        if (StartsWithText(M.SubjectText, P))
            return true;
    return false;
}

bool CheckRecipientName(const TMyMessage& M)
{
    if (M.Recipients.empty())
        return false;
    const EmailAddressItem& R = M.Recipients.front();
    // Two empty texts are equal: an empty first recipient is spam too.
    return LettersAndDigits(LocalPart(R.Address)) == LettersAndDigits(R.Name);
}

bool CheckRecipientCount(const TMyMessage& M) { return M.Recipients.size() + M.CCList.size() > 2; }

bool CheckSelfAddressed(const TMyMessage& M)
{
    if (M.Recipients.size() != 1)
        return false;
    const std::string& To = M.Recipients.front().Address;
    return SameText(To, M.From.Address) || SameText(To, M.From.Name);
}

bool CheckShortSender(const TMyMessage& M) { return SenderLocalPart(M).size() < 3; }

bool CheckSenderConsonantRun(const TMyMessage& M)
{
    const bool LongSubject = M.SubjectText.size() >= 10 && M.SubjectText.find(' ') != std::string::npos;
    const std::size_t Limit = LongSubject ? 4 : 3;
    const std::string_view L = SenderLocalPart(M);
    return L.size() > Limit && RunReaches(L, Limit + 1, IsConsonant);
}

bool CheckSenderConsonantEnding(const TMyMessage& M)
{
    const std::string_view L = SenderLocalPart(M);
    return L.size() >= 5 && AllConsonants(L.substr(L.size() - 3));
}

bool CheckSenderVowelRun(const TMyMessage& M)
{
    const std::string_view L = SenderLocalPart(M);
    return L.size() >= 3 && VowelRun(L);
}

bool CheckSenderDigits(const TMyMessage& M)
{
    const std::string_view L = SenderLocalPart(M);
    if (L.size() < 3)
        return false;
    for (std::size_t p = 0; p + 1 < L.size(); ++p)
        if (IsDigit(L[p]) && !IsDigit(L[p + 1]))
            return true;
    return false;
}

}  // namespace ostrel
