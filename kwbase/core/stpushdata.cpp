/*
 * Defines the notice's memberwise special members once, out of line.
 */
#include "stpushdata.h"

STPushData::STPushData() = default;
STPushData::STPushData(const STPushData &other) = default;
STPushData &STPushData::operator=(const STPushData &other) = default;
STPushData::~STPushData() = default;
