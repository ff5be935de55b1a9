#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "arraylist.h"
#include "phpvalue.h"
#include "stringbuffer.h"
#include "utf.h"

// A value's description in the same words as tests/almanac/php/serial.php
// gives PHP's, so that our reader's result and PHP's value can be compared.
// Kinds PHP does not have get words of their own: "text" for UTF-16 text,
// "wide" for a wide string, "bytes" for a byte array, "array" for an array
// of values, "list" for a TArrayList, "empty" for an unassigned value.
inline std::string floatBits(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
    return std::string("float(") + buf + ")";
}

inline std::string describe(const phprpc::TPHPValue &v);

inline std::string describeList(const phprpc::TVariantDynArray &values)
{
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        s += std::to_string(i) + "=>" + describe(values[i]) + ",";
    return s + "]";
}

inline std::string describe(const phprpc::TPHPValue &v)
{
    using K = phprpc::TPHPValue::Kind;
    switch (v.kind()) {
    case K::Null:
        return "null";
    case K::Empty:
        return "empty";
    case K::Boolean:
        return v.toBool() ? "true" : "false";
    case K::Integer:
        return "int(" + std::to_string(v.toInt()) + ")";
    case K::Double:
        return floatBits(v.toDouble());
    case K::Bytes:
        return "string(" + v.bytes() + ")";
    case K::Wide:
        return "text(" + phprpc::Utf16ToUtf8(v.wide()) + ")";
    case K::WideString:
        return "wide(" + phprpc::Utf16ToUtf8(v.wideString()) + ")";
    case K::ByteArray:
        return "bytes(" + v.byteArray() + ")";
    case K::Array:
        return "array" + describeList(*v.array());
    case K::Date: {
        const auto &d = v.date();
        char buf[64];
        std::snprintf(buf, sizeof buf, "date(%04d-%02d-%02d %02d:%02d:%02d.%03d)", d.year, d.month,
                      d.day, d.hour, d.minute, d.second, d.millisecond);
        return buf;
    }
    case K::Error:
        return "error(" + v.error()->ToString() + ")";
    case K::Map: {
        std::string s = "[";
        for (const auto &e : v.map()->Entries()) {
            if (const auto *i = std::get_if<std::int64_t>(&e.first))
                s += std::to_string(*i);
            else if (const auto *b = std::get_if<std::string>(&e.first))
                s += "'" + *b + "'";
            else
                s += "w'" + phprpc::Utf16ToUtf8(std::get<std::u16string>(e.first)) + "'";
            s += "=>" + describe(e.second) + ",";
        }
        return s + "]";
    }
    case K::Object: {
        if (auto list = std::dynamic_pointer_cast<phprpc::TArrayList>(v.object()))
            return "list" + describeList(list->GetList());
        if (auto buffer = std::dynamic_pointer_cast<phprpc::TStringBuffer>(v.object()))
            return "buffer(" + buffer->ToAnsiString() + ")";
        return "object(" + v.object()->ClassName() + ")";
    }
    }
    return "other";
}
