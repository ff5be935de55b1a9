#pragma once

#include <QByteArray>
#include <QString>

#include "zkgamewindowmessages.h"

// One-message connections from a game window to the other game windows
// named in the shared open-game file: connect, write, disconnect; no answer
// is awaited.
class ZKGameWindowMessenger
{
public:
    // A window that accepts no connection in this time is given up.
    static constexpr int ConnectTimeoutMs = ZKGameWindowMessages::ConnectTimeoutMs;

    // Sends `message` to every window of the file but `ownPid`; returns how
    // many were tried.
    static int sendToOthers(qint64 ownPid, const QByteArray &message);
    // Sends `message` to the local server at `serverPath`.
    static void send(const QString &serverPath, const QByteArray &message);
};
