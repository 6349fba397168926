// The built-in tests on subject, recipients and sender. Positions below count bytes; a byte outside
// the text belongs to no class.
#include "Unit_Filters.h"

#include <iterator>
#include <optional>

#include "Unit_CharClass.h"
#include "Unit_Reasons.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// Says that the test found spam, and gives its finding when one is asked for: Text makes it only then,
// so that the walks over a long list build no sentence for a message they keep.
template <class TText>
bool Spam(std::string* Finding, TText Text)
{
    // Text runs here, before the calling test returns, so its lambda may hold the test's local
    // views and positions by reference. The result is copied into Finding, whether Text gives a
    // plain literal or a filled-in string.
    if (Finding)
        *Finding = Text();
    // Returning true for every call lets a test end with "return Spam(...)"; the verdict is the
    // same with or without a Finding.
    return true;
}

// The first word of S that F accepts; words are the runs between single spaces, empty ones included.
template <class TFn>
std::optional<std::string_view> FirstWord(std::string_view S, TFn F)
{
    // "a  b" is offered to F as "a", "" and "b", and an empty S as one empty word, so F must cope
    // with empty input. The optional keeps "no word" apart from an accepted empty one. The word
    // returned is a view into S and lives no longer than its text.
    std::size_t Start = 0;
    for (;;) {
        const auto Space = S.find(' ', Start);
        const auto Length = Space == std::string_view::npos ? std::string_view::npos : Space - Start;
        const std::string_view Word = S.substr(Start, Length);
        if (F(Word))
            return Word;
        if (Space == std::string_view::npos)
            return std::nullopt;
        // After a trailing space Start equals S.size(). That is still a valid position for substr,
        // which gives one last empty word before the loop ends.
        Start = Space + 1;
    }
}

// Counter that grows at each byte passing Grow and falls to zero at any other: the Limit bytes that
// first bring it to Limit, or an empty view.
template <class TFn>
std::string_view FirstRun(std::string_view S, std::size_t Limit, TFn Grow)
{
    // Limit must be above 0, since callers read an empty view as "no run". The view has exactly
    // Limit bytes even when the run goes on: with Limit 5, "lengthwise" gives "ngthw".
    std::size_t Run = 0;
    for (std::size_t i = 0; i < S.size(); ++i) {
        Run = Grow(S[i]) ? Run + 1 : 0;
        if (Run >= Limit)
            return S.substr(i + 1 - Limit, Limit);
    }
    return {};
}

// Vowels raise the counter, "y" leaves it, anything else clears it: the stretch from the first vowel
// of the run to the third, or an empty view.
std::string_view VowelRun(std::string_view S)
{
    // "queue" gives "ueu": the first vowel sets Start to 1 and the third is reached at 3. A "y"
    // inside the run is part of the view, so "ayea" comes back whole, with four bytes for three
    // vowels.
    int Run = 0;
    std::size_t Start = 0;
    for (std::size_t i = 0; i < S.size(); ++i) {
        const char c = S[i];
        if (IsVowel(c)) {
            // Start moves only when a new run begins; a "y" does not clear Run, so the vowel after
            // it still belongs to the old Start.
            if (Run == 0)
                Start = i;
            ++Run;
        } else if (c != 'y' && c != 'Y') {
            Run = 0;
        }
        if (Run >= 3)
            return S.substr(Start, i - Start + 1);
    }
    return {};
}

// True for an empty view as well, so callers check the length first.
bool AllConsonants(std::string_view S)
{
    for (char c : S)
        if (!IsConsonant(c))
            return false;
    return true;
}

// The neighbours CheckSpacedLetters asks for on both sides of a lone character. Words in FirstWord
// are cut at spaces only, so "a-b" is one word there.
bool IsSeparator(char c) noexcept { return c == ' ' || c == '_' || c == '-' || c == '.'; }

// Brings a name and a mailbox name to a common form for CheckRecipientName: "John Doe" and
// "john.doe" both become "johndoe". A text with neither letters nor digits becomes empty.
std::string LettersAndDigits(std::string_view S)
{
    std::string R;
    for (char c : S)
        if (IsLetter(c) || IsDigit(c))
            R += LowerChar(c);
    return R;
}

