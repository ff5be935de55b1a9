#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <csignal>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "lvuilogprocess.h"
#include "lvwebengine.h"
#include "lvxdotool.h"

// lorvanetgame as the client starts it, on a real X display.
namespace {

const int StartWaitMs = 60000;
const QString Category = QStringLiteral("lorvanetgame.ui");

QString program()
{
    return qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lorvanetgame");
}

QByteArray procFile(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits for the window titled `pattern` of `pid` and gives its X id.
QString waitForWindow(lvtest::UiLogProcess &game, const QString &pattern)
{
    QDeadlineTimer deadline(StartWaitMs);
    while (!deadline.hasExpired() && game.process().state() == QProcess::Running) {
        const QStringList ids = lvtest::xWindowsOf(game.pid(), pattern);
        if (!ids.isEmpty())
            return ids.first();
        QTest::qWait(100);
    }
    return QString();
}

} // namespace

class tst_GameWindowProcess : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    lvtest::HttpServer m_http;

    // The program in a folder of its own, where its browser cache then lies.
    QString install(const QString &folder)
    {
        const QString dir = m_env.root + QLatin1Char('/') + folder;
        QDir().mkpath(dir);
        QFile::copy(program(), dir + QStringLiteral("/lorvanetgame"));
        return dir + QStringLiteral("/lorvanetgame");
    }

    QStringList eightValues(const QString &token, const QString &kind, const QString &server) const
    {
        return { QString::fromUtf8("仙侠传说"), QStringLiteral("http://127.0.0.1/ico.png"),
                 m_http.url(QStringLiteral("/games/1001/servers.html?gameid=1001")), QStringLiteral("42"), token, kind,
                 server, QString::fromUtf8("小号甲") };
    }

private Q_SLOTS:
    void initTestCase()
    {
        allowWebEngineAsRoot();
        QVERIFY(m_http.start());
    }

    void wrongCommandLineShowsTheWarningAndEndsWithoutWindow_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("no values (started by hand)") << 0;
        QTest::newRow("seven values") << 7;
        QTest::newRow("nine values") << 9;
    }

    void wrongCommandLineShowsTheWarningAndEndsWithoutWindow()
    {
        QFETCH(int, count);
        QStringList values = eightValues(QStringLiteral("tok"), QStringLiteral("-1"), QStringLiteral("srv"));
        values << QStringLiteral("extra");
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(program(), values.mid(0, count)));
        const QString box = waitForWindow(game, QStringLiteral("^Warning$"));
        QVERIFY2(!box.isEmpty(), qPrintable(game.log()));
        int code = -1;
        lvtest::xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), box }, &code);
        QCOMPARE(code, 0);
        lvtest::xdotool({ QStringLiteral("key"), QStringLiteral("Return") }, &code);
        QCOMPARE(code, 0);
        QVERIFY(game.waitForFinished(StartWaitMs));
        QCOMPARE(game.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.process().exitCode(), 0);
        QVERIFY(game.lines().contains(QStringLiteral("warning: wrong command line (%1 values)").arg(count)));
        for (const QString &line : game.lines())
            QVERIFY2(!line.startsWith(QLatin1String("window:")), qPrintable(line));
    }

    void crashLeavesTheGameWindowDump()
    {
        QTemporaryDir cwd;
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(program(), {}, cwd.path()));
        QVERIFY(!waitForWindow(game, QStringLiteral("^Warning$")).isEmpty());
        ::kill(pid_t(game.pid()), SIGSEGV);
        QVERIFY(game.waitForFinished(StartWaitMs));
        QCOMPARE(game.process().exitStatus(), QProcess::CrashExit);
        QFile dump(cwd.filePath(QStringLiteral("lorvanetgame.dmp")));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        QVERIFY(dump.readAll().startsWith("signal: 11 SIGSEGV"));
    }

    // The client leaves the fifth value empty and hands the token over in the
    // environment: it reaches the page's address and nothing any local user
    // can read. Closing the window ends the program and its group.
    void mainAccountOpensTheGamePageWithUidAndToken()
    {
        const QString secret = QStringLiteral("s3cret-token-9000");
        lvtest::UiLogProcess game(Category);
        game.environment().insert(QStringLiteral("LORVANET_TOKEN"), secret);
        QVERIFY(game.start(install(QStringLiteral("main")),
                           eightValues(QString(), QStringLiteral("-1"), QStringLiteral("srv"))));
        kw::Game entry;
        entry.pid = int(game.pid());
        entry.id = QString::fromUtf8("仙侠传说");
        entry.uid = QStringLiteral("42");
        kw::writeAlmanac(entry);
        const QString loaded = QStringLiteral("page loaded: ") + m_http.url(QStringLiteral("/games/1001/servers.html"));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs), qPrintable(game.log()));

        QVERIFY(m_http.requests().contains(
            QStringLiteral("/games/1001/servers.html?gameid=1001&uid=42&token=%1&ver=3").arg(secret)));
        QVERIFY(game.lines().contains(QString::fromUtf8("window: 仙侠传说")));
        QVERIFY(!procFile(game.pid(), "cmdline").isEmpty());
        QVERIFY(!procFile(game.pid(), "cmdline").contains(secret.toUtf8()));
        QVERIFY(!procFile(game.pid(), "environ").contains(secret.toUtf8()));
        QVERIFY(!game.log().contains(secret));
        // The browser keeps its cache beside the program.
        QVERIFY(QFileInfo(m_env.root + QStringLiteral("/main/.cache")).isDir());

        // The close button at the right end of the title strip.
        const QString id = waitForWindow(game, QString::fromUtf8("^仙侠传说$"));
        QVERIFY(!id.isEmpty());
        QMap<QString, int> geometry;
        for (const QString &line : lvtest::xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id }))
            geometry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        const int x = geometry.value(QStringLiteral("X")) + geometry.value(QStringLiteral("WIDTH")) - 18;
        const int y = geometry.value(QStringLiteral("Y")) + 12;
        lvtest::xdotool({ QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                          QStringLiteral("1") });
        QVERIFY(game.waitForFinished(StartWaitMs));
        QCOMPARE(game.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.process().exitCode(), 0);
        QVERIFY(!kw::openGamePids().contains(entry.pid));
    }

    void alternateAccountOpensItsOwnForm()
    {
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(install(QStringLiteral("alternate")),
                           eightValues(QStringLiteral("tok2"), QStringLiteral("2"), QStringLiteral("7788"))));
        const QString loaded = QStringLiteral("page loaded: ") + m_http.url(QStringLiteral("/games/1001/servers.html"));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs), qPrintable(game.log()));
        QVERIFY(m_http.requests().contains(
            QStringLiteral("/games/1001/servers.html?gameid=1001&uid=42&subuid=7788&token=tok2")));
        QVERIFY(game.lines().contains(QString::fromUtf8("window: 小号甲 仙侠传说")));
    }
};

QTEST_GUILESS_MAIN(tst_GameWindowProcess)
#include "tst_gamewindowprocess.moc"
