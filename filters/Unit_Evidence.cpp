/*
 * Looks for signs that a message is wanted and keeps the knowledge those signs rest on.
 * FindEvidence tries them in a fixed order and returns the first that applies; EvidenceHolds tests
 * a stored one again against the present state. Both read S.Wanted, which RefreshWantedDomains,
 * RememberKept, RememberFriend and TeachOpinion update. The parsing helpers reduce an
 * Authentication-Results value to a provider id and its verdicts, which can overrule a match by
 * domain. EvidenceText and KeptOutReason word the outcome in English, and the sentence tables let
 * that wording be read back for translation.
 */
#include "Unit_Evidence.h"

#include <algorithm>
#include <utility>

#include "Unit_CharClass.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

// Bounds the work one header value can cause: results beyond this many are ignored.
constexpr std::size_t MaxAuthResults = 32;

constexpr const char* LooksReply = QT_TRANSLATE_NOOP("Evidence", "Looks wanted: a reply to a message you have (<%1>).");
constexpr const char* LooksOrganisation =
    QT_TRANSLATE_NOOP("Evidence", "Looks wanted: the sender's organisation is on your white list (%1).");
constexpr const char* LooksList =
    QT_TRANSLATE_NOOP("Evidence", "Looks wanted: it came through a mailing list you read (%1).");
constexpr const char* LooksLikeOne = QT_TRANSLATE_NOOP("Evidence", "Looks wanted: similar to %1 message you kept.");
constexpr const char* LooksLikeMany = QT_TRANSLATE_NOOP("Evidence", "Looks wanted: similar to %1 messages you kept.");
// %1 is a whole evidence sentence with its full stop; %2 must come without one, because the
// template adds it.
constexpr const char* KeptOut = QT_TRANSLATE_NOOP("Evidence", "%1 Without that, it would have gone to spam: %2.");

// For reading the sentences back (RetoldReason): 'T' the message's own words, 'N' a number, 'S' an
// evidence sentence, 'C' a reason without its full stop.
constexpr TSentence Sentences[] = {
    {"Evidence", LooksReply, "T"},
    {"Evidence", LooksOrganisation, "T"},
    {"Evidence", LooksList, "T"},
    {"Evidence", LooksLikeOne, "N"},
    {"Evidence", LooksLikeMany, "N"},
};
// Kept apart from Sentences because its first slot is itself one of those sentences.
constexpr TSentence KeptOutSentence[] = {{"Evidence", KeptOut, "SC"}};

