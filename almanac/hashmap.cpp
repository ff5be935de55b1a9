/*
 * Implements an insertion-ordered map whose storage changes form as it is used. A map starts
 * without a store, gathers entries in a chunked list that is scanned while short and searched
 * through a slot table when longer, and switches for good to two parallel hashed lists once Keys,
 * Values or ContainsValue is called. Look-ups go through Find and additions through Append, and
 * both handle each form; Reindex rebuilds the slot table whenever positions shift or it gets too
 * full. The remaining methods convert containers, dispatch calls by name and write PHP's
 * serialized array form.
 */
#include "hashmap.h"

#include <algorithm>
#include <limits>

#include "arraylist.h"
#include "hashedarraylist.h"
#include "phpreader.h"
#include "phpwriter.h"

namespace phprpc {

// Reading Keys or Values as a property goes through the same accessors as a direct call, so it
// also switches the map to list storage.
const TPHPClass &THashMap::StaticClass()
{
    static const TPHPClass cls(
        "THashMap", &TPHPObject::StaticClass(), TPHPClass::FactoryOf<THashMap>(),
        {TPHPPropInfo::Accessor("Count", &THashMap::CountProperty),
         TPHPPropInfo::Accessor("Keys", &THashMap::Keys),
         TPHPPropInfo::Accessor("Values", &THashMap::Values)});
    return cls;
}

namespace {

// Up to this many entries a look-up scans them; beyond, keys are indexed.
constexpr std::size_t kScanLimit = 8;

// Takes 64 bits so that a caller's number is compared before any narrowing.
void checkCapacity(std::int64_t capacity)
{
    if (capacity < 0 || capacity > TArrayList::kMaxListSize)
        throw EArrayListError("List capacity out of bounds (" + std::to_string(capacity) + ")");
}

std::uint32_t spread(std::int32_t hash)
{
    // Hash codes keep their class in the top bits and often differ only in
    // the low ones: mixed so that neighbouring integers do not cluster.
    std::uint32_t x = static_cast<std::uint32_t>(hash) * 0x9E3779B1u;
    // The slot mask keeps only low bits, and the low bits of a product depend only on the low bits
    // of its factors. Folding the upper bits down lets the whole hash code influence the slot.
    return x ^ (x >> 15);
}

} // namespace

// Kept in the object's side record, beside its name and components.
struct THashMap::Store : TPHPObject::Side {
    struct Entry {
        TPHPValue key;
        TPHPValue value;
    };
    // In order of arrival; an entry's index here is its position everywhere else. Stays empty once
    // lists is set.
    TChunkedList<Entry> entries;
    // Open addressing over entry positions (position + 1; 0 is free), made
    // once the map holds more than kScanLimit entries; its size is a power
    // of two, at most half full.
    std::unique_ptr<std::uint32_t[]> slots;
    // Table size minus one, so that masking with it wraps a probe round the end; 0 while there is
    // no table.
    std::uint32_t slotMask = 0;
    // Keys and Values once asked for: then the map's only storage.
    struct Lists {
        std::shared_ptr<THashedArrayList> keys;
        std::shared_ptr<THashedArrayList> values;
    };
    // Null while entries is the storage. Once set it is not reset, not even by Clear.
    std::unique_ptr<Lists> lists;
};

// The capacity is only checked, not reserved: storage comes with the first entry.
THashMap::THashMap(std::int32_t capacity)
{
    checkCapacity(capacity);
}

// During construction the virtual Put resolves to this class's version, so an override in a
// derived class takes no part.
THashMap::THashMap(const TArrayList &list)
{
    for (std::int32_t i = 0; i < list.Count(); ++i)
        Put(TPHPValue(static_cast<int>(i)), *list.At(i));
}

// Appends without looking keys up, so entries arrive in the source's order exactly as they stand.
// The copy starts in entry form even if the source already uses lists, and the base part is built
// afresh instead of copied.
THashMap::THashMap(const THashMap &map) : TPHPObject()
{
    const std::size_t n = map.Count();
    for (std::size_t i = 0; i < n; ++i)
        Append(map.KeyAt(i), map.KeyAt(i).HashCode(), map.ValueAt(i));
}

THashMap::THashMap(const TPHPValue &container)
{
    PutAll(container);
}

THashMap::~THashMap() = default;

std::shared_ptr<THashMap> THashMap::New()
{
    return std::make_shared<THashMap>();
}

std::shared_ptr<THashMap> THashMap::New(std::int32_t capacity, TPHPObject *owner)
{
    return MakeOwned<THashMap>(owner, capacity);
}

std::shared_ptr<THashMap> THashMap::New(const TArrayList &list, TPHPObject *owner)
{
    return MakeOwned<THashMap>(owner, list);
}

std::shared_ptr<THashMap> THashMap::New(const THashMap &map, TPHPObject *owner)
{
    return MakeOwned<THashMap>(owner, map);
}

std::shared_ptr<THashMap> THashMap::NewFromContainer(const TPHPValue &container, TPHPObject *owner)
{
    return MakeOwned<THashMap>(owner, container);
}

std::shared_ptr<THashMap> THashMap::FromList(const TVariantDynArray &values)
{
    auto map = New();
    for (std::size_t i = 0; i < values.size(); ++i)
        map->Put(TPHPValue(static_cast<int>(i)), values[i]);
    return map;
}

// The casts in storePtr and store rely on the side record being a Store.
std::unique_ptr<TPHPObject::Side> THashMap::NewSide() const
{
    return std::make_unique<Store>();
}

// Creates nothing, so read paths can ask an empty map without giving it storage; store is the
// variant that makes the record.
THashMap::Store *THashMap::storePtr() const
{
    return static_cast<Store *>(sidePtr());
}

THashMap::Store &THashMap::store() const
{
    return static_cast<Store &>(side());
}

bool THashMap::listed() const
{
    return storePtr() && storePtr()->lists;
}

// Changes the storage although it is const: references and addresses obtained earlier from KeyAt,
// ValueAt or Get point into the entries and end here. Later calls return at once.
THashMap::Store &THashMap::lists() const
{
    Store &s = store();
    if (s.lists)
        return s;
    // Fits in 32 bits because Append refuses entries beyond TArrayList::kMaxListSize.
    const auto n = static_cast<std::int32_t>(s.entries.size());
    auto keys = std::make_shared<THashedArrayList>(std::max<std::int32_t>(n, 4));
    auto values = std::make_shared<THashedArrayList>(std::max<std::int32_t>(n, 4));
    // Both lists are filled in step, so that equal positions form one entry.
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
        keys->Add(s.entries[i].key);
        values->Add(s.entries[i].value);
    }
    // The lists take over from here; the slot table goes too, as it refers to positions in the
    // entries just dropped.
    s.entries.clear();
    s.slots.reset();
    s.slotMask = 0;
    s.lists = std::make_unique<Store::Lists>(Store::Lists{std::move(keys), std::move(values)});
    return s;
}

