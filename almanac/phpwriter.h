#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "phpvalue.h"

namespace phprpc {

class THashedArrayList;
class TStringBuffer;

// Writes values in PHP's serial form into a buffer, numbering the places
// values take so that an object or array met again is written as a
// reference to its first place. Strings, numbers and dates are always
// written in full: PHP 7 and later refuse "r:" to them.
class TPHPWriter {
public:
    // `firstPlace` is the place the next value takes (1 for one value, 2
    // when place 1 is an argument list written by WriteList).
    TPHPWriter(TStringBuffer &out, std::int32_t firstPlace = 1);
    ~TPHPWriter();
    TPHPWriter(const TPHPWriter &) = delete;
    TPHPWriter &operator=(const TPHPWriter &) = delete;

    // One value; it takes a place.
    void WriteValue(const TPHPValue &value);
    // "a:n:{" with "i:<index>;" and each value, "}"; the list itself takes
    // no place here.
    void WriteList(const TVariantDynArray &values);
    // A map key: integers in the "i" form (64-bit ones too: PHP's integers
    // are 64-bit), an 8-bit string or UTF-16 text in the "s" form, a wide
    // string and a floating point number (its decimal text) in the "U" form.
    // False for a kind that cannot be a key; then nothing is written.
    bool WriteKey(const TPHPValue &key);
    static bool IsKey(const TPHPValue &key);

    // Pieces for an object's own Serialize; none of them takes a place.
    void WriteRaw(const std::string &bytes);
    void WriteInteger(std::int64_t value);             // "i:<value>;"
    void WriteString(const std::string &bytes);        // "s:<n>:\"<bytes>\";"
    void WriteUString(const std::u16string &units);    // "U:<n>:\"<units>\";"
    // "O:<n>:\"<alias>\":<count>:{"; the caller writes the members and "}".
    void WriteObjectHeader(const std::string &alias, std::size_t count);

    // Places taken so far (the next value takes Places()).
    std::int32_t Places() const { return m_next; }
    TStringBuffer &Buffer() { return m_out; }

private:
    void WriteDate(const TPHPDate &date);
    void WriteObject(const TPHPValue &value);
    // The place of an equal value written before, or 0; remembers `value`
    // at `place` when there is none.
    std::int32_t LookUp(const TPHPValue &value, std::int32_t place);

    TStringBuffer &m_out;
    std::int32_t m_next;
    std::unique_ptr<THashedArrayList> m_refs; // objects and arrays written, for look-ups
    std::vector<std::int32_t> m_refPlaces;   // their places, by position in m_refs
};

} // namespace phprpc
