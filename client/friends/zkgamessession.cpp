/*
 * Fills the friends window's games list and may start the recent game by itself. An answer of the
 * loader comes into gamesLoaded, which hands the games to the page and, for a recent game found
 * among them, fetches the icon and goes on to the launcher. The own id is read from the own card
 * and the token from the session at the moment of use, so the session must already hold a new
 * token when tokenChanged is called.
 */
#include "zkgamessession.h"

#include <QListWidget>

#include "kwglobal.h"
#include "lvuilog.h"
#include "zkfriendsdatas.h"
#include "zkfriendssession.h"
#include "zkgameitemwidget.h"
#include "zkgamelauncher.h"
#include "zkgamelistloader.h"
#include "zkgamespage.h"
#include "zklaunchrequestserver.h"
#include "zkloadimgfromurl.h"
#include "zkmessagemanager.h"
#include "zksearchtree.h"

ZKGamesSession::ZKGamesSession(QListWidget *list, QWidget *page, ZKSearchTree *search,
                               const ZKFriendsSession *session, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_session(session)
{
    m_games = new ZKGamesPage(list, this);
    m_loader = new ZKGameListLoader(this);
    connect(m_loader, &ZKGameListLoader::gamesLoaded, this, &ZKGamesSession::gamesLoaded);
    m_launchServer = new ZKLaunchRequestServer([this](const QString &name) { return listedGame(name); }, this);
    // Named once, by the own card's user name exactly as the card holds it.
    const QString serverName = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
    // An empty user name leaves the server without a listen call, and the name is not read again:
    // the own card must be known before this object is built.
    if (!serverName.isEmpty())
        m_launchServer->listen(serverName);
    // The search page's game rows are games-list entries too, with the icon
    // the list's entry holds by then.
    search->setGameEntryFactory([this](const ZKAlmanac &game) -> QWidget * {
        auto *entry = new zkGameItemWidget(nullptr);
        // The token is read when the row is made, not when the factory is set. A game the list
        // lacks is shown from the search's own record.
        entry->setData(listedGame(game.name).value_or(game), ownUid(), m_session->token(), 0);
        return entry;
    });
}

QString ZKGamesSession::ownUid() const
{
    return QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().uid);
}

bool ZKGamesSession::hasGames() const
{
    return !m_games->isEmpty();
}

QList<ZKAlmanac> ZKGamesSession::games() const
{
    return m_games->games();
}

void ZKGamesSession::load(const QString &uid, const QString &token)
{
    const QString user = QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().username);
    const bool openRecent = ZKMessageManager::mmInstance()->isOpenNearGame(kw::replaceStr(user, ReplaceAt));
    m_loader->load(uid, token, openRecent);
}

void ZKGamesSession::gamesLoaded(const QList<ZKAlmanac> &games, const QString &recentGid)
{
    // Built once: a later answer finds the list filled.
    if (hasGames())
        return;
    m_games->setAccount(ownUid(), m_session->token());
    m_games->setGames(games, m_page->width());

    if (recentGid.isEmpty())
        return;
    for (const ZKAlmanac &game : games) {
        if (game.id != recentGid)
            continue;
        // Kept as a copy: the lambda below runs later, when `games` may be gone.
        m_recentGame = game;
        // The icon is fetched anew; the launch waits for it without a nested
        // event loop, and a failed download gives the recent game up.
        auto *loader = new ZKLoadImgFromUrl(this, false);
        connect(loader, &ZKLoadImgFromUrl::signalFinished, this, [this, loader](MapStrToStr files) {
            // The loader is still emitting its signal here, so its deletion has to wait for the
            // event loop.
            loader->deleteLater();
            const QString src = m_recentGame.client_img;
            if (files.contains(src) && !files.value(src).isEmpty())
                recentIconArrived(src, files.value(src));
            else
                qCInfo(lvUi).noquote() << "recent game given up: no icon";
        });
        loader->setImgList({game.client_img});
        return;
    }
}

void ZKGamesSession::recentIconArrived(const QString &src, const QString &dest)
{
    if (src != m_recentGame.client_img)
        return;
    // From here on client_img names the file, so a second report of the same `src` fails the check
    // above and does not launch the game again.
    m_recentGame.client_img = dest;
    ZKGameLauncher::instance()->launchMainAccount(m_recentGame, ownUid(), m_session->token());
}

void ZKGamesSession::tokenChanged()
{
    // An answer without games leaves the list empty, so it is asked for again here. Entries built
    // later take the session's token in gamesLoaded.
    if (!hasGames())
        load(ownUid(), m_session->token());
    m_games->setToken(m_session->token());
}

std::optional<ZKAlmanac> ZKGamesSession::listedGame(const QString &name) const
{
    return m_games->game(name);
}
