#include "Unit_HeaderTokens.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "Unit_Evidence.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

constexpr std::size_t MaxReceived = 8;
constexpr std::size_t MaxFieldLook = 4096;
constexpr std::size_t MaxWordBytes = 24;

// FNV-1a of Kind followed by Text: stable across builds and machines, as the stored counts need.
TToken Hash(std::string_view Kind, std::string_view Text) noexcept
{
    // Prefix and text are hashed as one run of bytes with nothing between them, so no prefix may
    // be the beginning of another: "f:" and "fd:" part before their text starts. Changing a prefix
    // or a constant makes stored counts unreachable.
    std::uint32_t H = 2166136261u;
    for (const std::string_view Part : {Kind, Text})
        for (const char c : Part) {
            // Where char is signed, a byte from 0x80 up would otherwise be sign-extended and flip
            // the upper 24 bits too, giving other tokens than on a machine where it is unsigned.
            H ^= static_cast<unsigned char>(c);
            H *= 16777619u;
        }
    return H;
}

class TTokens {
public:
    // Repeats are let in here and removed in Take, so callers need not check. With an empty Text
    // the kind alone is the token.
    void Add(std::string_view Kind, std::string_view Text) { Out.push_back(Hash(Kind, Text)); }
    // Every word of Text: runs of letters, digits and 8-bit bytes, lower-cased, of 2 to MaxWordBytes
    // bytes (longer ones are cut: a long random run is one token, not many).
    void Words(std::string_view Kind, std::string_view Text, std::size_t MinBytes)
    {
        std::string W;
        const auto Flush = [&] {
            // The length is tested before the cut. With MinBytes 3, "Re-open it" gives only
            // "open": "re" and "it" are too short.
            if (W.size() >= MinBytes)
                Add(Kind, std::string_view(W).substr(0, MaxWordBytes));
            W.clear();
        };
        for (const char c : Text) {
            const auto b = static_cast<unsigned char>(c);
            if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80)
                W += LowerChar(c);
            else
                Flush();
        }
        // The last word has no separator after it to flush it.
        Flush();
    }
    // Domain and every parent of at least two labels: mail.example.co.uk gives three tokens.
    void Domains(std::string_view Kind, std::string_view Domain)
    {
        // Stops once the rest has a single dot: mail.example.co.uk, example.co.uk, co.uk. A name
        // without a dot, such as localhost, is added once; an empty one adds nothing.
        while (!Domain.empty()) {
            Add(Kind, Domain);
            const auto Dot = Domain.find('.');
            if (Dot == std::string_view::npos || Domain.find('.', Dot + 1) == std::string_view::npos)
                return;
            Domain.remove_prefix(Dot + 1);
        }
    }
    std::vector<TToken> Take()
    {
        // std::unique drops only neighbouring repeats, so the sort must come first.
        std::sort(Out.begin(), Out.end());
        Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
        if (Out.size() > MaxTokensPerMessage)
            Out.resize(MaxTokensPerMessage);
        // Out is a member, so a plain return would copy it. The collector is not meant to be used
        // after this.
        return std::move(Out);
    }

private:
    std::vector<TToken> Out;
};

// Near counts share a token, so that each exact number need not be learned apart: 3 and 5 both
// give "3-5", 21 gives "many".
std::string_view CountBucket(std::size_t N) noexcept
{
    return N == 0 ? "0" : N == 1 ? "1" : N == 2 ? "2" : N <= 5 ? "3-5" : N <= 20 ? "6-20" : "many";
}

std::size_t RealEntries(const TEmailAddressList& L)
{
    return static_cast<std::size_t>(std::count_if(L.begin(), L.end(), [](const auto& E) { return !E.Address.empty(); }));
}

