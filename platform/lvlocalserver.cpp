#include "lvlocalserver.h"

#include <QEvent>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include "lvprocess.h"

namespace lv {

namespace {
const char *const BufferProperty = "lvLocalServerBuffer";
const char *const SilenceTimerName = "lvLocalServerSilence";

// Whether a server holds the socket at `path`. Only a refusal (or the file
// gone meanwhile) shows that none does; a probe that timed out met a server
// too busy to take it, which is still a live one.
bool someoneListensAt(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answered = probe.waitForConnected(LocalServer::StaleProbeMs);
    const QLocalSocket::LocalSocketError error = probe.error();
    probe.abort();
    return answered
        || (error != QLocalSocket::ConnectionRefusedError && error != QLocalSocket::ServerNotFoundError);
}
} // namespace

LocalServer::LocalServer(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_server(new QLocalServer(this))
    , m_relistenTimer(new QTimer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LocalServer::onNewConnection);
    // When an accept fails Qt closes the server and removes its socket
    // without a signal; the listening notifier it then lets go is the sign.
    m_server->installEventFilter(this);
    m_relistenTimer->setInterval(RelistenRetryMs);
    m_relistenTimer->setSingleShot(true);
    connect(m_relistenTimer, &QTimer::timeout, this, &LocalServer::relisten);
}

LocalServer::~LocalServer()
{
    m_wanted = false;
    m_server->removeEventFilter(this);
    // Connections closing with the server must not reach the owner, which
    // may be half gone.
    for (QLocalSocket *socket : m_waiting + m_adopted)
        socket->disconnect(this);
}

void LocalServer::setMaxMessageBytes(qint64 bytes)
{
    m_maxMessageBytes = qBound<qint64>(0, bytes, MaxMessageBytes);
}

void LocalServer::setPeerCheck(std::function<bool(qint64)> check)
{
    m_peerCheck = std::move(check);
}

bool LocalServer::listen(const QString &path)
{
    m_path = path;
    m_inUse = false;
    if (QFileInfo::exists(path)) {
        // Listening would put our socket in the place of a live server's.
        if (someoneListensAt(path)) {
            m_inUse = true;
            return false;
        }
        QLocalServer::removeServer(path);
    }
    m_wanted = true;
    return m_server->listen(path);
}

void LocalServer::close()
{
    m_wanted = false;
    m_relistenTimer->stop();
    m_server->close();
}

bool LocalServer::isListening() const
{
    return m_server->isListening();
}

QString LocalServer::errorString() const
{
    return m_inUse ? QStringLiteral("%1 is in use").arg(m_path) : m_server->errorString();
}

void LocalServer::adopt(QLocalSocket *socket)
{
    if (m_waiting.removeOne(socket))
        m_adopted.append(socket);
}

void LocalServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        qint64 pid = 0;
        if (m_peerCheck && (!lv::localPeerIsOurs(socket->socketDescriptor(), &pid) || !m_peerCheck(pid))) {
            socket->abort();
            socket->deleteLater();
            Q_EMIT connectionDropped(QLatin1String(NotOurs));
            continue;
        }
        if (connectionCount() >= MaxConnections) {
            if (m_waiting.isEmpty()) {
                socket->abort();
                socket->deleteLater();
                Q_EMIT connectionDropped(QStringLiteral("too many connections"));
                continue;
            }
            drop(m_waiting.first(), QStringLiteral("too many waiting"));
        }
        m_waiting.append(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (m_mode == OneMessage) {
            // The message is whole when the sender closed.
            connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] { finish(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
            // Silence is counted from the last byte (onReadyRead restarts it).
            auto *silence = new QTimer(socket);
            silence->setObjectName(QLatin1String(SilenceTimerName));
            silence->setSingleShot(true);
            silence->setInterval(SilentWaitMs);
            connect(silence, &QTimer::timeout, this, [this, socket] { finish(socket); });
            silence->start();
            // A sender that never falls silent nor closes is cut, and what it
            // sent so far is no message.
            QTimer::singleShot(MaxMessageMs, socket, [this, socket] {
                if (m_waiting.contains(socket))
                    drop(socket, QStringLiteral("too slow"));
            });
            onReadyRead(socket);
        } else {
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                forget(socket);
                socket->deleteLater();
            });
            QTimer::singleShot(SilentWaitMs, socket, [this, socket] {
                if (m_waiting.contains(socket))
                    drop(socket, QStringLiteral("silent"));
            });
            Q_EMIT connectionReady(socket);
        }
    }
    checkListening();
}

