#pragma once

#include <string>

#include "phpvalue.h"

namespace phprpc {

// What a named call on a value is: a method call, a property read or a
// property write.
enum class TCallKind { Method, PropertyGet, PropertySet, Other };

enum class TCompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// The proxy kind of value: a value that refers to a TPHPObject (map, error,
// list, client, any object of a program's own). It does not own the object
// beyond sharing it; clearing or copying the value never copies the object.
// Named calls on such a value are dispatched here to the object's
// CallFunction, CallProcedure and published properties.
class TPHPVariantType {
public:
    // One named call. `dest` null means no result is wanted. A call the
    // object cannot take throws EVariantDispatchError; property errors and
    // conversion errors of the object reach the caller as they are.
    //  - method with result and arguments: DoFunction;
    //  - method with result, no arguments: DoFunction, else GetProperty;
    //  - method without result: DoProcedure, else DoFunction;
    //  - property read: no arguments, a result: GetProperty;
    //  - property write: exactly one argument, no result: SetProperty.
    static void DispatchCall(TPHPValue *dest, const TPHPValue &value, TCallKind kind, const std::string &name,
                             const TVariantDynArray &args);

    static bool DoFunction(TPHPValue &dest, const TPHPValue &value, const std::string &name,
                           const TVariantDynArray &args);
    static bool DoProcedure(const TPHPValue &value, const std::string &name, const TVariantDynArray &args);
    static bool GetProperty(TPHPValue &dest, const TPHPValue &value, const std::string &name);
    static bool SetProperty(const TPHPValue &value, const std::string &name, const TPHPValue &newValue);

    // True when the value is a proxy value that holds no object.
    static bool IsClear(const TPHPValue &value);
    // Drops the reference; the value becomes unassigned.
    static void Clear(TPHPValue &value);
    // `dest` refers to the same object as `source`.
    static void Copy(TPHPValue &dest, const TPHPValue &source);
    // Equality and inequality of proxy values (the left object's Equal);
    // with a side that is no proxy value they are unequal. Other operations
    // throw EVariantInvalidOpError.
    static bool CompareOp(const TPHPValue &left, const TPHPValue &right, TCompareOp op);
    // A proxy value converted to `type`: null only when it holds no object,
    // 8- and 16-bit integers (signed or not) and signed 32-bit ones through
    // ToInteger, floating point numbers through
    // ToDouble, a date through ToDate, a boolean through ToBoolean, unsigned
    // 32-bit and 64-bit integers through ToInt64, the string kinds through
    // ToString. Anything else, and any source that is no proxy value, throws
    // EVariantTypeCastError.
    static TPHPValue CastTo(const TPHPValue &source, TVarType type);

    // The name of a kind, as conversion errors give it.
    static const char *TypeName(TVarType type);
};

} // namespace phprpc
