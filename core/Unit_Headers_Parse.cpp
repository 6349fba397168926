// Reading header blocks: lines and fields, address lists and encoded words.
//
// Everything here runs in one pass over its input with no recursion, because the input comes from
// servers we do not trust: a megabyte of "(((" or "=?=?" must cost no more than a megabyte of text.
#include "Unit_Headers.h"

#include <algorithm>
#include <utility>

#include "Unit_Text.h"

namespace ostrel {

namespace {

constexpr auto npos = std::string_view::npos;

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }
bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimSpace(std::string_view s) noexcept
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimBlank(std::string_view s) noexcept
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ---- encoded words ----------------------------------------------------------------------------------

struct TEncodedWord {
    std::string_view Charset;
    char Encoding = 0;
    std::string_view Payload;
    std::size_t End = 0;  // just past the closing "?="
};

// The encoded word that starts at Pos, if one does. Every part stops at the next "?" or white space,
// so a failed attempt never reads past the third "?" after Pos: scanning every "=?" of a text stays
// linear in its length.
bool ScanEncodedWord(std::string_view s, std::size_t Pos, TEncodedWord& W) noexcept
{
    const std::size_t n = s.size();
    if (Pos + 1 >= n || s[Pos] != '=' || s[Pos + 1] != '?')
        return false;
    std::size_t i = Pos + 2;
    while (i < n && s[i] != '?' && !IsSpace(s[i]))
        ++i;
    if (i == Pos + 2 || i + 2 >= n || s[i] != '?' || s[i + 2] != '?')
        return false;
    const char Enc = UpperChar(s[i + 1]);
    if (Enc != 'B' && Enc != 'Q')
        return false;
    W.Charset = s.substr(Pos + 2, i - Pos - 2);
    W.Encoding = Enc;
    const std::size_t Start = i + 3;
    std::size_t j = Start;
    while (j < n && s[j] != '?' && !IsSpace(s[j]))
        ++j;
    if (j + 1 >= n || s[j] != '?' || s[j + 1] != '=')
        return false;
    W.Payload = s.substr(Start, j - Start);
    W.End = j + 2;
    return true;
}

// Only single-byte sets of the ISO and Windows families are ours to unpack; the program turns them into
// its own code page later or shows them as they are. Anything else (utf-8, koi8-r) is left for the stage
// that knows that set.
bool IsRawCharset(std::string_view Charset) noexcept
{
    return StartsWithText(Charset, "ISO") || StartsWithText(Charset, "WINDOWS");
}

// Missing padding is accepted, as mailers drop it often enough; a length no encoder can produce, a
// stray "=" or a byte outside the alphabet is not.
bool DecodeBase64(std::string_view s, std::string& Out)
{
    std::size_t Pad = 0;
    while (Pad < 2 && !s.empty() && s.back() == '=') {
        s.remove_suffix(1);
        ++Pad;
    }
    if (s.size() % 4 == 1 || (Pad > 0 && (s.size() + Pad) % 4 != 0))
        return false;
    unsigned Bits = 0;
    int Count = 0;
    for (const char c : s) {
        const int v = Base64DigitValue(c);
        if (v < 0)
            return false;
        Bits = (Bits << 6) | unsigned(v);
        Count += 6;
        if (Count >= 8) {
            Count -= 8;
            Out += char((Bits >> Count) & 0xFF);
        }
    }
    return true;
}

bool DecodeQ(std::string_view s, std::string& Out)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            Out += ' ';
        } else if (s[i] == '=') {
            if (i + 2 >= s.size())
                return false;
            const int Hi = HexDigitValue(s[i + 1]);
            const int Lo = HexDigitValue(s[i + 2]);
            if (Hi < 0 || Lo < 0)
                return false;
            Out += char(Hi * 16 + Lo);
            i += 2;
        } else {
            Out += s[i];
        }
    }
    return true;
}

// The raw bytes of a word in one of our character sets; false leaves the word to be kept as it stands.
bool DecodeWord(const TEncodedWord& W, std::string& Out)
{
    if (!IsRawCharset(W.Charset))
        return false;
    std::string Bytes;
    const bool Ok = W.Encoding == 'B' ? DecodeBase64(W.Payload, Bytes) : DecodeQ(W.Payload, Bytes);
    if (Ok)
        Out += Bytes;
    return Ok;
}

