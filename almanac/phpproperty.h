#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#define PHPRPC_VALUE_ONLY
#include "phpvalue.h"
#undef PHPRPC_VALUE_ONLY

namespace phprpc {

class TPHPClass;

// The type of a published property, as reading and writing it by name tell
// them apart.
enum class TPropKind {
    Integer,     // 8-, 16- or 32-bit integer, with its range
    Char,        // one byte
    WideChar,    // one UTF-16 unit
    Enumeration, // an ordinal with a name per value (bool is False/True)
    Float,       // a floating point number, or a date when IsDateTime
    String,      // UTF-8 text
    Set,         // bits, one per name
    Class,       // a TPHPObject of a class or its descendants, or none
    WideString,  // UTF-16 text written in the "U" form
    Variant,     // any value
    Int64,
    DynArray,    // an array of values, or of bytes when ByteElements
    Other        // a type that has no value form: reading and writing fail
};

// One published property of a class: its name, type and accessors. The
// accessors deal in a raw value of the type (an integer for ordinals and sets,
// a double or a date, UTF-8 bytes for String, the "U" kind for WideString,
// the object or null for Class, an array or byte array for DynArray); the
// conversions of reading and writing by name sit in TPHPObject.
struct TPHPPropInfo {
    std::string Name;
    TPropKind Kind = TPropKind::Other;
    std::string TypeName;
    bool Stored = true;
    std::int64_t MinValue = 0;
    std::int64_t MaxValue = 0;
    std::vector<std::string> Names; // enumeration values, set members
    bool IsDateTime = false;
    // The class of a Class property, asked for at use: a class may have a
    // property of its own class.
    const TPHPClass *(*ClassOf)() = nullptr;
    bool ByteElements = false;
    std::function<TPHPValue(const TPHPObject &)> Read;
    std::function<void(TPHPObject &, const TPHPValue &)> Write; // none: read-only

    TPHPPropInfo &NotStored()
    {
        Stored = false;
        return *this;
    }
    TPHPPropInfo &Range(std::int64_t min, std::int64_t max)
    {
        MinValue = min;
        MaxValue = max;
        return *this;
    }
    TPHPPropInfo &Type(std::string name)
    {
        TypeName = std::move(name);
        return *this;
    }
    const TPHPClass *PropertyClass() const { return ClassOf ? ClassOf() : nullptr; }
    // The type's name, as property errors give it.
    std::string TypeNameText() const;

