#include "phpserializer.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "utf.h"

namespace phprpc {

std::string msg::UnknownTag(char tag)
{
    return std::string("Unknown Tag: \"") + tag + "\".";
}

std::string msg::UnexpectedTag(char tag)
{
    return std::string("Unexpected Tag: \"") + tag + "\".";
}

namespace {

// ---- writer ---------------------------------------------------------------

class Writer {
public:
    explicit Writer(int firstPlace) : m_next(firstPlace) {}

    std::string m_out;

    void value(const TPHPValue &v)
    {
        const int place = m_next++;
        switch (v.kind()) {
        case TPHPValue::Kind::Null:
            m_out += "N;";
            break;
        case TPHPValue::Kind::Boolean:
            m_out += v.toBool() ? "b:1;" : "b:0;";
            break;
        case TPHPValue::Kind::Integer: {
            const std::int64_t i = v.toInt();
            const bool small = i >= std::numeric_limits<std::int32_t>::min()
                && i <= std::numeric_limits<std::int32_t>::max();
            m_out += small ? "i:" : "d:";
            m_out += std::to_string(i);
            m_out += ';';
            break;
        }
        case TPHPValue::Kind::Double:
            m_out += "d:" + FormatDouble(v.toDouble()) + ";";
            break;
        case TPHPValue::Kind::Bytes:
            string(v.bytes());
            break;
        case TPHPValue::Kind::Wide:
            string(Utf16ToUtf8(v.wide()));
            break;
        case TPHPValue::Kind::Date: {
            const TPHPDate &d = v.date();
            m_out += "O:11:\"PHPRPC_Date\":7:{";
            const std::pair<const char *, int> members[] = {
                {"year", d.year}, {"month", d.month}, {"day", d.day}, {"hour", d.hour},
                {"minute", d.minute}, {"second", d.second}, {"millisecond", d.millisecond}};
            for (const auto &m : members) {
                string(m.first);
                m_out += "i:" + std::to_string(m.second) + ";";
            }
            m_out += '}';
            m_next += 7;
            break;
        }
        case TPHPValue::Kind::Map: {
            const THashMap *map = v.map().get();
            if (auto it = m_places.find(map); it != m_places.end()) {
                // A PHP reference to the array met before; it takes no place.
                --m_next;
                m_out += "R:" + std::to_string(it->second) + ";";
                break;
            }
            m_places.emplace(map, place);
            m_out += "a:" + std::to_string(map->Count()) + ":{";
            for (const auto &e : map->Entries()) {
                key(e.first);
                value(e.second);
            }
            m_out += '}';
            break;
        }
        case TPHPValue::Kind::Error: {
            const TPHPRPCError *err = v.error().get();
            if (auto it = m_places.find(err); it != m_places.end()) {
                m_out += "r:" + std::to_string(it->second) + ";";
                break;
            }
            m_places.emplace(err, place);
            m_out += "O:12:\"PHPRPC_Error\":2:{";
            string("Number");
            value(TPHPValue(static_cast<std::int64_t>(err->Number)));
            string("Message");
            value(TPHPValue(err->Message));
            m_out += '}';
            break;
        }
        }
    }

    void list(const TVariantDynArray &args)
    {
        m_out += "a:" + std::to_string(args.size()) + ":{";
        for (std::size_t i = 0; i < args.size(); ++i) {
            m_out += "i:" + std::to_string(i) + ";";
            value(args[i]);
        }
        m_out += '}';
    }

private:
    void string(const std::string &s)
    {
        m_out += "s:" + std::to_string(s.size()) + ":\"";
        m_out += s;
        m_out += "\";";
    }

    void key(const TPHPKey &k)
    {
        if (const auto *i = std::get_if<std::int64_t>(&k))
            m_out += "i:" + std::to_string(*i) + ";";
        else if (const auto *b = std::get_if<std::string>(&k))
            string(*b);
        else
            string(Utf16ToUtf8(std::get<std::u16string>(k)));
    }

    int m_next;
    std::unordered_map<const void *, int> m_places;
};

// ---- reader ---------------------------------------------------------------

class Reader {
public:
    explicit Reader(const std::string &text) : m_s(text) {}

