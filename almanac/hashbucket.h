#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "phpvalue.h"

namespace phprpc {

// One entry of a hash index: a position of the indexed list and the hash
// code of the value at it.
struct THashItem {
    std::unique_ptr<THashItem> Next;
    std::int32_t Index = 0;
    std::int32_t HashCode = 0;
};

// Chained hash index of list positions: a position goes to the chain numbered
// by its hash code (top bit cleared) modulo the capacity, at the chain's head.
class THashBucket {
public:
    // Tells whether the value at a position equals `value`.
    using TIndexCompare = std::function<bool(std::int32_t index, const TPHPValue &value)>;

    explicit THashBucket(std::int32_t capacity);
    ~THashBucket();
    THashBucket(const THashBucket &) = delete;
    THashBucket &operator=(const THashBucket &) = delete;

    std::int32_t Count() const { return FCount; }
    std::int32_t Capacity() const { return FCapacity; }
    // Re-spreads every item over the new number of chains; 0 drops them all.
    // Below 0 or above TArrayList::kMaxListSize throws EHashBucketError.
    void SetCapacity(std::int32_t capacity);

    THashItem *Add(std::int32_t hashCode, std::int32_t index);
    void Delete(std::int32_t hashCode, std::int32_t index);
    std::int32_t IndexOf(std::int32_t hashCode, const TPHPValue &value, const TIndexCompare &compare) const;
    // Moves the item of `index` from the old hash code's chain to the head of
    // the new one's; equal codes or no such item do nothing.
    THashItem *Modify(std::int32_t oldHashCode, std::int32_t newHashCode, std::int32_t index);
    void Clear();

private:
    std::size_t ChainOf(std::int32_t hashCode) const;
    std::unique_ptr<THashItem> Take(std::int32_t hashCode, std::int32_t index);
    // Puts the item at the head of its hash code's chain.
    THashItem *Push(std::unique_ptr<THashItem> item);

    std::int32_t FCount = 0;
    std::int32_t FCapacity = 0;
    std::vector<std::unique_ptr<THashItem>> FIndices;
};

} // namespace phprpc
