#pragma once

#include <string>

#include <QMetaType>
#include <QStringList>

#include "zkvcard.h"

// A friend, or a stranger who is not in the roster.
class UserData
{
public:
    UserData();
    UserData(const UserData &other);
    UserData &operator=(const UserData &other);
    ~UserData();

    // Everything the same: name, groups, card and status.
    bool sameAs(const UserData &other) const;

    std::string name;     // escaped user part of the JID; the friend store's key
    QStringList groups;
    zkVCard card;
    std::string status;   // "Unavailable" while offline, empty for a stranger
};

Q_DECLARE_METATYPE(UserData)
