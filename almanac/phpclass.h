#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "phpproperty.h"

namespace phprpc {

class TPHPObject;

// ASCII letters compared without regard to case, as names of properties
// and methods are.
bool SameText(const std::string &a, const std::string &b);

// What a class of TPHPObject is at run time: its name, its parent, how to
// make an instance without arguments, and its published properties (the
// parent's first, then its own, in declaration order). Each class keeps one
// as a function-local static (StaticClass()).
class TPHPClass {
public:
    using Factory = std::shared_ptr<TPHPObject> (*)();

    TPHPClass(std::string name, const TPHPClass *parent, Factory create,
              std::vector<TPHPPropInfo> ownProperties = {});
    ~TPHPClass();
    TPHPClass(const TPHPClass &) = delete;
    TPHPClass &operator=(const TPHPClass &) = delete;

    // The factory for a class that has a constructor without arguments, else
    // none (the class cannot be read by its alias).
    template <class T>
    static Factory FactoryOf()
    {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            return [] { return std::static_pointer_cast<TPHPObject>(std::make_shared<T>()); };
        else
            return nullptr;
    }

    const std::string &Name() const { return m_name; }
    const TPHPClass *Parent() const { return m_parent; }
    bool InheritsFrom(const TPHPClass &other) const;
    bool CanCreate() const { return m_create != nullptr; }
    // A new instance without owner; throws EPropertyError for a class that
    // has no constructor without arguments.
    std::shared_ptr<TPHPObject> Create() const;

    const std::vector<TPHPPropInfo> &Properties() const { return m_properties; }
    // The published property of that name in any letter case, or none.
    const TPHPPropInfo *FindProperty(const std::string &name) const;

    // The process-wide class-alias registry. Registering enters this class
    // under `alias` (its own name when empty); registering it again replaces
    // its alias in place. "Array" stands for TArrayList, THashedArrayList and
    // THashMap, "PHPRPC_Error" for TPHPRPCError from the start.
    void RegisterClass(const std::string &alias = std::string()) const;
    // The registered alias, else the class's own name.
    std::string AliasName() const;
    // The first class registered under `alias`, or none.
    static const TPHPClass *GetClass(const std::string &alias);

private:
    std::string m_name;
    const TPHPClass *m_parent;
    Factory m_create;
    std::vector<TPHPPropInfo> m_properties;
};

} // namespace phprpc
