/*
 * Turns the text of PHP's serialize format into TPHPValue objects. A cursor, m_pos, moves forward
 * through the input; ReadValue takes a one-letter tag and passes arrays, objects and custom data
 * to Map, Object and Custom, and the first two come back to ReadValue for their contents. Values
 * are numbered through Place in the order they start, because a later r or R names an earlier
 * value by that number, so a change in who calls Place shifts what references mean.
 * KeepReferencedPlacesOnly may run before the first value to find out which numbers are worth
 * storing. Malformed input ends in EUnSerializeError.
 */
#include "phpreader.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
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

// Gives -1 for anything but a hex digit, so callers must test the sign before they combine digits.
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

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// PHP's own grammar of a number after "d:": a sign, digits with at most one
// ".", at least one digit, then perhaps "e" or "E", a sign and digits.
bool isPhpNumber(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i]))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i]))
            ++i, ++digits;
    }
    // A sign or a dot alone ends here, while "5." and ".5" both have a digit and go on.
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < t.size() && isDigit(t[i]))
            ++i, ++exponent;
        // "1e" and "1e+" are refused, since an exponent needs a digit of its own.
        if (exponent == 0)
            return false;
    }
    // Anything left over, such as the "x" of "12x", makes the whole text no number.
    return i == t.size();
}

// A number PHP takes, as the nearest double: too large gives an infinity and
// too small zero, as PHP has it. strtod_l reads "." whatever the process
// locale says.
double decimalDouble(std::string_view t)
{
    // Static, so the locale is created on the first call and reused by later ones.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // strtod_l needs a terminating NUL, which a view into the middle of the input does not have.
    const std::string text(t);
    return strtod_l(text.c_str(), nullptr, c);
}

// A decimal text without exponent as a count of ten-thousandths, rounded
// half to even; false when it lies outside 64 bits.
bool currencyUnits(std::string_view t, std::int64_t &units)
{
    // Expects text that isPhpNumber has passed, with no exponent and no leading "+": every
    // character but the minus and the dot is taken as a digit unchecked. "-1.5" gives -15000.
    const bool negative = !t.empty() && t.front() == '-';
    if (negative)
        t.remove_prefix(1);
    const std::size_t dot = t.find('.');
    const std::string_view whole = t.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    // The limit is 2 to the 63rd, the magnitude of the lowest 64-bit integer and one more than the
    // highest.
    constexpr unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1;
    unsigned __int128 n = 0;
    for (char c : whole) {
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Checking after each digit keeps n small enough that neither the next step nor the four
        // decimals below can overflow 128 bits, however long the text is.
        if (n > limit)
            return false;
    }
    // Missing decimals count as zeros, so "1.5" becomes 1, then 15, 150, 1500 and 15000.
    for (std::size_t k = 0; k < 4; ++k)
        n = n * 10 + (k < fraction.size() ? static_cast<unsigned>(fraction[k] - '0') : 0);
    // The fifth decimal decides, and an exact half goes to the even neighbour: "0.00005" stays 0,
    // "0.00015" goes from 1 to 2, and "0.000051" goes up to 1 because something follows the 5.
    if (fraction.size() > 4) {
        const char next = fraction[4];
        const bool rest = fraction.find_first_not_of('0', 5) != std::string_view::npos;
        if (next > '5' || (next == '5' && (rest || (n & 1))))
            ++n;
    }
    // Rounding may have pushed n over the edge, so the range is tested again here. The limit
    // itself fits only as a negative number.
    if (n > limit || (n == limit && !negative))
        return false;
    // The negation is done unsigned because 2 to the 63rd has no positive signed form.
    units = negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(n))
                     : static_cast<std::int64_t>(static_cast<std::uint64_t>(n));
    return true;
}

// Chooses the constructor by range: 2147483647 is passed as an int and 2147483648 as a 64-bit
// integer.
TPHPValue integerValue(std::int64_t i)
{
    if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
        return TPHPValue(static_cast<int>(i));
    return TPHPValue(i);
}

