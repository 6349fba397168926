// A rule list (addresses or subject words) that owns its items in list order, as a vector of
// unique_ptr does, and keeps an index beside them for the lookups of every message.
//
// The index follows the list without the callers' help: reading through a const list leaves it be,
// push_back adds to it, and every other way of reaching the list or its items for change (a non-const
// iterator, operator[], erase, sort, clear, ...) marks it out of date, so that the next lookup builds
// it again. Text an item's rule is matched by (TAddressItem::Address, TWordItem::Word) must only be
// changed through such access, or followed by Changed(). Counting a match (MessageCount, LastSeen,
// TotalSize) needs neither.
//
// Threads: lookups on a const list may run on several threads at once (the index is built under its
// own lock); a change needs the list to itself, as with any vector.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "Unit_RuleIndex.h"
#include "Unit_TrackedItems.h"

namespace ostrel {

// TKey gives an item's rule text: std::string_view operator()(const TItem&).
template <class TItem, class TIndex, class TKey>
class TIndexedList : public TTrackedItems<TItem, TIndexedList<TItem, TIndex, TKey>> {
    using TBase = TTrackedItems<TItem, TIndexedList<TItem, TIndex, TKey>>;
    using TBase::Items;

public:
    using typename TBase::value_type;

    TIndexedList() = default;
    TIndexedList(TIndexedList&& Other) noexcept : TBase(std::move(Other)) { Other.Changed(); }
    TIndexedList& operator=(TIndexedList&& Other) noexcept
    {
        TBase::operator=(std::move(Other));
        Changed();
        Other.Changed();
        return *this;
    }

    void swap(TIndexedList& Other) noexcept
    {
        Items.swap(Other.Items);
        Changed();
        Other.Changed();
    }

    // Appending keeps the index: the new item is added to it (unless it has grown a tail worth a rebuild).
    void push_back(value_type Item)
    {
        Items.push_back(std::move(Item));
        std::lock_guard Lock(Cache.Lock);
        if (!Cache.Current.load(std::memory_order_relaxed))
            return;
        Cache.Index.Add(TKey{}(*Items.back()), static_cast<std::uint32_t>(Items.size() - 1));
        if (Cache.Index.WantsRebuild())
            Cache.Current.store(false, std::memory_order_relaxed);
    }

    // After an item's rule text was changed through a pointer held from before.
    void Changed() noexcept { Cache.Current.store(false, std::memory_order_relaxed); }

    // The index of the list as it is now (built first when out of date). Valid until the list changes.
    const TIndex& Index() const
    {
        std::lock_guard Lock(Cache.Lock);
        if (!Cache.Current.load(std::memory_order_relaxed)) {
            Cache.Index = TIndex{};
            Cache.Index.Reserve(Items.size());
            for (std::size_t i = 0; i < Items.size(); ++i)
                Cache.Index.Add(TKey{}(*Items[i]), static_cast<std::uint32_t>(i));
            Cache.Index.Build();
            Cache.Current.store(true, std::memory_order_relaxed);
            ++Cache.Builds;
        }
        return Cache.Index;
    }

    // How often the index was built: a lookup path that keeps building it is a slow path.
    std::size_t IndexBuilds() const noexcept
    {
        std::lock_guard Lock(Cache.Lock);
        return Cache.Builds;
    }

private:
    struct TCache {
        mutable std::mutex Lock;
        std::atomic<bool> Current{false};
        TIndex Index;
        std::size_t Builds = 0;
    };
    mutable TCache Cache;
};

}  // namespace ostrel
