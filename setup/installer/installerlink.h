#pragma once

#include <optional>

#include <QLocalSocket>
#include <QString>

#include "installermessages.h"

// The engine's end of the installer's channel: blocking, so each message
// returns what the window answered, as SendMessage would.
class InstallerLink
{
public:
    static constexpr int AnswerTimeoutMs = 10000;

    // Tries until the installer listens at `path` or `timeoutMs` passes. With
    // `serverPid`, only that process of this user counts: another installer
    // answering there is not the one this engine started.
    bool connectTo(const QString &path, int timeoutMs, qint64 serverPid = 0);
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    // The window's answer; nothing once the installer has gone (its window
    // was closed and the program ended) or it did not answer in time.
    std::optional<qint64> send(quint32 message, qint64 wParam = 0, qint64 lParam = 0,
                               int timeoutMs = AnswerTimeoutMs);

private:
    QLocalSocket m_socket;
};
