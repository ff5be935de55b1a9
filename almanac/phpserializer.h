#pragma once

#include <stdexcept>
#include <string>

#include "hashmap.h"
#include "phprpcerror.h"
#include "phpvalue.h"

namespace phprpc {

class TStringBuffer;

class ESerializeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EUnSerializeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reader's messages, also used by callers and tests.
namespace msg {
inline constexpr const char *EndOfStream = "End of Stream encountered before parsing was completed.";
inline constexpr const char *UnexpectedType = "Unexpected Type!";
std::string UnknownTag(char tag);
std::string UnexpectedTag(char tag);
} // namespace msg

// Nested arrays and objects deeper than this are refused: replies are shallow
// JSON texts, and a crafted reply must not exhaust the stack.
inline constexpr int kMaxNestingDepth = 128;

// Writes one value in PHP's serial form. Strings, numbers and dates are
// always written in full (PHP 7 and later refuse "r:" to them); an array or
// an object of the alias "Array" met again is written as "R:", any other
// object as "r:". UTF-16 text goes out as the "s" form of its UTF-8 bytes,
// a wide string in the "U" form, objects by their alias (TPHPObject::Serialize).
// Throws ESerializeError for a value that has no serial form.
std::string PHPSerialize(const TPHPValue &value);
// The same text appended to `out`, which a caller can read in place.
void PHPSerialize(const TPHPValue &value, TStringBuffer &out);

// Writes an argument list as a PHP array of its elements; the list itself
// takes place 1, so its first element takes place 2.
std::string PHPSerializeArgs(const TVariantDynArray &args);

// Reads one value from the start of `text`; bytes after it are ignored.
// Objects are read into the class registered under their name (else into a
// map), "s" strings into byte arrays when `stringAsByteArray` is set.
// Throws EUnSerializeError with the messages above on any fault of the text,
// and with a property's or conversion's own message when a member does not
// fit the registered class.
TPHPValue PHPUnSerialize(const std::string &text);
TPHPValue PHPUnSerialize(const std::string &text, bool stringAsByteArray);

} // namespace phprpc
