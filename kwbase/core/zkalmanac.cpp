/*
 * Starts both flags at false, since plain bool members would otherwise be indeterminate.
 */
#include "zkalmanac.h"

ZKAlmanac::ZKAlmanac()
    : recommend(false)
    , played(false)
{
}

ZKAlmanac::ZKAlmanac(const ZKAlmanac &other) = default;
ZKAlmanac &ZKAlmanac::operator=(const ZKAlmanac &other) = default;
ZKAlmanac::~ZKAlmanac() = default;