const std::shared_ptr<THashedArrayList> &THashMap::Keys() const
{
    return lists().lists->keys;
}

const std::shared_ptr<THashedArrayList> &THashMap::Values() const
{
    return lists().lists->values;
}

std::size_t THashMap::Count() const
{
    const Store *st = storePtr();
    if (!st)
        return 0;
    // The key list alone sets the count, even if the value list was given another length.
    if (st->lists)
        return static_cast<std::size_t>(st->lists->keys->Count());
    return st->entries.size();
}

const TPHPValue &THashMap::KeyAt(std::size_t index) const
{
    const Store *st = storePtr();
    if (listed())
        return *st->lists->keys->At(static_cast<std::int32_t>(index));
    return st->entries[index].key;
}

const TPHPValue &THashMap::ValueAt(std::size_t index) const
{
    const Store *st = storePtr();
    if (listed()) {
        // The lists may have been given different lengths through Keys and
        // Values; a position without a value reads as unassigned.
        static const TPHPValue unassigned = TPHPValue::Unassigned();
        const TPHPValue *v = st->lists->values->At(static_cast<std::int32_t>(index));
        // The fallback is static so that the returned reference outlives the call.
        return v ? *v : unassigned;
    }
    return st->entries[index].value;
}

std::int32_t THashMap::CountProperty() const
{
    return static_cast<std::int32_t>(Count());
}

