#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include "zkalmanac.h"

class QListWidget;
class QWidget;
class ZKFriendsSession;
class ZKGameListLoader;
class ZKGamesPage;
class ZKLaunchRequestServer;
class ZKSearchTree;

// The friends window's games: the list (lwGame) asked for with the session's
// token, the recent game launched once its icon is in, and the local server
// of the game windows' launch requests.
class ZKGamesSession : public QObject
{
    Q_OBJECT

public:
    // `list` shows the games with rows as wide as `page`; the search page's
    // game rows are made here too. The token is the session's.
    ZKGamesSession(QListWidget *list, QWidget *page, ZKSearchTree *search, const ZKFriendsSession *session,
                   QObject *parent);

    bool hasGames() const;
    QList<ZKAlmanac> games() const;
    // Asks the games list (and, when the account's option says so, the recent
    // game) off the GUI thread.
    void load(const QString &uid, const QString &token);
    // A new token: the list is asked for while still empty, and every entry
    // takes the token.
    void tokenChanged();
    // The listed game of that name, as its entry holds it (icon file once
    // downloaded).
    std::optional<ZKAlmanac> listedGame(const QString &name) const;
    // The recent game's icon `src` is on disk as `dest`: the game starts.
    void recentIconArrived(const QString &src, const QString &dest);

private:
    void gamesLoaded(const QList<ZKAlmanac> &games, const QString &recentGid);
    QString ownUid() const;

    QWidget *m_page;
    const ZKFriendsSession *m_session;
    ZKGamesPage *m_games = nullptr;
    ZKGameListLoader *m_loader = nullptr;
    ZKLaunchRequestServer *m_launchServer = nullptr;
    ZKAlmanac m_recentGame;
};