// Angle-address content that is nothing but decodable words: that is how the writer stores an address
// that cannot stand inside <...> as it is. Real addresses never look like this.
bool DecodeWordsOnly(std::string_view s, std::string& Out)
{
    std::string Bytes;
    std::size_t i = 0;
    bool Any = false;
    while (i < s.size()) {
        if (IsSpace(s[i])) {
            ++i;
            continue;
        }
        TEncodedWord W;
        if (!ScanEncodedWord(s, i, W) || !DecodeWord(W, Bytes))
            return false;
        Any = true;
        i = W.End;
    }
    if (Any)
        Out = std::move(Bytes);
    return Any;
}

// ---- address lists ----------------------------------------------------------------------------------

// The next position of one byte at or after a position that only ever grows: the search is redone
// only when the cached hit falls behind, so all queries of one value together stay linear.
class TNextByte {
public:
    TNextByte(std::string_view s, char c) noexcept : S(s), C(c) {}
    std::size_t From(std::size_t p) noexcept
    {
        if (!Known || (Hit != npos && Hit < p)) {
            Hit = S.find(C, p);
            Known = true;
        }
        return Hit;
    }

private:
    std::string_view S;
    char C;
    std::size_t Hit = npos;
    bool Known = false;
};

// One entry while it is being read.
struct TEntry {
    std::string Phrase;   // display-name words, quoted parts unescaped
    std::string Raw;      // the same words as written, for an entry with no angle address
    std::string Comment;  // the first comment, the name of last resort
    std::string_view Angle;
    bool HasAngle = false;
    bool AngleBlank = false;  // kept rather than trimmed again at every further "<"
    bool HasComment = false;
    bool PendingSpace = false;

    void AddToken(std::string_view PhrasePart, std::string_view RawPart)
    {
        if (PendingSpace) {
            if (!Phrase.empty())
                Phrase += ' ';
            if (!Raw.empty())
                Raw += ' ';
            PendingSpace = false;
        }
        Phrase += PhrasePart;
        Raw += RawPart;
    }
};

std::string AddressOfAngle(std::string_view Content)
{
    Content = TrimSpace(Content);
    std::string Decoded;
    if (DecodeWordsOnly(Content, Decoded))
        return Decoded;
    // An obsolete source route "@relay,@relay:box@host": only the mailbox after it is an address.
    if (!Content.empty() && Content.front() == '@') {
        const std::size_t Colon = Content.find(':');
        if (Colon != npos)
            return std::string(TrimSpace(Content.substr(Colon + 1)));
    }
    return std::string(Content);
}

EmailAddressItem ItemOf(const TEntry& E)
{
    EmailAddressItem Item;
    if (E.HasAngle) {
        Item.Address = AddressOfAngle(E.Angle);
        if (!E.Phrase.empty()) {
            Item.Name = DecodeEncodedWords(E.Phrase);
            return Item;
        }
    } else {
        Item.Address = E.Raw;
    }
    // "john@host (John Doe)": old mailers put the name into a comment.
    if (E.HasComment)
        Item.Name = DecodeEncodedWords(TrimSpace(E.Comment));
    return Item;
}

}  // namespace

std::string DecodeEncodedWords(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    const std::size_t n = Text.size();
    std::size_t i = 0;
    // White space right after a decoded word is held back: it is dropped when another decoded word
    // follows, since it only separated the pieces of one encoded text.
    bool AfterDecoded = false;
    std::string_view Held;
    auto Flush = [&] {
        Out += Held;
        Held = {};
    };
    while (i < n) {
        TEncodedWord W;
        if (Text[i] == '=' && ScanEncodedWord(Text, i, W)) {
            const std::size_t Before = Out.size();
            Out += Held;  // put back for now; taken out again if the word decodes
            if (DecodeWord(W, Out)) {
                if (AfterDecoded && !Held.empty())
                    Out.erase(Before, Held.size());
                AfterDecoded = true;
            } else {
                Out += Text.substr(i, W.End - i);
                AfterDecoded = false;
            }
            Held = {};
            i = W.End;
            continue;
        }
        if (IsSpace(Text[i])) {
            std::size_t j = i;
            while (j < n && IsSpace(Text[j]))
                ++j;
            if (AfterDecoded)
                Held = Text.substr(i, j - i);
            else
                Out += Text.substr(i, j - i);
            i = j;
            continue;
        }
        Flush();
        AfterDecoded = false;
        Out += Text[i];
        ++i;
    }
    Flush();
    return Out;
}

