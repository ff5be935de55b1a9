#pragma once

#include <stdexcept>
#include <string>

namespace phprpc {

// Errors of values, late-bound calls and containers. Each names what went
// wrong in its message; the RPC client turns any of them into its number-1
// warning, and the exports into the null pointer.

// A value of one kind cannot be converted into another.
class EVariantTypeCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation that values of these kinds do not support.
class EVariantInvalidOpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A named call that the object cannot dispatch.
class EVariantDispatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number outside the range of the property it is written into.
class ERangeError : public std::runtime_error {
public:
    ERangeError() : std::runtime_error("Range check error") {}
};

// A property that does not exist, or a value its type cannot take.
class EPropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A proxy value whose object is not of the class asked for.
class EInvalidCast : public std::runtime_error {
public:
    EInvalidCast() : std::runtime_error("Invalid class typecast") {}
};

// A position or size outside a list.
class EArrayListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A size outside a hash index.
class EHashBucketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace phprpc