// Tests 21 to 25 all read the sender through this, so Reply-To addresses play no part in them.
std::string_view SenderLocalPart(const TMyMessage& M) { return LocalPart(M.From.Address); }

// The index is the number the word stands for, so the order must stay. QT_TRANSLATE_NOOP leaves
// the literal as it is and only marks it for the translation tools; the sentence is translated
// later.
constexpr const char* CountWords[] = {
    QT_TRANSLATE_NOOP("Filters_Checks", "zero"), QT_TRANSLATE_NOOP("Filters_Checks", "one"),
    QT_TRANSLATE_NOOP("Filters_Checks", "two"),  QT_TRANSLATE_NOOP("Filters_Checks", "three"),
    QT_TRANSLATE_NOOP("Filters_Checks", "four"), QT_TRANSLATE_NOOP("Filters_Checks", "five"),
    QT_TRANSLATE_NOOP("Filters_Checks", "six"),
};

// Seven entries cover 0 to 6: 4 gives "four", 7 gives "7". CountWordOf goes the other way and
// knows only the words.
std::string CountWord(std::size_t n) { return n < std::size(CountWords) ? CountWords[n] : std::to_string(n); }

// What the tests found, each a whole sentence's end for "Built-in test: %1.". Quoted words stand in
// double quotes, as Quoted puts them.
constexpr const char* SubjectTooLong =
    QT_TRANSLATE_NOOP("Filters_Checks", "the subject is longer than 80 characters (%1)");
constexpr const char* SubjectOneCharacter =
    QT_TRANSLATE_NOOP("Filters_Checks", "the subject is a single character (\"%1\")");
constexpr const char* SubjectEmpty = QT_TRANSLATE_NOOP("Filters_Checks", "the subject is empty");
// Used when SubjectText is empty although Subject is not; SubjectEmpty is for the case where both
// are.
constexpr const char* SubjectOnlyPrefix =
    QT_TRANSLATE_NOOP("Filters_Checks", "the subject is nothing but a reply or forward prefix");
constexpr const char* DoubleSpace = QT_TRANSLATE_NOOP("Filters_Checks", "the subject has two spaces in a row");
constexpr const char* MixedAlphabet =
    QT_TRANSLATE_NOOP("Filters_Checks", "the subject word \"%1\" mixes Latin and Cyrillic letters");
constexpr const char* RepeatedChars = QT_TRANSLATE_NOOP("Filters_Checks", "five equal characters in a row (\"%1\")");
// %2 has no quotes of its own, unlike the other quoted findings, because CheckSpacedLetters quotes
// each character separately before joining them.
constexpr const char* SpacedLetters = QT_TRANSLATE_NOOP(
    "Filters_Checks", "%1 characters stand alone between spaces, dots, dashes or underscores (%2)");
constexpr const char* VowellessWord = QT_TRANSLATE_NOOP("Filters_Checks", "the subject word \"%1\" has no vowels");
constexpr const char* ConsonantRun = QT_TRANSLATE_NOOP("Filters_Checks", "five consonants in a row (\"%1\")");
constexpr const char* ConsonantEnding =
    QT_TRANSLATE_NOOP("Filters_Checks", "the subject ends in four consonants (\"%1\")");
constexpr const char* VowelRunFound = QT_TRANSLATE_NOOP("Filters_Checks", "three vowels in a row (\"%1\")");
constexpr const char* DigitBesideLetter = QT_TRANSLATE_NOOP("Filters_Checks", "a digit next to a letter (\"%1\")");
constexpr const char* DigitsOnly = QT_TRANSLATE_NOOP("Filters_Checks", "the subject is nothing but digits (\"%1\")");
constexpr const char* SpecialSign = QT_TRANSLATE_NOOP("Filters_Checks", "the subject contains the sign \"%1\"");
constexpr const char* DoubleUnderscore = QT_TRANSLATE_NOOP("Filters_Checks", "the subject contains \"__\"");
constexpr const char* AtWithoutDot = QT_TRANSLATE_NOOP("Filters_Checks", "an \"@\" without a dot after it (\"%1\")");
constexpr const char* TimeOfDay = QT_TRANSLATE_NOOP("Filters_Checks", "a time of day in a long subject (\"%1\")");
constexpr const char* LeftoverPrefix =
    QT_TRANSLATE_NOOP("Filters_Checks", "a reply or forward prefix is left at the start of the subject (\"%1\")");
