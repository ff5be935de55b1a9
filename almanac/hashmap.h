#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#define PHPRPC_VALUE_ONLY
#include "phpvalue.h"
#undef PHPRPC_VALUE_ONLY
#include "phpobject.h"

namespace phprpc {

class TArrayList;
class THashedArrayList;

// PHP's ordered array: entries of a key and a value that keep the order in
// which keys first arrived. Any value can be a key; keys match by hash code
// and value equality, so the 16-bit -1 and the 32-bit -1 are different keys,
// and so are UTF-16 text and a wide string with the same characters. Named
// methods: "containskey", "containsvalue", "delete", "get", "toarraylist"
// (functions) and "put", "putall", "clear" (procedures), in any letter case.
//
// An answer may hold a million maps, most of them small or empty: an empty
// map holds no storage, a small one is searched by a short scan and a large
// one through an index of its keys. The two hashed lists Keys and Values are
// made only when asked for; from then on they are the map's storage.
class THashMap : public TPHPObject {
public:
    using Entry = std::pair<TPHPKey, TPHPValue>;

    static const TPHPClass &StaticClass();
    const TPHPClass &ClassType() const override { return StaticClass(); }

    explicit THashMap(std::int32_t capacity = 4);
    // Keys 0 to n - 1 (32-bit integers) and a copy of the list's values.
    explicit THashMap(const TArrayList &list);
    // Copies of both lists.
    THashMap(const THashMap &map);
    // A proxy value of a list or map is copied as above; an array or byte
    // array becomes index-to-element entries; anything else an empty map.
    explicit THashMap(const TPHPValue &container);
    ~THashMap() override;

    static std::shared_ptr<THashMap> New();
    static std::shared_ptr<THashMap> New(std::int32_t capacity, TPHPObject *owner = nullptr);
    static std::shared_ptr<THashMap> New(const TArrayList &list, TPHPObject *owner = nullptr);
    static std::shared_ptr<THashMap> New(const THashMap &map, TPHPObject *owner = nullptr);
    static std::shared_ptr<THashMap> NewFromContainer(const TPHPValue &container, TPHPObject *owner = nullptr);
    static std::shared_ptr<THashMap> FromList(const TVariantDynArray &values);

    std::size_t Count() const;
    // The key and value of entry `index` (below Count); they live until the
    // map changes.
    const TPHPValue &KeyAt(std::size_t index) const;
    const TPHPValue &ValueAt(std::size_t index) const;
    // The map's keys and values as hashed lists whose equal positions form
    // one entry; changes through them are changes of the map.
    const std::shared_ptr<THashedArrayList> &Keys() const;
    const std::shared_ptr<THashedArrayList> &Values() const;

    // The value under `key`, or Empty when there is none.
    virtual TPHPValue Get(const TPHPValue &key) const;
    // Replaces the value of a present key, else appends the entry.
    virtual void Put(const TPHPValue &key, const TPHPValue &value);
    virtual void Clear();
    virtual bool ContainsKey(const TPHPValue &key) const;
    virtual bool ContainsValue(const TPHPValue &value) const;
    virtual void PutAll(const TArrayList &list);
    virtual void PutAll(const THashMap &map);
    virtual void PutAll(const TPHPValue &container);
    // Removes the entry; gives its value, or Empty when there was none.
    virtual TPHPValue Delete(const TPHPValue &key);
    // A new list without owner: every entry with an integer key from 0 to
    // TArrayList::kMaxListSize at the key's position; other entries left out.
    virtual std::shared_ptr<TArrayList> ToArrayList() const;

    // PHP's three key kinds: an integer in the 32-bit range is a 32-bit key
    // (as the reader makes them), a larger one a 64-bit key; a string an
    // 8-bit key; UTF-16 text a text key.
    static TPHPValue KeyValue(const TPHPKey &key);
    // Look-ups by a plain key give the value's address, or null when there is
    // none; the address lives until the map changes.
    const TPHPValue *Get(const TPHPKey &key) const;
    const TPHPValue *Get(std::int64_t key) const { return Get(TPHPKey(key)); }
    const TPHPValue *Get(const std::string &key) const { return Get(TPHPKey(key)); }
    const TPHPValue *Get(const std::u16string &key) const { return Get(TPHPKey(key)); }
    const TPHPValue *Get(const char *key) const { return Get(TPHPKey(std::string(key))); }
    void Put(const TPHPKey &key, TPHPValue value) { Put(KeyValue(key), value); }
    void Put(std::int64_t key, TPHPValue value) { Put(TPHPKey(key), std::move(value)); }
    void Put(const std::string &key, TPHPValue value) { Put(TPHPKey(key), std::move(value)); }
    void Put(const std::u16string &key, TPHPValue value) { Put(TPHPKey(key), std::move(value)); }
    void Put(const char *key, TPHPValue value) { Put(TPHPKey(std::string(key)), std::move(value)); }
    bool ContainsKey(const TPHPKey &key) const { return ContainsKey(KeyValue(key)); }
    bool ContainsKey(std::int64_t key) const { return ContainsKey(TPHPKey(key)); }
    bool ContainsKey(const std::string &key) const { return ContainsKey(TPHPKey(key)); }
    bool ContainsKey(const char *key) const { return ContainsKey(TPHPKey(std::string(key))); }
    // The entries whose keys are integers, strings or text, in order.
    std::vector<Entry> Entries() const;

    bool CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result) override;
    bool CallProcedure(const std::string &name, const TVariantDynArray &args) override;
    using TPHPObject::Serialize;
    void Serialize(TPHPWriter &writer) const override;
    void UnSerialize(TPHPReader &reader, std::int64_t count) override;

protected:
    std::unique_ptr<Side> NewSide() const override;

private:
    struct Store;
    std::int32_t CountProperty() const;
    // The entries, made when first needed; null while there are none.
    Store *storePtr() const;
    Store &store() const;
    // The lists of Keys and Values, made from the entries the first time.
    Store &lists() const;
    bool listed() const;
    // The position of `key` (whose hash code is `hash`), or -1.
    std::ptrdiff_t Find(const TPHPValue &key, std::int32_t hash) const;
    void Append(const TPHPValue &key, std::int32_t hash, const TPHPValue &value);
    void Reindex() const;
};

} // namespace phprpc
