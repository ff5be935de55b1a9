/*
 * Gives objects their by-name property access, their ownership links and their default serial
 * form. Reads go from DoGetProp through readProperty, writes from DoSetProp through rawForWrite,
 * which turns a loose value into the exact form the property's accessor takes. Ownership is kept
 * on both sides, a shared pointer in the owner's list and a bare address in the component, and the
 * two must change together. UnSerialize joins both halves: it adopts each object it reads before
 * it sets the property, because some conversions then take a map out of its owner again.
 */
#include "phpobject.h"

#include <algorithm>

#include "arraylist.h"
#include "hashedarraylist.h"
#include "hashmap.h"
#include "phpreader.h"
#include "phpserializable.h"
#include "phpserializer.h"
#include "phpvarianttype.h"
#include "phpwriter.h"
#include "utf.h"

namespace phprpc {

namespace {

[[noreturn]] void invalidType(const TPHPPropInfo &p)
{
    throw EPropertyError("Invalid property type: " + p.TypeNameText());
}

[[noreturn]] void invalidElement(const std::string &name)
{
    throw EPropertyError("Invalid property element: " + name);
}

[[noreturn]] void objectCastError(const char *to)
{
    throw EVariantTypeCastError(std::string("Could not convert variant of type (TPHPVariantType) into type (") + to
                                + ")");
}

bool isString(const TPHPValue &v)
{
    const auto k = v.kind();
    return k == TPHPValue::Kind::Bytes || k == TPHPValue::Kind::Wide || k == TPHPValue::Kind::WideString;
}

std::int64_t inRange(std::int64_t n, const TPHPPropInfo &p)
{
    // Both bounds are inclusive; a value outside them throws instead of being cut to fit.
    if (n < p.MinValue || n > p.MaxValue)
        throw ERangeError();
    return n;
}

// The value's text, as a string property takes it.
std::string textOf(const TPHPValue &v)
{
    // ToString reports text it cannot make as std::invalid_argument; callers here get the
    // library's own cast error with the value's type in it.
    try {
        return v.ToString();
    } catch (const std::invalid_argument &) {
        throw EVariantTypeCastError(std::string("Could not convert variant of type (")
                                    + TPHPVariantType::TypeName(v.VarType()) + ") into type (String)");
    }
}

// Bit i stands for names[i]: with the names a, b, c, the bits 5 give "a,c". The loop stops before
// index 63, so the shift never reaches the sign bit, and set bits without a name are left out.
std::string setText(std::int64_t bits, const std::vector<std::string> &names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 63; ++i) {
        if (bits & (std::int64_t(1) << i)) {
            if (!text.empty())
                text += ',';
            text += names[i];
        }
    }
    return text;
}

// The reverse of setText, with optional brackets, blanks around names and any letter case: "[a,
// C]" with the names a, b, c gives 1 | 4 = 5. Empty pieces are skipped, so an empty text gives 0,
// while an unknown name throws.
std::int64_t setBits(const std::string &text, const std::vector<std::string> &names)
{
    std::string t = text;
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
        t = t.substr(1, t.size() - 2);
    std::int64_t bits = 0;
    std::size_t start = 0;
    while (start <= t.size()) {
        std::size_t end = t.find(',', start);
        if (end == std::string::npos)
            end = t.size();
        std::string name = t.substr(start, end - start);
        name.erase(0, name.find_first_not_of(" \t"));
        // For a piece of nothing but blanks the line above has already emptied the name; npos + 1
        // then wraps to 0 and this erase does nothing.
        name.erase(name.find_last_not_of(" \t") + 1);
        if (!name.empty()) {
            auto it = std::find_if(names.begin(), names.end(), [&](const std::string &n) { return SameText(n, name); });
            if (it == names.end())
                invalidElement(name);
            bits |= std::int64_t(1) << (it - names.begin());
        }
        start = end + 1;
    }
    return bits;
}

// The elements of what a dynamic array property is written from.
TVariantDynArray arrayElements(const TPHPValue &v, const TPHPPropInfo &p)
{
    switch (v.kind()) {
    case TPHPValue::Kind::Array:
        return *v.array();
    case TPHPValue::Kind::Map: {
        const THashMap &map = *v.map();
        TVariantDynArray values;
        values.reserve(map.Count());
        // The values are taken by position and the keys are ignored: a map with the keys 5 and 2
        // gives two elements, not six.
        for (std::size_t i = 0; i < map.Count(); ++i)
            values.push_back(map.ValueAt(i));
        // The map was only the wire's form of the list: its owner lets it go.
        if (TPHPObject *owner = v.map()->Owner())
            owner->RemoveComponent(v.map().get());
        return values;
    }
    case TPHPValue::Kind::Object:
        if (auto list = std::dynamic_pointer_cast<TArrayList>(v.object()))
            return list->GetList();
        break;
    default:
        break;
    }
    invalidType(p);
}

// Turns the accessor's raw value into what callers and the serialiser see. Kinds that have names
// come out as text, and a type without a reader throws EPropertyError, which Serialize uses to
// skip the property.
TPHPValue readProperty(const TPHPObject &object, const TPHPPropInfo &p)
{
    if (p.Kind == TPropKind::Other || !p.Read)
        invalidType(p);
    const TPHPValue raw = p.Read(object);
    switch (p.Kind) {
    case TPropKind::Integer:
    case TPropKind::WideChar:
        return TPHPValue(static_cast<int>(raw.toInt()));
    case TPropKind::Char:
        // A Char comes out as a text of one character, where a WideChar comes out as its number.
        return TPHPValue(std::u16string(1, static_cast<char16_t>(raw.toInt() & 0xFF)));
    case TPropKind::Enumeration: {
        const std::int64_t n = raw.toInt();
        // A number without a name is given as digits: with the names red and green, 1 reads as
        // "green" and 7 as "7".
        const std::string name = n >= 0 && static_cast<std::size_t>(n) < p.Names.size()
            ? p.Names[static_cast<std::size_t>(n)]
            : std::to_string(n);
        return TPHPValue(Utf8ToUtf16(name));
    }
    case TPropKind::Float:
        return p.IsDateTime ? raw : TPHPValue(raw.toDouble());
    case TPropKind::String:
        return TPHPValue(Utf8ToUtf16(raw.bytes()));
    case TPropKind::Set:
        return TPHPValue(Utf8ToUtf16(setText(raw.toInt(), p.Names)));
    case TPropKind::Int64:
        return TPHPValue(raw.toInt());
    case TPropKind::Class:
    case TPropKind::WideString:
    case TPropKind::Variant:
    case TPropKind::DynArray:
        return raw;
    case TPropKind::Other:
        break;
    }
    invalidType(p);
}

// Converts a value for p.Write, which relies on getting the one form that belongs to the
// property's kind. Numbers are checked against the property's range, and a value that does not fit
// throws before anything is stored.
TPHPValue rawForWrite(const TPHPPropInfo &p, const TPHPValue &v)
{
    switch (p.Kind) {
    case TPropKind::Integer:
    case TPropKind::WideChar:
    case TPropKind::Int64:
        return TPHPValue(inRange(v.AsInt64(), p));
    case TPropKind::Char: {
        if (isString(v)) {
            const std::u16string text = v.AsText();
            // The first UTF-16 unit alone counts, and an empty text stands for character 0.
            return TPHPValue(inRange(text.empty() ? 0 : text[0], p));
        }
        if (v.kind() == TPHPValue::Kind::Boolean)
            return TPHPValue(std::int64_t(v.toBool() ? 1 : 0));
        return TPHPValue(inRange(v.AsInt64(), p));
    }
    case TPropKind::Enumeration: {
        if (isString(v)) {
            const std::string name = v.ToString();
            // The first name that matches in any letter case gives the ordinal, so "GREEN" among
            // red and green writes 1.
            for (std::size_t i = 0; i < p.Names.size(); ++i) {
                if (SameText(p.Names[i], name))
                    return TPHPValue(static_cast<std::int64_t>(i));
            }
            invalidElement(name);
        }
        if (v.kind() == TPHPValue::Kind::Boolean)
            return TPHPValue(inRange(v.toBool() ? 1 : 0, p));
        return TPHPValue(inRange(v.AsInt64(), p));
    }
    case TPropKind::Float:
        if (p.IsDateTime)
            return TPHPValue(v.kind() == TPHPValue::Kind::Date ? v.date() : TPHPDate::FromDateTime(v.AsDouble()));
        return TPHPValue(v.AsDouble());
    case TPropKind::String:
        if (v.kind() == TPHPValue::Kind::ByteArray)
            return TPHPValue(v.byteArray());
        if (v.kind() == TPHPValue::Kind::Array)
            throw EVariantTypeCastError("This VarType can not convert to AnsiString.");
        return TPHPValue(textOf(v));
    case TPropKind::Set:
        // An Int32 is taken as the bit mask itself. Going through uint32 keeps bit 31 from
        // spreading into the upper half: -2147483648 becomes 2147483648, one bit, instead of 33
        // set bits. Values of other types are read as element names.
        if (v.VarType() == TVarType::Int32)
            return TPHPValue(static_cast<std::int64_t>(static_cast<std::uint32_t>(v.toInt())));
        return TPHPValue(setBits(textOf(v), p.Names));
    case TPropKind::Class:
        // Null and empty clear the property.
        if (v.isNull() || v.isEmpty())
            return TPHPValue();
        if (v.isObject()) {
            if (v.object()->ClassType().InheritsFrom(*p.PropertyClass()))
                return v;
            // The wire has one form for lists and maps, so a list arrives here as a map. The list
            // made from it replaces it, and the map's owner has to drop it or it would stay alive
            // unused.
            if (v.kind() == TPHPValue::Kind::Map && p.PropertyClass() == &TArrayList::StaticClass()) {
                std::shared_ptr<TArrayList> list = v.map()->ToArrayList();
                if (TPHPObject *owner = v.map()->Owner())
                    owner->RemoveComponent(v.map().get());
                return TPHPValue(list);
            }
        }
        invalidType(p);
    case TPropKind::WideString:
        return TPHPValue::FromWideString(v.AsText());
    case TPropKind::Variant:
        return v;
    case TPropKind::DynArray: {
        // Text and byte arrays count as one element per byte: "AB" gives the elements 65 and 66,
        // or the same two bytes when the property holds bytes.
        if (isString(v) || v.kind() == TPHPValue::Kind::ByteArray) {
            const std::string bytes = v.kind() == TPHPValue::Kind::ByteArray ? v.byteArray() : v.ToString();
            if (p.ByteElements)
                return TPHPValue::FromByteArray(bytes);
            TVariantDynArray values;
            for (unsigned char b : bytes)
                values.emplace_back(static_cast<std::uint8_t>(b));
            return TPHPValue::FromArray(std::move(values));
        }
        const TVariantDynArray values = arrayElements(v, p);
        if (!p.ByteElements)
            return TPHPValue::FromArray(values);
        std::string bytes;
        for (const TPHPValue &e : values) {
            const std::int64_t b = e.AsInt64();
            // An element has to fit one byte; 256 throws rather than wrapping to 0.
            if (b < 0 || b > 255)
                throw ERangeError();
            bytes += static_cast<char>(b);
        }
        return TPHPValue::FromByteArray(std::move(bytes));
    }
    case TPropKind::Other:
        break;
    }
    invalidType(p);
}

void writeProperty(TPHPObject &object, const TPHPPropInfo &p, const TPHPValue &v)
{
    if (p.Kind == TPropKind::Other)
        invalidType(p);
    if (!p.Write)
        throw EPropertyError("Property " + p.Name + " is read-only");
    // The conversion is complete before Write is called, so a refused value leaves the property as
    // it was.
    p.Write(object, rawForWrite(p, v));
}

// The largest integer key of a map, or -1.
std::int64_t largestIntegerKey(const THashMap &map)
{
    std::int64_t largest = -1;
    for (std::size_t i = 0; i < map.Count(); ++i) {
        const TPHPValue &k = map.KeyAt(i);
        if (k.kind() == TPHPValue::Kind::Integer)
            largest = std::max(largest, k.toInt());
    }
    return largest;
}

} // namespace

