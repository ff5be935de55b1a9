#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define PHPRPC_VALUE_ONLY
#include "phpvalue.h"
#undef PHPRPC_VALUE_ONLY
#include "chunkedlist.h"
#include "phpclass.h"
#include "phperrors.h"

namespace phprpc {

class TPHPReader;
class TPHPWriter;

// Base of every object that can travel in a value: maps, lists, buffers,
// errors, the RPC client and classes of a program's own. Values hold objects
// by shared reference; besides, an object may have an owner that keeps it
// (the reader makes containers own the objects read into them), and "free"
// takes it out of its owner. Published properties are read and written by
// name; named methods are dispatched through CallFunction and CallProcedure.
class TPHPObject : public std::enable_shared_from_this<TPHPObject> {
public:
    TPHPObject();
    virtual ~TPHPObject();
    TPHPObject(const TPHPObject &) = delete;
    TPHPObject &operator=(const TPHPObject &) = delete;

    static const TPHPClass &StaticClass();
    virtual const TPHPClass &ClassType() const { return StaticClass(); }
    const std::string &ClassName() const { return ClassType().Name(); }

    // A new instance without arguments; with an owner it is owned by it.
    static std::shared_ptr<TPHPObject> New(TPHPObject *owner = nullptr);

    // Published, not stored: never serialised.
    const std::string &Name() const;
    void SetName(const std::string &name);
    std::int32_t Tag() const { return extraPtr() ? extraPtr()->tag : 0; }
    void SetTag(std::int32_t tag);

    // Ownership. An owner holds its components; a component knows its owner
    // only by address, and leaves the owner's list when it is freed or moved.
    TPHPObject *Owner() const { return m_owner; }
    std::size_t ComponentCount() const { return extraPtr() ? extraPtr()->components.size() : 0; }
    // Throws std::out_of_range past the last one.
    std::shared_ptr<TPHPObject> Component(std::size_t index) const;
    // Makes this object the owner of `component` (taking it from its old
    // owner); nothing happens when `component` is this object or one of its
    // owners.
    void InsertComponent(const std::shared_ptr<TPHPObject> &component);
    void RemoveComponent(TPHPObject *component);
    // Moves every component, last first, to `target`; `target` itself, when
    // among them, only leaves this object's list.
    void MoveComponentsTo(TPHPObject *target);
    // Leaves the owner and drops what this object owns. The object itself
    // lives on while values still refer to it.
    void Free();

    // Named methods: true when handled. The default knows none, except the
    // procedure "free" in any letter case.
    virtual bool CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result);
    virtual bool CallProcedure(const std::string &name, const TVariantDynArray &args);

    // Writes the object's serial form (its place is already taken); the
    // default writes the custom data of an IPHPSerializable, else the members
    // that PropNames names, else the published stored properties.
    virtual void Serialize(TPHPWriter &writer) const;
    // The object's whole serial text, as PHPSerialize of it gives it.
    std::string Serialize() const;
    // Reads `count` members of an object whose header has been read; the
    // default sets each member by name as a published property.
    virtual void UnSerialize(TPHPReader &reader, std::int64_t count);

    // Reads and writes a published property by name (in any letter case);
    // a name without one throws EPropertyError "Property <name> does not exist".
    virtual TPHPValue DoGetProp(const std::string &name) const;
    virtual void DoSetProp(const std::string &name, const TPHPValue &value);
    TPHPValue GetProp(const std::string &name) const { return DoGetProp(name); }
    void SetProp(const std::string &name, const TPHPValue &value) { DoSetProp(name, value); }

    // Members the default serial form writes by name instead of the
    // published properties; none by default.
    virtual std::vector<std::string> PropNames() const;
    virtual void AfterUnSerialize();

    // Conversions of a proxy value; all but ToInteger fail by default.
    virtual bool ToBoolean() const;
    virtual TPHPDate ToDate() const;
    virtual double ToDouble() const;
    virtual std::int64_t ToInt64() const;
    virtual std::int32_t ToInteger() const;
    // The object's text form: its serial text.
    virtual std::string ToString() const;

    // Identity by default.
    virtual bool Equal(const TPHPObject &right) const;
    virtual std::int32_t HashCode() const;

    // The object as a proxy value. An object made by make_shared (every New)
    // is kept alive by the value; one on the stack is only referred to.
    TPHPValue ToVariant() const;

    // A proxy value's object when it is of class T, none for null; any other
    // value throws EInvalidCast.
    template <class T>
    static std::shared_ptr<T> FromVariant(const TPHPValue &value)
    {
        if (value.isNull() || value.isEmpty())
            return nullptr;
        std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(value.object());
        if (!object)
            throw EInvalidCast();
        return object;
    }

    // Value equality: numbers by value, strings by content (any string kind),
    // dates by value, objects by their Equal, arrays by storage.
    static bool Equal(const TPHPValue &left, const TPHPValue &right);

    std::string AliasName() const { return ClassType().AliasName(); }
    static const TPHPClass *GetClass(const std::string &alias) { return TPHPClass::GetClass(alias); }
    static void RegisterClass(const TPHPClass &cls, const std::string &alias = std::string())
    {
        cls.RegisterClass(alias);
    }

protected:
    // A new shared instance of T, owned by `owner` when given.
    template <class T, class... A>
    static std::shared_ptr<T> MakeOwned(TPHPObject *owner, A &&...args)
    {
        auto object = std::make_shared<T>(std::forward<A>(args)...);
        if (owner)
            owner->InsertComponent(object);
        return object;
    }
    // A reader hands an object read into this one over: its components come
    // along, and it becomes this object's own unless it has an owner.
    void Adopt(const TPHPValue &value);

    // What an object keeps besides its owner, made when first needed (an
    // answer may hold millions of objects that need none of it). A subclass
    // keeps its own storage in the same record by extending it (NewSide).
    struct Extra {
        std::string name;
        std::int32_t tag = 0;
        TChunkedList<std::shared_ptr<TPHPObject>> components;
    };
    struct Side {
        virtual ~Side() = default;
        std::unique_ptr<Extra> extra;
    };
    virtual std::unique_ptr<Side> NewSide() const;
    Side &side() const;
    Side *sidePtr() const { return m_side.get(); }

private:
    Extra *extraPtr() const { return m_side ? m_side->extra.get() : nullptr; }
    Extra &extra();
    // The position of `component` in the list, searched from the end (where
    // moves take them from), or -1.
    std::ptrdiff_t ComponentIndex(const TPHPObject *component) const;

    TPHPObject *m_owner = nullptr;
    mutable std::unique_ptr<Side> m_side;

    friend class TPHPReader;
};

} // namespace phprpc

// Maps and errors are the objects every user of values meets.
#include "hashmap.h"
#include "phprpcerror.h"