constexpr const char* RecipientWithoutAnything =
    QT_TRANSLATE_NOOP("Filters_Checks", "the first recipient has neither a name nor an address");
constexpr const char* RecipientWithoutLetters =
    QT_TRANSLATE_NOOP("Filters_Checks", "the first recipient's name and mailbox name have no letters or digits");
constexpr const char* RecipientNameRepeats = QT_TRANSLATE_NOOP(
    "Filters_Checks", "the first recipient's name \"%1\" only repeats its mailbox name (\"%2\")");
constexpr const char* TooManyRecipients = QT_TRANSLATE_NOOP("Filters_Checks", "sent to more than two recipients (%1)");
constexpr const char* SelfAddressed = QT_TRANSLATE_NOOP("Filters_Checks", "the only recipient is the sender (%1)");
constexpr const char* NoSender = QT_TRANSLATE_NOOP("Filters_Checks", "the message has no sender address");
constexpr const char* SenderWithoutMailbox =
    QT_TRANSLATE_NOOP("Filters_Checks", "the sender's address \"%1\" has no mailbox name before an \"@\"");
constexpr const char* ShortSender =
    QT_TRANSLATE_NOOP("Filters_Checks", "the sender's mailbox name \"%1\" is shorter than three characters");
constexpr const char* SenderConsonantRun =
    QT_TRANSLATE_NOOP("Filters_Checks", "the sender's mailbox name has %1 consonants in a row (\"%2\")");
constexpr const char* SenderConsonantEnding =
    QT_TRANSLATE_NOOP("Filters_Checks", "the sender's mailbox name ends in three consonants (\"%1\")");
constexpr const char* SenderVowelRun =
    QT_TRANSLATE_NOOP("Filters_Checks", "the sender's mailbox name has three vowels in a row (\"%1\")");
constexpr const char* SenderDigits = QT_TRANSLATE_NOOP(
    "Filters_Checks", "the sender's mailbox name has a digit followed by another character (\"%1\")");

// The letters stand for %1, %2 in that order and must match what the test passes to FilledIn: "WT"
// means a count word, then words of the message. A sentence that is changed or added above needs
// its entry here to be recognised when a reason is read back.
constexpr TSentence Findings[] = {
    {"Filters_Checks", SubjectTooLong, "N"},
    {"Filters_Checks", SubjectOneCharacter, "T"},
    {"Filters_Checks", SubjectEmpty, ""},
    {"Filters_Checks", SubjectOnlyPrefix, ""},
    {"Filters_Checks", DoubleSpace, ""},
    {"Filters_Checks", MixedAlphabet, "T"},
    {"Filters_Checks", RepeatedChars, "T"},
    {"Filters_Checks", SpacedLetters, "WT"},
    {"Filters_Checks", VowellessWord, "T"},
    {"Filters_Checks", ConsonantRun, "T"},
    {"Filters_Checks", ConsonantEnding, "T"},
    {"Filters_Checks", VowelRunFound, "T"},
    {"Filters_Checks", DigitBesideLetter, "T"},
    {"Filters_Checks", DigitsOnly, "T"},
    {"Filters_Checks", SpecialSign, "T"},
    {"Filters_Checks", DoubleUnderscore, ""},
    {"Filters_Checks", AtWithoutDot, "T"},
    {"Filters_Checks", TimeOfDay, "T"},
    {"Filters_Checks", LeftoverPrefix, "T"},
    {"Filters_Checks", RecipientWithoutAnything, ""},
    {"Filters_Checks", RecipientWithoutLetters, ""},
    {"Filters_Checks", RecipientNameRepeats, "TT"},
    {"Filters_Checks", TooManyRecipients, "N"},
    {"Filters_Checks", SelfAddressed, "T"},
    {"Filters_Checks", NoSender, ""},
    {"Filters_Checks", SenderWithoutMailbox, "T"},
    {"Filters_Checks", ShortSender, "T"},
    {"Filters_Checks", SenderConsonantRun, "WT"},
    {"Filters_Checks", SenderConsonantEnding, "T"},
    {"Filters_Checks", SenderVowelRun, "T"},
    {"Filters_Checks", SenderDigits, "T"},
};

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const TSentence> CheckFindings() { return Findings; }

