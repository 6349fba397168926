// The two built-in spam dictionaries and the steps that apply them.
#include "Unit_Filters.h"

#include <span>

#include "Unit_CharClass.h"
#include "Unit_RuleIndex.h"
#include "Unit_Text.h"

namespace ostrel {

// These are searched as substrings of the subject's letters run together, so an entry must be
// lower-case letters only; one with a space or digit could never match. Hits may cross word
// borders: "the alarm" becomes "thealarm", which contains "heal". Order decides which word is
// reported: "directly" is reported as "direct", which stands earlier and is part of it.
const std::string_view SpamWords[SpamWordsCount] = {
    "porno", "adult", "penis", "vibrator", "sexual", "sizematter", "sizedoesmatter", "extralarge",
    "growalarger", "growlarger", "treetrunk", "teens", "heal", "medic", "meds", "doctor", "weight", "obesity",
    "muscle", "exercise", "energy", "vigor", "generic", "pharmacy", "cosmetic", "dentist", "elixir",
    "relaxation", "anxiety", "trouble", "growth", "belting", "climax", "sleep", "relief", "young",
    "cholesterol", "snoring", "illness", "stress", "prescriptions", "prescribed", "adipex", "buspar",
    "celebrex", "fioricet", "naturalgain", "phentermine", "prozac", "viagra", "vlagra", "vicodin", "valium",
    "valtrex", "xanax", "xenical", "zyban", "million", "biggest", "bigger", "greatest", "superfast", "urgent",
    "ugent", "immediately", "lowest", "special", "extreme", "strong", "fantastic", "amazing", "convenient",
    "premium", "sayno", "sayyes", "confiden", "private", "important", "professional", "secret", "legal",
    "direct", "directly", "anonymous", "winner", "winning", "happy", "easily", "tired", "canadian", "female",
    "golden", "digital", "premature", "something", "someone", "nothing", "subject", "rolex", "diploma",
    "cartridge", "toner", "database", "emailaddresses", "travel", "adventure", "domain", "messagesubject",
    "patch", "hookup", "templates", "weekend", "oprah", "spam", "hosting", "traffic", "calling", "refill",
    "looking", "coverage", "design", "website", "webmaster", "visitors", "experience", "solution",
    "information", "consultant", "casino", "chance", "tournament", "wonderland", "shopping", "shipping",
    "relationship", "stayontop", "putyour", "turnyour", "breakfree", "prevent", "increase", "restore",
    "boost", "eliminate", "needs", "needed", "search", "engine", "assistance", "wanted", "wants",
    "opportunity", "vacation", "privacy", "benefit", "warranty", "warranties", "guarenteed", "satisfy",
    "alternative", "academic", "ebay", "person", "degree", "quality", "breakingnews", "yourtime", "minute",
    "hours", "monthly", "overnight", "today", "youwont", "foryou", "aboutyou", "inyou", "withyou", "checkit",
    "invitation", "please", "letus", "friend", "heard", "enquire", "dollar", "pennies", "inches", "busines",
    "buisnes", "economy", "proposal", "arrangement", "confidant", "service", "money", "debt", "mortgage",
    "credit", "balance", "refinance", "investment", "revenue", "company", "ecommerce", "offer", "contact",
    "market", "stock", "manag", "auction", "customers", "online", "affiliate", "rates", "payment", "paying",
    "prices", "buyer", "soaring", "discount", "reduce",
};

// These match only between two spaces, so "sex" is not found in "Essex", and plurals need entries
// of their own. Short words belong here rather than in SpamWords, where they would match inside
// longer ones.
const std::string_view SpamWholeWords[SpamWholeWordsCount] = {
    "sex", "porn", "anal", "orgy", "xxx", "love", "lover", "lovers", "girl", "girls", "life", "med", "worry",
    "feel", "fear", "fears", "pain", "wound", "ill", "diet", "gel", "pills", "drug", "drugs", "belt", "body",
    "pound", "pounds", "soma", "smart", "fast", "quick", "super", "best", "great", "extra", "huge", "hot",
    "top", "much", "only", "treat", "less", "low", "more", "first", "final", "sucks", "fuck", "fucked",
    "junk", "junky", "some", "oem", "mba", "phd", "gift", "cable", "adv", "info", "ffa", "web", "site",
    "world", "worlds", "home", "work", "guide", "visit", "look", "found", "seen", "keep", "make", "want",
    "here", "start", "save", "again", "calls", "phone", "men", "mens", "women", "womens", "stop", "time",
    "now", "soon", "never", "night", "hour", "year", "years", "month", "months", "euro", "bucks", "cent",
    "inch", "cash", "boss", "buy", "buying", "get", "pick", "pay", "paid", "loan", "card", "price", "cost",
    "costs", "rate", "tax", "bill", "value", "lose", "rise", "need", "deal", "deals", "dealer", "earn",
    "order", "sale", "sales", "cheap", "job", "fund", "funds", "way",
};

namespace {

// The subject's letters run together, lower-cased: spaces, digits, signs and 8-bit bytes dropped.
std::string LettersOnly(std::string_view S)
{
    // Dropping the separators defeats spacing tricks: "V i.a-g r a 4U" becomes "viagrau", in which
    // "viagra" is found.
    std::string R;
    for (char c : S)
        if (IsLetter(c))
            R += LowerChar(c);
    return R;
}

// Letters and spaces kept, lower-cased; every other byte dropped (Joined) or turned into a space.
std::string WordsText(std::string_view S, bool Joined)
{
    // The space put at each end lets the first and last words of the subject match, since the
    // index looks for a space on both sides of a word.
    std::string T = " ";
    for (char c : S) {
        // Joined finds words broken up by signs, the other mode words tied together by them.
        // "S.e.x club" gives " sex club " when joined but " s e x club " when split; "free-sex"
        // gives " freesex " when joined but " free sex " when split. Neither text covers both
        // cases.
        if (IsLetter(c) || c == ' ')
            T += LowerChar(c);
        else if (!Joined)
            T += ' ';
    }
    T += ' ';
    return T;
}

// The dictionaries are lower case, as the texts searched are: the automata's folding changes nothing,
// and the first word they find is the first the dictionary's order would find. Around goes before and
// after each word.
TSubstringIndex DictionaryIndex(std::span<const std::string_view> Words, std::string_view Around)
{
    TSubstringIndex I;
    // The value stored with each word is its place in the dictionary, so a search result can be
    // used directly as a subscript into the same array.
    for (std::size_t i = 0; i < Words.size(); ++i)
        I.Add(std::string(Around) + std::string(Words[i]) + std::string(Around), static_cast<std::uint32_t>(i));
    I.Build();
    return I;
}

const TSubstringIndex& SpamWordIndex()
{
    // Built on the first call and only read afterwards. The language makes this initialisation
    // thread-safe, which matters because the heuristic pass runs the tests over parts of a long
    // list side by side.
    static const TSubstringIndex Index = DictionaryIndex(SpamWords, "");
    return Index;
}

// A whole word stands between two spaces.
const TSubstringIndex& WholeWordIndex()
{
    static const TSubstringIndex Index = DictionaryIndex(SpamWholeWords, " ");
    return Index;
}

// The macro only marks the text for translation and leaves it unchanged; FilledIn later puts the
// word found in place of %1.
constexpr const char* SpamWordAlone =
    QT_TRANSLATE_NOOP("Filters_Dictionaries", "the spam word \"%1\" stands alone in the subject");
constexpr const char* RecipientNameInSubject =
    QT_TRANSLATE_NOOP("Filters_Dictionaries", "the subject contains the recipient's mailbox name \"%1\"");
constexpr const char* SpamWordInSubject =
    QT_TRANSLATE_NOOP("Filters_Dictionaries", "the subject contains the spam word \"%1\"");

// A new sentence must be entered here as well as defined above, under the same context name,
// because DictionaryFindings hands out just this table.
constexpr TSentence Findings[] = {
    {"Filters_Dictionaries", SpamWordAlone, "T"},
    {"Filters_Dictionaries", RecipientNameInSubject, "T"},
    {"Filters_Dictionaries", SpamWordInSubject, "T"},
};

// T must come from WordsText, or be padded with spaces in the same way. Finding may be null when
// only the verdict is wanted, and is left untouched when no word is found.
bool WholeWordFound(std::string_view T, std::string* Finding)
{
    const std::string_view W = FirstWholeWord(T);
    if (W.empty())
        return false;
    if (Finding)
        *Finding = FilledIn(SpamWordAlone, {W});
    return true;
}

}  // namespace

bool CheckSpamWords(const TMyMessage& M, std::string* Finding)
{
    if (M.Recipients.empty())
        return false;
    const std::string Letters = LettersOnly(M.Subject);
    // A name part holding anything but letters can never be found among the letters.
    const std::string Name = LowerCase(LocalPart(M.Recipients.front().Address));
    if (ContainsText(Letters, Name)) {
        if (Finding)
            *Finding = FilledIn(RecipientNameInSubject, {Name});
        return true;
    }
    const std::size_t At = SpamWordIndex().First(Letters, 0);
    if (At == NoPosition)
        return false;
    if (Finding)
        *Finding = FilledIn(SpamWordInSubject, {SpamWords[At]});
    return true;
}

// The result is a view into the dictionary, not into T, so it stays valid after T is gone. An
// empty view means no match, which is why the dictionary must hold no empty entry. T needs a space
// at both ends: "sex" by itself is not found, " sex " is.
std::string_view FirstWholeWord(std::string_view T)
{
    const std::size_t At = WholeWordIndex().First(T, 0);
    return At == NoPosition ? std::string_view{} : SpamWholeWords[At];
}

bool MatchWholeWords(std::string_view T) { return !FirstWholeWord(T).empty(); }

std::span<const TSentence> DictionaryFindings() { return Findings; }

// This walk stands before the split one in HeuristicWalks, so where both would flag a message, the
// joined text supplies the reason.
bool CheckSpamWholeWordsJoined(const TMyMessage& M, std::string* Finding)
{
    return WholeWordFound(WordsText(M.Subject, true), Finding);
}

bool CheckSpamWholeWordsSplit(const TMyMessage& M, std::string* Finding)
{
    return WholeWordFound(WordsText(M.Subject, false), Finding);
}

}  // namespace ostrel
