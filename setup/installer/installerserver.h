#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "installermessages.h"
#include "lvlocalserver.h"

class QLocalSocket;

// The installer's end of the engine's channel. Connections of other users are
// refused; each whole request frame is handed to the handler on this thread
// and its result written back; a malformed frame ends the connection. One
// installer per user: a socket another installer answers on is left alone.
class InstallerServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<qint64(const lvinstaller::Request &)>;

    // A peer that sends but never reads its answers is cut off at this much.
    static constexpr qint64 MaxUnreadAnswerBytes = 64 * 1024;

    explicit InstallerServer(Handler handler, QObject *parent = nullptr);

    // Listens at `path`. False (with `error`) when another installer answers
    // there or the socket cannot be made; a socket nobody answers on is stale
    // and removed first.
    bool listen(const QString &path, QString *error = nullptr);
    QString fullServerName() const { return m_server.fullServerName(); }

private:
    void onNewConnection(QLocalSocket *socket);
    void readFrames(QLocalSocket *socket);

    lv::LocalServer m_server;
    Handler m_handler;
};
