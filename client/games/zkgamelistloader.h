#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "zkalmanac.h"

class QThread;

// Fetches the games list (GetAlmanac) and, when asked, the recent game
// (GetRecentGame) through libAlmanac.so on a thread of its own: the calls
// block for up to the transport's time-outs. One load at a time; the result
// comes back on the loader's thread. No widgets.
class ZKGameListLoader : public QObject
{
    Q_OBJECT

public:
    explicit ZKGameListLoader(QObject *parent = nullptr);
    // Does not wait for a call under way: its answer is dropped.
    ~ZKGameListLoader() override;

    // False (and nothing done) while a load is under way.
    bool load(const QString &uid, const QString &token, bool withRecent);
    bool isLoading() const { return m_loading; }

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
    QThread *m_thread;
    QObject *m_worker;
    bool m_loading = false;
};
