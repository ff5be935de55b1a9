/*
 * Builds a birth date with no part known and copies it memberwise.
 */
#include "kwbirth.h"

namespace kw {

Birth::Birth()
    : year(-1)
    , month(-1)
    , day(-1)
{
}

Birth::Birth(const Birth &other) = default;
Birth &Birth::operator=(const Birth &other) = default;
Birth::~Birth() = default;

} // namespace kw
