/*
 * Turns one message from a local socket into a game window, opened or brought forward. After
 * listen, socketReadyRead takes each message through parsing, the game lookup by name, the
 * building of the arguments and the launch, and the first stage that fails ends it with
 * requestDropped and a reason. Connections that the socket server drops itself are reported
 * through the same signal, so the log tally sees both kinds.
 */
#include "zklaunchrequestserver.h"

#include <QTimer>

#include "gamelaunchmessage.h"
#include "lvlocalserver.h"
#include "lvpaths.h"
#include "lvprocess.h"
#include "lvuilog.h"
#include "zkgamelauncher.h"
#include "zkpeerdirectory.h"

ZKLaunchRequestServer::ZKLaunchRequestServer(GameLookup games, QObject *parent)
    : QObject(parent)
    , m_server(new lv::LocalServer(lv::LocalServer::OneMessage, this))
    , m_games(std::move(games))
    , m_peerCheck(&ZKGameLauncher::isOurGameWindow)
{
    m_server->setMaxMessageBytes(GameLaunchMessage::MaxBytes);
    // Reads m_peerCheck at each call instead of handing over a copy, so a check set later for
    // tests takes effect.
    m_server->setPeerCheck([this](qint64 pid) { return m_peerCheck(pid); });
    connect(m_server, &lv::LocalServer::messageReceived, this, &ZKLaunchRequestServer::socketReadyRead);
    connect(m_server, &lv::LocalServer::connectionDropped, this, [this](const QString &reason) {
        emit requestDropped(reason == QLatin1String(lv::LocalServer::NotOurs) ? QStringLiteral("not one of our game windows")
                                                                        : reason);
    });
    // A refused request leaves a trace: the sender hears nothing back. A
    // flood of them is one line and a count, not a line each.
    auto *tally = new lv::DropTally(
        [](const QString &reason) { qCInfo(lvUi).noquote() << "launch request dropped:" << reason; },
        [](int count) { qCInfo(lvUi, "launch requests dropped: %d more in that burst", count); }, this);
    connect(this, &ZKLaunchRequestServer::requestDropped, tally, &lv::DropTally::add);
}

ZKLaunchRequestServer::~ZKLaunchRequestServer() = default;

bool ZKLaunchRequestServer::listen(const QString &name)
{
    const QString path = lv::localServerPath(name);
    if (path.isEmpty()) {
        qWarning("No local server for the game windows: no private socket folder or an unusable name");
        return false;
    }
    // Another client of this account still serving keeps its socket.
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
    // An empty function brings the default back; stored as it is, it would throw when the next
    // peer is checked.
    m_peerCheck = check ? std::move(check) : std::function<bool(qint64)>(&ZKGameLauncher::isOurGameWindow);
}

void ZKLaunchRequestServer::socketReadyRead(const QByteArray &bytes)
{
    const std::optional<QStringList> fields = GameLaunchMessage::parse(bytes);
    if (!fields) {
        emit requestDropped(QStringLiteral("not eight fields"));
        return;
    }
    // Without a lookup function every name counts as unknown.
    const std::optional<ZKAlmanac> game = m_games ? m_games(fields->at(GameLaunchMessage::GameName)) : std::nullopt;
    if (!game) {
        emit requestDropped(QStringLiteral("unknown game"));
        return;
    }
    ZKPeerDirectory *own = ZKPeerDirectory::instance();
    // Uid and token are read anew for each request, so a launch uses the values the directory
    // holds at that moment.
    const QString uid = QString::fromStdString(own->getSelfCard().uid);
    const std::optional<QStringList> arguments = ZKGameLauncher::requestArguments(*fields, *game, uid, own->getToken());
    if (!arguments) {
        emit requestDropped(QStringLiteral("malformed fields"));
        return;
    }
    qCInfo(lvUi).noquote() << "launch request for" << game->name;
    // The alternate uid comes from the checked arguments, not from the raw fields of the message.
    const ZKGameLauncher::Outcome outcome = ZKGameLauncher::instance()->launch(
        game->name, uid, arguments->at(GameLaunchMessage::SubUid), *arguments);
    // Bringing an open window forward counts as launched, just like starting a new one.
    if (outcome == ZKGameLauncher::NotStarted || outcome == ZKGameLauncher::WindowGone) {
        emit requestDropped(QStringLiteral("not launched"));
        return;
    }
    // `launch` took its own copy of the list, so receivers get the values as requestArguments
    // built them.
    emit requestLaunched(*arguments);
}
