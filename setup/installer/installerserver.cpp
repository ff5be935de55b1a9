#include "installerserver.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>


namespace {
constexpr int StartLockTimeoutMs = 5000;
} // namespace

InstallerServer::InstallerServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_server(lv::LocalServer::Stream)
    , m_handler(std::move(handler))
{
    // Other users' connections are refused.
    m_server.setPeerCheck([](qint64) { return true; });
    connect(&m_server, &lv::LocalServer::connectionReady, this, &InstallerServer::onNewConnection);
}

bool InstallerServer::listen(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Two installers starting together must not both find the socket stale.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(StartLockTimeoutMs))
        return fail(QStringLiteral("Another installer is starting."));

    if (!m_server.listen(path))
        return fail(m_server.wasInUse() ? QStringLiteral("Another installer is running.") : m_server.errorString());
    return true;
}

void InstallerServer::onNewConnection(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
    readFrames(socket);
}

void InstallerServer::readFrames(QLocalSocket *socket)
{
    // A frame that came in pieces waits in the socket's buffer until whole.
    while (socket->state() == QLocalSocket::ConnectedState
           && socket->bytesAvailable() >= lvinstaller::RequestSize) {
        lvinstaller::Request request;
        if (!lvinstaller::decodeRequest(socket->read(lvinstaller::RequestSize), &request)
            || socket->bytesToWrite() > MaxUnreadAnswerBytes) {
            socket->abort();
            return;
        }
        // A whole request: the engine's connection, kept however long it
        // stays quiet between messages.
        m_server.adopt(socket);
        // The handler may run a nested event loop (a message box): the socket
        // must still be there afterwards.
        QPointer<QLocalSocket> guard(socket);
        const qint64 result = m_handler(request);
        if (!guard || guard->state() != QLocalSocket::ConnectedState)
            return;
        socket->write(lvinstaller::encodeAnswer(result));
    }
}
