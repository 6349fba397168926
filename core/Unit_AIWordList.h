// The learned subject-word table: its words in CompareText order, as a vector of unique_ptr holds them,
// with a hash index beside them so that the words of every new subject are found without a binary
// search through the whole table.
//
// The index answers only for a table in strict CompareText order (every table Ostrel builds; a table
// read from an older file that is not quite in order is searched as it always was, see FindOrAddWord).
// It follows the table without the callers' help, as the rule lists' indexes do: reading through a
// const table leaves it be, InsertKeepingIndex adds to it, and every other way of reaching the table
// or its items for change marks it out of date, so that the next lookup builds it again. An item's
// Weight may be changed through the pointer a lookup gives; its Word only through such access.
//
// Threads: the table is only used by one thread at a time (every use may add a word).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Unit_RuleIndex.h"
#include "Unit_TAIItem.h"
#include "Unit_TrackedItems.h"

namespace ostrel {

class TAIWordList : public TTrackedItems<TAIItem, TAIWordList> {
public:
    TAIWordList() = default;
    TAIWordList(TAIWordList&& Other) noexcept : TTrackedItems(std::move(Other)) { Other.Changed(); }
    TAIWordList& operator=(TAIWordList&& Other) noexcept
    {
        TTrackedItems::operator=(std::move(Other));
        Changed();
        Other.Changed();
        return *this;
    }

    // Appending may leave the table out of order: the index is built again.
    void push_back(value_type Item) { Changed(); Items.push_back(std::move(Item)); }

    // Inserts a word the index does not have at its ordered place At, keeping the index.
    void InsertKeepingIndex(size_type At, value_type Item);

    // The item whose word equals Word without regard to case; nullptr when there is none. Nothing when
    // the table is not in strict order: the caller then searches it as FindOrAddWord does.
    std::optional<TAIItem*> Find(std::string_view Word) const;

    // How often the index was built: a path that keeps building it is a slow path.
    std::size_t IndexBuilds() const noexcept { return Builds; }

private:
    friend class TTrackedItems<TAIItem, TAIWordList>;
    void Changed() noexcept { Current = false; }
    void Build() const;

    // The index: words by their folded text, each naming its item in ById.
    mutable TFoldedTable Words;
    mutable std::vector<TAIItem*> ById;
    mutable bool Current = false;
    mutable bool Ordered = false;
    mutable std::size_t Builds = 0;
};

}  // namespace ostrel
