#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>

#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "zkgameiconpool.h"
#include "zkgameitemwidget.h"
#include "zkgamespage.h"
#include "zkmessagemanager.h"

namespace {

ZKAlmanac game(int i, const QString &icon)
{
    ZKAlmanac g;
    g.name = QStringLiteral("游戏%1").arg(i);
    g.id = QString::number(1000 + i);
    g.client_img = icon;
    g.serverlist_url = QStringLiteral("http://127.0.0.1/games/%1/servers.html").arg(g.id);
    return g;
}

} // namespace

// The games page's rows, entries and icon pool with thousands of games, the
// icons from the local HTTP server (held there where a test needs requests
// to stay under way).
class TestGamesPage : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    lvtest::HttpServer m_http;
    QListWidget *m_list = nullptr;
    ZKGamesPage *m_page = nullptr;

    // The icon of row `row`, held by the server until its gate opens.
    QString heldIcon(int row) const
    {
        return m_http.url(QStringLiteral("/fault/hold/r%1/games/%1/client.png").arg(row));
    }
    // Rows whose icons the server was asked for, in the order asked.
    QList<int> askedRows() const
    {
        QList<int> rows;
        for (const QString &path : m_http.requests())
            rows << path.section(QLatin1Char('/'), 5, 5).toInt();
        return rows;
    }
    int visibleRows() const { return m_list->viewport()->height() / ZKGamesPage::EntryHeight; }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_http.start(), "the HTTP server did not start");
        for (int i = 0; i < 3; ++i)
            m_http.putFile(QStringLiteral("games/%1/client.png").arg(i), lvtest::pngBytes(22, 22, "#e07a2f"));
    }

    void init()
    {
        m_list = new QListWidget();
        m_list->resize(300, 400);
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list));
        m_page = new ZKGamesPage(m_list, m_list);
        m_page->setAccount(QStringLiteral("10001"), QStringLiteral("tok-1"));
    }

    void cleanup()
    {
        delete m_list;
        QDir(ZKMessageManager::mmInstance()->tempDir()).removeRecursively();
    }

    void thousandsOfGamesCostAScreenfulOfEntriesAndFourRequests()
    {
        const int count = 2000;
        QList<ZKAlmanac> games;
        for (int i = 0; i < count; ++i)
            games << game(i, heldIcon(i));
        m_page->setGames(games, 300);
        // Built over several event-loop turns; a second list meanwhile is ignored.
        QCOMPARE(m_list->count(), ZKGamesPage::RowsPerTurn);
        m_page->setGames({game(0, QString())}, 300);
        QTRY_COMPARE(m_list->count(), count);
        QCOMPARE(m_page->game(QStringLiteral("游戏1999"))->id, QStringLiteral("2999"));

        // The first rows' icons are asked, four at once, and no more.
        QTRY_COMPARE(m_http.requests().size(), ZKGameIconPool::MaxDownloads);
        QCOMPARE(m_page->iconPool()->downloading(), ZKGameIconPool::MaxDownloads);
        QCOMPARE(m_page->iconPool()->waiting(), count - ZKGameIconPool::MaxDownloads);
        // Asked together, so they may arrive in any order.
        QList<int> first = askedRows();
        std::sort(first.begin(), first.end());
        QCOMPARE(first, (QList<int>{0, 1, 2, 3}));
        QVERIFY(m_page->entry(0));
        QVERIFY2(m_page->entryCount() <= ZKGamesPage::ScreenfulEntries + 2 * ZKGamesPage::EntryMarginRows,
                 qPrintable(QString::number(m_page->entryCount())));

        // Far down the list the entries follow the view, and the rows shown
        // there get their icons next.
        const int top = 1000;
        m_list->scrollToItem(m_list->item(top), QAbstractItemView::PositionAtTop);
        QTRY_VERIFY(m_page->entry(top));
        QVERIFY(!m_page->entry(0));
        QVERIFY2(m_page->entryCount() <= 3 * visibleRows() + 4 * ZKGamesPage::EntryMarginRows + 2,
                 qPrintable(QString::number(m_page->entryCount())));
        for (int row = 0; row < 4; ++row)
            QVERIFY(m_http.release(QStringLiteral("r%1").arg(row)));
        QTRY_COMPARE(m_http.requests().size(), 2 * ZKGameIconPool::MaxDownloads);
        const QList<int> next = askedRows().mid(ZKGameIconPool::MaxDownloads);
        for (int row : next) {
            QVERIFY2(row >= top - ZKGamesPage::EntryMarginRows && row < top + visibleRows() + ZKGamesPage::EntryMarginRows,
                     qPrintable(QString::number(row)));
        }
    }

    void arrivedIconsReachRowsEntriesAndLookups()
    {
        const QString shared = m_http.url(QStringLiteral("/games/0/client.png"));
        const QString own = m_http.url(QStringLiteral("/games/1/client.png"));
        m_page->setGames({game(0, shared), game(1, shared), game(2, own)}, 300);
        QTRY_VERIFY(QFileInfo(m_page->game(QStringLiteral("游戏2"))->client_img).isFile());
        QTRY_VERIFY(QFileInfo(m_page->game(QStringLiteral("游戏1"))->client_img).isFile());
        for (int row = 0; row < 3; ++row) {
            const ZKAlmanac listed = m_page->games().at(row);
            QCOMPARE(listed.client_img, kw::getNameByUrl(row < 2 ? shared : own));
            QCOMPARE(m_list->item(row)->data(Qt::UserRole).value<ZKAlmanac>().client_img, listed.client_img);
            QCOMPARE(m_page->entry(row)->game().client_img, listed.client_img);
        }
        // One address, one request.
        QCOMPARE(m_http.requestCount(QStringLiteral("/games/0/client.png")), 1);
    }

    void iconsOnDiskAreNotAskedFor()
    {
        const QString kept = m_http.url(QStringLiteral("/games/9/kept.png"));
        const QString asked = m_http.url(QStringLiteral("/games/2/client.png"));
        const QString local = kw::getNameByUrl(kept);
        QDir().mkpath(QFileInfo(local).path());
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lvtest::pngBytes(22, 22));
        file.close();
        m_page->setGames({game(0, kept), game(1, asked)}, 300);
        // Shown at once, from the disk.
        QCOMPARE(m_page->entry(0)->game().client_img, local);
        // The next icon in the list was fetched: the first would have been
        // asked before it.
        QTRY_VERIFY(QFileInfo(m_page->game(QStringLiteral("游戏1"))->client_img).isFile());
        QCOMPARE(m_http.requestCount(QStringLiteral("/games/9/kept.png")), 0);
        QCOMPARE(m_page->game(QStringLiteral("游戏0"))->client_img, local);
    }

    void tokenReachesEntriesMadeLater()
    {
        QList<ZKAlmanac> games;
        for (int i = 0; i < 300; ++i)
            games << game(i, QString());
        m_page->setGames(games, 300);
        m_page->setToken(QStringLiteral("tok-2"));
        QString token;
        m_page->entry(0)->gameData(nullptr, nullptr, &token);
        QCOMPARE(token, QStringLiteral("tok-2"));
        m_list->scrollToItem(m_list->item(250), QAbstractItemView::PositionAtTop);
        QTRY_VERIFY(m_page->entry(250));
        QString uid;
        m_page->entry(250)->gameData(nullptr, &uid, &token);
        QCOMPARE(token, QStringLiteral("tok-2"));
        QCOMPARE(uid, QStringLiteral("10001"));
    }
};

QTEST_MAIN(TestGamesPage)
#include "tst_gamespage.moc"
