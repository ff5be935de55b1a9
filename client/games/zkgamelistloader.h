#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include "zkalmanac.h"

class QThread;

// Fetches the games list (GetAlmanac) and, when asked, the recent game
// (GetRecentGame) through libAlmanac.so on a thread of its own: the calls
// block for up to the transport's time-outs. One load at a time: a load asked
// for meanwhile is kept (the latest one) and done after it, so a token that
// arrives during a load is not lost. The result comes back on the loader's
// thread. No widgets.
class ZKGameListLoader : public QObject
{
    Q_OBJECT

public:
    explicit ZKGameListLoader(QObject *parent = nullptr);
    // Does not wait for a call under way: its answer is dropped.
    ~ZKGameListLoader() override;

    // True when the load starts now; false when one is under way, and this
    // one is kept to start after it (replacing one kept before).
    bool load(const QString &uid, const QString &token, bool withRecent);
    bool isLoading() const { return m_loading; }
    bool hasWaitingLoad() const { return m_waiting.has_value(); }

    // The games of a GetAlmanac answer ("content" → "app"), read leniently;
    // games whose server-list page is not an http/https address are left out.
    static QList<ZKAlmanac> parseGames(const QString &answer);
    // "gid" of the first entry of a GetRecentGame answer's "content".
    static QString parseRecentGid(const QString &answer);
    // Where libAlmanac.so is loaded from (empty: beside the program).
    static void setLibraryFolderForTesting(const QString &folder);

signals:
    // `recentGid` is empty when the recent game was not asked or names none.
    void gamesLoaded(QList<ZKAlmanac> games, QString recentGid);

private:
    struct Request
    {
        QString uid;
        QString token;
        bool withRecent = false;
    };
    void start(const Request &request);

    QThread *m_thread;
    QObject *m_worker;
    bool m_loading = false;
    std::optional<Request> m_waiting;
};
