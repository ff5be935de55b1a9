#include "zklaunchrequestserver.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "gamelaunchmessage.h"
#include "lvpaths.h"
#include "lvprocess.h"
#include "lvuilog.h"
#include "zkgamelauncher.h"
#include "zkpeerdirectory.h"

namespace {
const char *const BufferProperty = "lvRequest";
const char *const DoneProperty = "lvHandled";
constexpr int StaleCheckMs = 300;
}

ZKLaunchRequestServer::ZKLaunchRequestServer(GameLookup games, QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_games(std::move(games))
    , m_peerCheck(&ZKGameLauncher::isOurGameWindow)
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ZKLaunchRequestServer::slotNewConnection);
    // A refused request leaves a trace: the sender hears nothing back.
    connect(this, &ZKLaunchRequestServer::requestDropped, this,
            [](const QString &reason) { qCInfo(lvUi).noquote() << "launch request dropped:" << reason; });
}

ZKLaunchRequestServer::~ZKLaunchRequestServer() = default;

bool ZKLaunchRequestServer::listen(const QString &name)
{
    const QString path = lv::localServerPath(name);
    if (path.isEmpty()) {
        qWarning("No local server for the game windows: no private socket folder or an unusable name");
        return false;
    }
    if (QFileInfo::exists(path)) {
        // Another client of this account still serving keeps its socket.
        QLocalSocket probe;
        probe.connectToServer(path);
        const bool answered = probe.waitForConnected(StaleCheckMs);
        probe.abort();
        if (answered) {
            // listen() would put its own socket in that one's place.
            qWarning("The local server for the game windows does not listen: %s is in use", qPrintable(path));
            return false;
        }
        QLocalServer::removeServer(path);
    }
    if (!m_server->listen(path)) {
        qWarning("The local server for the game windows does not listen: %s", qPrintable(m_server->errorString()));
        return false;
    }
    return true;
}

QString ZKLaunchRequestServer::serverPath() const
{
    return m_server->fullServerName();
}

bool ZKLaunchRequestServer::isListening() const
{
    return m_server->isListening();
}

void ZKLaunchRequestServer::setPeerCheckForTesting(std::function<bool(qint64)> check)
{
    m_peerCheck = check ? std::move(check) : std::function<bool(qint64)>(&ZKGameLauncher::isOurGameWindow);
}

void ZKLaunchRequestServer::slotNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        qint64 pid = 0;
        if (!lv::localPeerIsOurs(socket->socketDescriptor(), &pid) || !m_peerCheck(pid)) {
            socket->setProperty(DoneProperty, true);
            socket->abort();
            socket->deleteLater();
            emit requestDropped(QStringLiteral("not one of our game windows"));
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, &ZKLaunchRequestServer::socketReadyRead);
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] { finish(socket); });
        QTimer::singleShot(MessageWaitMs, socket, [this, socket] { finish(socket); });
    }
}

void ZKLaunchRequestServer::socketReadyRead()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket || socket->property(DoneProperty).toBool())
        return;
    QByteArray buffer = socket->property(BufferProperty).toByteArray();
    buffer += socket->readAll();
    if (buffer.size() > GameLaunchMessage::MaxBytes) {
        socket->setProperty(DoneProperty, true);
        socket->abort();
        socket->deleteLater();
        emit requestDropped(QStringLiteral("too long"));
        return;
    }
    socket->setProperty(BufferProperty, buffer);
}

void ZKLaunchRequestServer::finish(QLocalSocket *socket)
{
    if (socket->property(DoneProperty).toBool())
        return;
    socket->setProperty(DoneProperty, true);
    QByteArray bytes = socket->property(BufferProperty).toByteArray();
    bytes += socket->readAll();
    socket->abort();
    socket->deleteLater();
    if (bytes.size() > GameLaunchMessage::MaxBytes) {
        emit requestDropped(QStringLiteral("too long"));
        return;
    }
    handle(bytes);
}

void ZKLaunchRequestServer::handle(const QByteArray &bytes)
{
    const std::optional<QStringList> fields = GameLaunchMessage::parse(bytes);
    if (!fields) {
        emit requestDropped(QStringLiteral("not eight fields"));
        return;
    }
    const std::optional<ZKAlmanac> game = m_games ? m_games(fields->at(GameLaunchMessage::GameName)) : std::nullopt;
    if (!game) {
        emit requestDropped(QStringLiteral("unknown game"));
        return;
    }
    ZKPeerDirectory *own = ZKPeerDirectory::instance();
    const QString uid = QString::fromStdString(own->getSelfCard().uid);
    const std::optional<QStringList> arguments = ZKGameLauncher::requestArguments(*fields, *game, uid, own->getToken());
    if (!arguments) {
        emit requestDropped(QStringLiteral("malformed fields"));
        return;
    }
    qCInfo(lvUi).noquote() << "launch request for" << game->name;
    const ZKGameLauncher::Outcome outcome = ZKGameLauncher::instance()->launch(
        game->name, uid, arguments->at(GameLaunchMessage::SubUid), *arguments);
    if (outcome == ZKGameLauncher::NotStarted || outcome == ZKGameLauncher::WindowGone) {
        emit requestDropped(QStringLiteral("not launched"));
        return;
    }
    emit requestLaunched(*arguments);
}
