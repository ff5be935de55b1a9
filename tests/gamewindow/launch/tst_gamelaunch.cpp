/*
 * Runs the game launch helpers against tables of inputs and fixed expectations: reading argv,
 * building account and recharge addresses, taking window sizes from an address, and passing a
 * message to other game windows. Apart from that last one, the helpers are called directly in this
 * process, and each row starts from fresh local values. The messaging test needs real peers, so it
 * starts two stub processes, enters them in the shared open-game file beside its own pid, and
 * reads back what each stub recorded.
 */
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QtTest>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvpaths.h"
#include "lvtestenv.h"
#include "zkgameaddress.h"
#include "zkgamelaunch.h"
#include "zkgamepagesize.h"
#include "zkgamewindowmessenger.h"

namespace {

// argv as the program receives it: its name first.
struct CommandLine {
    // The pointers in m_argv point into the byte arrays of m_values, so the program name is
    // prepended before any pointer is taken; changing the list later could leave them dangling.
    // The object must outlive every use of argv().
    explicit CommandLine(const QList<QByteArray> &values)
        : m_values(values)
    {
        m_values.prepend("lorvanetgame");
        for (QByteArray &v : m_values)
            m_argv.append(v.data());
        // argv ends with a null pointer that argc does not count: eight values give argc 9 and ten
        // pointers.
        m_argv.append(nullptr);
    }
    int argc() const { return int(m_values.size()); }
    char **argv() { return m_argv.data(); }

private:
    QList<QByteArray> m_values;
    QList<char *> m_argv;
};

// Gives the values in the order the program expects them. Only the token (fifth) and the account
// kind (sixth) vary between rows; the other six are compared with the same constants in
// readsTheEightValues().
QList<QByteArray> eight(const QByteArray &token, const QByteArray &kind)
{
    return { "仙侠传说", "/usr/share/icon.png", "http://127.0.0.1:8080/games/1001/servers.html?gameid=1001", "42",
             token, kind, "lorvanet-server", "小号甲" };
}

} // namespace

class tst_GameLaunch : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;

