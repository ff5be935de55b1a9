#include "phpwriter.h"

#include <cmath>
#include <cstdio>
#include <typeinfo>

#include "hashedarraylist.h"
#include "phpobject.h"
#include "phpserializer.h"
#include "stringbuffer.h"
#include "utf.h"

namespace phprpc {

namespace {

// An array, or an object of the alias "Array", met again is a PHP
// reference ("R:") and gives its place back; any other object an object
// reference ("r:") that keeps it.
bool isArrayLike(const TPHPValue &v)
{
    switch (v.kind()) {
    case TPHPValue::Kind::Array:
    case TPHPValue::Kind::ByteArray:
        return true;
    case TPHPValue::Kind::Map:
    case TPHPValue::Kind::Error:
    case TPHPValue::Kind::Object:
        return v.object()->AliasName() == "Array";
    default:
        return false;
    }
}

// True for a map or an array that no other value can hold: then it cannot
// be met again in this text, and it is written without being remembered (an
// answer of a million containers needs no table of a million entries). The
// owner's own reference does not count. Maps of another class, whose
// equality may not be identity, are always remembered.
bool heldOnce(const TPHPValue &v)
{
    long holders = v.SharedCount();
    switch (v.kind()) {
    case TPHPValue::Kind::Map:
        if (typeid(*v.map()) != typeid(THashMap))
            return false;
        if (v.map()->Owner())
            --holders;
        break;
    case TPHPValue::Kind::Array:
    case TPHPValue::Kind::ByteArray:
        break;
    default:
        return false;
    }
    return holders == 1;
}

} // namespace

TPHPWriter::TPHPWriter(TStringBuffer &out, std::int32_t firstPlace)
    : m_out(out), m_next(firstPlace), m_refs(std::make_unique<THashedArrayList>())
{
}

TPHPWriter::~TPHPWriter() = default;

void TPHPWriter::WriteRaw(const std::string &bytes)
{
    m_out.WriteString(bytes);
}

void TPHPWriter::WriteInteger(std::int64_t value)
{
    WriteRaw("i:" + std::to_string(value) + ";");
}

void TPHPWriter::WriteString(const std::string &bytes)
{
    WriteRaw("s:" + std::to_string(bytes.size()) + ":\"");
    WriteRaw(bytes);
    WriteRaw("\";");
}

void TPHPWriter::WriteUString(const std::u16string &units)
{
    std::string body;
    body.reserve(units.size());
    for (char16_t u : units) {
        // A backslash is escaped too: written as itself it would start an
        // escape when read back.
        if (u < 128 && u != u'\\') {
            body += static_cast<char>(u);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%04X", static_cast<unsigned>(u));
            body += esc;
        }
    }
    WriteRaw("U:" + std::to_string(units.size()) + ":\"" + body + "\";");
}

void TPHPWriter::WriteObjectHeader(const std::string &alias, std::size_t count)
{
    WriteRaw("O:" + std::to_string(alias.size()) + ":\"" + alias + "\":" + std::to_string(count) + ":{");
}

bool TPHPWriter::IsKey(const TPHPValue &key)
{
    switch (key.kind()) {
    case TPHPValue::Kind::Integer:
    case TPHPValue::Kind::Double:
    case TPHPValue::Kind::Bytes:
    case TPHPValue::Kind::Wide:
    case TPHPValue::Kind::WideString:
        return true;
    default:
        return false;
    }
}

bool TPHPWriter::WriteKey(const TPHPValue &key)
{
    switch (key.kind()) {
    case TPHPValue::Kind::Integer: {
        // Beyond 32 bits a key goes as its decimal text, which PHP turns back
        // into an integer key; a 32-bit peer never sees an "i" it cannot hold.
        const std::int64_t i = key.toInt();
        if (i >= -2147483648LL && i <= 2147483647LL)
            WriteInteger(i);
        else
            WriteUString(Utf8ToUtf16(std::to_string(i)));
        return true;
    }
    case TPHPValue::Kind::Double:
        WriteUString(Utf8ToUtf16(key.ToString()));
        return true;
    case TPHPValue::Kind::Bytes:
        WriteString(key.bytes());
        return true;
    case TPHPValue::Kind::Wide:
        WriteString(Utf16ToUtf8(key.wide()));
        return true;
    case TPHPValue::Kind::WideString:
        WriteUString(key.wideString());
        return true;
    default:
        return false;
    }
}

std::int32_t TPHPWriter::LookUp(const TPHPValue &value, std::int32_t place)
{
    if (heldOnce(value))
        return 0;
    const std::int32_t at = m_refs->IndexOf(value);
    if (at >= 0)
        return m_refPlaces[static_cast<std::size_t>(at)];
    m_refs->Add(value);
    m_refPlaces.push_back(place);
    return 0;
}

void TPHPWriter::WriteValue(const TPHPValue &v)
{
    const std::int32_t place = m_next++;
    switch (v.VarType()) {
    case TVarType::Empty:
    case TVarType::Null:
        WriteRaw("N;");
        return;
    case TVarType::Boolean:
        WriteRaw(v.toBool() ? "b:1;" : "b:0;");
        return;
    case TVarType::Int8:
    case TVarType::UInt8:
    case TVarType::Int16:
    case TVarType::UInt16:
    case TVarType::Int32:
    case TVarType::UInt32:
    case TVarType::Int64: {
        const std::int64_t i = v.toInt();
        const bool small = i >= -2147483648LL && i <= 2147483647LL;
        WriteRaw((small ? "i:" : "d:") + std::to_string(i) + ";");
        return;
    }
    case TVarType::Single:
    case TVarType::Double:
        WriteRaw("d:" + FormatDouble(v.toDouble()) + ";");
        return;
    case TVarType::Currency:
        WriteRaw("d:" + v.ToString() + ";");
        return;
    case TVarType::Date:
        // Met again, a date is an object reference: PHP takes "r:" to an
        // object (never to a string, which is why strings stay in full).
        if (const std::int32_t seen = LookUp(v, place))
            WriteRaw("r:" + std::to_string(seen) + ";");
        else
            WriteDate(v.date());
        return;
    case TVarType::String:
        WriteString(v.bytes());
        return;
    case TVarType::UString:
        WriteString(Utf16ToUtf8(v.wide()));
        return;
    case TVarType::WideString:
        WriteUString(v.wideString());
        return;
    case TVarType::ByteArray:
    case TVarType::Array:
    case TVarType::Object:
        break;
    }
    if (const std::int32_t seen = LookUp(v, place)) {
        if (isArrayLike(v)) {
            --m_next;
            WriteRaw("R:" + std::to_string(seen) + ";");
        } else {
            WriteRaw("r:" + std::to_string(seen) + ";");
        }
        return;
    }
    if (v.kind() == TPHPValue::Kind::ByteArray)
        WriteString(v.byteArray());
    else if (v.kind() == TPHPValue::Kind::Array)
        WriteList(*v.array());
    else
        v.object()->Serialize(*this);
}

void TPHPWriter::WriteDate(const TPHPDate &d)
{
    WriteObjectHeader("PHPRPC_Date", 7);
    const std::pair<const char *, int> members[] = {{"year", d.year},     {"month", d.month},   {"day", d.day},
                                                    {"hour", d.hour},     {"minute", d.minute}, {"second", d.second},
                                                    {"millisecond", d.millisecond}};
    // The member names in the "U" form: the service widens them as it does
    // every "U" string before PHP reads the text.
    for (const auto &m : members) {
        WriteUString(Utf8ToUtf16(m.first));
        WriteInteger(m.second);
    }
    WriteRaw("}");
    m_next += 7;
}

void TPHPWriter::WriteList(const TVariantDynArray &values)
{
    WriteRaw("a:" + std::to_string(values.size()) + ":{");
    for (std::size_t i = 0; i < values.size(); ++i) {
        WriteInteger(static_cast<std::int64_t>(i));
        WriteValue(values[i]);
    }
    WriteRaw("}");
}

} // namespace phprpc
