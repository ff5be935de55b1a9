#include "zkgamewindowmessages.h"

#include <QLocalSocket>
#include <QTimer>

#include "kwglobal.h"
#include "lvpaths.h"

void ZKGameWindowMessages::bringForward(qint64 pid)
{
    sendToWindow(pid, QByteArrayLiteral("pid:") + QByteArray::number(pid));
}

void ZKGameWindowMessages::sendToken(const QList<qint64> &pids, const QString &token)
{
    const QByteArray message = QByteArrayLiteral("token:") + token.toLocal8Bit();
    for (qint64 pid : pids)
        sendToWindow(pid, message);
}

void ZKGameWindowMessages::hideAll(const QList<qint64> &pids, bool shown)
{
    const QByteArray message = shown ? QByteArrayLiteral("hideall:true") : QByteArrayLiteral("hideall:false");
    for (qint64 pid : pids)
        sendToWindow(pid, message);
}

void ZKGameWindowMessages::sendToWindow(qint64 pid, const QByteArray &message)
{
    if (pid <= 0)
        return;
    // Only the per-user socket folder: another user cannot listen there.
    // Without a private one the message goes nowhere.
    send(lv::localServerPath(QString::number(pid)), message);
    kw::zkInfo(QStringLiteral("client connect to:") + QString::number(pid));
}

void ZKGameWindowMessages::send(const QString &serverPath, const QByteArray &message)
{
    if (serverPath.isEmpty())
        return;
    // Without parent: the socket frees itself however the connection ends.
    auto *socket = new QLocalSocket();
    QObject::connect(socket, &QLocalSocket::connected, socket, [socket, message] {
        socket->write(message);
        socket->disconnectFromServer(); // after the bytes are written
    });
    // Written, refused or without a server, the socket ends unconnected and
    // goes then. (At its error signal it is still connecting.)
    QObject::connect(socket, &QLocalSocket::stateChanged, socket, [socket](QLocalSocket::LocalSocketState state) {
        if (state == QLocalSocket::UnconnectedState)
            socket->deleteLater();
    });
    QTimer::singleShot(ConnectTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->connectToServer(serverPath, QIODevice::ReadWrite);
}