private Q_SLOTS:
    void readsTheEightValues_data()
    {
        QTest::addColumn<QList<QByteArray>>("values");
        QTest::addColumn<QByteArray>("environmentToken");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("main");
        QTest::newRow("main account") << eight("tok", "-1") << QByteArray() << "tok" << -1 << true;
        QTest::newRow("alternate account") << eight("tok", "2") << QByteArray() << "tok" << 2 << false;
        QTest::newRow("zero is an alternate account") << eight("tok", "0") << QByteArray() << "tok" << 0 << false;
        // Text that is no number becomes 0, and 0 is an alternate account, so a malformed kind
        // never passes for the main account, which these rows reach with -1.
        QTest::newRow("a word reads as 0") << eight("tok", "main") << QByteArray() << "tok" << 0 << false;
        QTest::newRow("empty token: the environment's") << eight("", "-1") << QByteArray("envtok") << "envtok" << -1
                                                        << true;
        QTest::newRow("a given token wins") << eight("argtok", "-1") << QByteArray("envtok") << "argtok" << -1
                                            << true;
        // A missing token does not make read() fail: the launch is accepted and its token stays
        // empty.
        QTest::newRow("no token anywhere") << eight("", "-1") << QByteArray() << "" << -1 << true;
    }

    void readsTheEightValues()
    {
        QFETCH(QList<QByteArray>, values);
        QFETCH(QByteArray, environmentToken);
        QFETCH(QString, token);
        QFETCH(int, kind);
        QFETCH(bool, main);
        CommandLine line(values);
        ZKGameLaunch launch;
        QVERIFY(launch.read(line.argc(), line.argv(), environmentToken));
        QCOMPARE(launch.gameName, QString::fromUtf8("仙侠传说"));
        QCOMPARE(launch.iconPath, QStringLiteral("/usr/share/icon.png"));
        QCOMPARE(launch.gameUrl, QStringLiteral("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001"));
        QCOMPARE(launch.uid, QStringLiteral("42"));
        QCOMPARE(launch.token, token);
        QCOMPARE(launch.accountKind, kind);
        QCOMPARE(launch.isMainAccount(), main);
        QCOMPARE(launch.serverName, QStringLiteral("lorvanet-server"));
        QCOMPARE(launch.subDisplayName, QString::fromUtf8("小号甲"));
    }

    void anotherCountOfValuesIsRefused_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("seven") << 7;
        QTest::newRow("nine") << 9;
    }

    void anotherCountOfValuesIsRefused()
    {
        QFETCH(int, count);
        QList<QByteArray> values = eight("tok", "-1");
        values.append("extra");
        // The list holds nine values, of which the first count are kept. With the program name
        // added, argc is 1, 8 or 10, on either side of the accepted 9.
        CommandLine line(values.mid(0, count));
        ZKGameLaunch launch;
        QVERIFY(!launch.read(line.argc(), line.argv(), QByteArray()));
    }

    void tokenLeavesTheEnvironment()
    {
        // Taking the token both returns it and unsets the variable, so a second take gives an
        // empty array and processes started afterwards do not inherit it.
        qputenv(ZKGameLaunch::TokenVariable, "secret-token");
        QCOMPARE(ZKGameLaunch::takeTokenFromEnvironment(), QByteArray("secret-token"));
        QVERIFY(!qEnvironmentVariableIsSet(ZKGameLaunch::TokenVariable));
        QCOMPARE(ZKGameLaunch::takeTokenFromEnvironment(), QByteArray());
    }

    void accountAddresses_data()
    {
        QTest::addColumn<bool>("main");
        QTest::addColumn<QString>("expected");
        const QString page = QStringLiteral("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001");
        // The page address already has a query, so both forms append with "&". The main form ends
        // in ver=3; the alternate form puts subuid between uid and token and has no version.
        QTest::newRow("main account: uid, token and version") << true << page + "&uid=42&token=tok&ver=3";
        QTest::newRow("alternate account: subuid, no version") << false << page + "&uid=42&subuid=77&token=tok";
    }

    void accountAddresses()
    {
        QFETCH(bool, main);
        QFETCH(QString, expected);
        const QString page = QStringLiteral("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001");
        const QString built = main ? ZKGameAddress::mainAccountPage(page, "42", "tok")
                                   : ZKGameAddress::subAccountPage(page, "42", "77", "tok");
        QCOMPARE(built, expected);
    }

    // The uid and token go only to the game's own origin or a web host of
    // the deployment settings; a page may name any address as its recharge link.
    void rechargeLinkGetsTheTokenOnlyOnATrustedOrigin_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("the game's origin") << "http://127.0.0.1:8080/pay.html?x=1" << true;
        // The scheme is compared without regard to case, yet the link keeps its own spelling: the
        // expected result is this very text with the parameters appended.
        QTest::newRow("the game's origin, scheme in capitals") << "HTTP://127.0.0.1:8080/pay.html?x=1" << true;
        QTest::newRow("platform web host") << "http://pay.example.org:8443/charge?x=1" << true;
        QTest::newRow("another port") << "http://127.0.0.1:8081/pay.html?x=1" << false;
        QTest::newRow("another scheme") << "https://127.0.0.1:8080/pay.html?x=1" << false;
        QTest::newRow("another host") << "http://evil.example/pay.html?x=1" << false;
        // The game's host is a mere prefix of this one, so comparing the beginnings of the
        // addresses would wrongly let it through; the whole host has to match.
        QTest::newRow("host that merely starts alike") << "http://127.0.0.1.evil.example:8080/p?x" << false;
        QTest::newRow("not a web address") << "javascript:alert(1)//?x" << false;
        QTest::newRow("empty") << "" << false;
    }

    void rechargeLinkGetsTheTokenOnlyOnATrustedOrigin()
    {
        QFETCH(QString, link);
        QFETCH(bool, trusted);
        QFile ini(qEnvironmentVariable("LORVANET_PLATFORM_INI"));
        // The settings are written and closed before chargePage() is called, because the "platform
        // web host" row is accepted only through this base address. Truncating gives every row the
        // same content.
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[web]\nbase=http://pay.example.org:8443\n");
        ini.close();
        const QString game = QStringLiteral("http://127.0.0.1:8080/games/1001/servers.html?gameid=1001");
        const QString opened = ZKGameAddress::chargePage(link, game, "42", "tok");
        // A link on any other origin comes back exactly as given, the empty one included, rather
        // than being refused.
        QCOMPARE(opened, trusted ? link + "&uid=42&token=tok&ver=3" : link);
    }

    void sizeParametersOfTheAddress_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("sizeable");
        QTest::addColumn<bool>("full");
        // Start values 7 x 8, sizeable and full: what the address does not
        // name keeps them.
        QTest::newRow("none named") << "?gameid=1" << 7 << 8 << true << true;
        QTest::newRow("width and height") << "?gameid=1&width=1000&height=600" << 1000 << 600 << true << true;
        // A width that is present but cannot be used ends as 0 and does not keep the start value
        // 7. Here the key follows the question mark directly, while height, after an "&", is read
        // as 600.
        QTest::newRow("right after the question mark") << "?width=1000&height=600" << 0 << 600 << true << true;
        QTest::newRow("not a number") << "?g=1&width=wide" << 0 << 8 << true << true;
        QTest::newRow("sizeble=false") << "?g=1&sizeble=false" << 7 << 8 << false << true;
        // The word "false" is what switches the flag off; 0 leaves it on. The key is spelled
        // "sizeble" in the addresses themselves, so the spelling must stay.
        QTest::newRow("sizeble=0 is sizeable") << "?g=1&sizeble=0" << 7 << 8 << true << true;
        QTest::newRow("full=false") << "?g=1&full=false" << 7 << 8 << true << false;
        QTest::newRow("full=FALSE is full") << "?g=1&full=FALSE" << 7 << 8 << true << true;
        // The key is not matched whole: "pagewidth" disturbs the width, which becomes 0, though
        // its 900 is not taken.
        QTest::newRow("a longer key ending alike") << "?g=1&pagewidth=900" << 0 << 8 << true << true;
        QTest::newRow("empty pieces") << "?g=1&&width=640&" << 640 << 8 << true << true;
    }

    void sizeParametersOfTheAddress()
    {
        QFETCH(QString, query);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, sizeable);
        QFETCH(bool, full);
        int w = 7, h = 8;
        bool s = true, f = true;
        ZKGamePageSize::parseWindowParams(QStringLiteral("http://127.0.0.1/games/1/servers.html") + query, w, h, s, f);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
        QCOMPARE(s, sizeable);
        QCOMPARE(f, full);
    }

    void fixedWindowSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no parameters") << 0 << 0 << QSize(500, 333);
        // The height gains 33 pixels on top of the page: 600 becomes 633. Width and height then
        // have separate minimums of 500 and 333, so 800 by 200 keeps its width while 233 is raised
        // to 333.
        QTest::newRow("1000 by 600") << 1000 << 600 << QSize(1000, 633);
        QTest::newRow("too small") << 100 << 100 << QSize(500, 333);
        QTest::newRow("wide but low") << 800 << 200 << QSize(800, 333);
    }

    void fixedWindowSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, size);
        QCOMPARE(ZKGamePageSize::fixedSize(width, height), size);
    }

    // Every other game window of the shared file gets the message once; the
    // window's own group and a window that is gone get nothing.
    void messageReachesEveryOtherGameWindow()
    {
        QTemporaryDir records;
        QList<QProcess *> stubs;
        QStringList files;
        for (int i = 0; i < 2; ++i) {
            auto *stub = new QProcess(this);
            files << records.filePath(QStringLiteral("stub%1").arg(i));
            stub->start(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lvgamestub"),
                        { QStringLiteral("serve"), files.last() });
            // A stub prints "ready" once it is serving; sending before that could miss it.
            QVERIFY(stub->waitForReadyRead(20000));
            QCOMPARE(stub->readLine().trimmed(), QByteArray("ready"));
            stubs << stub;
        }
        const qint64 own = QCoreApplication::applicationPid();
        QLocalServer ownServer;
        int ownConnections = 0;
        connect(&ownServer, &QLocalServer::newConnection, this, [&] { ++ownConnections; });
        // Listening under this process's own pid makes a message sent to the own group show up as
        // a connection, so the 0 checked at the end means something.
        QVERIFY(ownServer.listen(lv::localServerPath(QString::number(own))));
        for (qint64 pid : { own, stubs[0]->processId(), stubs[1]->processId(), qint64(999999) }) {
            kw::Game g;
            g.pid = int(pid);
            g.id = QStringLiteral("game");
            kw::writeAlmanac(g);
        }

        // Four entries are listed and the own one is skipped. The 3 still includes pid 999999, so
        // the result counts the windows addressed, not the messages delivered.
        QCOMPARE(ZKGameWindowMessenger::sendToOthers(own, "show:normal"), 3);
        for (const QString &file : files) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000);
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("show:normal\n"));
        }
        QCOMPARE(ownConnections, 0);
        // The stubs serve until they are killed. If a check fails earlier, they go with the test
        // object, which is their parent.
        for (QProcess *stub : stubs) {
            stub->kill();
            stub->waitForFinished(5000);
        }
    }
};

QTEST_MAIN(tst_GameLaunch)
#include "tst_gamelaunch.moc"