// Builds the table from nothing instead of patching it, which suits both growth and the shifted
// positions after a Delete.
void THashMap::Reindex() const
{
    Store &s = store();
    const std::size_t n = s.entries.size();
    // A map that shrank to the scan limit gives its table back.
    if (n <= kScanLimit) {
        s.slots.reset();
        s.slotMask = 0;
        return;
    }
    // Doubles until half the table holds all entries: 9 entries get 32 slots, 16 still get 32, and
    // 17 get 64.
    std::uint32_t size = 16;
    while (size / 2 < n)
        size *= 2;
    // make_unique zeroes the array, and 0 marks a free slot.
    s.slots = std::make_unique<std::uint32_t[]>(size);
    s.slotMask = size - 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Linear probing: a taken slot sends the entry to the next one, wrapping at the end. At
        // least half the slots stay free, so the search ends.
        std::uint32_t at = spread(s.entries[i].key.HashCode()) & s.slotMask;
        while (s.slots[at])
            at = (at + 1) & s.slotMask;
        s.slots[at] = static_cast<std::uint32_t>(i + 1);
    }
}

// In list form the key list computes its own hash code and `hash` goes unused; otherwise it must
// be the key's HashCode.
std::ptrdiff_t THashMap::Find(const TPHPValue &key, std::int32_t hash) const
{
    const Store *st = storePtr();
    if (!st)
        return -1;
    if (st->lists)
        return st->lists->keys->IndexOf(key);
    const Store &s = *st;
    auto matches = [&](std::size_t i) {
        const TPHPValue &k = s.entries[i].key;
        // The cheap comparison of codes comes first and spares the call to Equal when they differ.
        return k.HashCode() == hash && TPHPObject::Equal(k, key);
    };
    // No table means at most kScanLimit entries, as Append builds one when that number is passed.
    if (!s.slots) {
        for (std::size_t i = 0; i < s.entries.size(); ++i) {
            if (matches(i))
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    // A free slot proves the key absent, because a Delete rebuilds the table and leaves no holes
    // within a probe run.
    for (std::uint32_t at = spread(hash) & s.slotMask; s.slots[at]; at = (at + 1) & s.slotMask) {
        if (matches(s.slots[at] - 1))
            return static_cast<std::ptrdiff_t>(s.slots[at] - 1);
    }
    return -1;
}

// The caller must know that the key is absent, since nothing here checks for a duplicate; `hash`
// must be the key's own code.
void THashMap::Append(const TPHPValue &key, std::int32_t hash, const TPHPValue &value)
{
    Store &s = store();
    if (s.lists) {
        // The key is added first and its new position says where the value goes, which keeps the
        // pair aligned even if the value list had a different length.
        s.lists->values->Put(s.lists->keys->Add(key), value);
        return;
    }
    if (s.entries.size() >= static_cast<std::size_t>(TArrayList::kMaxListSize))
        throw EArrayListError("List capacity out of bounds (" + std::to_string(s.entries.size() + 1) + ")");
    s.entries.push_back({key, value});
    const std::size_t n = s.entries.size();
    // Up to 8 entries need no table. The 9th builds one of 32 slots, which serves until the 17th
    // exceeds half of it and forces a larger one.
    if (!s.slots || n > (s.slotMask + 1) / 2) {
        if (n > kScanLimit)
            Reindex();
        return;
    }
    // Follows the same probe path as Find, so a later look-up meets this slot before a free one.
    std::uint32_t at = spread(hash) & s.slotMask;
    while (s.slots[at])
        at = (at + 1) & s.slotMask;
    s.slots[at] = static_cast<std::uint32_t>(n);
}

TPHPValue THashMap::Get(const TPHPValue &key) const
{
    const std::ptrdiff_t at = Find(key, key.HashCode());
    return at < 0 ? TPHPValue::Unassigned() : ValueAt(static_cast<std::size_t>(at));
}

// Replacing a value leaves the entry's position and the slot table untouched.
void THashMap::Put(const TPHPValue &key, const TPHPValue &value)
{
    Store *st = storePtr();
    if (listed()) {
        const std::int32_t index = st->lists->keys->IndexOf(key);
        if (index >= 0)
            st->lists->values->Put(index, value);
        else
            st->lists->values->Put(st->lists->keys->Add(key), value);
        return;
    }
    const std::int32_t hash = key.HashCode();
    // A position of 0 or more implies that a store exists, so `st` can be used below; for a map
    // without one, Append creates it.
    const std::ptrdiff_t at = Find(key, hash);
    if (at >= 0)
        st->entries[static_cast<std::size_t>(at)].value = value;
    else
        Append(key, hash, value);
}

void THashMap::Clear()
{
    Store *st = storePtr();
    if (!st)
        return;
    // The lists are emptied in place, so pointers handed out by Keys and Values still refer to the
    // map's storage.
    if (st->lists) {
        st->lists->keys->Clear();
        st->lists->values->Clear();
        return;
    }
    st->entries.clear();
    st->slots.reset();
    st->slotMask = 0;
}

bool THashMap::ContainsKey(const TPHPValue &key) const
{
    return Find(key, key.HashCode()) >= 0;
}

// The first call moves the map to list storage, with the same effect on earlier references as Keys
// or Values.
bool THashMap::ContainsValue(const TPHPValue &value) const
{
    // Values are looked up through their own hashed list.
    return lists().lists->values->Contains(value);
}

void THashMap::PutAll(const TArrayList &list)
{
    // Works on a copy, because the list may be this map's own Keys or Values, which Put changes
    // during the loop.
    const TVariantDynArray values = list.GetList();
    for (std::size_t i = 0; i < values.size(); ++i)
        Put(TPHPValue(static_cast<int>(i)), values[i]);
}

void THashMap::PutAll(const THashMap &map)
{
    // The map may be this one: its entries are taken first.
    std::vector<std::pair<TPHPValue, TPHPValue>> entries;
    const std::size_t n = map.Count();
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        entries.emplace_back(map.KeyAt(i), map.ValueAt(i));
    // Keys already present keep their place and take the new value; the others follow in the
    // source's order.
    for (const auto &e : entries)
        Put(e.first, e.second);
}

void THashMap::PutAll(const TPHPValue &container)
{
    switch (container.kind()) {
    case TPHPValue::Kind::Map:
        PutAll(*container.map());
        break;
    case TPHPValue::Kind::Object:
        // Objects that are not lists are passed over without an error.
        if (auto list = std::dynamic_pointer_cast<TArrayList>(container.object()))
            PutAll(*list);
        break;
    case TPHPValue::Kind::Array: {
        // Copied first, so that storing entries cannot disturb the array being read.
        const TVariantDynArray values = *container.array();
        for (std::size_t i = 0; i < values.size(); ++i)
            Put(TPHPValue(static_cast<int>(i)), values[i]);
        break;
    }
    case TPHPValue::Kind::ByteArray: {
        const std::string bytes = container.byteArray();
        // The cast to unsigned makes byte 0xFF the value 255 and not -1.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            Put(TPHPValue(static_cast<int>(i)), TPHPValue(static_cast<std::uint8_t>(bytes[i])));
        break;
    }
    // Other kinds leave the map as it was.
    default:
        break;
    }
}

TPHPValue THashMap::Delete(const TPHPValue &key)
{
    Store *st = storePtr();
    if (listed()) {
        // The position at which the key was removed selects the value to remove, so later pairs
        // stay aligned.
        const std::int32_t index = st->lists->keys->Remove(key);
        if (index < 0)
            return TPHPValue::Unassigned();
        return st->lists->values->Delete(index);
    }
    const std::ptrdiff_t at = Find(key, key.HashCode());
    if (at < 0)
        return TPHPValue::Unassigned();
    // Moved out before erase destroys the entry.
    TPHPValue removed = std::move(st->entries[static_cast<std::size_t>(at)].value);
    st->entries.erase(static_cast<std::size_t>(at));
    // Later entries move down one place, which makes the positions in the table stale. The rebuild
    // makes a Delete linear in the number of entries.
    Reindex();
    return removed;
}

// Keys 0 and 3 give a list of four positions, with 1 and 2 empty.
std::shared_ptr<TArrayList> THashMap::ToArrayList() const
{
    const std::size_t n = Count();
    auto list = std::make_shared<TArrayList>(static_cast<std::int32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const TPHPValue &k = KeyAt(i);
        if (k.kind() != TPHPValue::Kind::Integer)
            continue;
        // Compared in 64 bits before narrowing, so a large key cannot wrap round to a valid
        // position.
        const std::int64_t at = k.toInt();
        if (at >= 0 && at <= TArrayList::kMaxListSize)
            list->Put(static_cast<std::int32_t>(at), ValueAt(i));
    }
    return list;
}

TPHPValue THashMap::KeyValue(const TPHPKey &key)
{
    if (const auto *i = std::get_if<std::int64_t>(&key)) {
        // Width is part of a key's identity, so equal numbers must always get the same one:
        // 2147483647 becomes a 32-bit key and 2147483648 a 64-bit key.
        if (*i >= std::numeric_limits<std::int32_t>::min() && *i <= std::numeric_limits<std::int32_t>::max())
            return TPHPValue(static_cast<int>(*i));
        return TPHPValue(*i);
    }
    if (const auto *b = std::get_if<std::string>(&key))
        return TPHPValue(*b);
    return TPHPValue(std::get<std::u16string>(key));
}

const TPHPValue *THashMap::Get(const TPHPKey &key) const
{
    const TPHPValue k = KeyValue(key);
    const std::ptrdiff_t at = Find(k, k.HashCode());
    if (at < 0)
        return nullptr;
    const Store *st = storePtr();
    // In list form null can also mean that the key is present but the value list has no such
    // position.
    if (st->lists)
        return st->lists->values->At(static_cast<std::int32_t>(at));
    return &st->entries[static_cast<std::size_t>(at)].value;
}

// Skips keys of other kinds, so the result can be shorter than Count.
std::vector<THashMap::Entry> THashMap::Entries() const
{
    std::vector<Entry> entries;
    const std::size_t n = Count();
    for (std::size_t i = 0; i < n; ++i) {
        const TPHPValue &k = KeyAt(i);
        const TPHPValue &value = ValueAt(i);
        switch (k.kind()) {
        case TPHPValue::Kind::Integer:
            // Only the number is kept, not its width; KeyValue chooses the width again when the
            // key is used.
            entries.emplace_back(k.toInt(), value);
            break;
        case TPHPValue::Kind::Bytes:
            entries.emplace_back(k.bytes(), value);
            break;
        case TPHPValue::Kind::Wide:
            entries.emplace_back(k.wide(), value);
            break;
        case TPHPValue::Kind::WideString:
            entries.emplace_back(k.wideString(), value);
            break;
        default:
            break;
        }
    }
    return entries;
}

// The number of arguments is part of the match: a known name with another count goes on to the
// base class. Calls reach the virtual methods, so overrides in derived classes take effect.
bool THashMap::CallFunction(const std::string &name, const TVariantDynArray &args, TPHPValue &result)
{
    if (args.size() == 1) {
        if (SameText(name, "containskey")) {
            result = TPHPValue(ContainsKey(args[0]));
            return true;
        }
        if (SameText(name, "containsvalue")) {
            result = TPHPValue(ContainsValue(args[0]));
            return true;
        }
        if (SameText(name, "delete")) {
            result = Delete(args[0]);
            return true;
        }
        if (SameText(name, "get")) {
            result = Get(args[0]);
            return true;
        }
    }
    if (args.empty() && SameText(name, "toarraylist")) {
        result = TPHPValue(ToArrayList());
        return true;
    }
    return TPHPObject::CallFunction(name, args, result);
}

bool THashMap::CallProcedure(const std::string &name, const TVariantDynArray &args)
{
    if (args.empty() && SameText(name, "clear")) {
        Clear();
        return true;
    }
    if (args.size() == 1 && SameText(name, "putall")) {
        // The argument is a TPHPValue, so this picks the overload that tells containers apart by
        // kind.
        PutAll(args[0]);
        return true;
    }
    if (args.size() == 2 && SameText(name, "put")) {
        Put(args[0], args[1]);
        return true;
    }
    return TPHPObject::CallProcedure(name, args);
}

// Runs over the keys twice because the format puts the number of entries before them. IsKey must
// accept exactly the keys WriteKey writes, or the number would not fit the body: three entries,
// one with a null key, start with a:2:{.
void THashMap::Serialize(TPHPWriter &writer) const
{
    const std::size_t n = Count();
    std::size_t written = 0;
    for (std::size_t i = 0; i < n; ++i)
        written += TPHPWriter::IsKey(KeyAt(i)) ? 1 : 0;
    writer.WriteRaw("a:" + std::to_string(written) + ":{");
    for (std::size_t i = 0; i < n; ++i) {
        // Keys of other kinds (booleans, null, dates, objects, arrays) have
        // no PHP form: their entries are left out.
        if (writer.WriteKey(KeyAt(i)))
            writer.WriteValue(ValueAt(i));
    }
    writer.WriteRaw("}");
}

// Hands the map to the reader to be filled; entries already present are not cleared here.
void THashMap::UnSerialize(TPHPReader &reader, std::int64_t count)
{
    reader.ReadEntries(*this, count);
}

} // namespace phprpc
