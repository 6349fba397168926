/*
 * Finds the first rule in list order that matches a text, using a trie with fail links for rules
 * contained in it and a hash table for texts equal as a whole. Patterns enter the trie through
 * Insert and Build links it for First; patterns added after that wait in Tail, which First
 * searches one by one. TAddressIndex puts a rule in the equality table, and a non-empty one also
 * in the domain table or the substring index. Positions must arrive in ascending order, since
 * lookups binary-search them.
 */
#include "Unit_RuleIndex.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "Unit_CharClass.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

unsigned char Folded(char c) noexcept { return static_cast<unsigned char>(LowerChar(c)); }

}  // namespace

std::uint32_t TSubstringIndex::Child(std::uint32_t Node, unsigned char c) const
{
    // The root's children live in the 256-entry RootNext, so Nodes[0].Next stays empty and must
    // not be read for them.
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
        // emplace_back may move the nodes, so this loop holds indexes and no reference to a TNode.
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
    // Tail patterns came later than those in the trie, so appending their positions keeps
    // Positions ascending.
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
        // The fail target lies nearer the root, so its Output is already final here.
        N.Output = !N.Positions.empty() ? Node : Nodes[N.Fail].Output;
        for (const auto& [c, To] : N.Next) {
            // Finds the longest proper suffix of the child's path that is also in the trie. With
            // "shop" and "hot", "sho" fails to "ho", so the text "shot" still reaches "hot" at its
            // last byte.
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
            // Visits the patterns ending at this byte from longest to shortest: with "spam" and
            // "am", the node of "spam" leads on to "am".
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

std::uint32_t FoldedHash(std::string_view Text) noexcept
{
    std::uint32_t H = 2166136261u;
    for (const char c : Text)
        H = (H ^ Folded(c)) * 16777619u;
    return H;
}

// Filled to at most four fifths: a miss then probes about ten neighbouring slots, a few cache lines.
void TFoldedTable::Reserve(std::size_t Texts)
{
    // The size stays a power of two because Find masks the hash with it; 100 texts ask for 125
    // slots and get 128.
    std::size_t Size = 16;
    while (Size < Texts + Texts / 4)
        Size *= 2;
    if (Size > Slots.size()) {
        std::vector<TSlot> Old = std::exchange(Slots, std::vector<TSlot>(Size));
        for (const TSlot& S : Old)
            if (S.Used())
                Slots[Find(S.Text(), S.Hash)] = S;
    }
}

// Asking for as many texts as there are slots doubles the table: 16 needs 20 and gets 32. An empty
// table gets 16.
void TFoldedTable::Grow() { Reserve(Slots.size()); }

std::size_t TFoldedTable::Find(std::string_view Text, std::uint32_t Hash) const
{
    const std::size_t Mask = Slots.size() - 1;
    // Linear probing ends only at a match or a free slot, so the table must be neither empty nor
    // full; Add grows it beforehand for that reason.
    for (std::size_t i = Hash & Mask;; i = (i + 1) & Mask) {
        const TSlot& S = Slots[i];
        if (!S.Used() || (S.Hash == Hash && SameText(S.Text(), Text)))
            return i;
    }
}

void TFoldedTable::Add(std::string_view Text, std::uint32_t Position)
{
    if ((Count + 1) * 5 > Slots.size() * 4)
        Grow();
    const std::uint32_t Hash = FoldedHash(Text);
    TSlot& S = Slots[Find(Text, Hash)];
    if (!S.Used()) {
        S = {Text.data(), static_cast<std::uint32_t>(Text.size()), Hash, Position, 0};
        ++Count;
        return;
    }
    // A text added at 3, 7 and 9 keeps 3 in First and {7, 9} in Repeats, so a lookup from 4 gives
    // 7.
    if (S.More == 0) {
        Repeats.emplace_back();
        S.More = static_cast<std::uint32_t>(Repeats.size());
    }
    Repeats[S.More - 1].push_back(Position);
}

std::size_t TFoldedTable::First(std::string_view Text, std::size_t From) const
{
    if (Slots.empty())
        return NoPosition;
    const TSlot& S = Slots[Find(Text, FoldedHash(Text))];
    if (!S.Used())
        return NoPosition;
    if (S.First >= From)
        return S.First;
    if (S.More == 0)
        return NoPosition;
    const auto& P = Repeats[S.More - 1];
    const auto It = std::lower_bound(P.begin(), P.end(), From);
    return It == P.end() ? NoPosition : *It;
}

void TAddressIndex::Add(std::string_view Rule, std::uint32_t Position)
{
    Equal.Add(Rule, Position);
    if (IsFullAddress(Rule))
        Domains.Add(Rule.substr(Rule.rfind('@') + 1), Position);
    else if (!Rule.empty())
        Fragments.Add(Rule, Position);
}

std::size_t TAddressIndex::First(std::string_view Address, std::size_t From) const
{
    // An equal rule matches whether it is a full address or a fragment; an empty one matches nothing.
    const std::size_t Best = Address.empty() ? NoPosition : Equal.First(Address, From);
    // NoPosition is the largest std::size_t, so min picks a real position whenever either side has
    // one.
    return std::min(Best, Fragments.First(Address, From));
}

std::size_t TAddressIndex::FirstEqual(std::string_view Address) const { return Equal.First(Address); }

void TWordIndex::Add(std::string_view Word, std::uint32_t Position)
{
    if (!Word.empty())
        Words.Add(Word, Position);
}

}  // namespace ostrel
