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

namespace ostrel {

// TKey gives an item's rule text: std::string_view operator()(const TItem&).
template <class TItem, class TIndex, class TKey>
class TIndexedList {
public:
    using value_type = std::unique_ptr<TItem>;
    using TItems = std::vector<value_type>;
    using size_type = std::size_t;
    using iterator = typename TItems::iterator;
    using const_iterator = typename TItems::const_iterator;
    using reference = value_type&;
    using const_reference = const value_type&;

    TIndexedList() = default;
    TIndexedList(TIndexedList&& Other) noexcept : Items(std::move(Other.Items)) { Other.Changed(); }
    TIndexedList& operator=(TIndexedList&& Other) noexcept
    {
        Items = std::move(Other.Items);
        Changed();
        Other.Changed();
        return *this;
    }

    // Reading: the index stays.
    const_iterator begin() const noexcept { return Items.begin(); }
    const_iterator end() const noexcept { return Items.end(); }
    const_iterator cbegin() const noexcept { return Items.begin(); }
    const_iterator cend() const noexcept { return Items.end(); }
    size_type size() const noexcept { return Items.size(); }
    bool empty() const noexcept { return Items.empty(); }
    const_reference operator[](size_type i) const { return Items[i]; }
    const_reference front() const { return Items.front(); }
    const_reference back() const { return Items.back(); }

    // Changing: the index is built again before its next lookup.
    iterator begin() { Changed(); return Items.begin(); }
    iterator end() { Changed(); return Items.end(); }
    reference operator[](size_type i) { Changed(); return Items[i]; }
    reference front() { Changed(); return Items.front(); }
    reference back() { Changed(); return Items.back(); }
    iterator insert(const_iterator At, value_type Item) { Changed(); return Items.insert(At, std::move(Item)); }
    iterator erase(const_iterator At) { Changed(); return Items.erase(At); }
    iterator erase(const_iterator First, const_iterator Last) { Changed(); return Items.erase(First, Last); }
    void pop_back() { Changed(); Items.pop_back(); }
    void clear() { Changed(); Items.clear(); }
    void swap(TIndexedList& Other) noexcept
    {
        Items.swap(Other.Items);
        Changed();
        Other.Changed();
    }
    void reserve(size_type n) { Items.reserve(n); }
    void shrink_to_fit() { Items.shrink_to_fit(); }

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

    template <class TPred>
    friend size_type erase_if(TIndexedList& List, TPred Pred)
    {
        List.Changed();
        return std::erase_if(List.Items, Pred);
    }

private:
    struct TCache {
        mutable std::mutex Lock;
        std::atomic<bool> Current{false};
        TIndex Index;
        std::size_t Builds = 0;
    };
    TItems Items;
    mutable TCache Cache;
};

}  // namespace ostrel
