/*
 * Follows the games list from a token to a started game: the token makes the frame's
 * ZKGameListLoader call the service, gamesLoaded brings the games that fill the list, their icons
 * are fetched, and a double click or the recent game starts a process. The service, the HTTP
 * server, the record folder and ZKUIManager's processes outlive a single test, so init resets the
 * service and cleanup waits for the frame and the processes to go before it deletes files. A token
 * can start a load at once, so tests set faults and data before handing it over.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "gamestubrecord.h"
#include "kwgameregistry.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "rpcservice.h"
#include "widgetshot.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkgameitemwidget.h"
#include "zkgamelauncher.h"
#include "zkgamelistloader.h"
#include "zkloadimgfromurl.h"
#include "zkmessagemanager.h"
#include "zkuimanager.h"

namespace {

// initTestCase puts this account on the self card. User is also the key of the open-recent setting
// and the arg7 expected of a started game.
const QString Uid = QStringLiteral("10001");
const QString User = QStringLiteral("demo");

// Names are UTF-8 and ids plain Latin-1, so the two are converted with different functions
// wherever they are used.
struct DemoGame {
    const char *name;
    const char *id;
    bool recommend;
    bool played;
};
// The order is the order of the service's list and of the rows, and tests index by it. 1001 has
// both flags and shows which mark wins, 1002 is the recent game that init puts into play_log, and
// 1003 is only recommended.
const DemoGame DemoGames[] = {{"仙侠传说", "1001", true, true},
                              {"三国霸业", "1002", false, true},
                              {"龙城争霸", "1003", true, false}};

} // namespace

// The games list against the PHP RPC service through libAlmanac.so, with game
// icons and the recent game from the local HTTP server, and stand-in game
// windows.
class TestGamesList : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    RpcService m_rpc;
    lvtest::HttpServer m_http;
    // Started stubs leave their records here, and the folder is deleted together with the test
    // object.
    QTemporaryDir m_records;
    // Turns null when the frame is destroyed. The tests never delete the frame; they close it and
    // wait for this pointer to clear.
    QPointer<zkFriendsFrame> m_frame;

    // The service's list built from DemoGames. The prefix changes the path of client_img alone, so
    // a test can send the icons through a fault route and keep everything else valid:
    // "/fault/404/games/" with id 1002 gives /fault/404/games/1002/client.png. The HTTP server
    // must be running, as the addresses come from it.
    QJsonArray apps(const QString &iconPrefix = QStringLiteral("/games/")) const
    {
        QJsonArray list;
        for (const DemoGame &g : DemoGames) {
            const QString id = QString::fromLatin1(g.id);
            list.append(QJsonObject {{"name", QString::fromUtf8(g.name)},
                                     {"app_img", m_http.url("/games/" + id + "/app.png")},
                                     {"id", id},
                                     {"client_img", m_http.url(iconPrefix + id + "/client.png")},
                                     {"serverlist_url", m_http.url("/games/" + id + "/servers.html?gameid=" + id)},
                                     {"ico", m_http.url("/games/" + id + "/ico.png")},
                                     {"recommend", g.recommend},
                                     {"played", g.played}});
        }
        return list;
    }

    // Stores the open-recent setting before the frame exists, then hands over the token, which
    // starts the first load. On return that load is still under way, so callers wait for the
    // signal or for the row count.
    zkFriendsFrame *frameWithToken(bool openRecent)
    {
        ZKMessageManager::mmInstance()->setOpenNearGame(User, openRecent);
        m_frame = new zkFriendsFrame();
        m_frame->slotGetToken("tok-7");
        return m_frame;
    }

    QListWidget *gameList() const { return m_frame->findChild<QListWidget *>(QStringLiteral("lwGame")); }
    // Null if the row holds no entry widget, so tests wait for the row count before they use it.
    zkGameItemWidget *entry(int row) const
    {
        return qobject_cast<zkGameItemWidget *>(gameList()->itemWidget(gameList()->item(row)));
    }
    // A new QDir reads the folder afresh on each call, which lets QTRY_COMPARE poll for a record
    // written later by another process.
    QStringList startFiles() const
    {
        return QDir(m_records.path()).entryList({QStringLiteral("*.start")}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_rpc.start(), "the PHP RPC service did not start");
        QVERIFY2(m_http.start(), "the HTTP server did not start");
        // Only client.png is put on the server, at the path that the default prefix of apps()
        // leads to.
        for (const DemoGame &g : DemoGames)
            m_http.putFile(QStringLiteral("games/%1/client.png").arg(QLatin1String(g.id)),
                           lvtest::pngBytes(22, 22, "#e07a2f"));
        QVERIFY(m_rpc.usePlatformIni(m_env.root));
        // The macro names the library file while the loader takes its folder, so the file name is
        // cut off.
        ZKGameListLoader::setLibraryFolderForTesting(QFileInfo(QStringLiteral(ALMANAC_LIBRARY_PATH)).absolutePath());
        // Set in this process's environment before any game starts, because child processes
        // inherit it.
        qputenv("LVGAMESTUB_DIR", m_records.path().toUtf8());
        kw::setGameWindowProgramForTesting(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lvgamestub"));
        zkVCard self;
        self.username = User.toStdString();
        self.uid = Uid.toStdString();
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        ZKUIManager::instance();
    }

    // Runs before each test and each data row, so faults and data set by one do not reach the
    // next.
    void init()
    {
        m_rpc.clearFaults();
        m_rpc.setData(QStringLiteral("apps"), apps());
        // The recent game is the second row, 1002, unless a test replaces this.
        m_rpc.setData(QStringLiteral("play_log"),
                      QJsonArray {QJsonObject {{"gid", "1002"}, {"sid", "7"}, {"name", "三国霸业"}}});
    }

    // Runs after failed tests too, when the frame may still be open or may never have been made.
    void cleanup()
    {
        if (m_frame)
            m_frame->close();
        // The frame and the processes must be gone before the files are removed: a stub still
        // running could write its record after the sweep and spoil the next test's count of start
        // files.
        QTRY_VERIFY(!m_frame);
        QTRY_VERIFY(ZKUIManager::instance()->processes().isEmpty());
        for (const QString &file : QDir(m_records.path()).entryList(QDir::Files))
            QFile::remove(m_records.filePath(file));
        // Whatever the temp folder holds would otherwise carry over, and a later test could find a
        // file it expects to be fetched.
        QDir(ZKMessageManager::mmInstance()->tempDir()).removeRecursively();
    }

    // The first two rows vary how the names are encoded, the next two the second game's server
    // address, and the last two expect an empty list.
    void loaderReadsTheService_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<QString>("serverList"); // of the second game
        QTest::addColumn<QStringList>("names");
        const QStringList all {QStringLiteral("仙侠传说"), QStringLiteral("三国霸业"), QStringLiteral("龙城争霸")};
        QTest::newRow("escaped names") << QJsonObject() << QString() << all;
        QTest::newRow("raw UTF-8 names") << QJsonObject {{"result", "utf8json"}} << QString() << all;
        // Listed all the same; only their launch is refused.
        QTest::newRow("ftp server list") << QJsonObject() << "ftp://127.0.0.1/x" << all;
        QTest::newRow("script server list") << QJsonObject() << "javascript:alert(1)" << all;
        QTest::newRow("not JSON") << QJsonObject {{"result", "number"}} << QString() << QStringList();
        // A failed call must still emit gamesLoaded, with no games, or the test would time out in
        // its wait.
        QTest::newRow("service fails") << QJsonObject {{"status", QJsonObject {{"call", 500}}}} << QString()
                                       << QStringList();
    }
    // Uses the loader alone, without a frame, and checks both arguments of gamesLoaded: the games
    // and the id of the recent one.
    void loaderReadsTheService()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(QString, serverList);
        QFETCH(QStringList, names);
        if (!serverList.isEmpty()) {
            QJsonArray list = apps();
            // toObject gives a copy, so the changed game has to be put back into the array, and
            // the array handed to the service again.
            QJsonObject second = list.at(1).toObject();
            second.insert(QStringLiteral("serverlist_url"), serverList);
            list.replace(1, second);
            m_rpc.setData(QStringLiteral("apps"), list);
        }
        m_rpc.setFaults(faults);
        ZKGameListLoader loader;
        QSignalSpy loaded(&loader, &ZKGameListLoader::gamesLoaded);
        QVERIFY(loader.load(Uid, QStringLiteral("tok"), true));
        QVERIFY(loaded.wait(30000));
        const QList<ZKAlmanac> games = loaded.first().at(0).value<QList<ZKAlmanac>>();
        QStringList got;
        for (const ZKAlmanac &g : games)
            got << g.name;
        QCOMPARE(got, names);
        // The rows that expect no games stop here, as indexing the empty list would be out of
        // range.
        if (names.size() == 3) {
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(games.at(i).played, DemoGames[i].played);
                QCOMPARE(games.at(i).recommend, DemoGames[i].recommend);
                QCOMPARE(games.at(i).id, QString::fromLatin1(DemoGames[i].id));
            }
            QCOMPARE(loaded.first().at(1).toString(), QStringLiteral("1002"));
        }
        if (!serverList.isEmpty()) {
            QCOMPARE(games.at(1).serverlist_url, serverList);
            // The address is passed on unchanged by the loader and turned down by the launcher,
            // which reports NotStarted and leaves no process behind.
            QCOMPARE(ZKGameLauncher::instance()->launchMainAccount(games.at(1), Uid, QStringLiteral("t")),
                     ZKGameLauncher::NotStarted);
            QVERIFY(ZKUIManager::instance()->processes().isEmpty());
        }
        QVERIFY(!loader.isLoading());
    }

    // An empty result does not count as a filled list: tok-8 starts a second load, while tok-9,
    // coming after the list has filled, only updates the entries.
    void emptyListAsksAgainAtTheNextToken()
    {
        m_rpc.setData(QStringLiteral("apps"), QJsonArray());
        frameWithToken(false);
        auto *loader = m_frame->findChild<ZKGameListLoader *>();
        // The load is already running here. The spy still catches its result because no events are
        // processed before the wait.
        QSignalSpy loaded(loader, &ZKGameListLoader::gamesLoaded);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(gameList()->count(), 0);
        m_rpc.setData(QStringLiteral("apps"), apps());
        m_frame->slotGetToken("tok-8");
        QVERIFY(loaded.wait(30000));
        QCOMPARE(gameList()->count(), 3);
        // Later tokens reach the entries and leave the list alone.
        m_frame->slotGetToken("tok-9");
        // gameData writes through the pointers it is given; null skips a value that is not wanted.
        QString token;
        entry(0)->gameData(nullptr, nullptr, &token);
        QCOMPARE(token, QStringLiteral("tok-9"));
        // Had tok-9 started another load, it would be under way now.
        QVERIFY(!loader->isLoading());
    }

    // A token that comes while a click-started load (without a token) waits
    // for the service is not lost: its load runs after the first, and the
    // list fills.
    void loadAskedDuringALoadRunsAfterIt()
    {
        // Keeps the first load busy long enough for both tokens to arrive during it.
        m_rpc.setFaults(QJsonObject {{"slow", QJsonObject {{"call", 1}}}});
        ZKMessageManager::mmInstance()->setOpenNearGame(User, false);
        // Built by hand, since frameWithToken would hand over a token before the click.
        m_frame = new zkFriendsFrame();
        auto *loader = m_frame->findChild<ZKGameListLoader *>();
        QSignalSpy loaded(loader, &ZKGameListLoader::gamesLoaded);
        m_frame->on_pbGame_clicked();
        QVERIFY(loader->isLoading());
        m_frame->slotGetToken("tok-7");
        QVERIFY(loader->hasWaitingLoad());
        // A second token meanwhile replaces the waiting load: one more call, not two.
        m_frame->slotGetToken("tok-8");
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.first().at(0).value<QList<ZKAlmanac>>().size(), 0); // refused: no token
        QTRY_COMPARE_WITH_TIMEOUT(gameList()->count(), 3, 30000);
        // Three loads were asked for, by the click, tok-7 and tok-8, but only two report: the one
        // for tok-7 was replaced while it waited.
        QCOMPARE(loaded.size(), 2);
        QVERIFY(!loader->isLoading() && !loader->hasWaitingLoad());
    }

    void slowServiceLeavesTheWindowResponsive()
    {
        m_rpc.setFaults(QJsonObject {{"slow", QJsonObject {{"call", 2}}}});
        frameWithToken(false);
        auto *loader = m_frame->findChild<ZKGameListLoader *>();
        QVERIFY(loader->isLoading());
        QSignalSpy loaded(loader, &ZKGameListLoader::gamesLoaded);
        // The GUI thread keeps turning while the call waits.
        int ticks = 0;
        // Restarted at each tick, so it measures the gap since the tick before, and worst keeps
        // the longest gap in milliseconds.
        QElapsedTimer longest;
        qint64 worst = 0;
        // Declared after the values its handler refers to, so it is destroyed before them and
        // cannot fire into dead variables.
        QTimer tick;
        tick.setInterval(20);
        connect(&tick, &QTimer::timeout, this, [&] {
            worst = std::max(worst, longest.restart());
            ++ticks;
        });
        longest.start();
        tick.start();
        QVERIFY(loaded.wait(30000));
        // 40 ticks of 20 ms are about 800 ms of running event loop, which a call blocking the GUI
        // thread would not allow.
        QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks)));
        // Catches a single long stall that the count could hide: gaps of 20, 20 and 1500 ms give a
        // worst of 1500 and fail, however many ticks follow.
        QVERIFY2(worst < 1000, qPrintable(QString::number(worst)));
        QCOMPARE(gameList()->count(), 3);
    }

    void listShowsNamesMarksAndIcons()
    {
        frameWithToken(false);
        QTRY_COMPARE_WITH_TIMEOUT(gameList()->count(), 3, 30000);
        // The reference marks are made at the size the entries use, as images of different sizes
        // never compare equal.
        const QSize markSize(25, 12);
        const QImage played = zkGameItemWidget::markPixmap(QStringLiteral(":/img/game/played.png"), markSize).toImage();
        const QImage recommend =
            zkGameItemWidget::markPixmap(QStringLiteral(":/img/game/recommend.png"), markSize).toImage();
        // Without this the mark check below could prove nothing: two null images are equal, and so
        // would be two identical marks.
        QVERIFY(!played.isNull() && played != recommend);
        for (int row = 0; row < 3; ++row) {
            zkGameItemWidget *e = entry(row);
            QVERIFY(e);
            QCOMPARE(e->findChild<QLabel *>(QStringLiteral("lbGameName"))->text(),
                     QString::fromUtf8(DemoGames[row].name));
            // Played wins over recommended.
            const QImage mark = e->findChild<QLabel *>(QStringLiteral("lbData"))->pixmap().toImage();
            // Row 0 has both flags and expects the played mark; row 2 is only recommended and
            // expects the other.
            QCOMPARE(mark, DemoGames[row].played ? played : recommend);
            // The icon arrives and becomes the entry's local file.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(e->game().client_img).isFile(), 30000);
        }
        // Nothing was started without a double click.
        QVERIFY(ZKUIManager::instance()->processes().isEmpty());

        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(User, QStringLiteral("secret"));
        m_frame->on_pbGame_clicked();
        QCOMPARE(gameList()->count(), 3); // not asked again
        m_frame->show();
        const QString shot = lvtest::saveWidgetShot(m_frame, QStringLiteral("friendsframe-games"));
        QVERIFY(!shot.isEmpty());

        // A double click opens the game with the icon file.
        QTest::mouseDClick(entry(2), Qt::LeftButton);
        // The process is listed as soon as the double click returns, but its record is written by
        // the stub itself, so that is polled for.
        QCOMPARE(ZKUIManager::instance()->processes().size(), 1);
        QTRY_COMPARE(startFiles().size(), 1);
        const QMap<QString, QString> args = readGameStubStart(m_records.filePath(startFiles().first()));
        QCOMPARE(args.value(QStringLiteral("arg1")), QStringLiteral("龙城争霸"));
        // The game gets the path of the downloaded file, not the address the service gave.
        QCOMPARE(args.value(QStringLiteral("arg2")), entry(2)->game().client_img);
        QCOMPARE(args.value(QStringLiteral("token")), QStringLiteral("tok-7"));
    }

    // With the setting on, the game named by play_log starts without a click, and only after its
    // icon has been saved.
    void recentGameOpensOnceItsIconIsThere()
    {
        frameWithToken(true);
        QTRY_COMPARE_WITH_TIMEOUT(startFiles().size(), 1, 30000);
        const QMap<QString, QString> args = readGameStubStart(m_records.filePath(startFiles().first()));
        QCOMPARE(args.value(QStringLiteral("arg1")), QStringLiteral("三国霸业"));
        QVERIFY(QFileInfo(args.value(QStringLiteral("arg2"))).isFile());
        QCOMPARE(args.value(QStringLiteral("arg6")), QStringLiteral("-1"));
        QCOMPARE(args.value(QStringLiteral("arg7")), User);
        QCOMPARE(ZKUIManager::instance()->processes().size(), 1);
    }

    // Three ways for the recent game to fail: its icon is not found, what arrives is no picture,
    // or its id is not in the list. The prefix applies to the icons of all three games, yet the
    // list must still show every row.
    void recentGameWithoutIconIsGivenUp_data()
    {
        QTest::addColumn<QString>("iconPrefix");
        QTest::addColumn<QString>("recentGid");
        QTest::newRow("icon missing") << "/fault/404/games/" << "1002";
        QTest::newRow("icon not a picture") << "/fault/notpicture/games/" << "1002";
        QTest::newRow("recent game not listed") << "/games/" << "9999";
    }
    void recentGameWithoutIconIsGivenUp()
    {
        QFETCH(QString, iconPrefix);
        QFETCH(QString, recentGid);
        m_rpc.setData(QStringLiteral("apps"), apps(iconPrefix));
        // Replaces init's log, so that the last row can name 9999, which no game has.
        m_rpc.setData(QStringLiteral("play_log"), QJsonArray {QJsonObject {{"gid", recentGid}}});
        frameWithToken(true);
        QTRY_COMPARE_WITH_TIMEOUT(gameList()->count(), 3, 30000);
        // The recent game's loader reports and goes; only the list's stays.
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->findChildren<ZKLoadImgFromUrl *>().size(), 1, 30000);
        // Checked only once the extra loader has gone; earlier, nothing would have been started in
        // any case.
        QVERIFY(ZKUIManager::instance()->processes().isEmpty());
        QVERIFY(startFiles().isEmpty());
    }

    void closingWhileTheRecentIconLoadsIsSafe()
    {
        // Requests under this path stay unanswered until release is called with the same gate
        // name, "recent".
        m_rpc.setData(QStringLiteral("apps"), apps(QStringLiteral("/fault/hold/recent/games/")));
        frameWithToken(true);
        QTRY_COMPARE_WITH_TIMEOUT(gameList()->count(), 3, 30000);
        const QString icon = QStringLiteral("/fault/hold/recent/games/1002/client.png");
        // Asked twice: by the list and by the recent game.
        QTRY_COMPARE_WITH_TIMEOUT(m_http.requestCount(icon), 2, 30000);
        // Closed while both icon requests are still open, so their answers come after the frame
        // has been destroyed.
        m_frame->close();
        QTRY_VERIFY(!m_frame);
        QVERIFY(m_http.release(QStringLiteral("recent")));
        // A later request behind the same server is answered: the held ones were.
        QNetworkAccessManager probe;
        QNetworkReply *reply = probe.get(QNetworkRequest(QUrl(m_http.url(QStringLiteral("/games/1002/client.png")))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(30000));
        delete reply;
        // Handles what is still queued, so that a late start caused by the released icon would
        // show in the checks below.
        QCoreApplication::processEvents();
        QVERIFY(ZKUIManager::instance()->processes().isEmpty());
        QVERIFY(startFiles().isEmpty());
    }
};

QTEST_MAIN(TestGamesList)
#include "tst_gameslist.moc"
