/*
 * Builds the run-time descriptions of classes and keeps one process-wide registry that ties them
 * to the names written in serial text. A description copies its parent's properties when it is
 * constructed, so a property lookup scans a single list, while ancestry is tested by following
 * parent pointers. RegisterClass, AliasName and GetClass share the registry and hold its lock for
 * the whole scan. The registry stores bare addresses, so a registered description has to outlive
 * later lookups.
 */
#include "phpclass.h"

#include <mutex>
#include <utility>

#include "arraylist.h"
#include "hashedarraylist.h"
#include "hashmap.h"
#include "phperrors.h"
#include "phprpcerror.h"

namespace phprpc {

std::string TPHPPropInfo::TypeNameText() const
{
    const TPHPClass *cls = PropertyClass();
    return cls ? cls->Name() : TypeName;
}

bool SameText(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

namespace {

// Class to alias, in the order classes were first registered; one lock, as
// asynchronous calls read replies on threads of their own.
struct Registry {
    Registry()
    {
        // GetClass takes the first match, so "Array" resolves to TArrayList, while AliasName gives
        // "Array" for all three.
        put(&TArrayList::StaticClass(), "Array");
        put(&THashedArrayList::StaticClass(), "Array");
        put(&THashMap::StaticClass(), "Array");
        put(&TPHPRPCError::StaticClass(), "PHPRPC_Error");
    }

    std::mutex lock;
    std::vector<std::pair<const TPHPClass *, std::string>> entries;

    void put(const TPHPClass *cls, const std::string &alias)
    {
        // Replacing the alias in place keeps the class's position, which decides who wins when
        // several classes share an alias.
        for (auto &e : entries) {
            if (e.first == cls) {
                e.second = alias;
                return;
            }
        }
        entries.emplace_back(cls, alias);
    }
};

Registry &registry()
{
    // Built on the first call, and C++ runs that construction once even when threads race, so a
    // class may register during static initialisation.
    static Registry r;
    return r;
}

} // namespace

TPHPClass::TPHPClass(std::string name, const TPHPClass *parent, Factory create,
                     std::vector<TPHPPropInfo> ownProperties)
    : m_name(std::move(name)), m_parent(parent), m_create(create)
{
    if (m_parent)
        m_properties = m_parent->m_properties;
    for (auto &p : ownProperties)
        m_properties.push_back(std::move(p));
}

TPHPClass::~TPHPClass() = default;

bool TPHPClass::InheritsFrom(const TPHPClass &other) const
{
    for (const TPHPClass *c = this; c; c = c->m_parent) {
        if (c == &other)
            return true;
    }
    return false;
}

std::shared_ptr<TPHPObject> TPHPClass::Create() const
{
    if (!m_create)
        throw EPropertyError("The class " + m_name + " cannot be created without arguments");
    return m_create();
}

const TPHPPropInfo *TPHPClass::FindProperty(const std::string &name) const
{
    // Searched front to back, so a parent's property is found before an own one of the same name.
    for (const auto &p : m_properties) {
        if (SameText(p.Name, name))
            return &p;
    }
    return nullptr;
}

void TPHPClass::RegisterClass(const std::string &alias) const
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.put(this, alias.empty() ? m_name : alias);
}

std::string TPHPClass::AliasName() const
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto &e : r.entries) {
        if (e.first == this)
            return e.second;
    }
    return m_name;
}

const TPHPClass *TPHPClass::GetClass(const std::string &alias)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto &e : r.entries) {
        if (e.second == alias)
            return e.first;
    }
    return nullptr;
}

} // namespace phprpc
