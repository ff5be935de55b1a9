#include "zkgamewindowmessenger.h"

#include <QLocalSocket>
#include <QTimer>

#include "kwgameregistry.h"
#include "lvpaths.h"

int ZKGameWindowMessenger::sendToOthers(qint64 ownPid, const QByteArray &message)
{
    int tried = 0;
    for (qint64 pid : kw::openGamePids()) {
        if (pid == ownPid)
            continue;
        send(lv::localServerPath(QString::number(pid)), message);
        ++tried;
    }
    return tried;
}

void ZKGameWindowMessenger::send(const QString &serverPath, const QByteArray &message)
{
    // Without parent: the socket frees itself however the connection ends.
    auto *socket = new QLocalSocket();
    QObject::connect(socket, &QLocalSocket::connected, socket, [socket, message] {
        socket->write(message);
        socket->disconnectFromServer(); // after the bytes are written
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    QTimer::singleShot(ConnectTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->connectToServer(serverPath, QIODevice::ReadWrite);
}