TPHPObject::TPHPObject() = default;

TPHPObject::~TPHPObject()
{
    // A component that a value still holds outlives this object. Without its owner link cleared,
    // its own destructor would later search the list of an object that is gone.
    if (Extra *e = extraPtr()) {
        auto &list = e->components;
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i]->m_owner = nullptr;
    }
    // Only a component the owner does not keep alive (one referred to
    // without sharing) can go while it is still listed.
    if (m_owner) {
        const std::ptrdiff_t at = m_owner->ComponentIndex(this);
        if (at >= 0)
            m_owner->extraPtr()->components.erase(static_cast<std::size_t>(at));
    }
}

std::unique_ptr<TPHPObject::Side> TPHPObject::NewSide() const
{
    return std::make_unique<Side>();
}

// The record is made once, by the virtual NewSide, and then kept. Code running in a base class
// constructor must not come here first, because the virtual call would pick the base's NewSide and
// the subclass's own storage would be missing.
TPHPObject::Side &TPHPObject::side() const
{
    if (!m_side)
        m_side = NewSide();
    return *m_side;
}

TPHPObject::Extra &TPHPObject::extra()
{
    Side &s = side();
    if (!s.extra)
        s.extra = std::make_unique<Extra>();
    return *s.extra;
}

const std::string &TPHPObject::Name() const
{
    // A shared empty string lets the method return a reference without making a record for an
    // unnamed object.
    static const std::string none;
    return extraPtr() ? extraPtr()->name : none;
}