    TPHPValue value(int depth)
    {
        const char tag = next();
        switch (tag) {
        case 'N':
            expect(';', tag);
            return place(TPHPValue());
        case 'b': {
            expect(':', tag);
            const char d = next();
            if (d < '0' || d > '9')
                throw EUnSerializeError(msg::UnexpectedTag(tag));
            expect(';', tag);
            return place(TPHPValue(d == '1'));
        }
        case 'i':
            expect(':', tag);
            return place(TPHPValue(integer(';', tag)));
        case 'd':
            expect(':', tag);
            return place(TPHPValue(real(tag)));
        case 's':
        case 'S':
        case 'U':
            return place(stringBody(tag));
        case 'a': {
            expect(':', tag);
            const std::int64_t n = count(':', tag);
            expect('{', tag);
            checkDepth(depth, tag);
            return mapBody(n, depth, tag);
        }
        case 'O':
            return object(depth);
        case 'C': {
            expect(':', tag);
            className(tag);
            const std::int64_t n = count(':', tag);
            expect('{', tag);
            // No class of ours takes custom data: it is skipped and reads as null.
            if (static_cast<std::uint64_t>(n) > m_s.size() - m_pos)
                throw EUnSerializeError(msg::EndOfStream);
            m_pos += static_cast<std::size_t>(n);
            expect('}', tag);
            return place(TPHPValue());
        }
        case 'r':
        case 'R': {
            expect(':', tag);
            const std::int64_t n = count(';', tag);
            // Only a value that is complete may be referred to: a reference
            // into an unfinished array would make it contain itself.
            if (n < 1 || static_cast<std::uint64_t>(n) > m_places.size() || m_open[n - 1])
                throw EUnSerializeError(msg::UnexpectedTag(tag));
            TPHPValue v = m_places[n - 1];
            return tag == 'r' ? place(v) : v;
        }
        default:
            throw EUnSerializeError(msg::UnknownTag(tag));
        }
    }

private:
    char next()
    {
        if (m_pos >= m_s.size())
            throw EUnSerializeError(msg::EndOfStream);
        return m_s[m_pos++];
    }

    void expect(char c, char tag)
    {
        if (next() != c)
            throw EUnSerializeError(msg::UnexpectedTag(tag));
    }

    static void checkDepth(int depth, char tag)
    {
        if (depth >= kMaxNestingDepth)
            throw EUnSerializeError(msg::UnexpectedTag(tag));
    }

    TPHPValue place(TPHPValue v) { place(v, false); return v; }

    std::size_t place(const TPHPValue &v, bool open)
    {
        m_places.push_back(v);
        m_open.push_back(open);
        return m_places.size() - 1;
    }

    // The text up to `end`, which is consumed.
    std::string_view token(char end)
    {
        const std::size_t stop = m_s.find(end, m_pos);
        if (stop == std::string::npos)
            throw EUnSerializeError(msg::EndOfStream);
        std::string_view t(m_s.data() + m_pos, stop - m_pos);
        m_pos = stop + 1;
        return t;
    }

    std::int64_t integer(char end, char tag)
    {
        std::string_view t = token(end);
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        std::int64_t v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        return v;
    }

    std::int64_t count(char end, char tag)
    {
        const std::int64_t n = integer(end, tag);
        if (n < 0)
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        return n;
    }

