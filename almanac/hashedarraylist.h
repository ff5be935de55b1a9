#pragma once

#include <cstdint>
#include <memory>

#include "arraylist.h"
#include "hashbucket.h"

namespace phprpc {

// A list whose IndexOf walks one hash chain instead of scanning: the index
// holds one item per position, under the hash code of the value at it.
class THashedArrayList : public TArrayList {
public:
    static const TPHPClass &StaticClass();
    const TPHPClass &ClassType() const override { return StaticClass(); }

    explicit THashedArrayList(std::int32_t capacity = 4);
    explicit THashedArrayList(const TArrayList &list);
    THashedArrayList(const THashedArrayList &list) : THashedArrayList(static_cast<const TArrayList &>(list)) {}
    ~THashedArrayList() override;

    static std::shared_ptr<THashedArrayList> New(std::int32_t capacity = 4, TPHPObject *owner = nullptr);
    static std::shared_ptr<THashedArrayList> New(const TArrayList &list, TPHPObject *owner = nullptr);

    void Put(std::int32_t index, const TPHPValue &value) override;
    void SetCount(std::int32_t count) override;
    void SetList(const TVariantDynArray &values) override;
    std::int32_t Add(const TPHPValue &value) override;
    void Clear() override;
    TPHPValue Delete(std::int32_t index) override;
    void Exchange(std::int32_t index1, std::int32_t index2) override;
    std::int32_t IndexOf(const TPHPValue &value) const override;
    void Insert(std::int32_t index, const TPHPValue &value) override;

private:
    void Rebuild();
    // Items for the empty positions from `from` up to Count.
    void IndexEmptySlots(std::int32_t from);

    std::unique_ptr<THashBucket> FHashBucket;
};

} // namespace phprpc
