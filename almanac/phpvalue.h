#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace phprpc {

class TPHPObject;
class THashMap;
class TPHPRPCError;
class TPHPValue;

using TVariantDynArray = std::vector<TPHPValue>;

// Date and time as the protocol's "PHPRPC_Date" object carries it.
struct TPHPDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool isValid() const;
    bool operator==(const TPHPDate &o) const;

    // Days since 30 December 1899, the time of day as the fraction.
    double ToDateTime() const;
    // The reverse; a day number outside the years 1 to 9999 throws
    // EVariantTypeCastError.
    static TPHPDate FromDateTime(double days);
};

// The precise kind of a value: what hash codes, conversions and the writer
// tell apart (integer widths, the three string kinds).
enum class TVarType {
    Empty, Null, Boolean,
    Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64,
    Single, Double, Currency, Date,
    String,     // 8-bit string (bytes, UTF-8 by convention)
    UString,    // UTF-16 text, the native string kind
    WideString, // UTF-16 string of the "U" form
    ByteArray, Array, Object
};

// One value of the protocol: what PHP's serialised form can carry, with
// 8-bit strings kept apart from UTF-16 text. Objects (maps, errors, lists,
// any TPHPObject) are proxy values: copying a value shares the object, and
// arrays and byte arrays share their storage the same way.
class TPHPValue {
public:
    enum class Kind {
        Null, Boolean, Integer, Double, Bytes, Wide, Date, Map, Error,
        Object,     // any other TPHPObject
        WideString, // the "U" form's string
        ByteArray,  // bytes that are an array, not text
        Array,      // a one-dimensional array of values
        Empty       // unassigned: a list's empty slot, a missing map entry
    };

    TPHPValue() = default;
    TPHPValue(std::nullptr_t) {}
    TPHPValue(bool b) : m_v(b) {}
    TPHPValue(int i) : m_v(static_cast<std::int64_t>(i)), m_sub(kInt32) {}
    TPHPValue(std::int64_t i) : m_v(i), m_sub(kInt64) {}
    TPHPValue(std::int8_t i) : m_v(static_cast<std::int64_t>(i)), m_sub(kInt8) {}
    TPHPValue(std::uint8_t i) : m_v(static_cast<std::int64_t>(i)), m_sub(kUInt8) {}
    TPHPValue(std::int16_t i) : m_v(static_cast<std::int64_t>(i)), m_sub(kInt16) {}
    TPHPValue(std::uint16_t i) : m_v(static_cast<std::int64_t>(i)), m_sub(kUInt16) {}
    TPHPValue(std::uint32_t i) : m_v(static_cast<std::int64_t>(i)), m_sub(kUInt32) {}
    TPHPValue(double d) : m_v(d), m_sub(kDouble) {}
    TPHPValue(float f) : m_v(static_cast<double>(f)), m_sub(kSingle) {}
    TPHPValue(std::string bytes) : m_v(std::move(bytes)) {}
    TPHPValue(const char *bytes) : m_v(std::string(bytes)) {}
    TPHPValue(std::u16string wide) : m_v(std::move(wide)) {}
    TPHPValue(const char16_t *wide) : m_v(std::u16string(wide)) {}
    TPHPValue(const TPHPDate &date) : m_v(date) {}
    TPHPValue(std::shared_ptr<THashMap> map);
    TPHPValue(std::shared_ptr<TPHPRPCError> error);
    // Any other object becomes a proxy value of it; a map or an error held
    // through a base pointer still gets its own kind.
    template <class T, std::enable_if_t<std::is_base_of_v<TPHPObject, T> && !std::is_same_v<T, THashMap>
                                            && !std::is_same_v<T, TPHPRPCError>,
                                        int> = 0>
    TPHPValue(std::shared_ptr<T> object) : TPHPValue(ObjectTag{}, std::shared_ptr<TPHPObject>(std::move(object)))
    {
    }

    static TPHPValue Unassigned();
    static TPHPValue FromWideString(std::u16string text);
    static TPHPValue FromByteArray(std::string bytes);
    static TPHPValue FromArray(TVariantDynArray values);
    // A fixed-point amount with four decimals; the value is rounded to them.
    static TPHPValue FromCurrency(double amount);

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    TVarType VarType() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isEmpty() const { return kind() == Kind::Empty; }
    // A map, an error or any other object.
    bool isObject() const;

