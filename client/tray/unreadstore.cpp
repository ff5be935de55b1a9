#include "unreadstore.h"

QString UnreadStore::keyOf(const ZKMessage &msg)
{
    if (msg.type < ZKMessage::FriendRequest)
        return QString::fromStdString(msg.msgfrom);
    return QStringLiteral("addinfo");
}

void UnreadStore::add(ZKMessage msg)
{
    const QString key = keyOf(msg);
    // QMultiMap puts a new value before the older ones of its key.
    messagesByKey.insert(key, msg);
    if (!senders.contains(key))
        senders.append(key);
}

QList<ZKMessage> UnreadStore::take(std::string key)
{
    const QString k = QString::fromStdString(key);
    senders.removeAll(k);
    const QList<ZKMessage> out = messagesByKey.values(k);
    messagesByKey.remove(k);
    return out;
}

bool UnreadStore::contains(std::string key) const
{
    return senders.contains(QString::fromStdString(key));
}

bool UnreadStore::latest(ZKMessage &out) const
{
    if (senders.isEmpty())
        return false;
    const auto it = messagesByKey.constFind(senders.last());
    if (it == messagesByKey.constEnd())
        return false;
    out = it.value();
    return true;
}

bool UnreadStore::messagesAt(QList<ZKMessage> &out, int index)
{
    out.clear();
    if (senders.isEmpty())
        return false;
    if (index == -1) {
        out = take(senders.last().toStdString());
        return true;
    }
    if (index < 0 || index >= senders.size())
        return false;
    out = messagesByKey.values(senders.at(index));
    return true;
}

bool UnreadStore::messagesOf(QList<ZKMessage> &out, QString key, bool remove)
{
    out.clear();
    if (senders.isEmpty() || !senders.contains(key))
        return false;
    out = messagesByKey.values(key);
    if (remove) {
        senders.removeAll(key);
        messagesByKey.remove(key);
    }
    return true;
}

void UnreadStore::clear()
{
    senders.clear();
    messagesByKey.clear();
}
