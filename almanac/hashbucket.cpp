/*
 * Maps hash codes to list positions through an array of singly linked chains. An item stores only
 * a code and an index; the values live with the caller, who passes a comparison to IndexOf. Chains
 * own their items, and Take and Push move that ownership when an item is removed, recoded or
 * rehashed. Push leaves FCount alone, so whoever calls it keeps the count right.
 */
#include "hashbucket.h"

#include <algorithm>

#include "arraylist.h"
#include "phperrors.h"

namespace phprpc {

THashBucket::THashBucket(std::int32_t capacity)
{
    SetCapacity(capacity);
}

THashBucket::~THashBucket()
{
    Clear();
}

std::size_t THashBucket::ChainOf(std::int32_t hashCode) const
{
    // Clearing the sign bit keeps negative codes in range: -1 becomes 2147483647, which is chain 3
    // of 4. The capacity must not be zero here.
    return static_cast<std::size_t>(static_cast<std::uint32_t>(hashCode) & 0x7FFFFFFFu)
        % static_cast<std::size_t>(FCapacity);
}

void THashBucket::SetCapacity(std::int32_t capacity)
{
    if (capacity < 0 || capacity > TArrayList::kMaxListSize)
        throw EHashBucketError("List capacity out of bounds (" + std::to_string(capacity) + ")");
    // Zero drops the items too, as there is no chain left to hold them.
    if (capacity == 0) {
        Clear();
        FIndices.clear();
        FIndices.shrink_to_fit();
        FCapacity = 0;
        return;
    }
    std::vector<std::unique_ptr<THashItem>> old = std::move(FIndices);
    FIndices.clear();
    FIndices.resize(static_cast<std::size_t>(capacity));
    FCapacity = capacity;
    for (auto &head : old) {
        std::unique_ptr<THashItem> item = std::move(head);
        while (item) {
            // Next must be saved before Push, which overwrites it. Items are relinked, not copied,
            // so their addresses survive a rehash.
            std::unique_ptr<THashItem> next = std::move(item->Next);
            Push(std::move(item));
            item = std::move(next);
        }
    }
}

THashItem *THashBucket::Push(std::unique_ptr<THashItem> item)
{
    std::unique_ptr<THashItem> &chain = FIndices[ChainOf(item->HashCode)];
    item->Next = std::move(chain);
    chain = std::move(item);
    return chain.get();
}

THashItem *THashBucket::Add(std::int32_t hashCode, std::int32_t index)
{
    // Grows once there are as many items as chains, which keeps chains short; an empty bucket goes
    // from 0 to 4.
    if (FCount == FCapacity)
        SetCapacity(static_cast<std::int32_t>(std::min<std::int64_t>(TArrayList::GrowStep(FCapacity),
                                                                     TArrayList::kMaxListSize)));
    auto item = std::make_unique<THashItem>();
    item->Index = index;
    item->HashCode = hashCode;
    ++FCount;
    return Push(std::move(item));
}

std::unique_ptr<THashItem> THashBucket::Take(std::int32_t hashCode, std::int32_t index)
{
    if (FCapacity == 0)
        return nullptr;
    // Pointing at the owning link, not the item, lets the head and a middle item be unlinked the
    // same way.
    std::unique_ptr<THashItem> *link = &FIndices[ChainOf(hashCode)];
    while (*link) {
        if ((*link)->Index == index) {
            std::unique_ptr<THashItem> item = std::move(*link);
            *link = std::move(item->Next);
            --FCount;
            return item;
        }
        link = &(*link)->Next;
    }
    return nullptr;
}

void THashBucket::Delete(std::int32_t hashCode, std::int32_t index)
{
    // The returned owner is discarded, which destroys the item.
    Take(hashCode, index);
}

std::int32_t THashBucket::IndexOf(std::int32_t hashCode, const TPHPValue &value, const TIndexCompare &compare) const
{
    if (FCapacity == 0)
        return -1;
    for (const THashItem *item = FIndices[ChainOf(hashCode)].get(); item; item = item->Next.get()) {
        // Comparing the stored codes first spares the callback for items that merely share the
        // chain.
        if (item->HashCode == hashCode && compare(item->Index, value))
            return item->Index;
    }
    return -1;
}

THashItem *THashBucket::Modify(std::int32_t oldHashCode, std::int32_t newHashCode, std::int32_t index)
{
    // Null means that nothing moved: either the code is unchanged or no item has this index.
    if (oldHashCode == newHashCode)
        return nullptr;
    std::unique_ptr<THashItem> item = Take(oldHashCode, index);
    if (!item)
        return nullptr;
    item->HashCode = newHashCode;
    // Makes up for the decrement in Take, since Push does not count.
    ++FCount;
    return Push(std::move(item));
}

void THashBucket::Clear()
{
    // Chains are unlinked one item at a time: a long chain must not recurse
    // through the items' destructors.
    for (auto &head : FIndices) {
        std::unique_ptr<THashItem> item = std::move(head);
        while (item)
            item = std::move(item->Next);
    }
    // The chain array and capacity remain, ready for new items.
    FCount = 0;
}

} // namespace phprpc
