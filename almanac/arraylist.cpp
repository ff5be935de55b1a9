/*
 * Implements a growable list of variant values, usable directly or by method name. FList is kept
 * as long as the capacity, while FCount says how many leading slots are in use; spare slots hold
 * Unassigned, so a count that grows exposes empty values and not stale ones. Growth goes through
 * GrowStep and SetCapacity, and the operations that shift elements keep both numbers in step.
 * CallFunction and CallProcedure translate a name and argument count into the matching method and
 * leave the rest to the base class.
 */
#include "arraylist.h"

#include <algorithm>
#include <utility>

#include "phpreader.h"
#include "phpserializer.h"
#include "phpwriter.h"

namespace phprpc {

namespace {

[[noreturn]] void indexError(std::int64_t index)
{
    throw EArrayListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Narrows a script value to a list index. A number outside 32 bits is refused here, since a plain
// cast could wrap it to a valid but wrong position.
std::int32_t position(const TPHPValue &v)
{
    const std::int64_t n = v.AsInt64();
    if (n < INT32_MIN || n > INT32_MAX)
        indexError(n);
    return static_cast<std::int32_t>(n);
}

} // namespace

const TPHPClass &TArrayList::StaticClass()
{
    // Built once, on the first call; the properties go through accessors, so setting Count or
    // Capacity by name runs the same checks as a direct call.
    static const TPHPClass cls(
        "TArrayList", &TPHPObject::StaticClass(), TPHPClass::FactoryOf<TArrayList>(),
        {TPHPPropInfo::Accessor("Count", &TArrayList::Count, &TArrayList::SetCount),
         TPHPPropInfo::Accessor("Capacity", &TArrayList::Capacity, &TArrayList::SetCapacity),
         TPHPPropInfo::Accessor("List", &TArrayList::GetList, &TArrayList::SetList)});
    return cls;
}

// Starting at 4, repeated steps give 8, 12, 28, 44, 60, 76 and then 95 (76 + 76 / 4). The 64-bit
// type lets callers clamp the result to kMaxListSize before narrowing it.
std::int64_t TArrayList::GrowStep(std::int64_t capacity)
{
    if (capacity > 64)
        return capacity + capacity / 4;
    if (capacity > 8)
        return capacity + 16;
    return capacity + 4;
}

TArrayList::TArrayList(std::int32_t capacity)
{
    // Named with its class because an override in a derived class cannot run yet: that part of the
    // object is not constructed.
    TArrayList::SetCapacity(capacity);
}

TArrayList::TArrayList(const TArrayList &list)
{
    // The copy's capacity equals the source's count; spare slots are not taken over.
    TArrayList::SetList(list.GetList());
}

TArrayList::~TArrayList()
{
    TArrayList::Clear();
}

std::shared_ptr<TArrayList> TArrayList::New(std::int32_t capacity, TPHPObject *owner)
{
    return MakeOwned<TArrayList>(owner, capacity);
}

std::shared_ptr<TArrayList> TArrayList::New(const TArrayList &list, TPHPObject *owner)
{
    return MakeOwned<TArrayList>(owner, list);
}

const TPHPValue *TArrayList::At(std::int32_t index) const
{
    // The test is against FCount, not FCapacity, so spare slots stay invisible.
    return index >= 0 && index < FCount ? &FList[static_cast<std::size_t>(index)] : nullptr;
}

TPHPValue TArrayList::Get(std::int32_t index) const
{
    const TPHPValue *v = At(index);
    return v ? *v : TPHPValue::Unassigned();
}

TVariantDynArray TArrayList::GetList() const
{
    return TVariantDynArray(FList.begin(), FList.begin() + FCount);
}

void TArrayList::Grow()
{
    SetCapacity(static_cast<std::int32_t>(std::min<std::int64_t>(GrowStep(FCapacity), kMaxListSize)));
}

void TArrayList::Put(std::int32_t index, const TPHPValue &value)
{
    if (index < 0 || index > kMaxListSize)
        indexError(index);
    // Writing past the end extends the list. With capacity 4, Put(10, v) grows to GrowStep(10) =
    // 26 and sets the count to 11; the skipped positions read as Unassigned.
    if (index >= FCapacity)
        SetCapacity(static_cast<std::int32_t>(std::min<std::int64_t>(GrowStep(index), kMaxListSize)));
    if (index >= FCount)
        FCount = index + 1;
    FList[static_cast<std::size_t>(index)] = value;
}

void TArrayList::SetCapacity(std::int32_t capacity)
{
    // A capacity below the count is refused, so this call never drops values in use. Shrink the
    // count first.
    if (capacity < FCount || capacity > kMaxListSize)
        throw EArrayListError("List capacity out of bounds (" + std::to_string(capacity) + ")");
    FList.resize(static_cast<std::size_t>(capacity), TPHPValue::Unassigned());
    FList.shrink_to_fit();
    FCapacity = capacity;
}

void TArrayList::SetCount(std::int32_t count)
{
    if (count < 0 || count > kMaxListSize)
        throw EArrayListError("List count out of bounds (" + std::to_string(count) + ")");
    // The step is taken from the requested count, not the current capacity: count 10 on a capacity
    // of 4 gives 26.
    if (count > FCapacity)
        SetCapacity(static_cast<std::int32_t>(std::min<std::int64_t>(GrowStep(count), kMaxListSize)));
    // One by one through Delete, so that a hashed list keeps its index.
    while (FCount > count)
        Delete(FCount - 1);
    FCount = count;
}

void TArrayList::SetList(const TVariantDynArray &values)
{
    if (values.size() > static_cast<std::size_t>(kMaxListSize))
        throw EArrayListError("List capacity out of bounds (" + std::to_string(values.size()) + ")");
    FList = values;
    // No spare room is left, so the next Add has to grow.
    FCount = FCapacity = static_cast<std::int32_t>(values.size());
}

std::int32_t TArrayList::Add(const TPHPValue &value)
{
    if (FCount == FCapacity)
        Grow();
    FList[static_cast<std::size_t>(FCount)] = value;
    // Returns the position of the new value, which is the count before the increment.
    return FCount++;
}

void TArrayList::AddAll(const TArrayList &list)
{
    const TVariantDynArray values = list.GetList(); // the list may be this one
    // Added in 64 bits so that two large counts cannot overflow.
    const std::int64_t sum = static_cast<std::int64_t>(FCount) + static_cast<std::int64_t>(values.size());
    // Reserves once for the whole batch instead of growing repeatedly inside Add; a sum of 100
    // reserves 125.
    if (sum > FCapacity)
        SetCapacity(static_cast<std::int32_t>(std::min<std::int64_t>(GrowStep(sum), kMaxListSize)));
    // Add is virtual, so a derived list gets to handle each value itself.
    for (const TPHPValue &v : values)
        Add(v);
}

void TArrayList::AddAll(const TPHPValue &container)
{
    switch (container.kind()) {
    case TPHPValue::Kind::Object:
        // The cast gives null for an object of another class, and nothing is added.
        if (auto list = std::dynamic_pointer_cast<TArrayList>(container.object()))
            AddAll(*list);
        break;
    case TPHPValue::Kind::Array: {
        // Copied before the first Add, so the loop does not depend on the container while this
        // list changes.
        const TVariantDynArray values = *container.array();
        for (const TPHPValue &v : values)
            Add(v);
        break;
    }
    case TPHPValue::Kind::ByteArray: {
        const std::string bytes = container.byteArray();
        // Read as unsigned, so the byte 0xFF is added as 255 and not as -1.
        for (unsigned char b : bytes)
            Add(TPHPValue(static_cast<std::uint8_t>(b)));
        break;
    }
    default:
        break;
    }
}

void TArrayList::Clear()
{
    // The storage is given up as well; the next Add starts again from GrowStep(0) = 4.
    FList.clear();
    FList.shrink_to_fit();
    FCount = 0;
    FCapacity = 0;
}

bool TArrayList::Contains(const TPHPValue &value) const
{
    return IndexOf(value) >= 0;
}

TPHPValue TArrayList::Delete(std::int32_t index)
{
    if (index < 0 || index >= FCount)
        return TPHPValue::Unassigned();
    TPHPValue removed = std::move(FList[static_cast<std::size_t>(index)]);
    // Closes the gap by moving the later values down one place: deleting position 0 of [a, b, c]
    // leaves [b, c]. The capacity stays as it was.
    std::move(FList.begin() + index + 1, FList.begin() + FCount, FList.begin() + index);
    --FCount;
    // Resets the freed slot, so that a later growth of the count does not bring back an old value.
    FList[static_cast<std::size_t>(FCount)] = TPHPValue::Unassigned();
    return removed;
}

void TArrayList::Exchange(std::int32_t index1, std::int32_t index2)
{
    if (index1 < 0 || index1 >= FCount)
        indexError(index1);
    if (index2 < 0 || index2 >= FCount)
        indexError(index2);
    std::swap(FList[static_cast<std::size_t>(index1)], FList[static_cast<std::size_t>(index2)]);
}

std::int32_t TArrayList::IndexOf(const TPHPValue &value) const
{
    // A linear search that stops at FCount; otherwise a search for Unassigned could hit a spare
    // slot. The first equal value wins.
    for (std::int32_t i = 0; i < FCount; ++i) {
        if (TPHPObject::Equal(FList[static_cast<std::size_t>(i)], value))
            return i;
    }
    return -1;
}

void TArrayList::Insert(std::int32_t index, const TPHPValue &value)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > FCount)
        indexError(index);
    if (FCount == FCapacity)
        Grow();
    // Runs from the back because source and target overlap; a forward move would overwrite values
    // not yet shifted. It needs the one spare slot ensured above.
    std::move_backward(FList.begin() + index, FList.begin() + FCount, FList.begin() + FCount + 1);
    FList[static_cast<std::size_t>(index)] = value;
    ++FCount;
}

