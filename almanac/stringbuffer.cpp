/*
 * Keeps bytes in one block with a position, a length and a capacity, holding to 0 <= position <=
 * length <= capacity. Writes and inserts work at the position and, when the block is too small, go
 * through Reserve to SetCapacity, which alone resizes it. Reads and seeks change only the position
 * and stop at the length. Calls by name convert their arguments, then run the same methods under
 * the same limits.
 */
#include "stringbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "arraylist.h"
#include "phpreader.h"
#include "phpserializer.h"
#include "phpwriter.h"
#include "utf.h"

namespace phprpc {

namespace {

// Values out of range throw rather than wrap: 2147483648 would otherwise become a negative count
// or offset.
std::int32_t toInt32(const TPHPValue &v)
{
    const std::int64_t n = v.AsInt64();
    if (n < INT32_MIN || n > INT32_MAX)
        throw ERangeError();
    return static_cast<std::int32_t>(n);
}

// Text arguments are taken as 8-bit strings.
std::string bytesOf(const TPHPValue &v)
{
    return v.kind() == TPHPValue::Kind::ByteArray ? v.byteArray() : v.ToString();
}

} // namespace

const TPHPClass &TStringBuffer::StaticClass()
{
    static const TPHPClass cls(
        "TStringBuffer", &TPHPObject::StaticClass(), TPHPClass::FactoryOf<TStringBuffer>(),
        {TPHPPropInfo::Accessor("Position", &TStringBuffer::Position, &TStringBuffer::SetPosition),
         TPHPPropInfo::Accessor("Length", &TStringBuffer::Length),
         TPHPPropInfo::Accessor("Capacity", &TStringBuffer::Capacity, &TStringBuffer::SetCapacity),
         TPHPPropInfo::Accessor("DataString", &TStringBuffer::DataString, &TStringBuffer::SetDataString)});
    return cls;
}

TStringBuffer::TStringBuffer(std::int32_t capacity)
{
    SetCapacity(capacity);
}

TStringBuffer::TStringBuffer(const std::string &content)
{
    SetDataString(content);
}

TStringBuffer::~TStringBuffer() = default;

std::shared_ptr<TStringBuffer> TStringBuffer::New(std::int32_t capacity)
{
    return std::make_shared<TStringBuffer>(capacity);
}

std::shared_ptr<TStringBuffer> TStringBuffer::New(const std::string &content)
{
    return std::make_shared<TStringBuffer>(content);
}

void TStringBuffer::SetPosition(std::int32_t position)
{
    FPosition = std::clamp(position, 0, FLength);
}

void TStringBuffer::SetCapacity(std::int32_t capacity)
{
    if (capacity < 0)
        throw EArrayListError("List capacity out of bounds (" + std::to_string(capacity) + ")");
    // What realloc does with size 0 varies between platforms, so zero is handled apart, and a null
    // block stands for no capacity.
    if (capacity == 0) {
        FData.reset();
    } else if (capacity != FCapacity) {
        char *grown = static_cast<char *>(std::realloc(FData.get(), static_cast<std::size_t>(capacity)));
        if (!grown)
            throw std::bad_alloc();
        // realloc has already freed or moved the old block; release gives up the stale pointer so
        // that reset does not free it again.
        FData.release();
        FData.reset(grown);
    }
    FCapacity = capacity;
    FLength = std::min(FLength, capacity);
    FPosition = std::min(FPosition, capacity);
}

void TStringBuffer::SetDataString(const std::string &content)
{
    if (content.size() > static_cast<std::size_t>(INT32_MAX))
        throw EArrayListError("List capacity out of bounds (" + std::to_string(content.size()) + ")");
    // Dropping the old block first spares realloc from copying bytes that are about to be
    // replaced.
    SetCapacity(0);
    SetCapacity(static_cast<std::int32_t>(content.size()));
    if (!content.empty())
        std::memcpy(FData.get(), content.data(), content.size());
    FLength = FCapacity;
    FPosition = 0;
}

void TStringBuffer::Reserve(std::int64_t needed)
{
    const std::int64_t grown = TArrayList::GrowStep(needed);
    if (grown > INT32_MAX)
        throw EArrayListError("List capacity out of bounds (" + std::to_string(needed) + ")");
    SetCapacity(static_cast<std::int32_t>(grown));
}

// Overwrites from the position on and lengthens the buffer only past its end: with length 10 and
// position 8, 5 bytes give length 13. `buffer` must not point into this storage, since growing may
// move it.
std::int32_t TStringBuffer::Write(const void *buffer, std::int32_t count)
{
    if (count <= 0)
        return 0;
    const std::int64_t end = static_cast<std::int64_t>(FPosition) + count;
    if (end > FCapacity)
        Reserve(end);
    std::memcpy(FData.get() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition += count;
    FLength = std::max(FLength, FPosition);
    return count;
}

std::int32_t TStringBuffer::Insert(const void *buffer, std::int32_t count)
{
    if (FPosition == FLength)
        return Write(buffer, count);
    if (count <= 0)
        return 0;
    const std::int64_t end = static_cast<std::int64_t>(FLength) + count;
    if (end > FCapacity)
        Reserve(end);
    char *data = FData.get();
    // The tail moves up before the new bytes go in, by memmove because the ranges can overlap:
    // inserting "XY" at position 1 of "abcd" shifts "bcd" to offset 3 and gives "aXYbcd", with the
    // position at 3.
    std::memmove(data + FPosition + count, data + FPosition, static_cast<std::size_t>(FLength - FPosition));
    std::memcpy(data + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition += count;
    FLength += count;
    return count;
}

std::int32_t TStringBuffer::Read(void *buffer, std::int32_t count)
{
    // A count beyond the remaining bytes is cut to them; a negative count, or a position at the
    // end, reads nothing and moves nothing.
    const std::int32_t n = std::min(count, FLength - FPosition);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, FData.get() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::string TStringBuffer::ReadString(std::int32_t count)
{
    const std::int32_t n = std::min(count, FLength - FPosition);
    if (n <= 0)
        return std::string();
    std::string s(FData.get() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return s;
}

std::int32_t TStringBuffer::Seek(std::int32_t offset, int origin)
{
    // 64 bits keep the sums from overflowing before the clamp. Origin 2 subtracts, so offset 3
    // with length 10 gives 7; an origin other than 1 or 2 counts from the start.
    std::int64_t p = offset;
    if (origin == 1)
        p += FPosition;
    else if (origin == 2)
        p = static_cast<std::int64_t>(FLength) - offset;
    FPosition = static_cast<std::int32_t>(std::clamp<std::int64_t>(p, 0, FLength));
    return FPosition;
}

bool TStringBuffer::CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result)
{
    if (SameText(name, "readstring") && args.size() == 1) {
        result = TPHPValue(ReadString(toInt32(args[0])));
        return true;
    }
    if (SameText(name, "seek") && args.size() == 2) {
        result = TPHPValue(static_cast<int>(Seek(toInt32(args[0]), static_cast<int>(toInt32(args[1])))));
        return true;
    }
    return TPHPObject::CallFunction(name, args, result);
}

bool TStringBuffer::CallProcedure(const std::string &name, const TVariantDynArray &args)
{
    if (SameText(name, "insertstring") && args.size() == 1) {
        InsertString(bytesOf(args[0]));
        return true;
    }
    if (SameText(name, "writestring") && args.size() == 1) {
        WriteString(bytesOf(args[0]));
        return true;
    }
    return TPHPObject::CallProcedure(name, args);
}

void TStringBuffer::Serialize(TPHPWriter &writer) const
{
    // The bytes are taken as UTF-8, so broken sequences go out as U+FFFD, not byte for byte.
    writer.WriteUString(Utf8ToUtf16(ToAnsiString()));
}

void TStringBuffer::UnSerialize(TPHPReader &, std::int64_t)
{
    // Serialize writes a plain string, not an object, so there is no object form to read back.
    throw EUnSerializeError(msg::UnexpectedType);
}

} // namespace phprpc
