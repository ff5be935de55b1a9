#include "userdata.h"

UserData::UserData()
    : status("Unavailable")
{
}

UserData::UserData(const UserData &other) = default;
UserData &UserData::operator=(const UserData &other) = default;
UserData::~UserData() = default;
