#include "phpreader.h"

#include <charconv>
#include <limits>

#include "hashmap.h"
#include "phpclass.h"
#include "phpobject.h"
#include "phpserializable.h"
#include "phpserializer.h"
#include "stringbuffer.h"
#include "utf.h"

namespace phprpc {

namespace {

int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

TPHPValue integerValue(std::int64_t i)
{
    if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
        return TPHPValue(static_cast<int>(i));
    return TPHPValue(i);
}

std::int64_t memberInt(const THashMap &m, const char *name)
{
    const TPHPValue *v = m.Get(std::string(name));
    if (!v)
        return 0;
    switch (v->kind()) {
    case TPHPValue::Kind::Integer:
        return v->toInt();
    case TPHPValue::Kind::Double:
        if (v->toDouble() >= -1e9 && v->toDouble() <= 1e9)
            return static_cast<std::int64_t>(v->toDouble());
        break;
    case TPHPValue::Kind::Bytes: {
        std::int64_t i = 0;
        const std::string &b = v->bytes();
        auto r = std::from_chars(b.data(), b.data() + b.size(), i);
        if (r.ec == std::errc() && r.ptr == b.data() + b.size() && !b.empty())
            return i;
        break;
    }
    default:
        break;
    }
    throw EUnSerializeError(msg::UnexpectedTag('O'));
}

} // namespace

TPHPReader::TPHPReader(const TStringBuffer &in, bool stringAsByteArray)
    : m_s(in.Data(), static_cast<std::size_t>(in.Length())), m_stringAsByteArray(stringAsByteArray)
{
}

char TPHPReader::Next()
{
    if (m_pos >= m_s.size())
        throw EUnSerializeError(msg::EndOfStream);
    return m_s[m_pos++];
}

void TPHPReader::Expect(char c, char tag)
{
    if (Next() != c)
        throw EUnSerializeError(msg::UnexpectedTag(tag));
}

void TPHPReader::Enter(char tag)
{
    if (m_depth >= kMaxNestingDepth)
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    ++m_depth;
}

std::size_t TPHPReader::Place(const TPHPValue &value, bool open)
{
    m_places.push_back(value);
    m_open.push_back(open);
    return m_places.size() - 1;
}

TPHPValue TPHPReader::Placed(const TPHPValue &value)
{
    Place(value, false);
    return value;
}

std::string_view TPHPReader::Token(char end)
{
    const std::size_t stop = m_s.find(end, m_pos);
    if (stop == std::string_view::npos)
        throw EUnSerializeError(msg::EndOfStream);
    std::string_view t = m_s.substr(m_pos, stop - m_pos);
    m_pos = stop + 1;
    return t;
}

std::int64_t TPHPReader::Integer(char end, char tag)
{
    std::string_view t = Token(end);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    std::int64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    return v;
}

std::int64_t TPHPReader::Count(char end, char tag)
{
    const std::int64_t n = Integer(end, tag);
    if (n < 0)
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    return n;
}

double TPHPReader::Real(char tag)
{
    std::string_view t = Token(';');
    if (t == "NAN")
        return std::numeric_limits<double>::quiet_NaN();
    if (t == "INF")
        return std::numeric_limits<double>::infinity();
    if (t == "-INF")
        return -std::numeric_limits<double>::infinity();
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    double v = 0;
    // from_chars reads "." whatever the process locale says.
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    return v;
}

TPHPValue TPHPReader::StringBody(char tag, bool asByteArray)
{
    Expect(':', tag);
    const std::int64_t n = Count(':', tag);
    Expect('"', tag);
    // Every unit needs at least one byte: a count beyond the input is
    // refused before anything is allocated.
    if (static_cast<std::uint64_t>(n) > m_s.size() - m_pos)
        throw EUnSerializeError(msg::EndOfStream);
    TPHPValue v;
    if (tag == 's') {
        std::string bytes(m_s.substr(m_pos, static_cast<std::size_t>(n)));
        m_pos += static_cast<std::size_t>(n);
        v = asByteArray ? TPHPValue::FromByteArray(std::move(bytes)) : TPHPValue(std::move(bytes));
    } else if (tag == 'S') {
        std::string out;
        for (std::int64_t i = 0; i < n; ++i) {
            char c = Next();
            if (c == '\\') {
                const int h = hex(Next());
                const int l = hex(Next());
                if (h < 0 || l < 0)
                    throw EUnSerializeError(msg::UnexpectedTag(tag));
                c = static_cast<char>(h * 16 + l);
            }
            out += c;
        }
        v = TPHPValue(std::move(out));
    } else {
        std::u16string out;
        for (std::int64_t i = 0; i < n; ++i) {
            const char c = Next();
            if (c == '\\') {
                int u = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = hex(Next());
                    if (h < 0)
                        throw EUnSerializeError(msg::UnexpectedTag(tag));
                    u = u * 16 + h;
                }
                out += static_cast<char16_t>(u);
            } else {
                out += static_cast<char16_t>(static_cast<unsigned char>(c));
            }
        }
        v = TPHPValue::FromWideString(std::move(out));
    }
    Expect('"', tag);
    Expect(';', tag);
    return v;
}

TPHPValue TPHPReader::ReadKey()
{
    const char tag = Next();
    switch (tag) {
    case 'i':
        Expect(':', tag);
        return integerValue(Integer(';', tag));
    case 's':
    case 'S':
    case 'U':
        return StringBody(tag, false);
    default:
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    }
}

