#pragma once

#include <string>

#include <QPointer>
#include <QString>
#include <QTest>

#include "fakepeerdirectory.h"
#include "zkfriendsframe.h"
#include "zkmessagemanager.h"

// A message from `from` to the account, as the message manager releases it.
inline ZKMessage routedMessage(int type, const QString &from, const std::string &body = "hi", bool read = false)
{
    ZKMessage m;
    m.type = type;
    m.msgfrom = from.toStdString();
    m.msgto = "me";
    m.msgbody = body;
    m.isread = read;
    return m;
}

// Closes the friends window a test opened and frees the chat windows and the
// stand-in directory it leaves behind.
inline void closeFriendsWindow(QPointer<zkFriendsFrame> &frame, FakePeerDirectory *&peers)
{
    if (frame)
        frame->close();
    QTRY_VERIFY(!frame);
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    const QList<QString> chats = mm->chatFrameList();
    for (const QString &peer : chats)
        delete mm->getChatFrame(peer);
    delete peers;
    peers = nullptr;
}