// Reads one date member as an integer from the forms a sender may use. A missing member counts as
// 0, a double is cut to its whole part, and a string must be a decimal integer from end to end, so
// "12" is taken and "12a" throws.
std::int64_t memberInt(const THashMap &m, const char *name)
{
    const TPHPValue *v = m.Get(std::string(name));
    if (!v)
        return 0;
    switch (v->kind()) {
    case TPHPValue::Kind::Integer:
        return v->toInt();
    case TPHPValue::Kind::Double:
        // The bounds keep the cast defined; NaN fails both comparisons and ends in the throw
        // below.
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

// Token hands out views into m_s instead of copies, so the input has to stay alive and unchanged
// while the reader is in use.
TPHPReader::TPHPReader(const TStringBuffer &in, bool stringAsByteArray)
    : m_s(in.Data(), static_cast<std::size_t>(in.Length())), m_stringAsByteArray(stringAsByteArray)
{
}

TPHPReader::TPHPReader(std::string_view in, bool stringAsByteArray) : m_s(in), m_stringAsByteArray(stringAsByteArray)
{
}

char TPHPReader::Next()
{
    if (m_pos >= m_s.size())
        throw EUnSerializeError(msg::EndOfStream);
    return m_s[m_pos++];
}

// Consumes the byte even when it is the wrong one. The tag serves only to name the value in the
// error.
void TPHPReader::Expect(char c, char tag)
{
    if (Next() != c)
        throw EUnSerializeError(msg::UnexpectedTag(tag));
}

// Limits how deeply arrays and objects nest, since each level is a recursive call on the stack.
// Map and Object call it before they read contents and call Leave once the contents are done.
void TPHPReader::Enter(char tag)
{
    if (m_depth >= kMaxNestingDepth)
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    ++m_depth;
}

// Gives the value the next number, counted from 0 where the text counts from 1. With m_sparse set
// the count still rises for each value, but a value is stored only if its number is the next one
// in m_wanted, which keeps m_places[i] paired with m_wanted[i]. With m_wanted holding 2 and 4,
// place 4 lands in m_places[1]. Open places stay in m_open until Close.
std::size_t TPHPReader::Place(const TPHPValue &value, bool open)
{
    const std::size_t place = m_placeCount++;
    if (!m_sparse) {
        m_places.push_back(value);
    } else if (m_nextWanted < m_wanted.size() && m_wanted[m_nextWanted] == place) {
        m_places.push_back(value);
        ++m_nextWanted;
    }
    if (open)
        m_open.push_back(place);
    return place;
}

// Finds the stored value of a place, or null if none was kept. The pointer leads into m_places, so
// use it before the next call to Place, which may add an element there.
TPHPValue *TPHPReader::Stored(std::size_t place)
{
    if (!m_sparse)
        return place < m_places.size() ? &m_places[place] : nullptr;
    // Only the first m_nextWanted numbers have been reached so far and have an entry in m_places,
    // so the search stops there.
    const auto end = m_wanted.begin() + static_cast<std::ptrdiff_t>(m_nextWanted);
    const auto it = std::lower_bound(m_wanted.begin(), end, place);
    if (it == end || *it != place)
        return nullptr;
    return &m_places[static_cast<std::size_t>(it - m_wanted.begin())];
}

// Containers finish innermost first, so the place to close is expected on top of the stack.
void TPHPReader::Close(std::size_t place)
{
    if (!m_open.empty() && m_open.back() == place)
        m_open.pop_back();
}

// Runs ahead over one value, collecting the numbers its references name, so that the real read
// need not store every value. It has to come before any value is read.
void TPHPReader::KeepReferencedPlacesOnly()
{
    // Places already handed out were stored densely, and switching now would break the pairing of
    // m_places with m_wanted.
    if (m_placeCount > 0)
        return;
    std::vector<std::size_t> refs;
    const std::size_t start = m_pos;
    bool followed = true;
    try {
        SkipValue(refs, 0);
    } catch (const EUnSerializeError &) {
        // A fault of the text, or an object the pass does not follow: the
        // read proper keeps every place and reports what it finds.
        followed = false;
    }
    // The pass moved the cursor whether it succeeded or not, and the real read starts from the
    // same spot.
    m_pos = start;
    if (!followed)
        return;
    // Place walks m_wanted with a single index and Stored searches it by halves, so it must be
    // ascending and without duplicates.
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    m_wanted = std::move(refs);
    m_sparse = true;
}

// Steps over the same layout that StringBody reads, without building the string. Whether escapes
// hold valid hex digits is left to the real read.
void TPHPReader::SkipString(char tag)
{
    Expect(':', tag);
    const std::int64_t n = Count(':', tag);
    Expect('"', tag);
    if (static_cast<std::uint64_t>(n) > m_s.size() - m_pos)
        throw EUnSerializeError(msg::EndOfStream);
    // Here the length counts bytes, so the cursor can jump. In the other two forms it counts
    // characters after unescaping, so the text has to be walked.
    if (tag == 's') {
        m_pos += static_cast<std::size_t>(n);
    } else {
        const int escape = tag == 'S' ? 2 : 4;
        for (std::int64_t i = 0; i < n; ++i) {
            if (Next() == '\\') {
                for (int k = 0; k < escape; ++k)
                    Next();
            }
        }
    }
    Expect('"', tag);
    Expect(';', tag);
}

// Keys take no place and cannot be references, so there is nothing to collect.
void TPHPReader::SkipKey()
{
    const char tag = Next();
    switch (tag) {
    case 'i':
        Expect(':', tag);
        Token(';');
        return;
    case 's':
    case 'S':
    case 'U':
        SkipString(tag);
        return;
    default:
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    }
}

// Walks one value and adds the zero-based place of each reference in it to refs. Nesting is
// counted in the depth argument and not in m_depth, so a pass that throws halfway leaves the
// reader's own count as it was.
void TPHPReader::SkipValue(std::vector<std::size_t> &refs, int depth)
{
    const char tag = Next();
    switch (tag) {
    case 'N':
        Expect(';', tag);
        return;
    case 'b':
    case 'i':
    case 'd':
        Expect(':', tag);
        // The content is not checked here; ReadValue parses it later and reports what is wrong.
        Token(';');
        return;
    case 's':
    case 'S':
    case 'U':
        SkipString(tag);
        return;
    case 'a':
    case 'O': {
        std::int64_t n = 0;
        if (tag == 'a') {
            Expect(':', tag);
            n = Count(':', tag);
            Expect('{', tag);
        } else {
            // Only maps of members and dates are read the same way by every
            // class; any other registered class is left to the read proper.
            const std::string name = ClassHeader(tag, n);
            if (name != "PHPRPC_Date" && TPHPClass::GetClass(name))
                throw EUnSerializeError(msg::UnexpectedType);
        }
        if (depth >= kMaxNestingDepth)
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        for (std::int64_t i = 0; i < n; ++i) {
            SkipKey();
            SkipValue(refs, depth + 1);
        }
        Expect('}', tag);
        return;
    }
    case 'C': {
        std::int64_t n = 0;
        ClassHeader(tag, n);
        if (static_cast<std::uint64_t>(n) > m_s.size() - m_pos)
            throw EUnSerializeError(msg::EndOfStream);
        // Custom data is opaque to the reader, so it is jumped over unread.
        m_pos += static_cast<std::size_t>(n);
        Expect('}', tag);
        return;
    }
    case 'r':
    case 'R': {
        Expect(':', tag);
        const std::int64_t n = Count(';', tag);
        // A reference to 0 is just dropped, as ReadValue refuses it later.
        if (n >= 1)
            refs.push_back(static_cast<std::size_t>(n - 1));
        return;
    }
    default:
        throw EUnSerializeError(msg::UnknownTag(tag));
    }
}

// For values that are complete as soon as they are read; they never enter m_open and can be
// referred to at once.
TPHPValue TPHPReader::Placed(const TPHPValue &value)
{
    Place(value, false);
    return value;
}

// Returns the text up to the end character and leaves the cursor just past it.
std::string_view TPHPReader::Token(char end)
{
    const std::size_t stop = m_s.find(end, m_pos);
    if (stop == std::string_view::npos)
        throw EUnSerializeError(msg::EndOfStream);
    std::string_view t = m_s.substr(m_pos, stop - m_pos);
    m_pos = stop + 1;
    return t;
}

// The whole token must be one integer. An empty token, trailing characters or a number beyond 64
// bits throws; nothing is wrapped or cut.
std::int64_t TPHPReader::Integer(char end, char tag)
{
    std::string_view t = Token(end);
    // std::from_chars does not accept a leading plus.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    std::int64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    return v;
}

// The refusal of negatives is what lets callers cast the result to an unsigned type for their
// bounds checks.
std::int64_t TPHPReader::Count(char end, char tag)
{
    const std::int64_t n = Integer(end, tag);
    if (n < 0)
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    return n;
}

// Tries the narrowest form first: "5" becomes an integer, "5.25" a currency value of 52500 units,
// and "1e3" a double.
TPHPValue TPHPReader::Real(char tag)
{
    const std::string_view t = Token(';');
    if (t == "NAN")
        return TPHPValue(std::numeric_limits<double>::quiet_NaN());
    if (t == "INF")
        return TPHPValue(std::numeric_limits<double>::infinity());
    if (t == "-INF")
        return TPHPValue(-std::numeric_limits<double>::infinity());
    // What PHP refuses here (an empty text, a sign and a letter, blanks, a
    // comma) is refused as well: read as 0 or an infinity it would hand the
    // caller a number nobody sent, where a failed read is reported.
    if (!isPhpNumber(t))
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    std::string_view u = t;
    if (u.front() == '+')
        u.remove_prefix(1);
    std::int64_t i = 0;
    // A text with a dot or an exponent stops from_chars early, and one beyond 64 bits fails, so
    // both move on to the forms below.
    auto r = std::from_chars(u.data(), u.data() + u.size(), i);
    if (r.ec == std::errc() && r.ptr == u.data() + u.size())
        return integerValue(i);
    if (u.find_first_of("eE") != std::string_view::npos)
        return TPHPValue(decimalDouble(u));
    std::int64_t units = 0;
    // Up to four decimals are kept and further ones rounded, so 1.23456 becomes 12346 units. A
    // number too large for the units falls through to a double.
    if (currencyUnits(u, units))
        return TPHPValue::FromCurrency(static_cast<double>(units) / 10000.0);
    return TPHPValue(decimalDouble(u));
}

// Reads from the colon after the tag through the closing semicolon. The count means bytes for s,
// bytes after unescaping for S and UTF-16 units for U; asByteArray affects only s.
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
                // Two hex digits make one byte: "\41" gives 4 * 16 + 1 = 65, the letter A.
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
                // Four hex digits make one UTF-16 unit, so a character outside the basic plane
                // arrives as two escapes and counts as two.
                int u = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = hex(Next());
                    if (h < 0)
                        throw EUnSerializeError(msg::UnexpectedTag(tag));
                    u = u * 16 + h;
                }
                out += static_cast<char16_t>(u);
            } else {
                // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char
                // would be extended to 0xFFE9.
                out += static_cast<char16_t>(static_cast<unsigned char>(c));
            }
        }
        v = TPHPValue::FromWideString(std::move(out));
    }
    Expect('"', tag);
    Expect(';', tag);
    return v;
}