TEmailAddressList ParseAddressList(std::string_view Value, std::size_t MaxAddresses, bool* Cut)
{
    TEmailAddressList List;
    if (Cut)
        *Cut = false;
    TNextByte NextGt(Value, '>'), NextLt(Value, '<'), NextComma(Value, ',');
    TEntry E;
    // False once the limit is reached: the rest of the value is not even looked at.
    auto Finish = [&]() -> bool {
        const bool Empty = !E.HasAngle && E.Raw.empty();
        if (!Empty) {
            if (List.size() >= MaxAddresses) {
                if (Cut)
                    *Cut = true;
                return false;
            }
            List.push_back(ItemOf(E));
        }
        E = TEntry{};
        return true;
    };

    const std::size_t n = Value.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = Value[i];
        if (c == ',' || c == ';') {
            // ";" closes a group, and some mailers separate plain lists with it too.
            if (!Finish())
                return List;
            ++i;
        } else if (c == ':') {
            // "team: a@x, b@y;": the words so far named a group, not a mailbox.
            if (!E.HasAngle)
                E = TEntry{};
            ++i;
        } else if (IsSpace(c)) {
            E.PendingSpace = true;
            ++i;
        } else if (c == '"') {
            std::string Text;
            std::size_t j = i + 1;
            while (j < n && Value[j] != '"') {
                if (Value[j] == '\\' && j + 1 < n)
                    ++j;
                Text += Value[j];
                ++j;
            }
            const std::size_t End = j < n ? j + 1 : n;  // an unclosed quote runs to the end
            E.AddToken(Text, Value.substr(i, End - i));
            i = End;
        } else if (c == '(') {
            // Nested comments by a counter, never by recursion.
            std::string Text;
            std::size_t Depth = 1;
            std::size_t j = i + 1;
            for (; j < n; ++j) {
                char d = Value[j];
                if (d == '\\' && j + 1 < n) {
                    d = Value[++j];
                } else if (d == '(') {
                    ++Depth;
                } else if (d == ')' && --Depth == 0) {
                    break;
                }
                if (!E.HasComment)
                    Text += d;
            }
            if (!E.HasComment) {
                E.Comment = std::move(Text);
                E.HasComment = true;
            }
            E.PendingSpace = true;
            i = j < n ? j + 1 : n;
        } else if (c == '<') {
            const std::size_t Gt = NextGt.From(i + 1);
            const std::size_t Lt = NextLt.From(i + 1);
            std::string_view Content;
            if (Gt != npos && (Lt == npos || Gt < Lt)) {
                Content = Value.substr(i + 1, Gt - i - 1);
                i = Gt + 1;
            } else {
                // Never closed before the next "<": the address ends where the entry would.
                const std::size_t Stop = std::min({NextComma.From(i + 1), Lt, n});
                Content = Value.substr(i + 1, Stop - i - 1);
                i = Stop;
            }
            // A second angle address in one entry is garbage; it only fills in an empty first one.
            if (!E.HasAngle || E.AngleBlank) {
                E.Angle = Content;
                E.HasAngle = true;
                E.AngleBlank = TrimSpace(Content).empty();
            }
            E.PendingSpace = true;
        } else {
            std::size_t j = i;
            while (j < n) {
                const char d = Value[j];
                if (IsSpace(d) || d == ',' || d == ';' || d == ':' || d == '"' || d == '(' || d == '<')
                    break;
                ++j;
            }
            const std::string_view Word = Value.substr(i, j - i);
            E.AddToken(Word, Word);
            i = j;
        }
    }
    Finish();
    return List;
}

void ParseMessageIds(std::string_view Value, std::vector<std::string>& Out, std::size_t Max)
{
    std::size_t Added = 0;
    std::size_t Pos = 0;
    while (Added < Max && (Pos = Value.find('<', Pos)) != npos) {
        std::size_t End = Pos + 1;
        while (End < Value.size()) {
            const auto b = static_cast<unsigned char>(Value[End]);
            if (b == '>' || b == '<' || b <= 32 || b == 127)
                break;
            ++End;
        }
        // Only "<id>" counts; at a "<" or a blank the scan starts again from there, so that a
        // stray "<" costs nothing but itself.
        if (End < Value.size() && Value[End] == '>' && End > Pos + 1 && End - Pos - 1 <= MaxMessageIdBytes) {
            Out.emplace_back(Value.substr(Pos + 1, End - Pos - 1));
            ++Added;
            Pos = End + 1;
        } else {
            Pos = End;
        }
    }
}

