/*
 * Implements a variant value whose kind, taken from the stored alternative, selects the path in
 * comparison, conversion, hashing and text output. Constructors and the From functions choose the
 * alternative; texts, dates and arrays go behind shared pointers. The As methods convert directly
 * where the kind allows it, ask TPHPVariantType for objects, and end in castError for the rest.
 * Dates go through day numbers counted from 30 December 1899, which the numeric conversions and
 * the hash use as well. Calls and property access are handed to TPHPVariantType::DispatchCall.
 */
#include "phpvalue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "phperrors.h"
#include "phpobject.h"
#include "phpserializer.h"
#include "phpvarianttype.h"
#include "utf.h"

namespace phprpc {

namespace {

// Day number of a civil date (days since 1 January 1970), after Howard
// Hinnant's algorithm; valid for the whole proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from 1 March, which puts the leap day at its end, so January and
    // February belong to the year before. For 1 January 1970 this gives y 1969, era 4, yoe 369,
    // doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // An era is 400 years or 146097 days. Division in C++ rounds toward zero, so negative years
    // are shifted by 399 to round down: year -1 falls in era -1 with yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The fraction 153/5 reproduces the month lengths from March on: 1 March gives 2 / 5 = 0 and 1
    // April 155 / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int &y, int &m, int &d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days, so that dividing by 365 gives the year. On the last
    // day of an era, 146096, they leave 145999, which gives year 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. Values 10 and 11 are January and February, for which the
    // year computed below is raised by one.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Day 0 of the date-time numbers is 30 December 1899.
constexpr std::int64_t kEpochOffset = 25569; // days from 1899-12-30 to 1970-01-01
constexpr double kMsPerDay = 86400000.0;

// It never returns, which is why the conversion methods can end with a call to it and no return
// statement.
[[noreturn]] void castError(TVarType from, TVarType to)
{
    throw EVariantTypeCastError(std::string("Could not convert variant of type (")
                                + TPHPVariantType::TypeName(from) + ") into type ("
                                + TPHPVariantType::TypeName(to) + ")");
}

// Removes blanks and tabs only. A line break stays, so a number followed by one is refused by the
// parsers below.
std::string trimmed(const std::string &s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// A number written in a string: an integer, or a decimal with "." (never
// the locale's separator).
bool parseNumber(const std::string &text, double &out)
{
    std::string t = trimmed(text);
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    if (t.empty())
        return false;
    // r.ptr must reach the end of the text: "1.5" and "1e3" pass, "1,5" stops at the comma and
    // fails. A number outside the range of double fails through r.ec.
    auto r = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool parseInteger(const std::string &text, std::int64_t &out)
{
    std::string t = trimmed(text);
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

std::int64_t roundedToInt64(double d, TVarType from)
{
    // Under the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
    // becomes 4.
    const double r = std::nearbyint(d);
    // The upper bound is exclusive because 2^63 is a double but not an int64. Writing the test as
    // a negated range also catches NaN, for which each comparison is false.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        castError(from, TVarType::Int64);
    return static_cast<std::int64_t>(r);
}

std::int32_t low28(std::uint64_t v)
{
    return static_cast<std::int32_t>(v & 0x0FFFFFFFu);
}

// The top four bits hold the class and the other 28 the hash, so class 2 with bits 5 gives
// 0x20000005. Higher bits of the hash are cut off, and classes from 8 up give negative results.
std::int32_t hashOf(std::uint32_t cls, std::uint64_t bits)
{
    return static_cast<std::int32_t>((cls << 28) | static_cast<std::uint32_t>(low28(bits)));
}

std::uint64_t doubleBits(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Rotates left by two bits and mixes in the next unit: "ab" gives 0x61, then 0x184 ^ 0x62 = 0x1E6.
// utf8StringHash has to follow the same steps, or equal texts of the two string kinds would no
// longer hash alike.
std::uint32_t stringHash(const std::u16string &s)
{
    std::uint32_t h = 0;
    for (char16_t u : s)
        h = ((h << 2) | (h >> 30)) ^ u;
    return h;
}

// The same hash of an 8-bit string widened to UTF-16, without widening it:
// maps look their string keys up often.
std::uint32_t utf8StringHash(const std::string &s)
{
    std::uint32_t h = 0;
    ForEachUtf16Unit(s, [&h](char16_t u) { h = ((h << 2) | (h >> 30)) ^ u; });
    return h;
}

std::string formatCurrency(double amount)
{
    // Works in whole ten-thousandths to avoid binary fractions: -1.5 becomes -15000, which splits
    // into "-1" and a fraction of 5000, written as "-1.5".
    const std::int64_t units = std::llround(amount * 10000.0);
    const bool negative = units < 0;
    // The negation is done in unsigned arithmetic, where it is defined even for the smallest
    // int64.
    const std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string text = (negative ? "-" : "") + std::to_string(a / 10000);
    std::uint64_t frac = a % 10000;
    if (frac != 0) {
        std::string f = std::to_string(frac);
        // Restores leading zeros: 1.05 is 10500 units, its fraction 500 becomes "0500" and then
        // "05". As frac is not zero, the loop below stops before the string is empty.
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0')
            f.pop_back();
        text += "." + f;
    }
    return text;
}

} // namespace

bool TPHPDate::isValid() const
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it serves as an index into days.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    // 29 February is thus valid in 2000 and 2024, but not in 1900.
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

double TPHPDate::ToDateTime() const
{
    // Nothing is checked here: the casts to unsigned expect a month and a day that isValid would
    // accept.
    const double days = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochOffset);
    const double time = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
    // Before day 0 the fraction still counts forward from midnight, as the
    // date-time numbers have it: -1.25 is 29 December 1899, 06:00.
    return days >= 0 ? days + time / kMsPerDay : days - time / kMsPerDay;
}

TPHPDate TPHPDate::FromDateTime(double value)
{
    // 1 January 1 and 31 December 9999 in date-time numbers.
    if (!(value > -693594.0 && value < 2958466.0))
        castError(TVarType::Double, TVarType::Date);
    // trunc rounds toward zero, so the fraction keeps its meaning as time of day on both sides of
    // day 0: -2.5 gives day -2 and 12 hours, which is noon on 28 December 1899.
    const double whole = std::trunc(value);
    std::int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    std::int64_t day = static_cast<std::int64_t>(whole);
    // Rounding to milliseconds can fill up the whole day: 0.9999999999 gives 86400000 ms, which
    // would otherwise come out as hour 24. It becomes midnight of day 1.
    if (ms >= static_cast<std::int64_t>(kMsPerDay)) {
        ms -= static_cast<std::int64_t>(kMsPerDay);
        day += value >= 0 ? 1 : -1;
    }
    TPHPDate d;
    civilFromDays(day - kEpochOffset, d.year, d.month, d.day);
    d.millisecond = static_cast<int>(ms % 1000);
    d.second = static_cast<int>(ms / 1000 % 60);
    d.minute = static_cast<int>(ms / 60000 % 60);
    d.hour = static_cast<int>(ms / 3600000);
    return d;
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
    // At 15 significant digits 0.1 + 0.2 is written as 0.3; in return, doubles that differ only
    // beyond them share a text. The buffer holds the longest such text, so r.ec is not examined.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

static_assert(sizeof(TPHPValue) == 24, "a value holds its payload in 16 bytes and its kind beside it");

namespace {

// Empty texts are the most common ones an answer can be made of: they share
// one storage instead of taking one each.
template <class S>
std::shared_ptr<const S> sharedText(S text)
{
    // There is one empty storage for each string type. Sharing it works because the text is const
    // behind the pointer.
    if (text.empty()) {
        static const std::shared_ptr<const S> empty = std::make_shared<const S>();
        return empty;
    }
    return std::make_shared<const S>(std::move(text));
}

} // namespace

TPHPValue::TPHPValue(std::string bytes) : m_v(Text8{sharedText(std::move(bytes))})
{
}

TPHPValue::TPHPValue(std::u16string wide) : m_v(Text16{sharedText(std::move(wide))})
{
}

TPHPValue::TPHPValue(const TPHPDate &date) : m_v(DateBox{std::make_shared<const TPHPDate>(date)})
{
}

TPHPValue::TPHPValue(std::shared_ptr<THashMap> map)
{
    // A null pointer leaves the value in its default state, so a value built here with the map
    // kind does hold a map.
    if (map)
        m_v = std::move(map);
}

TPHPValue::TPHPValue(std::shared_ptr<TPHPRPCError> error)
{
    if (error)
        m_v = std::move(error);
}

TPHPValue::TPHPValue(ObjectTag, std::shared_ptr<TPHPObject> object)
{
    if (!object)
        return;
    // Maps and errors are moved to their own alternatives even when they arrive as plain objects.
    // operator== compares the alternative first, so without this the same map stored by two routes
    // would compare unequal.
    if (auto map = std::dynamic_pointer_cast<THashMap>(object))
        m_v = std::move(map);
    else if (auto error = std::dynamic_pointer_cast<TPHPRPCError>(object))
        m_v = std::move(error);
    else
        m_v = std::move(object);
}

// Nothing is converted: the integer 1 and the double 1.0 are unequal, and so are an 8-bit and a
// UTF-16 string of the same text. Within one kind numbers compare by value, whatever their width.
bool TPHPValue::operator==(const TPHPValue &o) const
{
    if (m_v.index() != o.m_v.index())
        return false;
    switch (kind()) {
    case Kind::Null:
    case Kind::Empty:
        return true;
    case Kind::Boolean:
        return toBool() == o.toBool();
    case Kind::Integer:
        return toInt() == o.toInt();
    case Kind::Double:
        return toDouble() == o.toDouble();
    case Kind::Bytes:
        return bytes() == o.bytes();
    case Kind::Wide:
        return wide() == o.wide();
    case Kind::WideString:
        return wideString() == o.wideString();
    case Kind::Date:
        return date() == o.date();
    case Kind::Map:
    case Kind::Error:
    case Kind::Object:
        // Objects are equal when they are the same instance; their contents are not compared.
        return object() == o.object();
    case Kind::ByteArray:
        // Compares the pointers, so two byte arrays with the same bytes are unequal unless they
        // share storage. Arrays of values below follow the same rule.
        return std::get<std::shared_ptr<std::string>>(m_v) == std::get<std::shared_ptr<std::string>>(o.m_v);
    case Kind::Array:
        return array() == o.array();
    }
    return false;
}

TPHPValue TPHPValue::Unassigned()
{
    TPHPValue v;
    v.m_v = Unset{};
    return v;
}

TPHPValue TPHPValue::FromWideString(std::u16string text)
{
    TPHPValue v;
    v.m_v = WideText{sharedText(std::move(text))};
    return v;
}

TPHPValue TPHPValue::FromByteArray(std::string bytes)
{
    TPHPValue v;
    // Byte arrays are not const and are compared by their storage, so even an empty one gets its
    // own instead of the shared empty text.
    v.m_v = std::make_shared<std::string>(std::move(bytes));
    return v;
}

TPHPValue TPHPValue::FromArray(TVariantDynArray values)
{
    TPHPValue v;
    v.m_v = std::make_shared<TVariantDynArray>(std::move(values));
    return v;
}

TPHPValue TPHPValue::FromCurrency(double amount)
{
    TPHPValue v;
    // Rounds to four decimals before storing: 1.23456 becomes 12346 units, hence 1.2346. The width
    // mark makes ToString and HashCode treat it as currency.
    v.m_v = Real{std::nearbyint(amount * 10000.0) / 10000.0, kCurrency};
    return v;
}

bool TPHPValue::isObject() const
{
    const Kind k = kind();
    return k == Kind::Map || k == Kind::Error || k == Kind::Object;
}

std::shared_ptr<TPHPObject> TPHPValue::object() const
{
    switch (kind()) {
    case Kind::Map:
        return map();
    case Kind::Error:
        return error();
    case Kind::Object:
        return std::get<std::shared_ptr<TPHPObject>>(m_v);
    default:
        return nullptr;
    }
}

// Texts and dates fall to the default and give 0, although they too sit behind shared pointers.
long TPHPValue::SharedCount() const
{
    switch (kind()) {
    case Kind::Map:
        return map().use_count();
    case Kind::Error:
        return error().use_count();
    case Kind::Object:
        return std::get<std::shared_ptr<TPHPObject>>(m_v).use_count();
    case Kind::ByteArray:
        return std::get<std::shared_ptr<std::string>>(m_v).use_count();
    case Kind::Array:
        return array().use_count();
    default:
        return 0;
    }
}

TVarType TPHPValue::VarType() const
{
    switch (kind()) {
    case Kind::Null:
        return TVarType::Null;
    case Kind::Empty:
        return TVarType::Empty;
    case Kind::Boolean:
        return TVarType::Boolean;
    case Kind::Integer:
        // One integer kind serves all widths, so the reported type comes from the stored width,
        // with Int64 for whatever is not listed.
        switch (std::get<Int>(m_v).width) {
        case kInt8: return TVarType::Int8;
        case kUInt8: return TVarType::UInt8;
        case kInt16: return TVarType::Int16;
        case kUInt16: return TVarType::UInt16;
        case kInt32: return TVarType::Int32;
        case kUInt32: return TVarType::UInt32;
        default: return TVarType::Int64;
        }
    case Kind::Double:
        switch (std::get<Real>(m_v).width) {
        case kSingle: return TVarType::Single;
        case kCurrency: return TVarType::Currency;
        default: return TVarType::Double;
        }
    case Kind::Date:
        return TVarType::Date;
    case Kind::Bytes:
        return TVarType::String;
    case Kind::Wide:
        return TVarType::UString;
    case Kind::WideString:
        return TVarType::WideString;
    case Kind::ByteArray:
        return TVarType::ByteArray;
    case Kind::Array:
        return TVarType::Array;
    case Kind::Map:
    case Kind::Error:
    case Kind::Object:
        return TVarType::Object;
    }
    return TVarType::Empty;
}

// Null, unassigned and array values throw std::invalid_argument. AsText relies on that type to
// turn the failure into a cast error.
std::string TPHPValue::ToString() const
{
    switch (kind()) {
    case Kind::Null:
        throw std::invalid_argument("A null value has no text form.");
    case Kind::Empty:
        throw std::invalid_argument("An unassigned value has no text form.");
    case Kind::Array:
        throw std::invalid_argument("An array has no text form.");
    case Kind::Boolean:
        return toBool() ? "True" : "False";
    case Kind::Integer:
        return std::to_string(toInt());
    case Kind::Double:
        return std::get<Real>(m_v).width == kCurrency ? formatCurrency(toDouble()) : FormatDouble(toDouble());
    case Kind::Bytes:
        return bytes();
    case Kind::ByteArray:
        return byteArray();
    case Kind::Wide:
        return Utf16ToUtf8(wide());
    case Kind::WideString:
        return Utf16ToUtf8(wideString());
    case Kind::Date:
        // A date's text is its serial form, not a calendar notation.
        return PHPSerialize(*this);
    case Kind::Map:
    case Kind::Error:
    case Kind::Object:
        return object()->ToString();
    }
    return std::string();
}

std::u16string TPHPValue::AsText() const
{
    try {
        return Utf8ToUtf16(ToString());
    } catch (const std::invalid_argument &) {
        castError(VarType(), TVarType::UString);
    }
}

std::int64_t TPHPValue::AsInt64() const
{
    switch (kind()) {
    case Kind::Boolean:
        return toBool() ? 1 : 0;
    case Kind::Integer:
        return toInt();
    case Kind::Double:
        return roundedToInt64(toDouble(), VarType());
    case Kind::Date:
        return roundedToInt64(date().ToDateTime(), TVarType::Date);
    case Kind::Bytes:
    case Kind::Wide:
    case Kind::WideString: {
        const std::string text = ToString();
        std::int64_t i = 0;
        // Integers are tried first because a double cannot hold every 64-bit number:
        // "9007199254740993" would lose its last digit. "2.5" fails here, is read as a double next
        // and is rounded to 2.
        if (parseInteger(text, i))
            return i;
        double d = 0;
        if (parseNumber(text, d))
            return roundedToInt64(d, VarType());
        break;
    }
    case Kind::Map:
    case Kind::Error:
    case Kind::Object:
        return TPHPVariantType::CastTo(*this, TVarType::Int64).toInt();
    default:
        break;
    }
    // Reached by null, unassigned and array values and by text that is no number.
    castError(VarType(), TVarType::Int64);
}

double TPHPValue::AsDouble() const
{
    switch (kind()) {
    case Kind::Boolean:
        return toBool() ? 1 : 0;
    case Kind::Integer:
        // Integers beyond 2^53 may be rounded here, as a double has 53 bits of precision.
        return static_cast<double>(toInt());
    case Kind::Double:
        return toDouble();
    case Kind::Date:
        return date().ToDateTime();
    case Kind::Bytes:
    case Kind::Wide:
    case Kind::WideString: {
        double d = 0;
        if (parseNumber(ToString(), d))
            return d;
        break;
    }
    case Kind::Map:
    case Kind::Error:
    case Kind::Object:
        return TPHPVariantType::CastTo(*this, TVarType::Double).toDouble();
    default:
        break;
    }
    castError(VarType(), TVarType::Double);
}

bool TPHPValue::AsBoolean() const
{
    switch (kind()) {
    case Kind::Boolean:
        return toBool();
    case Kind::Integer:
        return toInt() != 0;
    case Kind::Double:
        return toDouble() != 0;
    case Kind::Bytes:
    case Kind::Wide:
    case Kind::WideString: {
        const std::string text = trimmed(ToString());
        // Setting bit 0x20 turns ASCII capitals into small letters, so "TRUE" and " True " both
        // match.
        if (text.size() == 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' && (text[2] | 0x20) == 'u'
            && (text[3] | 0x20) == 'e')
            return true;
        if (text.size() == 5 && (text[0] | 0x20) == 'f' && (text[1] | 0x20) == 'a' && (text[2] | 0x20) == 'l'
            && (text[3] | 0x20) == 's' && (text[4] | 0x20) == 'e')
            return false;
        // Other text counts only as a number: "0.0" is false and "2" is true, while "yes" and an
        // empty string end in the cast error.
        double d = 0;
        if (parseNumber(text, d))
            return d != 0;
        break;
    }
    case Kind::Map:
    case Kind::Error:
    case Kind::Object:
        return TPHPVariantType::CastTo(*this, TVarType::Boolean).toBool();
    default:
        break;
    }
    castError(VarType(), TVarType::Boolean);
}

TPHPDate TPHPValue::AsDate() const
{
    switch (kind()) {
    case Kind::Date:
        return date();
    case Kind::Integer:
    case Kind::Double:
        // Numbers are read as days from 30 December 1899: 2.5 is noon on 1 January 1900. Text has
        // no case here and is refused, even if it spells a date.
        return TPHPDate::FromDateTime(AsDouble());
    case Kind::Map:
    case Kind::Error:
    case Kind::Object:
        return TPHPVariantType::CastTo(*this, TVarType::Date).date();
    default:
        break;
    }
    castError(VarType(), TVarType::Date);
}

std::int32_t TPHPValue::HashCode() const
{
    // Switches on the type, not the kind, because the hash depends on the width of a number and
    // not just on its value.
    switch (VarType()) {
    case TVarType::Empty:
        return 0;
    case TVarType::Null:
        return 1;
    case TVarType::Boolean:
        return hashOf(1, toBool() ? 1 : 0);
    case TVarType::Int8:
    case TVarType::UInt8:
        // The cast to the unsigned type of the same width drops the sign extension: -1 as an 8-bit
        // value hashes to 0x200000FF.
        return hashOf(2, static_cast<std::uint8_t>(toInt()));
    case TVarType::Int16:
    case TVarType::UInt16:
        return hashOf(2, static_cast<std::uint16_t>(toInt()));
    case TVarType::Int32:
        return hashOf(2, static_cast<std::uint32_t>(toInt()));
    case TVarType::UInt32:
    case TVarType::Int64: {
        // Only the low 32 bits count, so 5 and 2^32 + 5 share a hash. Bit 31 would be lost in the
        // 28-bit cut and selects the class instead: 5 gives 0x20000005, 2147483648 gives
        // 0x30000000.
        const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(toInt()));
        return hashOf(low & 0x80000000u ? 3 : 2, low);
    }
    case TVarType::Single: {
        const float f = static_cast<float>(toDouble());
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return hashOf(4, bits);
    }
    case TVarType::Double: {
        const std::uint64_t bits = doubleBits(toDouble());
        // Folds both halves of the pattern together, as the low half alone is zero for many simple
        // numbers such as 1.0 and 2.0.
        return hashOf(4, (bits >> 32) ^ (bits & 0xFFFFFFFFu));
    }
    case TVarType::Currency: {
        // Hashes the whole number of ten-thousandths instead of the bits of the double.
        const auto bits = static_cast<std::uint64_t>(std::llround(toDouble() * 10000.0));
        return hashOf(4, (bits >> 32) ^ (bits & 0xFFFFFFFFu));
    }
    case TVarType::Date: {
        const std::uint64_t bits = doubleBits(date().ToDateTime());
        return hashOf(7, (bits >> 32) ^ (bits & 0xFFFFFFFFu));
    }
    case TVarType::String:
        // 8-bit and UTF-16 strings share class 5 and the same algorithm, so a text gives one hash
        // in both forms. Wide strings have class 6 of their own.
        return hashOf(5, utf8StringHash(bytes()));
    case TVarType::UString:
        return hashOf(5, stringHash(wide()));
    case TVarType::WideString:
        return hashOf(6, stringHash(wideString()));
    case TVarType::Object:
        return hashOf(7, static_cast<std::uint32_t>(object()->HashCode()));
    // Both array kinds hash the address of their storage, in step with operator==, so changing an
    // element leaves the hash as it was.
    case TVarType::ByteArray:
        // An array of bytes: class 8 plus the class of 8-bit integers.
        return hashOf(8 + 2, reinterpret_cast<std::uintptr_t>(&byteArray()));
    case TVarType::Array:
        // An array of values: class 8 plus the class of values.
        return hashOf(8 + 7, reinterpret_cast<std::uintptr_t>(array().get()));
    }
    return 0;
}

// This method and the three after it share DispatchCall and differ in the call kind, the arguments
// and the place for a result. Call and GetProperty pass one and return it; CallProcedure and
// SetProperty pass nullptr.
TPHPValue TPHPValue::Call(const std::string &name, const TVariantDynArray &args) const
{
    TPHPValue result;
    TPHPVariantType::DispatchCall(&result, *this, TCallKind::Method, name, args);
    return result;
}

void TPHPValue::CallProcedure(const std::string &name, const TVariantDynArray &args) const
{
    TPHPVariantType::DispatchCall(nullptr, *this, TCallKind::Method, name, args);
}

TPHPValue TPHPValue::GetProperty(const std::string &name) const
{
    TPHPValue result;
    TPHPVariantType::DispatchCall(&result, *this, TCallKind::PropertyGet, name, {});
    return result;
}

void TPHPValue::SetProperty(const std::string &name, const TPHPValue &value) const
{
    // The new value travels as the single argument of the call.
    TPHPVariantType::DispatchCall(nullptr, *this, TCallKind::PropertySet, name, {value});
}

} // namespace phprpc