bool HostByte(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The word after Key ("from ", "by ") at the start of a lower-cased Received value or after a space,
// when it reads as a host name with a dot.
std::string HostAfter(std::string_view Lower, std::string_view Key)
{
    // Skips a Key that ends a longer word: in "ruby by mx.example.com" the "by " inside "ruby "
    // follows a "u", so the search goes on to the second one. Only the first fitting place is
    // tried, whether or not a host name follows it.
    auto Pos = Lower.find(Key);
    while (Pos != std::string_view::npos && Pos > 0 && Lower[Pos - 1] != ' ')
        Pos = Lower.find(Key, Pos + 1);
    if (Pos == std::string_view::npos)
        return {};
    Pos += Key.size();
    std::string Host;
    while (Pos < Lower.size() && HostByte(Lower[Pos]) && Host.size() < 100)
        Host += Lower[Pos++];
    // A host written with the closing root dot, "mx.example.com.", gives the same token as without
    // it.
    while (!Host.empty() && Host.back() == '.')
        Host.pop_back();
    // An empty Host has no dot, so the first test settles it and front() is not reached.
    return Host.find('.') == std::string::npos || Host.front() == '.' ? std::string() : Host;
}

// The fields of the raw block that Msg does not carry and the tokens look at: Take gets the name (one
// of Wanted, as written there) and the value unfolded and cut at MaxFieldLook. The other fields are
// passed over without being copied: a block is mostly signatures and routing the tokens never read.
template <typename F>
void ForEachField(std::string_view Block, std::initializer_list<std::string_view> Wanted, F&& Take)
{
    std::string Value;
    std::string_view Name;  // of the field being read; empty while one not wanted is passed over
    const auto Flush = [&] {
        if (!Name.empty())
            Take(Name, Value);
        Name = {};
    };
    while (!Block.empty()) {
        auto End = FindLineEnd(Block);
        const std::string_view Line = Block.substr(0, End);
        if (End == std::string_view::npos)
            End = Block.size();
        else if (Block[End] == '\r' && End + 1 < Block.size() && Block[End + 1] == '\n')
            ++End;
        Block.remove_prefix(std::min(End + 1, Block.size()));
        if (Line.empty())
            break;
        if (Line.front() == ' ' || Line.front() == '\t') {
            if (!Name.empty() && Value.size() < MaxFieldLook)
                Value.append(Line.substr(0, MaxFieldLook - Value.size()));
            continue;
        }
        Flush();
        const auto Colon = Line.find(':');
        if (Colon == std::string_view::npos || Colon == 0)
            continue;
        const std::string_view Field = Line.substr(0, Colon);
        for (const std::string_view W : Wanted)
            if (SameText(Field, W)) {
                Name = W;
                Value.assign(Line.substr(Colon + 1, MaxFieldLook));
                break;
            }
    }
    Flush();
}

}  // namespace

std::vector<TToken> HeaderTokens(const TMyMessage& Msg, std::string_view Block)
{
    TTokens T;
    const std::string From = LowerCase(Msg.From.Address);
    const std::string FromDomain = AddressDomain(From);
    if (From.empty())
        T.Add("f-", "");
    else
        T.Add("f:", From);
    T.Domains("fd:", FromDomain);
    if (Msg.From.Name.empty())
        T.Add("fn-", "");
    T.Words("fn:", Msg.From.Name, 2);

    if (Msg.ReplyTo.empty())
        T.Add("r-", "");
    for (const auto& R : Msg.ReplyTo) {
        const std::string D = AddressDomain(R.Address);
        T.Add("rd:", D);
        T.Add(D == FromDomain ? "r=f" : "r!f", "");
    }
    T.Add("tc:", CountBucket(RealEntries(Msg.Recipients)));
    T.Add("cc:", CountBucket(RealEntries(Msg.CCList)));

    if (Msg.SubjectText.empty())
        T.Add("s-", "");
    T.Words("s:", Msg.SubjectText, 3);

    if (Msg.ListId.empty())
        T.Add("l-", "");
    else
        T.Add("l:", Msg.ListId);
    const std::string IdDomain = AddressDomain(Msg.MessageId);
    if (IdDomain.empty())
        T.Add("md-", "");
    else
        T.Domains("md:", IdDomain);

    std::size_t Received = 0;
    bool Mailer = false;
    ForEachField(Block, {"received", "x-mailer", "user-agent", "content-type"}, [&](std::string_view Name, const std::string& Value) {
        if (Name == "received" && Received < MaxReceived) {
            ++Received;
            const std::string Lower = LowerCase(Value);
            for (std::string_view Key : {"from ", "by "})
                if (const std::string H = HostAfter(Lower, Key); !H.empty()) {
                    T.Add("h:", H);
                    T.Domains("hd:", H.substr(H.find('.') + 1));
                }
        } else if ((Name == "x-mailer" || Name == "user-agent") && !Mailer) {
            Mailer = true;
            // The program's name and major version, not its build number.
            T.Words("x:", std::string_view(Value).substr(0, 40), 2);
        } else if (Name == "content-type") {
            std::string V = LowerCase(Value);
            const auto Semi = V.find(';');
            std::string Type = V.substr(0, Semi);
            Type.erase(std::remove_if(Type.begin(), Type.end(), [](char c) { return c == ' ' || c == '\t'; }), Type.end());
            T.Add("ct:", Type.substr(0, 60));
            if (const auto Cs = V.find("charset="); Cs != std::string::npos) {
                std::string Name2;
                for (std::size_t i = Cs + 8; i < V.size() && Name2.size() < 30; ++i)
                    if (V[i] != '"' && V[i] != '\'') {
                        if (V[i] == ';' || V[i] == ' ')
                            break;
                        Name2 += V[i];
                    }
                T.Add("cs:", Name2);
            }
        }
    });
    T.Add("rc:", CountBucket(Received));
    if (!Mailer)
        T.Add("x-", "");
    return T.Take();
}

}  // namespace ostrel