// Keys take no place in the numbering, and their strings stay ordinary strings even when values
// are read as byte arrays.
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
    // PHP writes a protected member as NUL, "*", NUL, name and a private one as NUL, class, NUL,
    // name. Only the part after the second NUL is kept; without a second NUL the name becomes
    // empty.
    if (!name.empty() && name[0] == '\0') {
        const std::size_t second = name.find('\0', 1);
        name = second == std::string::npos ? std::string() : name.substr(second + 1);
    }
    return name;
}

// Reads the part that O and C share, such as :3:"Foo":2:{ and stops just after the brace. The
// count is the number of members for O and the number of data bytes for C; the caller must consume
// that much and then the closing brace.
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

// The count is in pairs: a key, which takes no place, then a value, which takes one unless it is
// an R reference.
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

// Reads one whole value and leaves the cursor just after it. Each branch gives the value its
// place, directly or in the method it calls, except R.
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
        // Any single digit passes, and only 1 reads as true.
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
        return Placed(Real(tag));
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
        if (n < 1 || static_cast<std::uint64_t>(n) > m_placeCount
            || std::find(m_open.begin(), m_open.end(), static_cast<std::size_t>(n - 1)) != m_open.end())
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        // Null means that the value was not stored because the advance pass met no reference to
        // it.
        const TPHPValue *stored = Stored(static_cast<std::size_t>(n - 1));
        if (!stored)
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        // Taken as a value of its own first, since Placed may add to m_places and move what stored
        // points to.
        const TPHPValue v = *stored;
        // As in PHP, r counts as a new value and R does not. In a:3:{i:0;s:1:"x";i:1;r:2;i:2;i:7;}
        // the array is 1, the string 2, the reference 3 and the 7 is 4; with R:2 the 7 would be 3.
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
    // The array takes its number before its entries do: in a:1:{i:0;i:5;} the array is 1 and the 5
    // is 2.
    const std::size_t at = Place(TPHPValue(map), true);
    ReadEntries(*map, count);
    Expect('}', tag);
    Close(at);
    Leave();
    return TPHPValue(std::move(map));
}

