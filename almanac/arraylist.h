#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "phpobject.h"

namespace phprpc {

// A list of values with a capacity that grows in steps. Positions outside
// the list read as nothing and delete nothing; other operations refuse them
// with EArrayListError. Named methods: "add", "contains", "delete", "get",
// "indexof", "remove" (functions) and "addall", "put", "clear", "exchange",
// "insert", "move" (procedures), in any letter case.
class TArrayList : public TPHPObject {
public:
    // Positions and capacities above this are refused.
    static constexpr std::int32_t kMaxListSize = 134217727;

    static const TPHPClass &StaticClass();
    const TPHPClass &ClassType() const override { return StaticClass(); }

    explicit TArrayList(std::int32_t capacity = 4);
    // A copy of the other list's values.
    explicit TArrayList(const TArrayList &list);
    ~TArrayList() override;

    static std::shared_ptr<TArrayList> New(std::int32_t capacity = 4, TPHPObject *owner = nullptr);
    static std::shared_ptr<TArrayList> New(const TArrayList &list, TPHPObject *owner = nullptr);

    // The capacity after one growth step from `capacity`: a quarter more
    // above 64, 16 more above 8, else 4 more.
    static std::int64_t GrowStep(std::int64_t capacity);

    std::int32_t Count() const { return FCount; }
    std::int32_t Capacity() const { return FCapacity; }

    virtual TPHPValue Get(std::int32_t index) const;
    // The address of the value at `index`, or null outside the list; it lives
    // until the list changes.
    const TPHPValue *At(std::int32_t index) const;
    // A copy of the first Count values.
    virtual TVariantDynArray GetList() const;
    virtual void Grow();
    virtual void Put(std::int32_t index, const TPHPValue &value);
    virtual void SetCapacity(std::int32_t capacity);
    virtual void SetCount(std::int32_t count);
    virtual void SetList(const TVariantDynArray &values);
    virtual std::int32_t Add(const TPHPValue &value);
    virtual void AddAll(const TArrayList &list);
    // A proxy value of a TArrayList, or an array or byte array (its elements
    // in order); anything else adds nothing.
    virtual void AddAll(const TPHPValue &container);
    virtual void Clear();
    virtual bool Contains(const TPHPValue &value) const;
    virtual TPHPValue Delete(std::int32_t index);
    virtual void Exchange(std::int32_t index1, std::int32_t index2);
    virtual std::int32_t IndexOf(const TPHPValue &value) const;
    virtual void Insert(std::int32_t index, const TPHPValue &value);
    virtual void Move(std::int32_t curIndex, std::int32_t newIndex);
    virtual std::int32_t Remove(const TPHPValue &value);

    bool CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result) override;
    bool CallProcedure(const std::string &name, const TVariantDynArray &args) override;
    using TPHPObject::Serialize;
    void Serialize(TPHPWriter &writer) const override;
    void UnSerialize(TPHPReader &reader, std::int64_t count) override;
    std::string ToString() const override;

protected:
    std::int32_t FCount = 0;
    std::int32_t FCapacity = 0;
    std::vector<TPHPValue> FList; // its size is the capacity
};

} // namespace phprpc
