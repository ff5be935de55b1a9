#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "phpvalue.h"

namespace phprpc {

class TPHPObject;
class TStringBuffer;

// Reads values in PHP's serial form from a buffer. Every count, length,
// reference and the nesting depth is checked against the input, so a crafted
// text fails with EUnSerializeError instead of exhausting memory or stack.
class TPHPReader {
public:
    TPHPReader(const TStringBuffer &in, bool stringAsByteArray);

    // One value from the current position.
    TPHPValue ReadValue();
    // A key of an array: an integer (32-bit when it fits), an 8-bit string
    // ("s" or "S") or a wide string ("U"); any other tag fails.
    TPHPValue ReadKey();
    // A member name of an object in the "s", "S" or "U" form; PHP marks
    // private and protected members with a NUL-enclosed prefix, dropped here.
    std::string ReadMemberName();
    // `count` entries (key and value) into `map`, which owns the objects read.
    void ReadEntries(THashMap &map, std::int64_t count);

    bool StringAsByteArray() const { return m_stringAsByteArray; }
    // Bytes of the whole input: what a value may at most make room for.
    std::size_t InputSize() const { return m_s.size(); }

private:
    char Next();
    void Expect(char c, char tag);
    std::string_view Token(char end);
    std::int64_t Integer(char end, char tag);
    std::int64_t Count(char end, char tag);
    double Real(char tag);
    TPHPValue StringBody(char tag, bool asByteArray);
    // ':<n>:"<name>":<count>:{' after an "O" or "C" tag: the name and count.
    std::string ClassHeader(char tag, std::int64_t &count);
    TPHPValue Object();
    TPHPValue Custom();
    TPHPValue Date(std::int64_t count);
    TPHPValue Map(std::int64_t count, char tag);
    std::size_t Place(const TPHPValue &value, bool open);
    TPHPValue Placed(const TPHPValue &value);
    void Enter(char tag);
    void Leave() { --m_depth; }

    std::string_view m_s;
    std::size_t m_pos = 0;
    bool m_stringAsByteArray;
    int m_depth = 0;
    std::vector<TPHPValue> m_places;
    std::vector<bool> m_open;
};

} // namespace phprpc