std::string TPHPReader::ReadMemberName()
{
    const TPHPValue k = ReadKey();
    std::string name;
    if (k.kind() == TPHPValue::Kind::Bytes)
        name = k.bytes();
    else if (k.kind() == TPHPValue::Kind::WideString)
        name = Utf16ToUtf8(k.wideString());
    else
        throw EUnSerializeError(msg::UnexpectedTag('i'));
    if (!name.empty() && name[0] == '\0') {
        const std::size_t second = name.find('\0', 1);
        name = second == std::string::npos ? std::string() : name.substr(second + 1);
    }
    return name;
}

std::string TPHPReader::ClassHeader(char tag, std::int64_t &count)
{
    Expect(':', tag);
    const std::int64_t len = Count(':', tag);
    Expect('"', tag);
    if (static_cast<std::uint64_t>(len) > m_s.size() - m_pos)
        throw EUnSerializeError(msg::EndOfStream);
    std::string name(m_s.substr(m_pos, static_cast<std::size_t>(len)));
    m_pos += static_cast<std::size_t>(len);
    Expect('"', tag);
    Expect(':', tag);
    count = Count(':', tag);
    Expect('{', tag);
    return name;
}

void TPHPReader::ReadEntries(THashMap &map, std::int64_t count)
{
    TPHPObject &owner = map;
    for (std::int64_t i = 0; i < count; ++i) {
        const TPHPValue key = ReadKey();
        const TPHPValue value = ReadValue();
        owner.Adopt(value);
        map.Put(key, value);
    }
}

TPHPValue TPHPReader::ReadValue()
{
    const char tag = Next();
    switch (tag) {
    case 'N':
        Expect(';', tag);
        return Placed(TPHPValue());
    case 'b': {
        Expect(':', tag);
        const char d = Next();
        if (d < '0' || d > '9')
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        Expect(';', tag);
        return Placed(TPHPValue(d == '1'));
    }
    case 'i':
        Expect(':', tag);
        return Placed(integerValue(Integer(';', tag)));
    case 'd':
        Expect(':', tag);
        return Placed(TPHPValue(Real(tag)));
    case 's':
        return Placed(StringBody(tag, m_stringAsByteArray));
    case 'S':
    case 'U':
        return Placed(StringBody(tag, false));
    case 'a': {
        Expect(':', tag);
        const std::int64_t n = Count(':', tag);
        Expect('{', tag);
        return Map(n, tag);
    }
    case 'O':
        return Object();
    case 'C':
        return Custom();
    case 'r':
    case 'R': {
        Expect(':', tag);
        const std::int64_t n = Count(';', tag);
        // Only a value that is complete may be referred to: a reference
        // into an unfinished array would make it contain itself.
        if (n < 1 || static_cast<std::uint64_t>(n) > m_places.size() || m_open[static_cast<std::size_t>(n - 1)])
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        const TPHPValue v = m_places[static_cast<std::size_t>(n - 1)];
        return tag == 'r' ? Placed(v) : v;
    }
    default:
        throw EUnSerializeError(msg::UnknownTag(tag));
    }
}

TPHPValue TPHPReader::Map(std::int64_t count, char tag)
{
    Enter(tag);
    auto map = THashMap::New();
    const std::size_t at = Place(TPHPValue(map), true);
    ReadEntries(*map, count);
    Expect('}', tag);
    m_open[at] = false;
    Leave();
    return m_places[at];
}

TPHPValue TPHPReader::Object()
{
    const char tag = 'O';
    std::int64_t n = 0;
    const std::string name = ClassHeader(tag, n);
    Enter(tag);
    if (name == "PHPRPC_Date") {
        TPHPValue date = Date(n);
        Leave();
        return date;
    }
    const TPHPClass *cls = TPHPClass::GetClass(name);
    if (cls && !cls->CanCreate())
        throw EUnSerializeError(msg::UnexpectedType);
    // Any class that is not registered arrives as a map of its members.
    const std::shared_ptr<TPHPObject> object = cls ? cls->Create() : THashMap::New();
    const std::size_t at = Place(TPHPValue(object), true);
    object->UnSerialize(*this, n);
    object->AfterUnSerialize();
    Expect('}', tag);
    m_open[at] = false;
    Leave();
    return m_places[at];
}

TPHPValue TPHPReader::Date(std::int64_t count)
{
    const char tag = 'O';
    const std::size_t at = Place(TPHPValue(), true);
    THashMap members;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string member = ReadMemberName();
        members.Put(member, ReadValue());
    }
    Expect('}', tag);
    auto field = [&](const char *f) {
        const std::int64_t v = memberInt(members, f);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        return static_cast<int>(v);
    };
    TPHPDate d{field("year"),   field("month"),  field("day"),        field("hour"),
               field("minute"), field("second"), field("millisecond")};
    if (!d.isValid())
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    m_places[at] = TPHPValue(d);
    m_open[at] = false;
    return m_places[at];
}

TPHPValue TPHPReader::Custom()
{
    const char tag = 'C';
    std::int64_t n = 0;
    const std::string name = ClassHeader(tag, n);
    if (static_cast<std::uint64_t>(n) > m_s.size() - m_pos)
        throw EUnSerializeError(msg::EndOfStream);
    const std::string data(m_s.substr(m_pos, static_cast<std::size_t>(n)));
    m_pos += static_cast<std::size_t>(n);
    Expect('}', tag);
    // Only a registered class that takes custom data reads it; any other
    // custom object is skipped and reads as null.
    TPHPValue value;
    if (const TPHPClass *cls = TPHPClass::GetClass(name); cls && cls->CanCreate()) {
        const std::shared_ptr<TPHPObject> object = cls->Create();
        if (auto *custom = dynamic_cast<IPHPSerializable *>(object.get())) {
            custom->UnSerializeData(data);
            value = TPHPValue(object);
        }
    }
    return Placed(value);
}

} // namespace phprpc
