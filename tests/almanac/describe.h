#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "phpvalue.h"
#include "utf.h"

// A value's description in the same words as tests/almanac/php/serial.php
// gives PHP's, so that our reader's result and PHP's value can be compared.
inline std::string floatBits(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
    return std::string("float(") + buf + ")";
}

inline std::string describe(const phprpc::TPHPValue &v)
{
    using K = phprpc::TPHPValue::Kind;
    switch (v.kind()) {
    case K::Null:
        return "null";
    case K::Boolean:
        return v.toBool() ? "true" : "false";
    case K::Integer:
        return "int(" + std::to_string(v.toInt()) + ")";
    case K::Double:
        return floatBits(v.toDouble());
    case K::Bytes:
        return "string(" + v.bytes() + ")";
    case K::Wide:
        return "wide(" + phprpc::Utf16ToUtf8(v.wide()) + ")";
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
    }
    return "other";
}
