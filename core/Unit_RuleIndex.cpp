#include "Unit_RuleIndex.h"

#include <algorithm>
#include <deque>

#include "Unit_CharClass.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

unsigned char Folded(char c) noexcept { return static_cast<unsigned char>(LowerChar(c)); }

std::size_t FirstAtOrAfter(const TPositions& P, std::size_t From)
{
    if (P.First >= From)
        return P.First;
    const auto It = std::lower_bound(P.More.begin(), P.More.end(), From);
    return It == P.More.end() ? NoPosition : *It;
}

void AddPosition(TPositions& P, std::uint32_t Position, bool New)
{
    if (New)
        P.First = Position;
    else
        P.More.push_back(Position);
}

}  // namespace

std::uint32_t TSubstringIndex::Child(std::uint32_t Node, unsigned char c) const
{
    if (Node == 0)
        return RootNext[c];
    for (const auto& [Byte, To] : Nodes[Node].Next)
        if (Byte == c)
            return To;
    return None;
}

void TSubstringIndex::Insert(std::string_view Text, std::uint32_t Position)
{
    std::uint32_t Node = 0;
    for (const char Ch : Text) {
        const unsigned char c = Folded(Ch);
        std::uint32_t Next = Child(Node, c);
        if (Next == None) {
            Next = static_cast<std::uint32_t>(Nodes.size());
            Nodes.emplace_back();
            if (Node == 0)
                RootNext[c] = Next;
            else
                Nodes[Node].Next.emplace_back(c, Next);
        }
        Node = Next;
    }
    Nodes[Node].Positions.push_back(Position);
}

void TSubstringIndex::Add(std::string_view Pattern, std::uint32_t Position)
{
    if (Built)
        Tail.push_back({LowerCase(Pattern), Position});
    else
        Insert(Pattern, Position);
}

void TSubstringIndex::Build()
{
    for (const TTailPattern& T : Tail)
        Insert(T.Folded, T.Position);
    Tail.clear();
    Tail.shrink_to_fit();
    // Breadth first, so that a node's fail target is done before the node.
    std::deque<std::uint32_t> Queue;
    for (unsigned c = 0; c < 256; ++c)
        if (const std::uint32_t To = RootNext[c]; To != None) {
            Nodes[To].Fail = 0;
            Queue.push_back(To);
        }
    while (!Queue.empty()) {
        const std::uint32_t Node = Queue.front();
        Queue.pop_front();
        TNode& N = Nodes[Node];
        N.Output = !N.Positions.empty() ? Node : Nodes[N.Fail].Output;
        for (const auto& [c, To] : N.Next) {
            std::uint32_t F = N.Fail;
            std::uint32_t Target = Child(F, c);
            while (Target == None && F != 0) {
                F = Nodes[F].Fail;
                Target = Child(F, c);
            }
            Nodes[To].Fail = Target == None ? 0 : Target;
            Queue.push_back(To);
        }
    }
    Built = true;
}

std::size_t TSubstringIndex::First(std::string_view Text, std::size_t From) const
{
    std::size_t Best = NoPosition;
    if (Built && Nodes.size() > 1) {
        std::uint32_t State = 0;
        for (const char Ch : Text) {
            const unsigned char c = Folded(Ch);
            std::uint32_t Next = Child(State, c);
            while (Next == None && State != 0) {
                State = Nodes[State].Fail;
                Next = Child(State, c);
            }
            State = Next == None ? 0 : Next;
            for (std::uint32_t O = Nodes[State].Output; O != None; O = Nodes[Nodes[O].Fail].Output) {
                const auto& P = Nodes[O].Positions;
                const auto It = std::lower_bound(P.begin(), P.end(), From);
                if (It != P.end() && *It < Best)
                    Best = *It;
            }
        }
    }
    for (const TTailPattern& T : Tail)
        if (T.Position >= From && T.Position < Best && ContainsNoCase(Text, T.Folded))
            Best = T.Position;
    return Best;
}

std::size_t TFoldedHash::operator()(std::string_view S) const noexcept
{
    std::uint64_t H = 14695981039346656037ull;
    for (const char c : S)
        H = (H ^ Folded(c)) * 1099511628211ull;
    return static_cast<std::size_t>(H);
}

bool TFoldedEqual::operator()(std::string_view A, std::string_view B) const noexcept { return SameText(A, B); }

void TAddressIndex::Add(std::string_view Rule, std::uint32_t Position)
{
    auto It = Equal.find(Rule);
    const bool New = It == Equal.end();
    if (New)
        It = Equal.emplace(std::string(Rule), TPositions{}).first;
    AddPosition(It->second, Position, New);
    if (!Rule.empty() && !IsFullAddress(Rule))
        Fragments.Add(Rule, Position);
}

std::size_t TAddressIndex::First(std::string_view Address, std::size_t From) const
{
    std::size_t Best = NoPosition;
    // An equal rule matches whether it is a full address or a fragment; an empty one matches nothing.
    if (!Address.empty())
        if (const auto It = Equal.find(Address); It != Equal.end())
            Best = FirstAtOrAfter(It->second, From);
    return std::min(Best, Fragments.First(Address, From));
}

std::size_t TAddressIndex::FirstEqual(std::string_view Address) const
{
    const auto It = Equal.find(Address);
    return It == Equal.end() ? NoPosition : It->second.First;
}

void TWordIndex::Add(std::string_view Word, std::uint32_t Position)
{
    if (!Word.empty())
        Words.Add(Word, Position);
}

}  // namespace ostrel