void TArrayList::Move(std::int32_t curIndex, std::int32_t newIndex)
{
    if (curIndex == newIndex)
        return;
    // newIndex is the position after the removal: Move(0, 2) on [a, b, c] first leaves [b, c],
    // then inserts at 2 and gives [b, c, a].
    if (newIndex < 0 || newIndex >= FCount)
        indexError(newIndex);
    const TPHPValue v = Get(curIndex);
    Delete(curIndex);
    Insert(newIndex, v);
}

// Removes the first equal value only and returns where it was, or -1 if there was none.
std::int32_t TArrayList::Remove(const TPHPValue &value)
{
    const std::int32_t index = IndexOf(value);
    if (index >= 0)
        Delete(index);
    return index;
}

bool TArrayList::CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result)
{
    // Names are matched only under the right argument count, so "add" with two arguments falls
    // through to the base class.
    if (args.size() == 1) {
        if (SameText(name, "add")) {
            result = TPHPValue(static_cast<int>(Add(args[0])));
            return true;
        }
        if (SameText(name, "contains")) {
            result = TPHPValue(Contains(args[0]));
            return true;
        }
        if (SameText(name, "delete")) {
            result = Delete(position(args[0]));
            return true;
        }
        if (SameText(name, "get")) {
            result = Get(position(args[0]));
            return true;
        }
        if (SameText(name, "indexof")) {
            result = TPHPValue(static_cast<int>(IndexOf(args[0])));
            return true;
        }
        if (SameText(name, "remove")) {
            result = TPHPValue(static_cast<int>(Remove(args[0])));
            return true;
        }
    }
    return TPHPObject::CallFunction(name, args, result);
}

