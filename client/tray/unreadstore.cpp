#include "unreadstore.h"

namespace {

QList<ZKMessage> newestFirst(const QList<ZKMessage> &oldestFirst)
{
    QList<ZKMessage> out(oldestFirst.crbegin(), oldestFirst.crend());
    return out;
}

} // namespace

QString UnreadStore::keyOf(const ZKMessage &msg)
{
    if (msg.type < ZKMessage::FriendRequest)
        return QString::fromStdString(msg.msgfrom);
    return QStringLiteral("addinfo");
}

void UnreadStore::add(ZKMessage msg)
{
    // Their pictures are in their files already: a sender's unread photos
    // would otherwise each stand here once more, as Base64.
    for (auto &picture : msg.filenames)
        std::string().swap(picture.second);
    const QString key = keyOf(msg);
    QList<ZKMessage> &messages = m_messagesByKey[key];
    if (messages.isEmpty())
        senders.append(key);
    messages.append(std::move(msg));
}

QList<ZKMessage> UnreadStore::take(std::string key)
{
    const QString k = QString::fromStdString(key);
    senders.removeAll(k);
    return newestFirst(m_messagesByKey.take(k));
}

bool UnreadStore::contains(std::string key) const
{
    return m_messagesByKey.contains(QString::fromStdString(key));
}

bool UnreadStore::latest(ZKMessage &out) const
{
    if (senders.isEmpty())
        return false;
    const auto it = m_messagesByKey.constFind(senders.last());
    if (it == m_messagesByKey.constEnd() || it->isEmpty())
        return false;
    out = it->last();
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
    out = newestFirst(m_messagesByKey.value(senders.at(index)));
    return true;
}

bool UnreadStore::messagesOf(QList<ZKMessage> &out, QString key, bool remove)
{
    out.clear();
    const auto it = m_messagesByKey.constFind(key);
    if (it == m_messagesByKey.constEnd())
        return false;
    out = newestFirst(*it);
    if (remove) {
        senders.removeAll(key);
        m_messagesByKey.remove(key);
    }
    return true;
}

int UnreadStore::countAt(int index) const
{
    if (index < 0 || index >= senders.size())
        return 0;
    const auto it = m_messagesByKey.constFind(senders.at(index));
    return it == m_messagesByKey.constEnd() ? 0 : int(it->size());
}

const ZKMessage *UnreadStore::newestAt(int index) const
{
    if (index < 0 || index >= senders.size())
        return nullptr;
    const auto it = m_messagesByKey.constFind(senders.at(index));
    return it == m_messagesByKey.constEnd() || it->isEmpty() ? nullptr : &it->last();
}

void UnreadStore::clear()
{
    senders.clear();
    m_messagesByKey.clear();
}
