/*
 * Keeps a hash index of the words beside the ordered items and builds it only when a lookup finds
 * it out of date. Two neighbours that are equal or out of order under CompareText leave the index
 * empty, and Find then answers nullopt until a change has the order checked again.
 */
#include "Unit_AIWordList.h"

#include "Unit_Text.h"

namespace ostrel {

void TAIWordList::Build() const
{
    Words = TFoldedTable{};
    ById.clear();
    Ordered = true;
    for (std::size_t i = 1; i < Items.size() && Ordered; ++i)
        Ordered = CompareText(Items[i - 1]->Word, Items[i]->Word) < 0;
    if (Ordered) {
        Words.Reserve(Items.size());
        ById.reserve(Items.size());
        for (const auto& I : Items) {
            Words.Add(I->Word, static_cast<std::uint32_t>(ById.size()));
            ById.push_back(I.get());
        }
    }
    Current = true;
    ++Builds;
}

std::optional<TAIItem*> TAIWordList::Find(std::string_view Word) const
{
    if (!Current)
        Build();
    if (!Ordered)
        return std::nullopt;
    const std::size_t Id = Words.First(Word);
    return Id == NoPosition ? nullptr : ById[Id];
}

void TAIWordList::InsertKeepingIndex(size_type At, value_type Item)
{
    TAIItem* Added = Item.get();
    Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(At), std::move(Item));
    if (!Current || !Ordered)
        return;
    // The id is the place in ById, not in Items, so inserting in the middle leaves the earlier ids
    // right.
    Words.Add(Added->Word, static_cast<std::uint32_t>(ById.size()));
    ById.push_back(Added);
}

}  // namespace ostrel
