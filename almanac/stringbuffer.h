#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "phpobject.h"

namespace phprpc {

// A byte buffer with a position, whose capacity grows in the lists' steps;
// the serialiser writes into one and reads from one. Named methods:
// "readstring", "seek" (functions), "insertstring", "writestring"
// (procedures), in any letter case.
class TStringBuffer : public TPHPObject {
public:
    static constexpr std::int32_t kDefaultCapacity = 255;

    static const TPHPClass &StaticClass();
    const TPHPClass &ClassType() const override { return StaticClass(); }

    explicit TStringBuffer(std::int32_t capacity = kDefaultCapacity);
    // Content, length and capacity from `content`, position 0.
    explicit TStringBuffer(const std::string &content);
    ~TStringBuffer() override;

    static std::shared_ptr<TStringBuffer> New(std::int32_t capacity = kDefaultCapacity);
    static std::shared_ptr<TStringBuffer> New(const std::string &content);

    std::int32_t Position() const { return FPosition; }
    // Clamped to 0 ... Length.
    void SetPosition(std::int32_t position);
    std::int32_t Length() const { return FLength; }
    std::int32_t Capacity() const { return FCapacity; }
    // Resizes the storage; length and position are cut to it.
    void SetCapacity(std::int32_t capacity);
    // The first Length bytes.
    std::string DataString() const { return ToAnsiString(); }
    void SetDataString(const std::string &content);
    // The storage itself, valid for Length bytes until the buffer changes.
    const char *Data() const { return FData ? FData.get() : ""; }

    std::int32_t Write(const void *buffer, std::int32_t count);
    void WriteString(const std::string &s) { Write(s.data(), static_cast<std::int32_t>(s.size())); }
    std::int32_t Insert(const void *buffer, std::int32_t count);
    void InsertString(const std::string &s) { Insert(s.data(), static_cast<std::int32_t>(s.size())); }
    std::int32_t Read(void *buffer, std::int32_t count);
    std::string ReadString(std::int32_t count);
    // Origin 0 from the start, 1 from the position, 2 back from the end; the
    // result is clamped to 0 ... Length.
    std::int32_t Seek(std::int32_t offset, int origin);

    std::string ToAnsiString() const { return std::string(Data(), static_cast<std::size_t>(FLength)); }
    std::string ToString() const override { return ToAnsiString(); }

    bool CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result) override;
    bool CallProcedure(const std::string &name, const TVariantDynArray &args) override;
    using TPHPObject::Serialize;
    void Serialize(TPHPWriter &writer) const override;
    void UnSerialize(TPHPReader &reader, std::int64_t count) override;

private:
    // Room for `needed` bytes: the capacity is set to it and grown one step.
    void Reserve(std::int64_t needed);

    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    // Capacity bytes, grown in place where the allocator can (a large
    // buffer is never held twice to grow).
    std::unique_ptr<char, Free> FData;
    std::int32_t FPosition = 0;
    std::int32_t FCapacity = 0;
    std::int32_t FLength = 0;
};

} // namespace phprpc