// Exact comparison, case included. The pointer returned is the table's own literal, not Text, so
// it outlives the reason being read and can serve as the translation key.
const char* CountWordOf(std::string_view Text)
{
    for (const char* Word : CountWords)
        if (Text == Word)
            return Word;
    return nullptr;
}

// Both limits are accepted: 2 and 80 bytes pass, 1 and 81 do not.
bool CheckSubjectLength(const TMyMessage& M, std::string* Finding)
{
    const std::size_t Length = M.SubjectText.size();
    if (Length >= 2 && Length <= 80)
        return false;
    // The return type is spelled out because the branches give both plain literals and FilledIn's
    // text, from which the compiler could not deduce a single type.
    return Spam(Finding, [&]() -> std::string {
        if (Length > 80)
            return FilledIn(SubjectTooLong, {std::to_string(Length)});
        if (Length == 1)
            return FilledIn(SubjectOneCharacter, {M.SubjectText});
        // Length is 0 here, the one case left after the two above.
        return M.Subject.empty() ? SubjectEmpty : SubjectOnlyPrefix;
    });
}

// From this test to CheckTimeStamp the subject is read from Subject, which still has its reply or
// forward prefix. CheckSubjectLength and CheckLeftoverPrefix read SubjectText instead.
bool CheckDoubleSpace(const TMyMessage& M, std::string* Finding)
{
    if (M.Subject.find("  ") == std::string::npos)
        return false;
    return Spam(Finding, [] { return DoubleSpace; });
}

bool CheckMixedAlphabet(const TMyMessage& M, std::string* Finding)
{
    const auto Word = FirstWord(M.Subject, [](std::string_view W) {
        bool Latin = false, Upper = false;
        for (char c : W) {
            const auto b = static_cast<unsigned char>(c);
            // The range runs from "A" to "z" without a gap, so the signs between "Z" and "a", such
            // as the underscore, count on this side too. The cast to unsigned matters: with a
            // signed char, bytes from 0xC0 up would be negative and fail both comparisons.
            Latin = Latin || (b >= 0x41 && b <= 0x7A);
            Upper = Upper || b >= 0xC0;
        }
        return Latin && Upper;
    });
    if (!Word)
        return false;
    return Spam(Finding, [&] { return FilledIn(MixedAlphabet, {*Word}); });
}

bool CheckRepeatedChars(const TMyMessage& M, std::string* Finding)
{
    const std::string& S = M.Subject;
    if (S.size() < 4)
        return false;
    // Run counts equal neighbouring pairs, not bytes: four pairs make five equal bytes. In "aaaaa"
    // it reaches 4 at p = 3, and the finding starts at p - 3 = 0. Case is ignored, so "aAaAa" is
    // found too.
    int Run = 0;
    for (std::size_t p = 0; p + 1 < S.size(); ++p) {
        Run = LowerChar(S[p]) == LowerChar(S[p + 1]) ? Run + 1 : 0;
        if (Run >= 4)
            return Spam(Finding, [&] { return FilledIn(RepeatedChars, {std::string_view(S).substr(p - 3, 5)}); });
    }
    return false;
}

bool CheckSpacedLetters(const TMyMessage& M, std::string* Finding)
{
    const std::string& S = M.Subject;
    if (S.size() < 8)
        return false;
    // Collects the lone characters in order; they need not be next to each other in the subject.
    // The first and last byte lack a neighbour and never count: "a b c d e f" yields b, c, d, e
    // and is spam, while "a b c d e" yields only three. A dash between two spaces counts as a lone
    // character.
    std::string Alone;
    for (std::size_t p = 1; p + 1 < S.size(); ++p)
        if (S[p] != ' ' && IsSeparator(S[p - 1]) && IsSeparator(S[p + 1]))
            Alone += S[p];
    if (Alone.size() < 4)
        return false;
    // For "a b c d e f" the finding starts with "four" and lists "b", "c", "d", "e". More than six
    // characters are counted in digits.
    return Spam(Finding, [&] {
        std::string Listed;
        for (char c : Alone)
            Listed += (Listed.empty() ? "" : ", ") + Quoted(std::string_view(&c, 1));
        return FilledIn(SpacedLetters, {CountWord(Alone.size()), Listed});
    });
}