// ---- header block -----------------------------------------------------------------------------------

namespace {

// A List-Id value's identifier: "Linux kernel <linux-kernel.vger.kernel.org>" gives
// "linux-kernel.vger.kernel.org". Without angle brackets the whole value counts (some lists write it
// bare). Lower-case; nothing when it is empty, too long, or holds a blank or control byte.
std::string ListIdentifier(std::string_view V)
{
    if (const auto Open = V.rfind('<'); Open != std::string_view::npos) {
        const auto Close = V.find('>', Open);
        if (Close == std::string_view::npos)
            return {};
        V = V.substr(Open + 1, Close - Open - 1);
    }
    if (V.empty() || V.size() > 250)
        return {};
    for (const char c : V)
        if (static_cast<unsigned char>(c) <= 32 || c == 127)
            return {};
    return LowerCase(V);
}

enum class TField { None, From, Sender, ReplyTo, To, Cc, Subject, Organization, MessageId, InReplyTo, References, AuthResults, ListId };

TField FieldOf(std::string_view Name) noexcept
{
    static constexpr std::pair<std::string_view, TField> Known[] = {
        {"From", TField::From},       {"Sender", TField::Sender}, {"Reply-To", TField::ReplyTo},
        {"To", TField::To},           {"Cc", TField::Cc},         {"Subject", TField::Subject},
        {"Organization", TField::Organization}, {"Message-ID", TField::MessageId},
        {"In-Reply-To", TField::InReplyTo}, {"References", TField::References},
        {"Authentication-Results", TField::AuthResults}, {"List-Id", TField::ListId},
    };
    for (const auto& [Text, Field] : Known)
        if (SameText(Name, Text))
            return Field;
    return TField::None;
}

// Takes the header's lines one by one and files each field the program reads into the record.
class THeaderReader {
public:
    THeaderReader(TMyMessage& Msg, const THeaderLimits& Limits) : Msg(Msg), Limits(Limits) {}

    void Line(std::string_view L)
    {
        if (IsBlank(L.front())) {
            if (Current != TField::None)
                Value += L;
            return;
        }
        Finish();
        std::size_t Colon = 0;
        while (Colon < L.size() && L[Colon] != ':') {
            const auto b = static_cast<unsigned char>(L[Colon]);
            if (b <= 32 || b >= 127)
                return;  // not a field line; its continuations go with it
            ++Colon;
        }
        if (Colon == 0 || Colon == L.size())
            return;
        Current = FieldOf(L.substr(0, Colon));
        if (TakenAlready(Current))
            Current = TField::None;
        if (Current != TField::None)
            Value.assign(L.substr(Colon + 1));
    }

    void Finish()
    {
        const TField F = std::exchange(Current, TField::None);
        if (F == TField::None)
            return;
        std::string_view V = TrimBlank(Value);
        if (V.size() > Limits.MaxFieldBytes) {
            V = V.substr(0, Limits.MaxFieldBytes);
            Hits |= HeaderFieldCut;
        }
        switch (F) {
        case TField::From:
            First(V, Msg.From);
            SeenFrom = true;
            break;
        case TField::Sender:
            First(V, Msg.Sender);
            SeenSender = true;
            break;
        case TField::ReplyTo:
            Append(V, Msg.ReplyTo);
            break;
        case TField::To:
            Append(V, Msg.Recipients);
            break;
        case TField::Cc:
            Append(V, Msg.CCList);
            break;
        case TField::Subject:
            Msg.Subject = DecodeEncodedWords(V);
            SeenSubject = true;
            break;
        case TField::Organization:
            Msg.Organization = DecodeEncodedWords(V);
            SeenOrganization = true;
            break;
        case TField::MessageId: {
            std::vector<std::string> Ids;
            ParseMessageIds(V, Ids, 1);
            if (!Ids.empty())
                Msg.MessageId = std::move(Ids.front());
            SeenMessageId = true;
            break;
        }
        case TField::InReplyTo:
            ParseMessageIds(V, InReplyTo, Limits.MaxCites);
            break;
        case TField::References:
            References.clear();  // a second References field replaces the first, as for the thread
            ParseMessageIds(V, References);
            break;
        case TField::AuthResults:
            if (Msg.AuthResults.size() < Limits.MaxAuthResults)
                Msg.AuthResults.emplace_back(V);
            break;
        case TField::ListId:
            if (!SeenListId)
                Msg.ListId = ListIdentifier(V);
            SeenListId = true;
            break;
        case TField::None:
            break;
        }
    }

