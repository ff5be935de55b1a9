#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chunkedlist.h"
#include "phpvalue.h"

namespace phprpc {

class TPHPObject;
class TStringBuffer;

// Reads values in PHP's serial form from a buffer. Every count, length,
// reference and the nesting depth is checked against the input, so a crafted
// text fails with EUnSerializeError instead of exhausting memory or stack.
// Nothing is made ahead of the bytes that describe it, and each value read
// costs a small, fixed amount beside what it holds, so memory stays a small
// multiple of the text's length whatever the text says.
class TPHPReader {
public:
    TPHPReader(const TStringBuffer &in, bool stringAsByteArray);
    // Reads `in` in place; the text must outlive the reader.
    TPHPReader(std::string_view in, bool stringAsByteArray);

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

    // Keeps the values of those places only that a reference of the text
    // names, found by a first pass over the text: an answer of a million
    // values rarely refers to any of them. For a reader of one value from
    // the start of its text (PHPUnSerialize). A text that holds an object of
    // a registered class, which reads its members its own way, keeps every
    // place as before.
    void KeepReferencedPlacesOnly();

    bool StringAsByteArray() const { return m_stringAsByteArray; }
    // Bytes of the whole input: what a value may at most make room for.
    std::size_t InputSize() const { return m_s.size(); }

private:
    char Next();
    void Expect(char c, char tag);
    std::string_view Token(char end);
    std::int64_t Integer(char end, char tag);
    std::int64_t Count(char end, char tag);
    // The "d" form's number: an integer when the text is one, else a
    // double or a currency value.
    TPHPValue Real(char tag);
    TPHPValue StringBody(char tag, bool asByteArray);
    // ':<n>:"<name>":<count>:{' after an "O" or "C" tag: the name and count.
    std::string ClassHeader(char tag, std::int64_t &count);
    TPHPValue Object();
    TPHPValue Custom();
    TPHPValue Date(std::int64_t count);
    TPHPValue Map(std::int64_t count, char tag);
    // A new place; an open one (a container still being read) cannot be
    // referred to until Close.
    std::size_t Place(const TPHPValue &value, bool open);
    void Close(std::size_t place);
    TPHPValue Placed(const TPHPValue &value);
    // The value kept at a place, or null when it is not kept.
    TPHPValue *Stored(std::size_t place);
    // The first pass: the places that references name, in `refs`.
    void SkipValue(std::vector<std::size_t> &refs, int depth);
    void SkipKey();
    void SkipString(char tag);
    void Enter(char tag);
    void Leave() { --m_depth; }

    std::string_view m_s;
    std::size_t m_pos = 0;
    bool m_stringAsByteArray;
    int m_depth = 0;
    // The values of every place, or (m_sparse) of the places in m_wanted
    // only, in the same order.
    TChunkedList<TPHPValue> m_places;
    std::size_t m_placeCount = 0;
    bool m_sparse = false;
    std::vector<std::size_t> m_wanted;
    std::size_t m_nextWanted = 0;
    // Places of the containers being read, innermost last: at most the
    // nesting depth.
    std::vector<std::size_t> m_open;
};

} // namespace phprpc