bool CheckVowellessWord(const TMyMessage& M, std::string* Finding)
{
    // The size check comes first because AllConsonants accepts an empty word, and two spaces in a
    // row produce one. Words are cut at spaces only, so a digit or sign attached to a word clears
    // it.
    const auto Word = FirstWord(M.Subject, [](std::string_view W) { return W.size() >= 2 && AllConsonants(W); });
    if (!Word)
        return false;
    return Spam(Finding, [&] { return FilledIn(VowellessWord, {*Word}); });
}

bool CheckConsonantRun(const TMyMessage& M, std::string* Finding)
{
    if (M.Subject.size() < 5)
        return false;
    // Any byte that is not a consonant, a space included, restarts the count, so a run never spans
    // two words.
    const std::string_view Run = FirstRun(M.Subject, 5, IsConsonant);
    if (Run.empty())
        return false;
    return Spam(Finding, [&] { return FilledIn(ConsonantRun, {Run}); });
}

bool CheckConsonantEnding(const TMyMessage& M, std::string* Finding)
{
    // The bytes are taken from the very end, so a closing "!" or digit is enough to pass. "full
    // length" is found by its "ngth". A subject of just four consonants is too short for this
    // test, but CheckVowellessWord finds it as a word.
    const std::string_view S = M.Subject;
    if (S.size() < 5 || !AllConsonants(S.substr(S.size() - 4)))
        return false;
    return Spam(Finding,
                [&] { return FilledIn(ConsonantEnding, {S.substr(S.size() - 4)}); });
}

bool CheckVowelRun(const TMyMessage& M, std::string* Finding)
{
    if (M.Subject.size() < 3)
        return false;
    // A space clears the run, so vowels of neighbouring words are not added together.
    const std::string_view Run = VowelRun(M.Subject);
    if (Run.empty())
        return false;
    return Spam(Finding, [&] { return FilledIn(VowelRunFound, {Run}); });
}

bool CheckDigitBesideLetter(const TMyMessage& M, std::string* Finding)
{
    const std::string& S = M.Subject;
    if (S.size() < 3)
        return false;
    // Stops at the first digit that touches a letter; in "10 a1b" the digits of "10" touch none
    // and are passed over.
    for (std::size_t p = 0; p < S.size(); ++p) {
        if (!IsDigit(S[p]))
            continue;
        const bool Before = p > 0 && IsLetter(S[p - 1]);
        const bool After = p + 1 < S.size() && IsLetter(S[p + 1]);
        if (Before || After)
            return Spam(Finding, [&] {
                // The finding takes the digit with the neighbours that are letters. For "a1b", p
                // is 1 and From 0, giving 1 + 2 - 0 = 3 bytes; for "x1 y" the space is left out
                // and the length is 1 + 1 - 0 = 2.
                const std::size_t From = Before ? p - 1 : p;
                return FilledIn(DigitBesideLetter, {std::string_view(S).substr(From, p + (After ? 2 : 1) - From)});
            });
    }
    return false;
}

bool CheckDigitsOnly(const TMyMessage& M, std::string* Finding)
{
    // Without this check an empty subject would run through the loop below untouched and count as
    // digits only.
    if (M.Subject.empty())
        return false;
    // A space or a prefix is enough to fail: "2024" is found, "20 24" and "Re: 2024" are not.
    for (char c : M.Subject)
        if (!IsDigit(c))
            return false;
    return Spam(Finding, [&] { return FilledIn(DigitsOnly, {M.Subject}); });
}

bool CheckSpecialSigns(const TMyMessage& M, std::string* Finding)
{
    // The single signs are looked for before "__", so a subject with both is reported by its sign
    // even when the underscores come first.
    const auto Sign = M.Subject.find_first_of("$%|\x86");
    if (Sign != std::string::npos)
        return Spam(Finding, [&] { return FilledIn(SpecialSign, {std::string_view(M.Subject).substr(Sign, 1)}); });
    if (M.Subject.find("__") != std::string::npos)
        return Spam(Finding, [] { return DoubleUnderscore; });
    return false;
}