bool IsBlankByte(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value with its comments taken out. Parentheses nest and a backslash quotes the next byte, as in
// RFC 5322; a quoted string is kept whole, parentheses and semicolons inside it included. One pass.
std::string WithoutComments(std::string_view V)
{
    std::string Out;
    Out.reserve(V.size());
    std::size_t Depth = 0;
    bool Quoted = false;
    for (std::size_t i = 0; i < V.size(); ++i) {
        const char c = V[i];
        if (c == '\\' && i + 1 < V.size() && (Quoted || Depth > 0)) {
            // Inside a quoted string both bytes are kept, so that SplitResults and NextWord still
            // see the escape; inside a comment both are dropped.
            if (Depth == 0)
                Out += V.substr(i, 2);
            ++i;
        } else if (Depth > 0) {
            // A closed comment leaves one space, so the words around it stay apart:
            // "dkim=pass(ok)header.d=a.com" becomes "dkim=pass header.d=a.com", and "a(b(c)d)e"
            // becomes "a e".
            if (c == '(')
                ++Depth;
            else if (c == ')' && --Depth == 0)
                Out += ' ';
        } else if (c == '"') {
            Quoted = !Quoted;
            Out += c;
        } else if (c == '(' && !Quoted) {
            Depth = 1;
        } else {
            Out += c;
        }
    }
    return Out;
}

// The parts of V between semicolons outside quoted strings.
std::vector<std::string_view> SplitResults(std::string_view V)
{
    // Views into V, so the caller keeps that string alive. There is at least one part, even for an
    // empty V.
    std::vector<std::string_view> Parts;
    bool Quoted = false;
    std::size_t Start = 0;
    for (std::size_t i = 0; i < V.size(); ++i) {
        if (V[i] == '\\' && Quoted) {
            ++i;
        } else if (V[i] == '"') {
            Quoted = !Quoted;
        } else if (V[i] == ';' && !Quoted) {
            Parts.push_back(V.substr(Start, i - Start));
            Start = i + 1;
            // The first part is the server's id, so 33 parts hold the id and 32 results; the rest
            // of V is dropped.
            if (Parts.size() > MaxAuthResults)
                return Parts;
        }
    }
    Parts.push_back(V.substr(Start));
    return Parts;
}

// The next word of V (a run of non-blank bytes; a quoted string is one word), taken off V.
std::string_view NextWord(std::string_view& V)
{
    while (!V.empty() && IsBlankByte(V.front()))
        V.remove_prefix(1);
    bool Quoted = false;
    std::size_t i = 0;
    for (; i < V.size() && (Quoted || !IsBlankByte(V[i])); ++i) {
        if (V[i] == '\\' && Quoted)
            ++i;
        else if (V[i] == '"')
            Quoted = !Quoted;
    }
    // A backslash as the last byte inside an open quote moves i one past the end, and
    // remove_prefix must not go beyond the size.
    i = std::min(i, V.size());
    const std::string_view W = V.substr(0, i);
    V.remove_prefix(i);
    return W;
}

// Takes off the surrounding quotes, if both are there, and the backslash of each quoted byte; a
// lone backslash at the end stays.
std::string Unquoted(std::string_view W)
{
    if (W.size() >= 2 && W.front() == '"' && W.back() == '"')
        W = W.substr(1, W.size() - 2);
    std::string Out;
    for (std::size_t i = 0; i < W.size(); ++i) {
        if (W[i] == '\\' && i + 1 < W.size())
            ++i;
        Out += W[i];
    }
    return Out;
}

// A property value that names a domain: "@example.com" and "user@example.com" name example.com.
std::string DomainValue(std::string_view W)
{
    std::string V = LowerCase(Unquoted(W));
    if (const auto At = V.rfind('@'); At != std::string::npos)
        V.erase(0, At + 1);
    return V;
}

// Reads one result: "dkim/1=Pass header.d=@Example.com" gives method dkim, result pass and HeaderD
// example.com. False for a part whose first word is no method=result pair, such as "none"; R may
// then be half filled and is to be discarded.
bool ReadResult(std::string_view Part, TAuthResult& R)
{
    std::string_view Method = NextWord(Part);
    const auto Eq = Method.find('=');
    if (Eq == std::string_view::npos || Eq == 0)
        return false;
    R.Result = LowerCase(Unquoted(Method.substr(Eq + 1)));
    Method = Method.substr(0, Eq);
    if (const auto Slash = Method.find('/'); Slash != std::string_view::npos)
        Method = Method.substr(0, Slash);  // the method's version
    R.Method = LowerCase(Method);
    if (R.Method.empty() || R.Result.empty())
        return false;
    for (std::string_view W = NextWord(Part); !W.empty(); W = NextWord(Part)) {
        const auto PEq = W.find('=');
        if (PEq == std::string_view::npos)
            continue;
        const std::string Property = LowerCase(W.substr(0, PEq));
        if (Property == "header.d")
            R.HeaderD = DomainValue(W.substr(PEq + 1));
        else if (Property == "header.from")
            R.HeaderFrom = DomainValue(W.substr(PEq + 1));
    }
    return true;
}

// Expects lower case, as capitals are refused. A dot is required, so "localhost" is no domain
// here; bytes from 0x80 up pass, which lets unencoded international names through.
bool IsDomainText(std::string_view D) noexcept
{
    if (D.empty() || D.size() > 253 || D.front() == '.' || D.back() == '.' || D.find('.') == std::string_view::npos)
        return false;
    for (char c : D)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              static_cast<unsigned char>(c) >= 0x80))
            return false;
    return true;
}

// Whether the provider's verdict in R vouches for mail from Domain: DMARC passed for it, or a DKIM
// signature of that very domain passed. SPF alone vouches for the envelope, not for the From line.
bool Vouches(const TAuthResults& R, std::string_view Domain)
{
    for (const TAuthResult& Res : R.Results) {
        if (Res.Result != "pass")
            continue;
        // A DMARC result that names no domain is accepted, since DMARC judges the From domain
        // anyway. For DKIM the domain must be named and equal: a signature of example.com does not
        // vouch for news.example.com.
        if (Res.Method == "dmarc" && (Res.HeaderFrom.empty() || Res.HeaderFrom == Domain))
            return true;
        if (Res.Method == "dkim" && Res.HeaderD == Domain)
            return true;
    }
    return false;
}

// Whether the organisation evidence for Domain survives the provider's verdict: true when the message
// carries no Authentication-Results of the account's provider, or when the topmost one vouches.
bool ProviderAgrees(const TSharedState& S, const TMyMessage& Msg, std::string_view Domain)
{
    const std::string_view Provider = S.Wanted.AuthServFor(Msg.Account);
    if (Provider.empty())
        return true;
    for (const std::string& Value : Msg.AuthResults) {
        const TAuthResults R = ParseAuthenticationResults(Value);
        if (R.AuthServId.empty() || !SameText(R.AuthServId, Provider))
            continue;
        // The first value with the provider's id decides alone, even if a later one with the same
        // id says otherwise.
        return Vouches(R, Domain);
    }
    return true;
}

