/*
 * Keeps a list and a hash index over its positions in step, so that a search by value reads one
 * chain. Each override lets the TArrayList method change the list and then repairs the index to
 * match. Index items are filed under the hash code a value had when it was stored, so old codes
 * must be read before the base call overwrites the slots.
 */
#include "hashedarraylist.h"

#include <vector>

namespace phprpc {

namespace {

// Has to equal what HashCode gives for an empty slot, since Put, Delete and Insert later find the
// item by the code read from the slot itself.
const std::int32_t kEmptyHash = 0; // the hash code of an empty slot

} // namespace

const TPHPClass &THashedArrayList::StaticClass()
{
    static const TPHPClass cls("THashedArrayList", &TArrayList::StaticClass(),
                               TPHPClass::FactoryOf<THashedArrayList>());
    return cls;
}

THashedArrayList::THashedArrayList(std::int32_t capacity)
    : TArrayList(capacity), FHashBucket(std::make_unique<THashBucket>(capacity))
{
}

THashedArrayList::THashedArrayList(const TArrayList &list)
    : TArrayList(list), FHashBucket(std::make_unique<THashBucket>(list.Count()))
{
    Rebuild();
}

THashedArrayList::~THashedArrayList() = default;

std::shared_ptr<THashedArrayList> THashedArrayList::New(std::int32_t capacity, TPHPObject *owner)
{
    return MakeOwned<THashedArrayList>(owner, capacity);
}

std::shared_ptr<THashedArrayList> THashedArrayList::New(const TArrayList &list, TPHPObject *owner)
{
    return MakeOwned<THashedArrayList>(owner, list);
}

// Files every position anew, for changes that replace the whole list at once.
void THashedArrayList::Rebuild()
{
    FHashBucket->Clear();
    for (std::int32_t i = 0; i < FCount; ++i)
        FHashBucket->Add(FList[static_cast<std::size_t>(i)].HashCode(), i);
}

void THashedArrayList::IndexEmptySlots(std::int32_t from)
{
    for (std::int32_t i = from; i < FCount; ++i)
        FHashBucket->Add(kEmptyHash, i);
}

void THashedArrayList::Put(std::int32_t index, const TPHPValue &value)
{
    // Both are taken before the base call, which may raise FCount and overwrites the slot whose
    // item Modify must find.
    const std::int32_t oldCount = FCount;
    const std::int32_t oldHash = index >= 0 && index < oldCount ? FList[static_cast<std::size_t>(index)].HashCode() : 0;
    TArrayList::Put(index, value);
    const std::int32_t newHash = value.HashCode();
    if (index < oldCount) {
        FHashBucket->Modify(oldHash, newHash, index);
        return;
    }
    // Every position keeps an item, the empty ones passed over included, so
    // that later moves find them.
    for (std::int32_t i = oldCount; i < index; ++i)
        FHashBucket->Add(kEmptyHash, i);
    // With 2 values, a Put at 5 files positions 2, 3 and 4 as empty and then 5 under the new code.
    FHashBucket->Add(newHash, index);
}

void THashedArrayList::SetCount(std::int32_t count)
{
    const std::int32_t oldCount = FCount;
    TArrayList::SetCount(count);
    if (FCount > oldCount)
        IndexEmptySlots(oldCount);
}

void THashedArrayList::SetList(const TVariantDynArray &values)
{
    TArrayList::SetList(values);
    Rebuild();
}

std::int32_t THashedArrayList::Add(const TPHPValue &value)
{
    const std::int32_t index = TArrayList::Add(value);
    FHashBucket->Add(value.HashCode(), index);
    return index;
}

void THashedArrayList::Clear()
{
    TArrayList::Clear();
    FHashBucket->Clear();
}

TPHPValue THashedArrayList::Delete(std::int32_t index)
{
    if (index < 0 || index >= FCount)
        return TPHPValue::Unassigned();
    // Values from the index on move down one place while items stay tied to positions, so each
    // item changes its code. Deleting position 0 of a, b, c moves item 0 from a's code to b's and
    // item 1 from b's to c's.
    std::vector<std::int32_t> oldHashes;
    for (std::int32_t i = index; i < FCount; ++i)
        oldHashes.push_back(FList[static_cast<std::size_t>(i)].HashCode());
    TPHPValue removed = TArrayList::Delete(index);
    for (std::int32_t i = index; i < FCount; ++i)
        FHashBucket->Modify(oldHashes[static_cast<std::size_t>(i - index)], FList[static_cast<std::size_t>(i)].HashCode(),
                            i);
    // FCount is already one lower and so names the former last position, whose item is left over.
    FHashBucket->Delete(oldHashes.back(), FCount);
    return removed;
}

void THashedArrayList::Exchange(std::int32_t index1, std::int32_t index2)
{
    TArrayList::Exchange(index1, index2);
    // Read after the swap: hash1 is the code now at index1, which belonged to index2 before.
    const std::int32_t hash1 = FList[static_cast<std::size_t>(index1)].HashCode();
    const std::int32_t hash2 = FList[static_cast<std::size_t>(index2)].HashCode();
    FHashBucket->Modify(hash2, hash1, index1);
    FHashBucket->Modify(hash1, hash2, index2);
}

std::int32_t THashedArrayList::IndexOf(const TPHPValue &value) const
{
    // Items hold no values, so the callback fetches them from the list; equality decides, as
    // different values can share a chain.
    return FHashBucket->IndexOf(value.HashCode(), value, [this](std::int32_t index, const TPHPValue &v) {
        return TPHPObject::Equal(FList[static_cast<std::size_t>(index)], v);
    });
}

void THashedArrayList::Insert(std::int32_t index, const TPHPValue &value)
{
    const std::int32_t oldCount = FCount;
    std::vector<std::int32_t> oldHashes;
    for (std::int32_t i = index < 0 ? oldCount : index; i < oldCount; ++i)
        oldHashes.push_back(FList[static_cast<std::size_t>(i)].HashCode());
    TArrayList::Insert(index, value);
    for (std::int32_t i = index; i < oldCount; ++i)
        FHashBucket->Modify(oldHashes[static_cast<std::size_t>(i - index)], FList[static_cast<std::size_t>(i)].HashCode(),
                            i);
    // The list grew by one, so the last position has no item yet. Inserting x at 0 before a and b
    // re-files 0 and 1, then adds 2 under b's code.
    FHashBucket->Add(FList[static_cast<std::size_t>(FCount - 1)].HashCode(), FCount - 1);
}

} // namespace phprpc
