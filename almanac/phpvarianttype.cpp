/*
 * Turns late-bound operations on a value that holds an object into virtual-style calls on that
 * object, and turns refusals into exceptions. A named call enters through DispatchCall, which
 * tries the small forwarding helpers in a fixed order; a helper's true ends the call, and false
 * lets the next attempt run or leads to the dispatch error. Comparison and conversion go to the
 * object directly. No state is kept between calls, so everything depends on the value passed in
 * and the object it refers to.
 */
#include "phpvarianttype.h"

#include <limits>

#include "phperrors.h"
#include "phpobject.h"

namespace phprpc {

namespace {

// Never returns, so callers need no return after it. With the name "foo" and one argument the text
// ends "'foo' that takes 1 argument."; zero arguments take the plural.
[[noreturn]] void dispatchError(const std::string &name, std::size_t argCount)
{
    throw EVariantDispatchError("The object has no method or property '" + name + "' that takes "
                                + std::to_string(argCount) + (argCount == 1 ? " argument." : " arguments."));
}

[[noreturn]] void castError(TVarType from, TVarType to)
{
    throw EVariantTypeCastError(std::string("Could not convert variant of type (") + TPHPVariantType::TypeName(from)
                                + ") into type (" + TPHPVariantType::TypeName(to) + ")");
}

} // namespace

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed. The switch has no default; a new TVarType without a case here would be reported as
// "Unknown".
const char *TPHPVariantType::TypeName(TVarType type)
{
    switch (type) {
    case TVarType::Empty: return "Empty";
    case TVarType::Null: return "Null";
    case TVarType::Boolean: return "Boolean";
    case TVarType::Int8: return "ShortInt";
    case TVarType::UInt8: return "Byte";
    case TVarType::Int16: return "SmallInt";
    case TVarType::UInt16: return "Word";
    case TVarType::Int32: return "Integer";
    case TVarType::UInt32: return "LongWord";
    case TVarType::Int64: return "Int64";
    case TVarType::Single: return "Single";
    case TVarType::Double: return "Double";
    case TVarType::Currency: return "Currency";
    case TVarType::Date: return "Date";
    case TVarType::String: return "String";
    case TVarType::UString: return "UnicodeString";
    case TVarType::WideString: return "OleStr";
    case TVarType::ByteArray: return "Array Byte";
    case TVarType::Array: return "Array Variant";
    case TVarType::Object: return "TPHPVariantType";
    }
    return "Unknown";
}

// Within the switch, return means the call was handled and break means it was refused; every
// refusal meets at the one dispatchError at the end. Exceptions from the object are not caught.
void TPHPVariantType::DispatchCall(TPHPValue *dest, const TPHPValue &value, TCallKind kind, const std::string &name,
                                   const TVariantDynArray &args)
{
    if (!value.isObject())
        dispatchError(name, args.size());
    switch (kind) {
    case TCallKind::Method:
        if (dest) {
            if (DoFunction(*dest, value, name, args))
                return;
            // GetProperty returns true or throws, so with no arguments an unknown name ends in
            // whatever DoGetProp does, not in dispatchError.
            if (args.empty() && GetProperty(*dest, value, name))
                return;
        } else {
            if (DoProcedure(value, name, args))
                return;
            // The function's result needs somewhere to go although the caller wants none; it is
            // dropped with this local.
            TPHPValue scratch = TPHPValue::Unassigned();
            if (DoFunction(scratch, value, name, args))
                return;
        }
        break;
    case TCallKind::PropertyGet:
        if (dest && args.empty() && GetProperty(*dest, value, name))
            return;
        break;
    case TCallKind::PropertySet:
        if (!dest && args.size() == 1 && SetProperty(value, name, args[0]))
            return;
        break;
    case TCallKind::Other:
        break;
    }
    dispatchError(name, args.size());
}

bool TPHPVariantType::DoFunction(TPHPValue &dest, const TPHPValue &value, const std::string &name,
                                 const TVariantDynArray &args)
{
    // object() returns its pointer by value, and that temporary lasts until the call ends. A
    // shared object therefore survives even if dest is the same variable as value and gets
    // overwritten.
    return value.object()->CallFunction(name, args, dest);
}

bool TPHPVariantType::DoProcedure(const TPHPValue &value, const std::string &name, const TVariantDynArray &args)
{
    return value.object()->CallProcedure(name, args);
}

bool TPHPVariantType::GetProperty(TPHPValue &dest, const TPHPValue &value, const std::string &name)
{
    // Assigned only after the read succeeds: if DoGetProp throws, dest keeps its old content.
    dest = value.object()->DoGetProp(name);
    return true;
}

bool TPHPVariantType::SetProperty(const TPHPValue &value, const std::string &name, const TPHPValue &newValue)
{
    value.object()->DoSetProp(name, newValue);
    return true;
}

bool TPHPVariantType::IsClear(const TPHPValue &value)
{
    // Being of an object kind and having an object are separate facts. A value that went through
    // Clear is unassigned, hence no longer of an object kind, and gives false here.
    return value.isObject() && !value.object();
}

void TPHPVariantType::Clear(TPHPValue &value)
{
    value = TPHPValue::Unassigned();
}

void TPHPVariantType::Copy(TPHPValue &dest, const TPHPValue &source)
{
    dest = source;
}

bool TPHPVariantType::CompareOp(const TPHPValue &left, const TPHPValue &right, TCompareOp op)
{
    // Ordering operators are rejected before the operands are looked at, whatever they hold.
    if (op != TCompareOp::Equal && op != TCompareOp::NotEqual)
        throw EVariantInvalidOpError("Invalid variant operation");
    // Two plain integers 5 and 5 give false here, so Equal yields false and NotEqual true.
    const bool equal = left.isObject() && right.isObject() && left.object()->Equal(*right.object());
    return op == TCompareOp::Equal ? equal : !equal;
}

TPHPValue TPHPVariantType::CastTo(const TPHPValue &source, TVarType type)
{
    if (!source.isObject())
        castError(source.VarType(), type);
    // Holding the pointer locally keeps a shared object alive while its own conversion code runs.
    const std::shared_ptr<TPHPObject> object = source.object();
    switch (type) {
    case TVarType::Null:
        if (!object)
            return TPHPValue();
        break;
    case TVarType::Int8:
        return TPHPValue(static_cast<std::int8_t>(object->ToInteger()));
    case TVarType::UInt8:
        // Only the low 8 bits remain: 300 becomes 44.
        return TPHPValue(static_cast<std::uint8_t>(object->ToInteger()));
    case TVarType::Int16:
        return TPHPValue(static_cast<std::int16_t>(object->ToInteger()));
    case TVarType::UInt16:
        return TPHPValue(static_cast<std::uint16_t>(object->ToInteger()));
    case TVarType::Int32:
        return TPHPValue(static_cast<int>(object->ToInteger()));
    case TVarType::Single:
        return TPHPValue(static_cast<float>(object->ToDouble()));
    case TVarType::Double:
        return TPHPValue(object->ToDouble());
    case TVarType::Currency:
        return TPHPValue::FromCurrency(object->ToDouble());
    case TVarType::Date:
        return TPHPValue(object->ToDate());
    case TVarType::Boolean:
        return TPHPValue(object->ToBoolean());
    case TVarType::UInt32:
        // Goes through 64 bits so that the upper half of the unsigned range, such as 4294967295,
        // fits before narrowing.
        return TPHPValue(static_cast<std::uint32_t>(object->ToInt64()));
    case TVarType::Int64:
        return TPHPValue(object->ToInt64());
    case TVarType::String:
        return TPHPValue(object->ToString());
    case TVarType::UString:
        // The inner value exists only to borrow AsText, which turns the 8-bit text into UTF-16.
        return TPHPValue(TPHPValue(object->ToString()).AsText());
    case TVarType::WideString:
        return TPHPValue::FromWideString(TPHPValue(object->ToString()).AsText());
    default:
        break;
    }
    // Reached by the kinds without a case and by Null when an object is present.
    castError(TVarType::Object, type);
}

} // namespace phprpc
