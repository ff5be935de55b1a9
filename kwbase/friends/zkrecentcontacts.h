#pragma once

#include <QList>
#include <QString>

#include "userdata.h"
#include "zkmessage.h"

// Who the recent-contacts list shows, and with what record: the users of the
// message history, friends with their presence and strangers with a record
// of their own, which is made (and kept in the friend data) on the way.
class ZKRecentContacts
{
public:
    struct Contact
    {
        UserData record;
        // The time text of the last message kept for the contact; empty when none.
        QString lastTime;
    };

    // Neither empty, nor the broadcast account, nor the account itself.
    static bool isRecentContact(const QString &name);
    // The recent contacts, newest conversation first. False when the history
    // lists nobody: the list then keeps what it shows. A user with neither a
    // record nor kept messages is left out.
    static bool collect(QList<Contact> &contacts);
    // The stranger record for a chat message from `msg.msgfrom`, a user
    // outside the roster, with the message's nick; kept in the friend data.
    static UserData strangerFromMessage(const ZKMessage &msg);
    // The record of `user` as the friend data holds it now: roster, else
    // stranger; an empty name when it holds neither.
    static UserData currentRecord(const QString &user);
};