void TPHPObject::SetName(const std::string &name)
{
    // Writing the default into an object without a record changes nothing, so none is made for it;
    // SetTag does the same with 0.
    if (extraPtr() || !name.empty())
        extra().name = name;
}

void TPHPObject::SetTag(std::int32_t tag)
{
    if (extraPtr() || tag != 0)
        extra().tag = tag;
}

std::shared_ptr<TPHPObject> TPHPObject::Component(std::size_t index) const
{
    if (index >= ComponentCount())
        throw std::out_of_range("component index");
    return extraPtr()->components[index];
}

std::ptrdiff_t TPHPObject::ComponentIndex(const TPHPObject *component) const
{
    if (!extraPtr())
        return -1;
    const auto &list = extraPtr()->components;
    // The index runs from size down to 1 and is used less one, as an unsigned counter could not go
    // below 0 to end the loop.
    for (std::size_t i = list.size(); i > 0; --i) {
        if (list[i - 1].get() == component)
            return static_cast<std::ptrdiff_t>(i - 1);
    }
    return -1;
}

const TPHPClass &TPHPObject::StaticClass()
{
    // Subclasses that name this class as their parent inherit both properties. NotStored keeps
    // them out of the default serial form while access by name still works.
    static const TPHPClass cls(
        "TPHPObject", nullptr, TPHPClass::FactoryOf<TPHPObject>(),
        {TPHPPropInfo::Accessor("Name", &TPHPObject::Name, &TPHPObject::SetName).NotStored(),
         TPHPPropInfo::Accessor("Tag", &TPHPObject::Tag, &TPHPObject::SetTag).NotStored()});
    return cls;
}