    // In-Reply-To names the parent; References lists the thread oldest first, so its newest entries are
    // the ones kept when there are too many.
    void FinishCites()
    {
        Msg.Cites = std::move(InReplyTo);
        for (auto It = References.rbegin(); It != References.rend() && Msg.Cites.size() < Limits.MaxCites; ++It)
            if (std::find(Msg.Cites.begin(), Msg.Cites.end(), *It) == Msg.Cites.end())
                Msg.Cites.push_back(std::move(*It));
    }

    unsigned Hits = HeaderWithinLimits;

private:
    // A second From, Sender, Subject or Organization is most often a spammer's trick aimed at one
    // mail client or another; the first one is what a server and most clients go by.
    bool TakenAlready(TField F) const noexcept
    {
        return (F == TField::From && SeenFrom) || (F == TField::Sender && SeenSender) ||
               (F == TField::Subject && SeenSubject) || (F == TField::Organization && SeenOrganization) ||
               (F == TField::MessageId && SeenMessageId);
    }

    static void First(std::string_view V, EmailAddressItem& Item)
    {
        TEmailAddressList L = ParseAddressList(V, 1);
        if (!L.empty())
            Item = std::move(L.front());
    }

    void Append(std::string_view V, TEmailAddressList& List)
    {
        const std::size_t Room = Limits.MaxAddresses - std::min(List.size(), Limits.MaxAddresses);
        bool Cut = false;
        TEmailAddressList More = ParseAddressList(V, Room, &Cut);
        if (Cut)
            Hits |= HeaderAddressesCut;
        List.insert(List.end(), std::make_move_iterator(More.begin()), std::make_move_iterator(More.end()));
    }

    TMyMessage& Msg;
    const THeaderLimits& Limits;
    TField Current = TField::None;
    std::string Value;
    bool SeenFrom = false, SeenSender = false, SeenSubject = false, SeenOrganization = false;
    bool SeenMessageId = false, SeenListId = false;
    std::vector<std::string> InReplyTo, References;
};

}  // namespace

unsigned ParseHeaderBlock(std::string_view Block, TMyMessage& Msg, const THeaderLimits& Limits)
{
    Msg.From = {};
    Msg.Sender = {};
    Msg.ReplyTo.clear();
    Msg.Recipients.clear();
    Msg.CCList.clear();
    Msg.Subject.clear();
    Msg.Organization.clear();
    Msg.MessageId.clear();
    Msg.Cites.clear();
    Msg.AuthResults.clear();
    Msg.ListId.clear();

    const std::string_view Seen = Block.substr(0, std::min(Block.size(), Limits.MaxBlockBytes));
    THeaderReader Reader(Msg, Limits);
    const std::size_t n = Seen.size();
    std::size_t Pos = 0;
    bool Ended = false;
    while (Pos < n) {
        std::size_t e = FindLineEnd(Seen, Pos);
        if (e == std::string_view::npos)
            e = n;
        const std::string_view L = Seen.substr(Pos, e - Pos);
        // CR LF and LF end a line, and so does a lone CR, as old Mac mailers wrote it. A run of CRs
        // before an LF is still one line end: broken gateways send CR CR LF for every line.
        bool EmptyLineFollows = false;
        if (e < n && Seen[e] == '\n') {
            ++e;
        } else if (e < n) {
            std::size_t r = e;
            while (r < n && Seen[r] == '\r')
                ++r;
            if (r < n && Seen[r] == '\n')
                e = r + 1;
            else if (r - e >= 2)
                EmptyLineFollows = true;  // CR CR: the empty line of a Mac header
            else
                e = r;
        }
        Pos = e;
        // The empty line ends the header; "." is the store's last line (and the end of a POP3 reply).
        if (L.empty() || L == ".") {
            Ended = true;
            break;
        }
        Reader.Line(L);
        if (EmptyLineFollows) {
            Ended = true;
            break;
        }
    }
    Reader.Finish();
    Reader.FinishCites();
    if (!Ended && Block.size() > Seen.size())
        Reader.Hits |= HeaderBlockCut;
    return Reader.Hits;
}

}  // namespace ostrel