bool TArrayList::CallProcedure(const std::string &name, const TVariantDynArray &args)
{
    if (args.empty() && SameText(name, "clear")) {
        Clear();
        return true;
    }
    if (args.size() == 1 && SameText(name, "addall")) {
        AddAll(args[0]);
        return true;
    }
    if (args.size() == 2) {
        if (SameText(name, "put")) {
            Put(position(args[0]), args[1]);
            return true;
        }
        if (SameText(name, "exchange")) {
            Exchange(position(args[0]), position(args[1]));
            return true;
        }
        if (SameText(name, "insert")) {
            Insert(position(args[0]), args[1]);
            return true;
        }
        if (SameText(name, "move")) {
            Move(position(args[0]), position(args[1]));
            return true;
        }
    }
    return TPHPObject::CallProcedure(name, args);
}

void TArrayList::Serialize(TPHPWriter &writer) const
{
    // Written as a plain list of the values in use, so neither the class name nor the capacity
    // goes out.
    writer.WriteList(GetList());
}

void TArrayList::UnSerialize(TPHPReader &, std::int64_t)
{
    // Always refuses: this class does not rebuild itself from serial text.
    throw EUnSerializeError(msg::UnexpectedType);
}

std::string TArrayList::ToString() const
{
    return PHPSerializeArgs(GetList());
}

} // namespace phprpc
