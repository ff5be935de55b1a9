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
    TPHPValue(int i) : m_v(Int{i, kInt32}) {}
    TPHPValue(std::int64_t i) : m_v(Int{i, kInt64}) {}
    TPHPValue(std::int8_t i) : m_v(Int{i, kInt8}) {}
    TPHPValue(std::uint8_t i) : m_v(Int{i, kUInt8}) {}
    TPHPValue(std::int16_t i) : m_v(Int{i, kInt16}) {}
    TPHPValue(std::uint16_t i) : m_v(Int{i, kUInt16}) {}
    TPHPValue(std::uint32_t i) : m_v(Int{i, kUInt32}) {}
    TPHPValue(double d) : m_v(Real{d, kDouble}) {}
    TPHPValue(float f) : m_v(Real{f, kSingle}) {}
    TPHPValue(std::string bytes);
    TPHPValue(const char *bytes) : TPHPValue(std::string(bytes)) {}
    TPHPValue(std::u16string wide);
    TPHPValue(const char16_t *wide) : TPHPValue(std::u16string(wide)) {}
    TPHPValue(const TPHPDate &date);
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
    std::int64_t toInt() const { return std::get<Int>(m_v).value; }
    double toDouble() const { return std::get<Real>(m_v).value; }
    const std::string &bytes() const { return *std::get<Text8>(m_v).text; }
    const std::u16string &wide() const { return *std::get<Text16>(m_v).text; }
    const TPHPDate &date() const { return *std::get<DateBox>(m_v).date; }
    const std::shared_ptr<THashMap> &map() const { return std::get<std::shared_ptr<THashMap>>(m_v); }
    const std::shared_ptr<TPHPRPCError> &error() const
    {
        return std::get<std::shared_ptr<TPHPRPCError>>(m_v);
    }
    const std::u16string &wideString() const { return *std::get<WideText>(m_v).text; }
    const std::string &byteArray() const { return *std::get<std::shared_ptr<std::string>>(m_v); }
    const std::shared_ptr<TVariantDynArray> &array() const
    {
        return std::get<std::shared_ptr<TVariantDynArray>>(m_v);
    }
    // The object of a map, error or other object value; null for other kinds.
    std::shared_ptr<TPHPObject> object() const;
    // How many shared references keep the object, array or byte array this
    // value holds (this value's own included); 0 for other kinds and for an
    // object referred to without being kept.
    long SharedCount() const;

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
    bool operator==(const TPHPValue &o) const;
    bool operator!=(const TPHPValue &o) const { return !(*this == o); }

private:
    // Widths of integers and floating point numbers.
    enum : std::uint8_t { kInt64, kInt8, kUInt8, kInt16, kUInt16, kInt32, kUInt32 };
    enum : std::uint8_t { kDouble, kSingle, kCurrency };

    // Every alternative fits in 16 bytes, so that a value takes 24: texts and
    // dates are shared and never change once made (a value's cost stays
    // small when an answer holds millions of them).
    struct Int {
        std::int64_t value;
        std::uint8_t width;
    };
    struct Real {
        double value;
        std::uint8_t width;
    };
    struct Text8 {
        std::shared_ptr<const std::string> text;
    };
    struct Text16 {
        std::shared_ptr<const std::u16string> text;
    };
    struct DateBox {
        std::shared_ptr<const TPHPDate> date;
    };
    struct WideText {
        std::shared_ptr<const std::u16string> text;
    };
    struct Unset {};
    struct ObjectTag {};
    TPHPValue(ObjectTag, std::shared_ptr<TPHPObject> object);

    std::variant<std::monostate, bool, Int, Real, Text8, Text16, DateBox, std::shared_ptr<THashMap>,
                 std::shared_ptr<TPHPRPCError>, std::shared_ptr<TPHPObject>, WideText, std::shared_ptr<std::string>,
                 std::shared_ptr<TVariantDynArray>, Unset>
        m_v;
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
