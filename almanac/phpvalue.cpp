#include "phpvalue.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "phpserializer.h"
#include "utf.h"

namespace phprpc {

bool TPHPDate::isValid() const
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = days[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0
        && second < 60 && millisecond >= 0 && millisecond < 1000;
}

bool TPHPDate::operator==(const TPHPDate &o) const
{
    return year == o.year && month == o.month && day == o.day && hour == o.hour
        && minute == o.minute && second == o.second && millisecond == o.millisecond;
}

std::string FormatDouble(double d)
{
    if (std::isnan(d))
        return "NAN";
    if (std::isinf(d))
        return d > 0 ? "INF" : "-INF";
    // to_chars ignores the C locale, so a Qt program's user locale cannot
    // turn the separator into a comma.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

std::string TPHPValue::ToString() const
{
    switch (kind()) {
    case Kind::Null:
        throw std::invalid_argument("A null value has no text form.");
    case Kind::Boolean:
        return toBool() ? "True" : "False";
    case Kind::Integer:
        return std::to_string(toInt());
    case Kind::Double:
        return FormatDouble(toDouble());
    case Kind::Bytes:
        return bytes();
    case Kind::Wide:
        return Utf16ToUtf8(wide());
    case Kind::Error:
        return error()->ToString();
    case Kind::Date:
    case Kind::Map:
        return PHPSerialize(*this);
    }
    return std::string();
}

std::shared_ptr<THashMap> THashMap::FromList(const TVariantDynArray &values)
{
    auto map = New();
    for (std::size_t i = 0; i < values.size(); ++i)
        map->Put(static_cast<std::int64_t>(i), values[i]);
    return map;
}

const TPHPValue *THashMap::Get(const TPHPKey &key) const
{
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

void THashMap::Put(const TPHPKey &key, TPHPValue value)
{
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_entries[it->second].second = std::move(value);
        return;
    }
    m_index.emplace(key, m_entries.size());
    m_entries.emplace_back(key, std::move(value));
}

void THashMap::Clear()
{
    m_entries.clear();
    m_index.clear();
}

} // namespace phprpc
