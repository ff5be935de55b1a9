#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One account of the alternate-account list: "parent" is a main account,
// "child" an alternate one bound to it.
class AccountEntry
{
public:
    QString level;
    QString username;
    QString note;
    QString url;
    QString uid;
    // False once the binding has expired: the account must be verified again.
    bool bind_status = false;

    bool isParent() const { return level == QLatin1String("parent"); }
    bool isChild() const { return level == QLatin1String("child"); }
    // What the player calls the account: its note, else its user name.
    QString displayName() const { return note.isEmpty() ? username : note; }
};

Q_DECLARE_METATYPE(AccountEntry)