TPHPValue TPHPReader::Object()
{
    const char tag = 'O';
    std::int64_t n = 0;
    const std::string name = ClassHeader(tag, n);
    Enter(tag);
    // Tested ahead of the class lookup, so this name yields a date value even if a class is
    // registered under it.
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
    // The object reads its own members through this reader and must consume exactly n of them, or
    // the closing brace will not be where it is expected.
    object->UnSerialize(*this, n);
    object->AfterUnSerialize();
    Expect('}', tag);
    Close(at);
    Leave();
    return TPHPValue(object);
}

// Members may come in any order, as they are gathered by name first and picked out afterwards.
// Missing ones count as 0, and isValid then decides whether the result is a date.
TPHPValue TPHPReader::Date(std::int64_t count)
{
    const char tag = 'O';
    // A null holds the date's number while its members take the following ones; being open, it
    // cannot be referred to from inside.
    const std::size_t at = Place(TPHPValue(), true);
    THashMap members;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string member = ReadMemberName();
        members.Put(member, ReadValue());
    }
    Expect('}', tag);
    auto field = [&](const char *f) {
        const std::int64_t v = memberInt(members, f);
        // Without this check the cast to int could turn an absurd number into a plausible one.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw EUnSerializeError(msg::UnexpectedTag(tag));
        return static_cast<int>(v);
    };
    TPHPDate d{field("year"),   field("month"),  field("day"),        field("hour"),
               field("minute"), field("second"), field("millisecond")};
    if (!d.isValid())
        throw EUnSerializeError(msg::UnexpectedTag(tag));
    const TPHPValue date(d);
    // Puts the finished date in place of the null. There is nothing to replace when the value was
    // not stored because no reference names it.
    if (TPHPValue *stored = Stored(at))
        *stored = date;
    Close(at);
    return date;
}

// The data is cut out and the cursor moved past it before the object sees anything, so the object
// works on its own string and cannot disturb the reader's position.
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
    // Takes a place even when the value is null, so that the numbers of later values still match
    // the sender's.
    return Placed(value);
}

} // namespace phprpc