void LocalServer::onReadyRead(QLocalSocket *socket)
{
    if (m_mode != OneMessage || !m_waiting.contains(socket))
        return;
    QByteArray buffer = socket->property(BufferProperty).toByteArray();
    const QByteArray more = socket->read(m_maxMessageBytes + 1 - buffer.size());
    if (more.isEmpty())
        return;
    buffer += more;
    if (buffer.size() > m_maxMessageBytes) {
        drop(socket, QStringLiteral("too long"));
        return;
    }
    socket->setProperty(BufferProperty, buffer);
    restartSilence(socket);
}

void LocalServer::restartSilence(QLocalSocket *socket)
{
    if (auto *silence = socket->findChild<QTimer *>(QLatin1String(SilenceTimerName), Qt::FindDirectChildrenOnly))
        silence->start();
}

void LocalServer::finish(QLocalSocket *socket)
{
    if (!m_waiting.contains(socket))
        return;
    onReadyRead(socket);
    if (!m_waiting.contains(socket))
        return;
    const QByteArray message = socket->property(BufferProperty).toByteArray();
    forget(socket);
    // Nothing is answered and no second message taken.
    socket->abort();
    socket->deleteLater();
    Q_EMIT messageReceived(message);
}

void LocalServer::drop(QLocalSocket *socket, const QString &reason)
{
    forget(socket);
    socket->abort();
    socket->deleteLater();
    Q_EMIT connectionDropped(reason);
}

void LocalServer::forget(QLocalSocket *socket)
{
    // Its signals may still come while it waits for deletion.
    socket->disconnect(this);
    m_waiting.removeOne(socket);
    m_adopted.removeOne(socket);
}

bool LocalServer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_server && event->type() == QEvent::ChildRemoved && m_wanted)
        QMetaObject::invokeMethod(this, &LocalServer::checkListening, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void LocalServer::checkListening()
{
    if (m_wanted && !m_server->isListening() && !m_relistenTimer->isActive()) {
        qWarning("The local server at %s stopped (%s); listening again", qPrintable(m_path),
                 qPrintable(m_server->errorString()));
        relisten();
    }
}

void LocalServer::relisten()
{
    if (!m_wanted || m_server->isListening())
        return;
    if (m_server->listen(m_path)) {
        Q_EMIT listeningAgain();
        return;
    }
    // Descriptors may have run out: the oldest waiting connection gives one back.
    if (!m_waiting.isEmpty())
        drop(m_waiting.first(), QStringLiteral("server stopped"));
    m_relistenTimer->start();
}

DropTally::DropTally(std::function<void(const QString &)> first, std::function<void(int)> more, QObject *parent)
    : QObject(parent)
    , m_first(std::move(first))
    , m_more(std::move(more))
    , m_quiet(new QTimer(this))
    , m_every(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(QuietMs);
    connect(m_quiet, &QTimer::timeout, this, [this] {
        report();
        m_inBurst = false;
        m_every->stop();
    });
    m_every->setInterval(ReportEveryMs);
    connect(m_every, &QTimer::timeout, this, &DropTally::report);
}

void DropTally::add(const QString &reason)
{
    m_quiet->start();
    if (!m_inBurst) {
        m_inBurst = true;
        m_count = 0;
        m_every->start();
        m_first(reason);
        return;
    }
    ++m_count;
}

void DropTally::report()
{
    if (m_count > 0)
        m_more(m_count);
    m_count = 0;
}

} // namespace lv