    double real(char tag)
    {
        std::string_view t = token(';');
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

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The body of an "s", "S" or "U" form after its tag.
    TPHPValue stringBody(char tag)
    {
        expect(':', tag);
        const std::int64_t n = count(':', tag);
        expect('"', tag);
        // Every unit needs at least one byte: a count beyond the input is
        // refused before anything is allocated.
        if (static_cast<std::uint64_t>(n) > m_s.size() - m_pos)
            throw EUnSerializeError(msg::EndOfStream);
        TPHPValue v;
        if (tag == 's') {
            v = TPHPValue(m_s.substr(m_pos, static_cast<std::size_t>(n)));
            m_pos += static_cast<std::size_t>(n);
        } else if (tag == 'S') {
            std::string out;
            for (std::int64_t i = 0; i < n; ++i) {
                char c = next();
                if (c == '\\') {
                    const int h = hex(next());
                    const int l = hex(next());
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
                const char c = next();
                if (c == '\\') {
                    int u = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hex(next());
                        if (h < 0)
                            throw EUnSerializeError(msg::UnexpectedTag(tag));
                        u = u * 16 + h;
                    }
                    out += static_cast<char16_t>(u);
                } else {
                    out += static_cast<char16_t>(static_cast<unsigned char>(c));
                }
            }
            v = TPHPValue(std::move(out));
        }
        expect('"', tag);
        expect(';', tag);
        return v;
    }

    TPHPKey key()
    {
        const char tag = next();
        switch (tag) {
        case 'i':
            expect(':', tag);
            return integer(';', tag);
        case 's':
        case 'S':
            return stringBody(tag).bytes();
        case 'U':
            return stringBody(tag).wide();
        default:
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        }
    }

    std::string className(char tag)
    {
        const std::int64_t len = count(':', tag);
        expect('"', tag);
        if (static_cast<std::uint64_t>(len) > m_s.size() - m_pos)
            throw EUnSerializeError(msg::EndOfStream);
        std::string name = m_s.substr(m_pos, static_cast<std::size_t>(len));
        m_pos += static_cast<std::size_t>(len);
        expect('"', tag);
        expect(':', tag);
        return name;
    }

    // A member name of an object; PHP marks private and protected members
    // with a NUL-enclosed prefix, which is dropped.
    std::string memberName()
    {
        TPHPKey k = key();
        std::string name;
        if (const auto *b = std::get_if<std::string>(&k))
            name = *b;
        else if (const auto *w = std::get_if<std::u16string>(&k))
            name = Utf16ToUtf8(*w);
        else
            throw EUnSerializeError(msg::UnexpectedTag('i'));
        if (!name.empty() && name[0] == '\0') {
            const std::size_t second = name.find('\0', 1);
            name = second == std::string::npos ? std::string() : name.substr(second + 1);
        }
        return name;
    }

    static std::int64_t memberInt(const THashMap &m, const char *name)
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

    TPHPValue object(int depth)
    {
        const char tag = 'O';
        expect(':', tag);
        const std::string name = className(tag);
        const std::int64_t n = count(':', tag);
        expect('{', tag);
        checkDepth(depth, tag);
        if (name == "PHPRPC_Date") {
            const std::size_t at = place(TPHPValue(), true);
            THashMap members;
            for (std::int64_t i = 0; i < n; ++i) {
                std::string member = memberName();
                members.Put(member, value(depth + 1));
            }
            expect('}', tag);
            auto field = [&](const char *f) {
                const std::int64_t v = memberInt(members, f);
                if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                    throw EUnSerializeError(msg::UnexpectedTag(tag));
                return static_cast<int>(v);
            };
            TPHPDate d{field("year"), field("month"), field("day"), field("hour"),
                       field("minute"), field("second"), field("millisecond")};
            if (!d.isValid())
                throw EUnSerializeError(msg::UnexpectedTag(tag));
            m_places[at] = TPHPValue(d);
            m_open[at] = false;
            return m_places[at];
        }
        if (name == "PHPRPC_Error") {
            auto err = TPHPRPCError::New(0, std::string());
            const std::size_t at = place(TPHPValue(err), true);
            for (std::int64_t i = 0; i < n; ++i) {
                const std::string member = memberName();
                const TPHPValue v = value(depth + 1);
                setErrorMember(*err, member, v);
            }
            expect('}', tag);
            m_open[at] = false;
            return TPHPValue(err);
        }
        if (name == "Array")
            throw EUnSerializeError(msg::UnexpectedType);
        // Any other class arrives as a map of its members.
        return mapBody(n, depth, tag);
    }

    // The `n` entries of an array or object after its '{', and the '}'. The
    // map takes its place before its entries, which may refer back to it.
    TPHPValue mapBody(std::int64_t n, int depth, char tag)
    {
        auto map = THashMap::New();
        const std::size_t at = place(TPHPValue(map), true);
        for (std::int64_t i = 0; i < n; ++i) {
            TPHPKey k = key();
            map->Put(k, value(depth + 1));
        }
        expect('}', tag);
        m_open[at] = false;
        return TPHPValue(map);
    }

    static void setErrorMember(TPHPRPCError &err, const std::string &member, const TPHPValue &v)
    {
        if (member == "Number") {
            if (v.kind() == TPHPValue::Kind::Integer && v.toInt() >= std::numeric_limits<std::int32_t>::min()
                && v.toInt() <= std::numeric_limits<std::int32_t>::max()) {
                err.Number = static_cast<std::int32_t>(v.toInt());
                return;
            }
            throw EUnSerializeError("Invalid property type: Number");
        }
        if (member == "Message") {
            if (v.isNull() || v.kind() == TPHPValue::Kind::Map)
                throw EUnSerializeError("Invalid property type: Message");
            err.Message = v.ToString();
            return;
        }
        throw EUnSerializeError("Property " + member + " does not exist");
    }

    const std::string &m_s;
    std::size_t m_pos = 0;
    std::vector<TPHPValue> m_places;
    std::vector<bool> m_open;
};

} // namespace

std::string PHPSerialize(const TPHPValue &value)
{
    Writer w(1);
    w.value(value);
    return std::move(w.m_out);
}

std::string PHPSerializeArgs(const TVariantDynArray &args)
{
    Writer w(2);
    w.list(args);
    return std::move(w.m_out);
}

TPHPValue PHPUnSerialize(const std::string &text)
{
    Reader r(text);
    return r.value(0);
}

} // namespace phprpc
