// Indexes beside the address and word rule lists, so that a lookup does not walk a list of 100,000
// rules. Each answers exactly the question the walk answers: the first item in list order that
// matches, as a position in the list; everything "without regard to case" folds the ASCII letters
// only, as SameText and ContainsNoCase do.
//
// An index is built from a list in one pass and can take items appended at its end; anything else
// the list does makes the owner build it again (see Unit_RuleList.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

inline constexpr std::size_t NoPosition = static_cast<std::size_t>(-1);

// Which of a set of patterns occur in a text without regard to case: an Aho-Corasick automaton over
// folded bytes, with patterns added after Build kept in a short tail that is searched directly.
class TSubstringIndex {
public:
    // Pattern must not be empty. Positions of one pattern come in increasing order.
    void Add(std::string_view Pattern, std::uint32_t Position);
    // Makes the patterns added so far searchable by the automaton.
    void Build();
    // The smallest position at or after From of a pattern that occurs in Text, or NoPosition.
    std::size_t First(std::string_view Text, std::size_t From) const;
    // Patterns added since the last Build.
    std::size_t TailSize() const noexcept { return Tail.size(); }

private:
    static constexpr std::uint32_t None = 0xFFFFFFFFu;
    struct TNode {
        std::vector<std::pair<unsigned char, std::uint32_t>> Next;  // folded byte -> child
        std::uint32_t Fail = 0;
        // The nearest node on the fail chain, this one included, that ends a pattern.
        std::uint32_t Output = None;
        std::vector<std::uint32_t> Positions;  // of the patterns ending here
    };
    struct TTailPattern {
        std::string Folded;
        std::uint32_t Position;
    };
    // The child of Node on the folded byte c, or None; the root's children are looked up directly.
    std::uint32_t Child(std::uint32_t Node, unsigned char c) const;
    void Insert(std::string_view Folded, std::uint32_t Position);
    std::vector<TNode> Nodes{TNode{}};
    std::vector<std::uint32_t> RootNext = std::vector<std::uint32_t>(256, None);
    std::vector<TTailPattern> Tail;
    bool Built = false;
};

// The hash TFoldedTable keeps a text under: texts equal without regard to case hash alike.
std::uint32_t FoldedHash(std::string_view Text) noexcept;

// Texts without regard to case, each with the positions it was added at: an open-addressing table
// whose keys are views of the rules' own text (the list marks the index out of date before any rule
// changes or goes, and an index out of date is never read, only rebuilt).
class TFoldedTable {
public:
    void Reserve(std::size_t Texts);
    // Positions of one text come in increasing order.
    void Add(std::string_view Text, std::uint32_t Position);
    // The smallest position at or after From of a text equal to Text, or NoPosition.
    std::size_t First(std::string_view Text, std::size_t From = 0) const;

private:
    // 24 bytes: a white list of 100,000 addresses keeps two tables of 131,072 slots.
    struct TSlot {
        static constexpr std::uint32_t Unused = 0xFFFFFFFFu;
        const char* Data = nullptr;
        std::uint32_t Size = Unused;  // of the text; Unused for an empty slot
        std::uint32_t Hash = 0;
        std::uint32_t First = 0;
        std::uint32_t More = 0;  // 1 + index into Repeats, 0 when the text came once
        bool Used() const noexcept { return Size != Unused; }
        std::string_view Text() const noexcept { return {Data, Size}; }
    };
    std::size_t Find(std::string_view Text, std::uint32_t Hash) const;
    void Grow();
    std::vector<TSlot> Slots;
    std::vector<std::vector<std::uint32_t>> Repeats;
    std::size_t Count = 0;
};

// An address rule list: a rule that is a full address ("@" after its first byte) matches an address
// equal to it; any other non-empty rule (a domain, "@host") matches an address that contains it.
class TAddressIndex {
public:
    // Rules are added in list order; Rule must stay as it is while the index is used.
    void Add(std::string_view Rule, std::uint32_t Position);
    void Reserve(std::size_t Rules)
    {
        Equal.Reserve(Rules);
        Domains.Reserve(Rules);
    }
    void Build() { Fragments.Build(); }
    // Whether appending one more rule keeps the index quick; otherwise it should be built again.
    bool WantsRebuild() const noexcept { return Fragments.TailSize() > MaxTail; }
    // The smallest position at or after From of a rule that matches Address, or NoPosition.
    std::size_t First(std::string_view Address, std::size_t From = 0) const;
    // The smallest position of a rule equal to Address, empty ones too (FindAddressItem).
    std::size_t FirstEqual(std::string_view Address) const;
    // Whether a full address among the rules has Domain (the part after its last "@") without regard
    // to case.
    bool HasDomain(std::string_view Domain) const { return Domains.First(Domain) != NoPosition; }

private:
    static constexpr std::size_t MaxTail = 64;
    TFoldedTable Equal;
    TFoldedTable Domains;
    TSubstringIndex Fragments;
};

// A word rule list: a non-empty word matches a subject that contains it.
class TWordIndex {
public:
    void Reserve(std::size_t) {}
    void Add(std::string_view Word, std::uint32_t Position);
    void Build() { Words.Build(); }
    bool WantsRebuild() const noexcept { return Words.TailSize() > MaxTail; }
    std::size_t First(std::string_view Subject, std::size_t From = 0) const { return Words.First(Subject, From); }

private:
    static constexpr std::size_t MaxTail = 64;
    TSubstringIndex Words;
};

}  // namespace ostrel
