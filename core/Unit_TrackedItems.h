// The vector of owned items behind the rule lists and the word table: reading through a const list
// leaves the list's index be, and every way of reaching the list or its items for change tells the
// owner (TOwner::Changed), so that its index is built again before its next lookup.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel {

template <class TItem, class TOwner>
class TTrackedItems {
public:
    using value_type = std::unique_ptr<TItem>;
    using TItems = std::vector<value_type>;
    using size_type = std::size_t;
    using iterator = typename TItems::iterator;
    using const_iterator = typename TItems::const_iterator;
    using reference = value_type&;
    using const_reference = const value_type&;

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

    // Changing: the owner's index is built again before its next lookup.
    iterator begin() { Touch(); return Items.begin(); }
    iterator end() { Touch(); return Items.end(); }
    reference operator[](size_type i) { Touch(); return Items[i]; }
    reference front() { Touch(); return Items.front(); }
    reference back() { Touch(); return Items.back(); }
    iterator insert(const_iterator At, value_type Item) { Touch(); return Items.insert(At, std::move(Item)); }
    iterator erase(const_iterator At) { Touch(); return Items.erase(At); }
    iterator erase(const_iterator First, const_iterator Last) { Touch(); return Items.erase(First, Last); }
    void pop_back() { Touch(); Items.pop_back(); }
    void clear() { Touch(); Items.clear(); }
    void reserve(size_type n) { Items.reserve(n); }
    void shrink_to_fit() { Items.shrink_to_fit(); }

    template <class TPred>
    friend size_type erase_if(TOwner& List, TPred Pred)
    {
        TTrackedItems& Tracked = List;
        Tracked.Touch();
        return std::erase_if(Tracked.Items, Pred);
    }

protected:
    TTrackedItems() = default;
    ~TTrackedItems() = default;
    TTrackedItems(TTrackedItems&&) noexcept = default;
    TTrackedItems& operator=(TTrackedItems&&) noexcept = default;

    void Touch() noexcept { static_cast<TOwner*>(this)->Changed(); }

    TItems Items;
};

}  // namespace ostrel