    // A property over a field of class C; its type decides the kind.
    template <class C, class T>
    static TPHPPropInfo Field(std::string name, T C::*field);
    // A property over a getter and a setter member function (none: read-only).
    template <class C, class T, class S = std::nullptr_t>
    static TPHPPropInfo Accessor(std::string name, T (C::*get)() const, S set = nullptr);
    // An enumeration field of class C and the names of its values in order.
    template <class C, class E>
    static TPHPPropInfo Enumeration(std::string name, E C::*field, std::vector<std::string> names,
                                    std::string typeName);
    // A set held as bits in a field of class C, bit i standing for names[i].
    template <class C>
    static TPHPPropInfo Set(std::string name, std::uint32_t C::*field, std::vector<std::string> names,
                            std::string typeName);
    // A property of a type that has no value form.
    static TPHPPropInfo Unsupported(std::string name, std::string typeName);

private:
    template <class T>
    static void Describe(TPHPPropInfo &info);
    template <class T>
    static TPHPValue ToRaw(const T &v);
    template <class T>
    static T FromRaw(const TPHPValue &raw);
};

namespace propdetail {
template <class T>
struct IsSharedObject : std::false_type {};
template <class T>
struct IsSharedObject<std::shared_ptr<T>> : std::true_type {
    using Object = T;
};
} // namespace propdetail

template <class T>
void TPHPPropInfo::Describe(TPHPPropInfo &info)
{
    auto ordinal = [&](TPropKind kind, const char *type, std::int64_t min, std::int64_t max) {
        info.Kind = kind;
        info.TypeName = type;
        info.MinValue = min;
        info.MaxValue = max;
    };
    if constexpr (std::is_same_v<T, bool>) {
        ordinal(TPropKind::Enumeration, "Boolean", 0, 1);
        info.Names = {"False", "True"};
    } else if constexpr (std::is_same_v<T, char>) {
        ordinal(TPropKind::Char, "AnsiChar", 0, 255);
    } else if constexpr (std::is_same_v<T, char16_t>) {
        ordinal(TPropKind::WideChar, "WideChar", 0, 65535);
    } else if constexpr (std::is_same_v<T, std::int8_t>) {
        ordinal(TPropKind::Integer, "ShortInt", -128, 127);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        ordinal(TPropKind::Integer, "Byte", 0, 255);
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        ordinal(TPropKind::Integer, "SmallInt", -32768, 32767);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        ordinal(TPropKind::Integer, "Word", 0, 65535);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        ordinal(TPropKind::Integer, "Integer", std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max());
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        ordinal(TPropKind::Int64, "Int64", std::numeric_limits<std::int64_t>::min(),
                std::numeric_limits<std::int64_t>::max());
    } else if constexpr (std::is_same_v<T, double>) {
        info.Kind = TPropKind::Float;
        info.TypeName = "Double";
    } else if constexpr (std::is_same_v<T, float>) {
        info.Kind = TPropKind::Float;
        info.TypeName = "Single";
    } else if constexpr (std::is_same_v<T, TPHPDate>) {
        info.Kind = TPropKind::Float;
        info.TypeName = "TDateTime";
        info.IsDateTime = true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        info.Kind = TPropKind::String;
        info.TypeName = "string";
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        info.Kind = TPropKind::WideString;
        info.TypeName = "WideString";
    } else if constexpr (std::is_same_v<T, TPHPValue>) {
        info.Kind = TPropKind::Variant;
        info.TypeName = "Variant";
    } else if constexpr (std::is_same_v<T, TVariantDynArray>) {
        info.Kind = TPropKind::DynArray;
        info.TypeName = "TVariantDynArray";
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        info.Kind = TPropKind::DynArray;
        info.TypeName = "TBytes";
        info.ByteElements = true;
    } else if constexpr (propdetail::IsSharedObject<T>::value) {
        using O = typename propdetail::IsSharedObject<T>::Object;
        info.Kind = TPropKind::Class;
        info.ClassOf = [] { return &O::StaticClass(); };
    } else {
        static_assert(sizeof(T) == 0, "no published property form for this type");
    }
}

template <class T>
TPHPValue TPHPPropInfo::ToRaw(const T &v)
{
    if constexpr (std::is_same_v<T, bool>) {
        return TPHPValue(static_cast<std::int64_t>(v ? 1 : 0));
    } else if constexpr (std::is_same_v<T, char>) {
        return TPHPValue(static_cast<std::int64_t>(static_cast<unsigned char>(v)));
    } else if constexpr (std::is_integral_v<T> || std::is_same_v<T, char16_t>) {
        return TPHPValue(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return TPHPValue(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        return TPHPValue::FromWideString(v);
    } else if constexpr (std::is_same_v<T, TVariantDynArray>) {
        return TPHPValue::FromArray(v);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        return TPHPValue::FromByteArray(std::string(v.begin(), v.end()));
    } else if constexpr (propdetail::IsSharedObject<T>::value) {
        return v ? TPHPValue(v) : TPHPValue();
    } else {
        return TPHPValue(v);
    }
}

template <class T>
T TPHPPropInfo::FromRaw(const TPHPValue &raw)
{
    if constexpr (std::is_same_v<T, bool>) {
        return raw.toInt() != 0;
    } else if constexpr (std::is_integral_v<T> || std::is_same_v<T, char16_t>) {
        return static_cast<T>(raw.toInt());
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(raw.toDouble());
    } else if constexpr (std::is_same_v<T, TPHPDate>) {
        return raw.date();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return raw.bytes();
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        return raw.wideString();
    } else if constexpr (std::is_same_v<T, TPHPValue>) {
        return raw;
    } else if constexpr (std::is_same_v<T, TVariantDynArray>) {
        return *raw.array();
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        const std::string &b = raw.byteArray();
        return std::vector<std::uint8_t>(b.begin(), b.end());
    } else {
        using O = typename propdetail::IsSharedObject<T>::Object;
        return std::dynamic_pointer_cast<O>(raw.object());
    }
}

template <class C, class T>
TPHPPropInfo TPHPPropInfo::Field(std::string name, T C::*field)
{
    TPHPPropInfo info;
    info.Name = std::move(name);
    Describe<T>(info);
    info.Read = [field](const TPHPObject &o) { return ToRaw<T>(static_cast<const C &>(o).*field); };
    info.Write = [field](TPHPObject &o, const TPHPValue &raw) { static_cast<C &>(o).*field = FromRaw<T>(raw); };
    return info;
}

template <class C, class T, class S>
TPHPPropInfo TPHPPropInfo::Accessor(std::string name, T (C::*get)() const, S set)
{
    using V = std::remove_cv_t<std::remove_reference_t<T>>;
    TPHPPropInfo info;
    info.Name = std::move(name);
    Describe<V>(info);
    info.Read = [get](const TPHPObject &o) { return ToRaw<V>((static_cast<const C &>(o).*get)()); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
        info.Write = [set](TPHPObject &o, const TPHPValue &raw) {
            (static_cast<C &>(o).*set)(FromRaw<V>(raw));
        };
    }
    return info;
}

template <class C, class E>
TPHPPropInfo TPHPPropInfo::Enumeration(std::string name, E C::*field, std::vector<std::string> names,
                                       std::string typeName)
{
    TPHPPropInfo info;
    info.Name = std::move(name);
    info.Kind = TPropKind::Enumeration;
    info.TypeName = std::move(typeName);
    info.MinValue = 0;
    info.MaxValue = static_cast<std::int64_t>(names.size()) - 1;
    info.Names = std::move(names);
    info.Read = [field](const TPHPObject &o) {
        return TPHPValue(static_cast<std::int64_t>(static_cast<const C &>(o).*field));
    };
    info.Write = [field](TPHPObject &o, const TPHPValue &raw) {
        static_cast<C &>(o).*field = static_cast<E>(raw.toInt());
    };
    return info;
}

template <class C>
TPHPPropInfo TPHPPropInfo::Set(std::string name, std::uint32_t C::*field, std::vector<std::string> names,
                               std::string typeName)
{
    TPHPPropInfo info;
    info.Name = std::move(name);
    info.Kind = TPropKind::Set;
    info.TypeName = std::move(typeName);
    info.Names = std::move(names);
    info.MaxValue = (std::int64_t(1) << info.Names.size()) - 1;
    info.Read = [field](const TPHPObject &o) {
        return TPHPValue(static_cast<std::int64_t>(static_cast<const C &>(o).*field));
    };
    info.Write = [field](TPHPObject &o, const TPHPValue &raw) {
        static_cast<C &>(o).*field = static_cast<std::uint32_t>(raw.toInt());
    };
    return info;
}

inline TPHPPropInfo TPHPPropInfo::Unsupported(std::string name, std::string typeName)
{
    TPHPPropInfo info;
    info.Name = std::move(name);
    info.Kind = TPropKind::Other;
    info.TypeName = std::move(typeName);
    return info;
}

} // namespace phprpc
