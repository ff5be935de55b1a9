#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace phprpc {

class THashMap;
class TPHPRPCError;

// Date and time as the protocol's "PHPRPC_Date" object carries it.
struct TPHPDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool isValid() const;
    bool operator==(const TPHPDate &o) const;
};

// One value of the protocol: what PHP's serialised form can carry, with
// 8-bit strings (bytes, UTF-8 by convention) kept apart from UTF-16 text.
// Maps and error objects are shared: copying a value shares the object.
class TPHPValue {
public:
    enum class Kind { Null, Boolean, Integer, Double, Bytes, Wide, Date, Map, Error };

    TPHPValue() = default;
    TPHPValue(std::nullptr_t) {}
    TPHPValue(bool b) : m_v(b) {}
    TPHPValue(int i) : m_v(static_cast<std::int64_t>(i)) {}
    TPHPValue(std::int64_t i) : m_v(i) {}
    TPHPValue(double d) : m_v(d) {}
    TPHPValue(std::string bytes) : m_v(std::move(bytes)) {}
    TPHPValue(const char *bytes) : m_v(std::string(bytes)) {}
    TPHPValue(std::u16string wide) : m_v(std::move(wide)) {}
    TPHPValue(const TPHPDate &date) : m_v(date) {}
    TPHPValue(std::shared_ptr<THashMap> map) : m_v(std::move(map)) {}
    TPHPValue(std::shared_ptr<TPHPRPCError> error) : m_v(std::move(error)) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    bool toBool() const { return std::get<bool>(m_v); }
    std::int64_t toInt() const { return std::get<std::int64_t>(m_v); }
    double toDouble() const { return std::get<double>(m_v); }
    const std::string &bytes() const { return std::get<std::string>(m_v); }
    const std::u16string &wide() const { return std::get<std::u16string>(m_v); }
    const TPHPDate &date() const { return std::get<TPHPDate>(m_v); }
    const std::shared_ptr<THashMap> &map() const { return std::get<std::shared_ptr<THashMap>>(m_v); }
    const std::shared_ptr<TPHPRPCError> &error() const
    {
        return std::get<std::shared_ptr<TPHPRPCError>>(m_v);
    }

    // The value's text form in UTF-8: numbers in decimal, strings as they are,
    // an error as "number:message", a map as its PHP serialisation. Null has
    // none; asking for it throws std::invalid_argument.
    std::string ToString() const;

    // Content equality for scalars and strings (8-bit and UTF-16 apart),
    // identity for maps and error objects.
    bool operator==(const TPHPValue &o) const { return m_v == o.m_v; }
    bool operator!=(const TPHPValue &o) const { return !(m_v == o.m_v); }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::u16string, TPHPDate,
                 std::shared_ptr<THashMap>, std::shared_ptr<TPHPRPCError>>
        m_v;
};

using TVariantDynArray = std::vector<TPHPValue>;

// A key of a PHP array: an integer, an 8-bit string or a UTF-16 string.
// An 8-bit key and a UTF-16 key with the same characters are different keys.
using TPHPKey = std::variant<std::int64_t, std::string, std::u16string>;

// PHP's ordered array: entries keep the order in which keys first arrived.
class THashMap {
public:
    using Entry = std::pair<TPHPKey, TPHPValue>;

    static std::shared_ptr<THashMap> New() { return std::make_shared<THashMap>(); }
    static std::shared_ptr<THashMap> FromList(const TVariantDynArray &values);

    std::size_t Count() const { return m_entries.size(); }
    bool ContainsKey(const TPHPKey &key) const { return m_index.count(key) != 0; }
    // The value under `key`, or null when there is none.
    const TPHPValue *Get(const TPHPKey &key) const;
    // Replaces the value of a present key, else appends the entry.
    void Put(const TPHPKey &key, TPHPValue value);
    void Clear();
    const std::vector<Entry> &Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<TPHPKey, std::size_t> m_index;
};

// An error of a call: the server's number and text, an HTTP status and its
// reason, or 1 and the message of a failure on our side. The message is UTF-8.
class TPHPRPCError {
public:
    TPHPRPCError(std::int32_t number, std::string message)
        : Number(number), Message(std::move(message)) {}
    static std::shared_ptr<TPHPRPCError> New(std::int32_t number, std::string message)
    {
        return std::make_shared<TPHPRPCError>(number, std::move(message));
    }

    std::string ToString() const { return std::to_string(Number) + ":" + Message; }

    std::int32_t Number;
    std::string Message;
};

// Decimal text of a double with at most 15 significant digits, "." as the
// separator whatever the locale; NaN and the infinities as "NAN", "INF", "-INF".
std::string FormatDouble(double d);

} // namespace phprpc