// Strangers share a free-mail domain, so one white address there says nothing about the next
// sender. Without a usable free-mail list such domains can't be told apart, and no domain counts.
bool OrganisationDomain(const TSharedState& S, std::string_view Domain)
{
    return S.Wanted.FreeMailUsable && !Domain.empty() && S.WhiteAddrList.Index().HasDomain(Domain) &&
           !DomainUnder(S.Wanted.FreeMailDomains, Domain) && !DomainUnder(S.Wanted.OwnDomains, Domain);
}

}  // namespace

// "mx.example.net 1; dkim=pass header.d=a.com" gives the id mx.example.net and one result; the
// version after the id is skipped. Without a usable id both fields stay empty, which callers test
// through AuthServId.
TAuthResults ParseAuthenticationResults(std::string_view Value)
{
    TAuthResults Out;
    const std::string Clean = WithoutComments(Value);
    const std::vector<std::string_view> Parts = SplitResults(Clean);
    std::string_view Head = Parts.front();
    const std::string Id = Unquoted(NextWord(Head));
    // An authserv-id is a token or a quoted string; one with a "=" is a result with the id left out.
    if (Id.empty() || Id.find('=') != std::string::npos)
        return Out;
    for (std::size_t i = 1; i < Parts.size() && Out.Results.size() < MaxAuthResults; ++i) {
        TAuthResult R;
        if (ReadResult(Parts[i], R))
            Out.Results.push_back(std::move(R));
    }
    Out.AuthServId = Id;
    return Out;
}

std::string AddressDomain(std::string_view Address)
{
    const auto At = Address.rfind('@');
    if (At == std::string_view::npos || At == 0)
        return {};
    std::string D = LowerCase(Address.substr(At + 1));
    return IsDomainText(D) ? D : std::string();
}

// Cuts one label at a time from the left: for mail.example.com it tries that name, example.com and
// com. Whole labels are compared, so notexample.com is not under example.com.
bool DomainUnder(const std::set<std::string, std::less<>>& Set, std::string_view Domain)
{
    for (;;) {
        if (Set.count(Domain))
            return true;
        const auto Dot = Domain.find('.');
        if (Dot == std::string_view::npos)
            return false;
        Domain.remove_prefix(Dot + 1);
    }
}

// The order is reply, organisation, list, opinion. The first two work without a trained opinion;
// the list and opinion signs need tokens and a ready one.
TEvidence FindEvidence(const TSharedState& S, const TMyMessage& Msg, bool WithOrganisation)
{
    TEvidence E;
    if (!S.Wanted.Enabled)
        return E;
    for (const std::string& Id : Msg.Cites)
        if (S.Wanted.Known(Id)) {
            E.Kind = TEvidenceKind::Reply;
            E.Detail = Id;
            return E;
        }
    if (WithOrganisation) {
        const std::string Domain = AddressDomain(Msg.From.Address);
        if (OrganisationDomain(S, Domain) && ProviderAgrees(S, Msg, Domain)) {
            E.Kind = TEvidenceKind::Organisation;
            E.Detail = Domain;
            return E;
        }
    }
    if (Msg.Tokens.empty() || !S.Wanted.Opinion.Ready())
        return E;
    const TVerdict V = S.Wanted.Opinion.Judge(Msg.Tokens);
    // A known list id alone is not enough: an opinion that the message looks like spam overrides
    // it.
    if (!Msg.ListId.empty() && S.Wanted.ListIds.Contains(Msg.ListId) && !V.LooksSpam()) {
        E.Kind = TEvidenceKind::List;
        E.Detail = Msg.ListId;
    } else if (V.LooksWanted()) {
        E.Kind = TEvidenceKind::Opinion;
        // At least 1, so that the sentence never speaks of 0 messages.
        E.Detail = std::to_string(std::max<std::uint32_t>(V.Similar, 1));
    }
    return E;
}

// A reply stays valid without another look at the known ids. The organisation is checked against
// the current lists, but the provider's verdict is not read again.
bool EvidenceHolds(const TSharedState& S, const TMyMessage& Msg)
{
    if (!S.Wanted.Enabled)
        return false;
    switch (Msg.Evidence.Kind) {
    case TEvidenceKind::Reply:
        return true;
    case TEvidenceKind::Organisation:
        return OrganisationDomain(S, Msg.Evidence.Detail) && AddressDomain(Msg.From.Address) == Msg.Evidence.Detail;
    case TEvidenceKind::List: {
        if (!S.Wanted.ListIds.Contains(Msg.ListId))
            return false;
        const TVerdict V = S.Wanted.Opinion.Judge(Msg.Tokens);
        // FindEvidence checked readiness before judging; here the verdict must say so itself, or
        // an untrained opinion would pass as "not spam".
        return V.Ready && !V.LooksSpam();
    }
    case TEvidenceKind::Opinion:
        return S.Wanted.Opinion.Judge(Msg.Tokens).LooksWanted();
    case TEvidenceKind::None:
        break;
    }
    return false;
}