std::shared_ptr<TPHPObject> TPHPObject::New(TPHPObject *owner)
{
    return MakeOwned<TPHPObject>(owner);
}

void TPHPObject::InsertComponent(const std::shared_ptr<TPHPObject> &component)
{
    if (!component || component->m_owner == this)
        return;
    // Owning an owner would make a ring that nothing ever releases.
    for (const TPHPObject *o = this; o; o = o->m_owner) {
        if (o == component.get())
            return;
    }
    // The caller's pointer alone keeps the component alive between leaving the old list and
    // entering the new one, so it must not be a reference into the old owner's list.
    if (component->m_owner)
        component->m_owner->RemoveComponent(component.get());
    // Listed before the owner is set: if growing the list throws, the component is left without an
    // owner instead of pointing to one that does not list it.
    extra().components.push_back(component);
    component->m_owner = this;
}

void TPHPObject::RemoveComponent(TPHPObject *component)
{
    const std::ptrdiff_t at = ComponentIndex(component);
    if (at < 0)
        return;
    // Cleared first, so that a component destroyed by this removal does not look for itself in the
    // list.
    component->m_owner = nullptr;
    // Erasing may release the component; nothing of it is touched after.
    auto &list = extraPtr()->components;
    // Moved out so that the last reference, if this is it, goes at the end of the method, when the
    // list is whole again. The component's destructor may run arbitrary code of a subclass.
    std::shared_ptr<TPHPObject> keep = std::move(list[static_cast<std::size_t>(at)]);
    list.erase(static_cast<std::size_t>(at));
}

