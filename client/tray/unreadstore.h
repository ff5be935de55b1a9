#pragma once

#include <string>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "zkmessage.h"

// The tray icon's unread items: keys in the order they first arrived (the
// sender's name, or "addinfo" for all friend requests and add-friend answers)
// and each key's messages, newest first. A key is listed exactly while it has
// a message. Pictures are kept by file name only.
class UnreadStore
{
public:
    static QString keyOf(const ZKMessage &msg);

    void add(ZKMessage msg);
    QList<ZKMessage> take(std::string key);
    bool contains(std::string key) const;
    bool latest(ZKMessage &out) const;
    // index -1 moves the newest key's messages out; 0 or more copies them.
    bool messagesAt(QList<ZKMessage> &out, int index);
    bool messagesOf(QList<ZKMessage> &out, QString key, bool remove);
    // What a row of the message box shows of the key at `index`, without
    // copying its messages: their number (0 past the last key) and the newest.
    int countAt(int index) const;
    const ZKMessage *newestAt(int index) const;

    bool isEmpty() const { return senders.isEmpty(); }
    void clear();

    QStringList senders;

private:
    // Each key's messages, oldest first: a new one is only appended.
    QHash<QString, QList<ZKMessage>> m_messagesByKey;
};
