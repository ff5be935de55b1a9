/*
 * Builds, copies and compares friend records. A new record counts as offline; groups compare in
 * order, so the same groups listed differently are unequal.
 */
#include "userdata.h"

UserData::UserData()
    : status("Unavailable")
{
}

UserData::UserData(const UserData &other) = default;
UserData &UserData::operator=(const UserData &other) = default;
UserData::~UserData() = default;

bool UserData::sameAs(const UserData &other) const
{
    return name == other.name && status == other.status && groups == other.groups && card.sameFields(other.card);
}
