#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The one sender of the short messages between the client and the game
// windows: each message goes on a connection of its own (connect, one write,
// disconnect), nothing is awaited back, and a server that does not accept in
// time is given up.
class ZKGameWindowMessages
{
public:
    static constexpr int ConnectTimeoutMs = 3000;

    // Brings the game window `pid` forward ("pid:" and its id).
    static void bringForward(qint64 pid);
    // "token:" and the token to every window of `pids`.
    static void sendToken(const QList<qint64> &pids, const QString &token);
    // "hideall:true" (shown) or "hideall:false" to every window of `pids`.
    static void hideAll(const QList<qint64> &pids, bool shown);

    // `message` to the game window `pid`, at its server in the socket folder.
    static void sendToWindow(qint64 pid, const QByteArray &message);
    // `message` to the local server at `serverPath`; an empty path sends nothing.
    static void send(const QString &serverPath, const QByteArray &message);
};