void TPHPObject::MoveComponentsTo(TPHPObject *target)
{
    while (ComponentCount() > 0) {
        // The copy keeps the component alive while it changes lists. Taking the last one lets
        // ComponentIndex find it at its first step, and the order turns round: a, b, c arrive as
        // c, b, a. A null target just drops them.
        std::shared_ptr<TPHPObject> c = extraPtr()->components.back();
        if (!target || c.get() == target)
            RemoveComponent(c.get());
        else
            target->InsertComponent(c);
    }
}

void TPHPObject::Free()
{
    // Leaving the owner may drop the last shared reference; this one holds the object until the
    // method returns. It is empty for an object that no shared pointer manages.
    std::shared_ptr<TPHPObject> self = weak_from_this().lock();
    if (Extra *e = extraPtr()) {
        auto &list = e->components;
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i]->m_owner = nullptr;
        list.clear();
    }
    if (m_owner)
        m_owner->RemoveComponent(this);
}

bool TPHPObject::CallFunction(const std::string &, const TVariantDynArray &, TPHPValue &)
{
    return false;
}

bool TPHPObject::CallProcedure(const std::string &name, const TVariantDynArray &args)
{
    // With arguments "free" is not handled, and the caller sees false as for any unknown name.
    if (args.empty() && SameText(name, "free")) {
        Free();
        return true;
    }
    return false;
}

void TPHPObject::Serialize(TPHPWriter &writer) const
{
    const std::string alias = AliasName();
    // Custom data comes before the other two forms. With the alias Foo and the data abc the text
    // is C:3:"Foo":3:{abc}, both lengths counted in bytes.
    if (const auto *custom = dynamic_cast<const IPHPSerializable *>(this)) {
        const std::string data = custom->SerializeData();
        writer.WriteRaw("C:" + std::to_string(alias.size()) + ":\"" + alias + "\":" + std::to_string(data.size())
                        + ":{");
        writer.WriteRaw(data);
        writer.WriteRaw("}");
        return;
    }
    const std::vector<std::string> names = PropNames();
    if (!names.empty()) {
        // The count is written before the members, so each name from PropNames has to be readable
        // through DoGetProp; an exception here leaves a started object in the writer.
        writer.WriteObjectHeader(alias, names.size());
        for (const std::string &name : names) {
            writer.WriteUString(Utf8ToUtf16(name));
            writer.WriteValue(DoGetProp(name));
        }
        writer.WriteRaw("}");
        return;
    }
    // Published stored properties that can be read, in declaration order.
    std::vector<std::pair<const std::string *, TPHPValue>> members;
    // Members are gathered before the header because it states their count. A property that throws
    // EPropertyError is left out of both; other exceptions pass through with nothing written yet.
    for (const TPHPPropInfo &p : ClassType().Properties()) {
        if (!p.Stored)
            continue;
        try {
            members.emplace_back(&p.Name, readProperty(*this, p));
        } catch (const EPropertyError &) {
        }
    }
    writer.WriteObjectHeader(alias, members.size());
    for (const auto &m : members) {
        writer.WriteString(*m.first);
        writer.WriteValue(m.second);
    }
    writer.WriteRaw("}");
}

std::string TPHPObject::Serialize() const
{
    return PHPSerialize(ToVariant());
}

void TPHPObject::UnSerialize(TPHPReader &reader, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = reader.ReadMemberName();
        const TPHPValue value = reader.ReadValue();
        // Comes before DoSetProp, so the object has its owner link when a conversion there
        // replaces a map and removes it from its owner.
        Adopt(value);
        // A list property makes room up to the largest key of the map it is
        // read from: a key beyond what the input could fill is refused.
        if (value.kind() == TPHPValue::Kind::Map) {
            if (const TPHPPropInfo *p = ClassType().FindProperty(name);
                p && p->Kind == TPropKind::Class && p->PropertyClass() == &TArrayList::StaticClass()) {
                const std::int64_t largest = largestIntegerKey(*value.map());
                // With an input size of 50, the key 49 passes and the key 50 throws, naming a
                // capacity of 51. The check has to stand before DoSetProp, which builds the list.
                if (largest >= static_cast<std::int64_t>(reader.InputSize()))
                    throw EArrayListError("List capacity out of bounds (" + std::to_string(largest + 1) + ")");
            }
        }
        DoSetProp(name, value);
    }
}