bool CheckAtSign(const TMyMessage& M, std::string* Finding)
{
    const std::string_view S = M.Subject;
    // Only the first "@" is examined, and one at the very end of the subject is let pass.
    const auto At = S.find('@');
    if (At == std::string_view::npos || At + 1 == S.size())
        return false;
    const auto Stop = S.find_first_of(". ", At + 1);
    if (Stop != std::string_view::npos && S[Stop] != ' ')
        return false;
    // The finding is the whole word around the "@", from after the last space before it up to Stop
    // or the end of the subject.
    return Spam(Finding, [&] {
        const auto Space = S.rfind(' ', At);
        const std::size_t From = Space == std::string_view::npos ? 0 : Space + 1;
        const std::size_t To = Stop == std::string_view::npos ? S.size() : Stop;
        return FilledIn(AtWithoutDot, {S.substr(From, To - From)});
    });
}

bool CheckTimeStamp(const TMyMessage& M, std::string* Finding)
{
    const std::string& S = M.Subject;
    // The pattern needs two colons with seconds after the second, so "12:05" alone is not a time
    // here. The length check also keeps the subtraction in the loop condition from wrapping round,
    // as the size is unsigned.
    if (S.size() < 28 || S.find(':') == std::string::npos)
        return false;
    // 0-based p is the first colon; it may stand at most 7 bytes before the end (1-based length - 7).
    for (std::size_t p = 1; p + 7 <= S.size() - 1; ++p)
        if (S[p] == ':' && S[p + 3] == ':' && IsDigit(S[p - 1]) && IsDigit(S[p + 1]) && IsDigit(S[p + 2]) &&
            IsDigit(S[p + 4]))
            return Spam(Finding, [&] {
                // The whole time, with the digits on either side that the test does not look at.
                std::size_t From = p - 1, To = p + 5;
                // The test matched only "2:05:3" of "12:05:33"; these two loops widen it to the
                // full time.
                while (From > 0 && IsDigit(S[From - 1]))
                    --From;
                while (To < S.size() && IsDigit(S[To]))
                    ++To;
                return FilledIn(TimeOfDay, {std::string_view(S).substr(From, To - From)});
            });
    return false;
}

bool CheckLeftoverPrefix(const TMyMessage& M, std::string* Finding)
{
    // No entry is the beginning of another, so their order does not change the result. The prefix
    // must be followed by a colon, bracket or space: "Reply" passes, "Re order" does not.
    for (std::string_view P : {"Re:", "Fw:", "Fwd:", "Re[", "Fw[", "Fwd[", "Re ", "Fw ", "Fwd "})
        if (StartsWithText(M.SubjectText, P))
            return Spam(Finding, [&] {
                // Quotes the message's own bytes, not the entry of the list.
                return FilledIn(LeftoverPrefix, {std::string_view(M.SubjectText).substr(0, P.size())});
            });
    return false;
}

bool CheckRecipientName(const TMyMessage& M, std::string* Finding)
{
    if (M.Recipients.empty())
        return false;
    // Later recipients and the Cc list are not looked at.
    const EmailAddressItem& R = M.Recipients.front();
    // Two empty texts are equal: an empty first recipient is spam too.
    const std::string Mailbox = LettersAndDigits(LocalPart(R.Address));
    // An address without a name passes as long as its mailbox name has a letter or digit, since
    // that differs from the empty name. "John Doe" with john.doe as mailbox name is spam.
    if (Mailbox != LettersAndDigits(R.Name))
        return false;
    return Spam(Finding, [&]() -> std::string {
        if (R.Name.empty() && R.Address.empty())
            return RecipientWithoutAnything;
        // Both reduced texts are equal by now, so an empty Mailbox means the name has no letters
        // or digits either. The case of two empty fields must come before this one, which would
        // take it as well.
        if (Mailbox.empty())
            return RecipientWithoutLetters;
        return FilledIn(RecipientNameRepeats, {R.Name, LocalPart(R.Address)});
    });
}

