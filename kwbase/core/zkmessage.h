#pragma once

#include <string>

#include <QFont>
#include <QList>
#include <QMetaType>
#include <QPair>

// A chat message, friend request, add-friend notice or pushed notice, and one
// row of the message store.
class ZKMessage
{
public:
    // Kinds of message kept in `type`.
    enum Type { Unset = -1, Sent = 0, Received = 1, FriendRequest = 2, AddFriendInfo = 3 };

    ZKMessage();
    ZKMessage(const ZKMessage &other);
    ZKMessage &operator=(const ZKMessage &other);
    // Lists of messages grow and hand records on by moving them.
    ZKMessage(ZKMessage &&other) noexcept = default;
    ZKMessage &operator=(ZKMessage &&other) noexcept = default;
    ~ZKMessage();

    qint64 id;
    int type;
    std::string msgbody;
    std::string nick;
    std::string msgformat;
    std::string msgtime;       // "yyyy/MM/dd hh:mm:ss"
    std::string color;         // "#rrggbb"; a friend request's answer once given
    QList<QPair<std::string, std::string>> filenames; // (file name, Base64 picture)
    QFont font;
    std::string msgfrom;
    std::string msgto;
    bool isread;
};

Q_DECLARE_METATYPE(ZKMessage)