// Built anew from the accounts, so the domains of a removed account go. Domains in this set can't
// serve as organisation evidence.
void RefreshWantedDomains(TSharedState& S)
{
    TWantedState& W = S.Wanted;
    if (!W.Enabled)
        return;
    W.OwnDomains.clear();
    for (const auto& A : S.AccountList) {
        if (std::string D = AddressDomain(A->User); !D.empty())
            W.OwnDomains.insert(std::move(D));
        // pop.example.com -> example.com; a name of two labels is a domain of its own
        const std::string Host = LowerCase(A->Server);
        const auto Dot = Host.find('.');
        if (Dot != std::string::npos && Host.find('.', Dot + 1) != std::string::npos && IsDomainText(Host))
            W.OwnDomains.insert(Host.substr(Dot + 1));
    }
}

// Also takes the provider's id for this account from the message's topmost Authentication-Results
// value. An empty or overlong id leaves the learned one as it was.
void RememberFriend(TSharedState& S, const TMyMessage& Msg)
{
    RememberKept(S, Msg);
    if (Msg.AuthResults.empty())
        return;
    const TAuthResults Top = ParseAuthenticationResults(Msg.AuthResults.front());
    if (Top.AuthServId.empty() || Top.AuthServId.size() > MaxKnownIdBytes)
        return;
    std::string& Learned = S.Wanted.LearnedAuthServ[Msg.Account];
    // A new entry starts empty and so differs from any id that gets here; an unchanged id causes
    // no save.
    if (Learned != Top.AuthServId) {
        Learned = Top.AuthServId;
        S.Wanted.Dirty = true;
    }
}

void RememberKept(TSharedState& S, const TMyMessage& Msg)
{
    if (!Msg.MessageId.empty())
        S.Wanted.RememberId(Msg.MessageId);
}

// Msg.Trained records what the opinion already holds of this message, so repeating a verdict
// counts nothing twice. Going from Spam to Wanted unlearns the tokens as spam, then learns them as
// wanted; going to No only unlearns.
void TeachOpinion(TSharedState& S, TMyMessage& Msg, TTrained As)
{
    if (!S.Wanted.Enabled || Msg.Tokens.empty() || Msg.Trained == As)
        return;
    TOpinion& O = S.Wanted.Opinion;
    if (Msg.Trained != TTrained::No)
        O.Unlearn(Msg.Tokens, Msg.Trained == TTrained::Spam);
    if (As != TTrained::No)
        O.Learn(Msg.Tokens, As == TTrained::Spam, OpinionDay(S.Clock.Now()));
    Msg.Trained = As;
    S.Wanted.OpinionDirty = true;
}

std::uint32_t OpinionDay(double Now)
{
    // The upper bound lies below 2^32, so the cast can't overflow; zero, negative values and NaN
    // give 0. A time of 45000.75 gives day 45000.
    return Now > 0 && Now < 4e9 ? static_cast<std::uint32_t>(Now) : 0;
}

bool EnteredByProgram(const TSharedState& S, const TAddressItem& Item)
{
    // DropMessages takes addresses out of this set in lower case, so the lookup folds case the
    // same way.
    return S.Wanted.ProgramBlack.Contains(LowerCase(Item.Address));
}

std::string EvidenceText(const TEvidence& E)
{
    switch (E.Kind) {
    case TEvidenceKind::Reply:
        return FilledIn(LooksReply, {E.Detail});
    case TEvidenceKind::Organisation:
        return FilledIn(LooksOrganisation, {E.Detail});
    case TEvidenceKind::List:
        return FilledIn(LooksList, {E.Detail});
    case TEvidenceKind::Opinion:
        // Detail is the count as text, so comparing it with "1" picks the singular.
        return FilledIn(E.Detail == "1" ? LooksLikeOne : LooksLikeMany, {E.Detail});
    case TEvidenceKind::None:
        break;
    }
    return {};
}

// With nothing in WouldHave the evidence sentence stands alone.
std::string KeptOutReason(const TEvidence& E, std::string_view WouldHave)
{
    std::string Out = EvidenceText(E);
    if (WouldHave.empty())
        return Out;
    if (WouldHave.back() == '.')
        WouldHave.remove_suffix(1);
    return FilledIn(KeptOut, {Out, WouldHave});
}

// The arrays have static storage, so the spans stay valid for the whole run of the program.
std::span<const TSentence> EvidenceSentences() { return Sentences; }

std::span<const TSentence> KeptOutSentences() { return KeptOutSentence; }

}  // namespace ostrel