    bool toBool() const { return std::get<bool>(m_v); }
    std::int64_t toInt() const { return std::get<std::int64_t>(m_v); }
    double toDouble() const { return std::get<double>(m_v); }
    const std::string &bytes() const { return std::get<std::string>(m_v); }
    const std::u16string &wide() const { return std::get<std::u16string>(m_v); }
    const TPHPDate &date() const { return std::get<TPHPDate>(m_v); }
    const std::shared_ptr<THashMap> &map() const { return std::get<std::shared_ptr<THashMap>>(m_v); }
    const std::shared_ptr<TPHPRPCError> &error() const
    {
        return std::get<std::shared_ptr<TPHPRPCError>>(m_v);
    }
    const std::u16string &wideString() const { return std::get<WideText>(m_v).text; }
    const std::string &byteArray() const { return *std::get<std::shared_ptr<std::string>>(m_v); }
    const std::shared_ptr<TVariantDynArray> &array() const
    {
        return std::get<std::shared_ptr<TVariantDynArray>>(m_v);
    }
    // The object of a map, error or other object value; null for other kinds.
    std::shared_ptr<TPHPObject> object() const;

    // The value's text form in UTF-8: numbers in decimal, strings as they are,
    // an error as "number:message", any other object and a date as its PHP
    // serialisation, a byte array as its bytes. Empty, null and arrays have
    // none: asking throws std::invalid_argument.
    std::string ToString() const;

    // Conversions as late-bound calls and property writes make them: numbers
    // by value (doubles rounded half to even), booleans as 1 and 0, strings
    // parsed without regard to the locale, objects through their own
    // conversions. A value that does not convert throws EVariantTypeCastError.
    std::int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    TPHPDate AsDate() const;
    // UTF-16 text of the value's text form.
    std::u16string AsText() const;

    // The hash code every hashed look-up uses: a class number in the top four
    // bits (by kind) and 28 bits of the value.
    std::int32_t HashCode() const;

    // Late-bound use of an object value: a method call wanting a result, one
    // wanting none, a property read and a property write, each dispatched
    // by name (TPHPVariantType::DispatchCall). Values that hold no object
    // throw EVariantDispatchError.
    TPHPValue Call(const std::string &name, const TVariantDynArray &args = {}) const;
    void CallProcedure(const std::string &name, const TVariantDynArray &args = {}) const;
    TPHPValue GetProperty(const std::string &name) const;
    void SetProperty(const std::string &name, const TPHPValue &value) const;

    // Content equality for scalars and strings (8-bit and UTF-16 apart;
    // integers and floating point numbers whatever their width), identity
    // for objects and arrays.
    bool operator==(const TPHPValue &o) const { return m_v == o.m_v; }
    bool operator!=(const TPHPValue &o) const { return !(m_v == o.m_v); }

private:
    struct WideText {
        std::u16string text;
        bool operator==(const WideText &o) const { return text == o.text; }
    };
    struct Unset {
        bool operator==(const Unset &) const { return true; }
    };
    struct ObjectTag {};
    TPHPValue(ObjectTag, std::shared_ptr<TPHPObject> object);

    // Widths of integers and floating point numbers.
    enum : std::uint8_t { kInt64, kInt8, kUInt8, kInt16, kUInt16, kInt32, kUInt32 };
    enum : std::uint8_t { kDouble, kSingle, kCurrency };

    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::u16string, TPHPDate,
                 std::shared_ptr<THashMap>, std::shared_ptr<TPHPRPCError>, std::shared_ptr<TPHPObject>, WideText,
                 std::shared_ptr<std::string>, std::shared_ptr<TVariantDynArray>, Unset>
        m_v;
    std::uint8_t m_sub = 0;
};

// A key of a PHP array: an integer, an 8-bit string or UTF-16 text. Maps take
// any value as a key; these three are the ones PHP itself has.
using TPHPKey = std::variant<std::int64_t, std::string, std::u16string>;

// Decimal text of a double with at most 15 significant digits, "." as the
// separator whatever the locale; NaN and the infinities as "NAN", "INF", "-INF".
std::string FormatDouble(double d);

} // namespace phprpc

// Maps and errors complete what a value can hold. The library's own headers
// that this one reaches include it with PHPRPC_VALUE_ONLY defined.
#ifndef PHPRPC_VALUE_ONLY
#include "hashmap.h"
#include "phprpcerror.h"
#endif