bool CheckRecipientCount(const TMyMessage& M, std::string* Finding)
{
    // Entries are counted as they stand, repeated addresses included: two in To and one in Cc make
    // 3 and are spam.
    const std::size_t Count = M.Recipients.size() + M.CCList.size();
    if (Count <= 2)
        return false;
    return Spam(Finding, [&] { return FilledIn(TooManyRecipients, {std::to_string(Count)}); });
}

bool CheckSelfAddressed(const TMyMessage& M, std::string* Finding)
{
    // Cc entries are not counted here, so a message to the sender alone with others in Cc is still
    // examined.
    if (M.Recipients.size() != 1)
        return false;
    const std::string& To = M.Recipients.front().Address;
    // The sender's name is compared as well, which finds mail that shows the recipient's address
    // as the sender's name while coming from another address.
    if (!SameText(To, M.From.Address) && !SameText(To, M.From.Name))
        return false;
    return Spam(Finding, [&] { return FilledIn(SelfAddressed, {To}); });
}

bool CheckShortSender(const TMyMessage& M, std::string* Finding)
{
    const std::string_view L = SenderLocalPart(M);
    // A missing address or mailbox name has length 0 and is spam too; the finding below tells the
    // cases apart, the most specific first.
    if (L.size() >= 3)
        return false;
    return Spam(Finding, [&]() -> std::string {
        if (M.From.Address.empty())
            return NoSender;
        if (L.empty())
            return FilledIn(SenderWithoutMailbox, {M.From.Address});
        return FilledIn(ShortSender, {L});
    });
}

bool CheckSenderConsonantRun(const TMyMessage& M, std::string* Finding)
{
    const bool LongSubject = M.SubjectText.size() >= 10 && M.SubjectText.find(' ') != std::string::npos;
    // Limit is the longest run still allowed, and a run of Limit + 1 is spam. A sender "smthbob"
    // has four consonants in a row: spam under a one-word subject, let pass under one of 10 bytes
    // or more with a space.
    const std::size_t Limit = LongSubject ? 4 : 3;
    const std::string_view L = SenderLocalPart(M);
    if (L.size() <= Limit)
        return false;
    const std::string_view Run = FirstRun(L, Limit + 1, IsConsonant);
    if (Run.empty())
        return false;
    return Spam(Finding, [&] {
        // Run has exactly Limit + 1 bytes, so the count reads "four" or "five" even when the
        // sender's run is longer.
        return FilledIn(SenderConsonantRun, {CountWord(Run.size()), Run});
    });
}

bool CheckSenderConsonantEnding(const TMyMessage& M, std::string* Finding)
{
    const std::string_view L = SenderLocalPart(M);
    // Mailbox names under five bytes are let pass. "marks" is found by its "rks"; "smith" passes
    // because its last three bytes hold a vowel.
    if (L.size() < 5 || !AllConsonants(L.substr(L.size() - 3)))
        return false;
    return Spam(Finding, [&] {
        return FilledIn(SenderConsonantEnding, {L.substr(L.size() - 3)});
    });
}

bool CheckSenderVowelRun(const TMyMessage& M, std::string* Finding)
{
    const std::string_view L = SenderLocalPart(M);
    if (L.size() < 3)
        return false;
    // Follows the same rule as for subjects: a dot or digit clears the run, a "y" does not.
    // "louie" gives "oui".
    const std::string_view Run = VowelRun(L);
    if (Run.empty())
        return false;
    return Spam(Finding, [&] { return FilledIn(SenderVowelRun, {Run}); });
}

bool CheckSenderDigits(const TMyMessage& M, std::string* Finding)
{
    const std::string_view L = SenderLocalPart(M);
    if (L.size() < 3)
        return false;
    // Digits at the end are accepted, as no byte follows the last one: "bob42" passes, while
    // "42bob" is spam with the finding "2b". The other byte may be a sign, so "b4.x" is found as
    // well.
    for (std::size_t p = 0; p + 1 < L.size(); ++p)
        if (IsDigit(L[p]) && !IsDigit(L[p + 1]))
            return Spam(Finding, [&] {
                return FilledIn(SenderDigits, {L.substr(p, 2)});
            });
    return false;
}

}  // namespace ostrel
