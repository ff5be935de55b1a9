/*
 * Turns the names in the message history into records for the recent-contacts list. For each name
 * the roster is tried first, then the kept strangers, and last a record is built from the oldest
 * kept message and stored. An empty record name means "not found" throughout, and it decides each
 * fallback.
 */
#include "zkrecentcontacts.h"

#include "zkfriendsdatas.h"
#include "zkmessagehistory.h"
#include "zkmessagemanager.h"

namespace {

// A stranger named by the first message kept for them: its receiver when the
// account sent it, its sender otherwise; nobody for a message of no kind.
UserData strangerFromHistory(const ZKMessageHistory &history)
{
    // Needs a history with at least one message; collect() checks that before calling.
    const ZKMessage first = history.at(0);
    const std::string peer = first.type == ZKMessage::Sent ? first.msgto
        : first.type == ZKMessage::Unset                  ? std::string()
                                                          : first.msgfrom;
    if (peer.empty())
        return UserData();
    UserData record = zkFriendsDatas::strangerRecord(peer, UserData());
    record.card.nick_name = first.nick;
    record.status = "Unavailable";
    return record;
}

} // namespace

bool ZKRecentContacts::isRecentContact(const QString &name)
{
    // The broadcast name is matched in any letter case, the own name exactly as the own card
    // spells it.
    return !name.isEmpty() && name.toUpper() != QLatin1String("BROADCAST")
        && name != QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
}

bool ZKRecentContacts::collect(QList<Contact> &contacts)
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    QList<QString> users;
    // Returns before `contacts` is touched; otherwise entries are appended in the order of the
    // history's user list, without clearing what it held.
    if (!mm->getHistoryUserList(users) || users.isEmpty())
        return false;
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    for (const QString &name : std::as_const(users)) {
        if (!isRecentContact(name))
            continue;
        UserData record = datas->getUserData(name);
        if (!record.name.empty()) {
            record.status = datas->getUserStatus(record.name);
        } else {
            record = datas->getStrangerUserData(name);
            if (record.name.empty()) {
                const ZKMessageHistory history = mm->historyOfUser(name);
                if (history.isEmpty())
                    continue;
                record = strangerFromHistory(history);
                if (record.name.empty())
                    continue;
                // Kept so that later lookups, such as currentRecord(), find this stranger without
                // reading the history.
                datas->insertStrangerUser(record);
            }
        }
        contacts.append({record, mm->lastMessageTime(name)});
    }
    return true;
}

UserData ZKRecentContacts::strangerFromMessage(const ZKMessage &msg)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    UserData record =
        zkFriendsDatas::strangerRecord(msg.msgfrom, datas->getStrangerUserData(QString::fromStdString(msg.msgfrom)));
    // The newest message's nick replaces the one on record; the record is a copy, so it has to be
    // inserted again to keep the change.
    record.card.nick_name = msg.nick;
    datas->insertStrangerUser(record);
    return record;
}

UserData ZKRecentContacts::currentRecord(const QString &user)
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    UserData fresh = datas->getUserData(user);
    if (fresh.name.empty())
        fresh = datas->getStrangerUserData(user);
    return fresh;
}
