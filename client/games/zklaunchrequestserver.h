#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "zkalmanac.h"

namespace lv {
class LocalServer;
}

// The client's local server, named by the own card's user name: game
// windows' account assistants ask it to open a game for an alternate
// account. A request counts only from one of our game windows (peer
// credentials); the connection's bytes up to its close are one message, and
// the connection is closed once it is handled. No widgets.
class ZKLaunchRequestServer : public QObject
{
    Q_OBJECT

public:
    using GameLookup = std::function<std::optional<ZKAlmanac>(const QString &name)>;

    // `games` finds a game of the client's own list by its name.
    explicit ZKLaunchRequestServer(GameLookup games, QObject *parent = nullptr);
    ~ZKLaunchRequestServer() override;

    // Listens under `name` (lv::localServerPath); a socket left by a client
    // that crashed is removed first, one that still answers is left alone.
    bool listen(const QString &name);
    QString serverPath() const;
    bool isListening() const;

    // Tests: whose requests count (default: ZKGameLauncher::isOurGameWindow).
    void setPeerCheckForTesting(std::function<bool(qint64 pid)> check);

signals:
    // Every connection ends in one of the two.
    void requestLaunched(QStringList arguments);
    void requestDropped(QString reason);

public slots:
    // One whole request of a connection.
    void socketReadyRead(const QByteArray &bytes);

private:
    lv::LocalServer *m_server;
    GameLookup m_games;
    std::function<bool(qint64)> m_peerCheck;
};
