#include "hashmap.h"

#include <limits>

#include "arraylist.h"
#include "hashedarraylist.h"
#include "phpreader.h"
#include "phpwriter.h"

namespace phprpc {

const TPHPClass &THashMap::StaticClass()
{
    static const TPHPClass cls(
        "THashMap", &TPHPObject::StaticClass(), TPHPClass::FactoryOf<THashMap>(),
        {TPHPPropInfo::Accessor("Count", &THashMap::CountProperty),
         TPHPPropInfo::Accessor("Keys", &THashMap::Keys),
         TPHPPropInfo::Accessor("Values", &THashMap::Values)});
    return cls;
}

THashMap::THashMap(std::int32_t capacity)
    : FKeys(std::make_shared<THashedArrayList>(capacity)), FValues(std::make_shared<THashedArrayList>(capacity))
{
}

THashMap::THashMap(const TArrayList &list)
    : FKeys(std::make_shared<THashedArrayList>(list.Count())), FValues(std::make_shared<THashedArrayList>(list))
{
    for (std::int32_t i = 0; i < list.Count(); ++i)
        FKeys->Add(TPHPValue(static_cast<int>(i)));
}

THashMap::THashMap(const THashMap &map)
    : TPHPObject(), FKeys(std::make_shared<THashedArrayList>(*map.FKeys)),
      FValues(std::make_shared<THashedArrayList>(*map.FValues))
{
}

THashMap::THashMap(const TPHPValue &container) : THashMap(4)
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

std::size_t THashMap::Count() const
{
    return static_cast<std::size_t>(FKeys->Count());
}

std::int32_t THashMap::CountProperty() const
{
    return FKeys->Count();
}

TPHPValue THashMap::Get(const TPHPValue &key) const
{
    return FValues->Get(FKeys->IndexOf(key));
}

void THashMap::Put(const TPHPValue &key, const TPHPValue &value)
{
    const std::int32_t index = FKeys->IndexOf(key);
    if (index >= 0) {
        FValues->Put(index, value);
    } else {
        FValues->Put(FKeys->Add(key), value);
    }
}

void THashMap::Clear()
{
    FKeys->Clear();
    FValues->Clear();
}

bool THashMap::ContainsKey(const TPHPValue &key) const
{
    return FKeys->Contains(key);
}

bool THashMap::ContainsValue(const TPHPValue &value) const
{
    return FValues->Contains(value);
}

void THashMap::PutAll(const TArrayList &list)
{
    const TVariantDynArray values = list.GetList();
    for (std::size_t i = 0; i < values.size(); ++i)
        Put(TPHPValue(static_cast<int>(i)), values[i]);
}

void THashMap::PutAll(const THashMap &map)
{
    const TVariantDynArray keys = map.FKeys->GetList();
    const TVariantDynArray values = map.FValues->GetList();
    for (std::size_t i = 0; i < keys.size(); ++i)
        Put(keys[i], values[i]);
}

void THashMap::PutAll(const TPHPValue &container)
{
    switch (container.kind()) {
    case TPHPValue::Kind::Map:
        PutAll(*container.map());
        break;
    case TPHPValue::Kind::Object:
        if (auto list = std::dynamic_pointer_cast<TArrayList>(container.object()))
            PutAll(*list);
        break;
    case TPHPValue::Kind::Array: {
        const TVariantDynArray values = *container.array();
        for (std::size_t i = 0; i < values.size(); ++i)
            Put(TPHPValue(static_cast<int>(i)), values[i]);
        break;
    }
    case TPHPValue::Kind::ByteArray: {
        const std::string bytes = container.byteArray();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            Put(TPHPValue(static_cast<int>(i)), TPHPValue(static_cast<std::uint8_t>(bytes[i])));
        break;
    }
    default:
        break;
    }
}

TPHPValue THashMap::Delete(const TPHPValue &key)
{
    const std::int32_t index = FKeys->Remove(key);
    if (index < 0)
        return TPHPValue::Unassigned();
    return FValues->Delete(index);
}

std::shared_ptr<TArrayList> THashMap::ToArrayList() const
{
    auto list = std::make_shared<TArrayList>(FKeys->Count());
    const TVariantDynArray keys = FKeys->GetList();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const TPHPValue &k = keys[i];
        if (k.kind() != TPHPValue::Kind::Integer)
            continue;
        const std::int64_t n = k.toInt();
        if (n >= 0 && n <= TArrayList::kMaxListSize)
            list->Put(static_cast<std::int32_t>(n), FValues->Get(static_cast<std::int32_t>(i)));
    }
    return list;
}

TPHPValue THashMap::KeyValue(const TPHPKey &key)
{
    if (const auto *i = std::get_if<std::int64_t>(&key)) {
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
    return FValues->At(FKeys->IndexOf(KeyValue(key)));
}

std::vector<THashMap::Entry> THashMap::Entries() const
{
    std::vector<Entry> entries;
    const TVariantDynArray keys = FKeys->GetList();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const TPHPValue &k = keys[i];
        TPHPValue value = FValues->Get(static_cast<std::int32_t>(i));
        switch (k.kind()) {
        case TPHPValue::Kind::Integer:
            entries.emplace_back(k.toInt(), std::move(value));
            break;
        case TPHPValue::Kind::Bytes:
            entries.emplace_back(k.bytes(), std::move(value));
            break;
        case TPHPValue::Kind::Wide:
            entries.emplace_back(k.wide(), std::move(value));
            break;
        case TPHPValue::Kind::WideString:
            entries.emplace_back(k.wideString(), std::move(value));
            break;
        default:
            break;
        }
    }
    return entries;
}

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
        PutAll(args[0]);
        return true;
    }
    if (args.size() == 2 && SameText(name, "put")) {
        Put(args[0], args[1]);
        return true;
    }
    return TPHPObject::CallProcedure(name, args);
}

void THashMap::Serialize(TPHPWriter &writer) const
{
    const TVariantDynArray keys = FKeys->GetList();
    std::size_t written = 0;
    for (const TPHPValue &k : keys)
        written += TPHPWriter::IsKey(k) ? 1 : 0;
    writer.WriteRaw("a:" + std::to_string(written) + ":{");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Keys of other kinds (booleans, null, dates, objects, arrays) have
        // no PHP form: their entries are left out.
        if (writer.WriteKey(keys[i]))
            writer.WriteValue(FValues->Get(static_cast<std::int32_t>(i)));
    }
    writer.WriteRaw("}");
}

void THashMap::UnSerialize(TPHPReader &reader, std::int64_t count)
{
    reader.ReadEntries(*this, count);
}

} // namespace phprpc