TPHPValue TPHPObject::DoGetProp(const std::string &name) const
{
    const TPHPPropInfo *p = ClassType().FindProperty(name);
    if (!p)
        throw EPropertyError("Property " + name + " does not exist");
    return readProperty(*this, *p);
}

void TPHPObject::DoSetProp(const std::string &name, const TPHPValue &value)
{
    const TPHPPropInfo *p = ClassType().FindProperty(name);
    if (!p)
        throw EPropertyError("Property " + name + " does not exist");
    writeProperty(*this, *p, value);
}

std::vector<std::string> TPHPObject::PropNames() const
{
    return {};
}

void TPHPObject::AfterUnSerialize() {}

bool TPHPObject::ToBoolean() const
{
    objectCastError("Boolean");
}

TPHPDate TPHPObject::ToDate() const
{
    objectCastError("Date");
}

double TPHPObject::ToDouble() const
{
    objectCastError("Double");
}

std::int64_t TPHPObject::ToInt64() const
{
    objectCastError("Int64");
}

std::int32_t TPHPObject::ToInteger() const
{
    // The address cut to 32 bits; on a 64-bit platform two objects can give the same number, so it
    // does not identify one.
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(this));
}

std::string TPHPObject::ToString() const
{
    return Serialize();
}

bool TPHPObject::Equal(const TPHPObject &right) const
{
    return this == &right;
}

std::int32_t TPHPObject::HashCode() const
{
    // The low 16 bits of the address, from 0 to 65535. It agrees with Equal by identity, so a
    // class that overrides Equal needs a HashCode that is the same for equal objects.
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(this) & 0xFFFF);
}

TPHPValue TPHPObject::ToVariant() const
{
    // The lock also fails during construction and destruction, and the value then only refers to
    // the object. Such a value must not be used after the object is gone.
    std::shared_ptr<TPHPObject> self = std::const_pointer_cast<TPHPObject>(weak_from_this().lock());
    if (!self) {
        // Not made by make_shared: a value that refers without keeping.
        self = std::shared_ptr<TPHPObject>(std::shared_ptr<TPHPObject>(), const_cast<TPHPObject *>(this));
    }
    return TPHPValue(self);
}

bool TPHPObject::Equal(const TPHPValue &left, const TPHPValue &right)
{
    using K = TPHPValue::Kind;
    const K l = left.kind();
    const K r = right.kind();
    auto numeric = [](K k) { return k == K::Integer || k == K::Double; };
    if (numeric(l) && numeric(r)) {
        // Two integers are compared as integers, because a double cannot tell 9007199254740993
        // from 9007199254740992. A mixed pair goes through double, so 1 equals 1.0.
        if (l == K::Integer && r == K::Integer)
            return left.toInt() == right.toInt();
        return left.AsDouble() == right.AsDouble();
    }
    if (isString(left) && isString(right)) {
        if (l == K::Bytes && r == K::Bytes)
            return left.bytes() == right.bytes();
        return left.AsText() == right.AsText();
    }
    // Has to come before the test for equal kinds, since a map and another object differ in kind
    // and may still be compared.
    if (left.isObject() && right.isObject())
        return TPHPVariantType::CompareOp(left, right, TCompareOp::Equal);
    // Nothing is converted from here on: true does not equal 1, and null does not equal empty.
    if (l != r)
        return false;
    switch (l) {
    case K::Null:
    case K::Empty:
        return true;
    case K::Boolean:
        return left.toBool() == right.toBool();
    case K::Date:
        return left.date() == right.date();
    case K::ByteArray:
    case K::Array:
        // Arrays cannot be compared by content: only the same storage is equal.
        return left == right;
    default:
        return false;
    }
}

void TPHPObject::Adopt(const TPHPValue &value)
{
    if (!value.isObject())
        return;
    const std::shared_ptr<TPHPObject> o = value.object();
    if (o.get() == this)
        return;
    // The components move before the insertion. If the value's object owns this one, the move
    // takes this one off its list and clears the link; otherwise InsertComponent would see a ring
    // and refuse.
    o->MoveComponentsTo(this);
    // An object that already has an owner, such as one referred to a second time, stays with it.
    if (!o->Owner())
        InsertComponent(o);
}

} // namespace phprpc
