/*
 * Starts the real lorvanetgame program and judges it from outside: by its log lines, its X
 * windows, its exit status and the requests that reach a local HTTP server. Most tests wait for a
 * log line or a window before acting, since the program runs at its own pace. The page tests give
 * each program copy a folder of its own and wait for the "page loaded" line before looking at the
 * recorded requests. Input goes in as a user or another process would send it, through xdotool, a
 * signal or the local socket.
 */
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSettings>
#include <QtTest>

#include <csignal>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvhttpserver.h"
#include "lvpaths.h"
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

// Gives an empty array when the file cannot be opened, for instance once the process is gone. A
// check that something is absent therefore needs another one showing that the file was read.
QByteArray procFile(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits for the window titled `pattern` of `pid` and gives its X id.
QString waitForWindow(lvtest::UiLogProcess &game, const QString &pattern)
{
    // Gives up as soon as the program ends instead of waiting out the minute, and returns a null
    // string in both cases. The qWait() between looks keeps the event loop turning, which is how
    // QProcess learns that the program has ended.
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
        // Each caller passes a different folder name: QFile::copy() does not overwrite, and a
        // shared folder would mix the browser caches of several runs.
        const QString dir = m_env.root + QLatin1Char('/') + folder;
        QDir().mkpath(dir);
        QFile::copy(program(), dir + QStringLiteral("/lorvanetgame"));
        return dir + QStringLiteral("/lorvanetgame");
    }

    // The seventh value has two uses: for an alternate account it becomes the subuid of the
    // address (7788 in alternateAccountOpensItsOwnForm()), while the main account's address does
    // not contain it.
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
        // The Return key below goes to whichever window has the focus, so the box is focused first
        // and --sync waits until it really is.
        lvtest::xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), box }, &code);
        QCOMPARE(code, 0);
        lvtest::xdotool({ QStringLiteral("key"), QStringLiteral("Return") }, &code);
        QCOMPARE(code, 0);
        QVERIFY(game.waitForFinished(StartWaitMs));
        QCOMPARE(game.process().exitStatus(), QProcess::NormalExit);
        // A wrong command line still ends with exit code 0 once the box is closed; only the log
        // tells it from an ordinary end.
        QCOMPARE(game.process().exitCode(), 0);
        QVERIFY(game.lines().contains(QStringLiteral("warning: wrong command line (%1 values)").arg(count)));
        // A proper start logs "window:" with its title, so the absence of such a line shows that
        // no game window was made.
        for (const QString &line : game.lines())
            QVERIFY2(!line.startsWith(QLatin1String("window:")), qPrintable(line));
    }

    void crashLeavesTheGameWindowDump()
    {
        QTemporaryDir cwd;
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(program(), {}, cwd.path()));
        // Started without values, the program stays at its warning box, which gives a running
        // process to signal without loading any page.
        QVERIFY(!waitForWindow(game, QStringLiteral("^Warning$")).isEmpty());
        ::kill(pid_t(game.pid()), SIGSEGV);
        QVERIFY(game.waitForFinished(StartWaitMs));
        // The dump is written and the process still dies of the signal, so whoever started it sees
        // a crash and not a normal exit.
        QCOMPARE(game.process().exitStatus(), QProcess::CrashExit);
        // The dump lands in the working directory, which is why the program was started in a
        // temporary one.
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
        // The test makes the entry in the shared file that the program is expected to remove on
        // closing; the last check of this test looks for its pid.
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
        // procFile() gives nothing on failure, so this line first proves that the command line
        // could be read; otherwise the next check would pass without having looked.
        QVERIFY(!procFile(game.pid(), "cmdline").isEmpty());
        QVERIFY(!procFile(game.pid(), "cmdline").contains(secret.toUtf8()));
        // The kernel shows the environment block the process was started with, so unsetting the
        // variable alone would not take the token out of this file.
        QVERIFY(!procFile(game.pid(), "environ").contains(secret.toUtf8()));
        QVERIFY(!game.log().contains(secret));
        // The browser keeps its cache beside the program.
        QVERIFY(QFileInfo(m_env.root + QStringLiteral("/main/.cache")).isDir());

        // The close button at the right end of the title strip.
        const QString id = waitForWindow(game, QString::fromUtf8("^仙侠传说$"));
        QVERIFY(!id.isEmpty());
        QMap<QString, int> geometry;
        // With --shell each line reads NAME=number, split here at the first "=". Lines without a
        // number are stored as 0 and not used.
        for (const QString &line : lvtest::xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id }))
            geometry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        // The button is taken to lie 18 pixels in from the right edge and 12 below the top: a
        // window at X 100 with width 1000 is clicked at 1082. A changed title strip means changing
        // these offsets.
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
        // An alternate account's title has the account's display name before the game name; the
        // main account's title is the game name alone.
        QVERIFY(game.lines().contains(QString::fromUtf8("window: 小号甲 仙侠传说")));
    }

    // The client and the other game windows steer a running window through
    // its local server, one message to a connection.
    void commandsOverTheLocalSocket()
    {
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(install(QStringLiteral("commands")),
                           eightValues(QStringLiteral("tok3"), QStringLiteral("-1"), QStringLiteral("srv"))));
        const QString loaded = QStringLiteral("page loaded: ") + m_http.url(QStringLiteral("/games/1001/servers.html"));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs), qPrintable(game.log()));
        const QString title = QString::fromUtf8("^仙侠传说$");
        QVERIFY(!waitForWindow(game, title).isEmpty());
        // A hidden window is not found by the search, so this tells shown from hidden. It searches
        // anew on each call, as QTRY_VERIFY needs.
        const auto visible = [&] { return !lvtest::xWindowsOf(game.pid(), title).isEmpty(); };
        const QString server = lv::localServerPath(QString::number(game.pid()));
        const QByteArray own = QByteArray::number(game.pid());
        // Sends one message as the client does and waits until the window has read it.
        const auto say = [&](const QByteArray &message, const QString &summary) {
            const QString line = QStringLiteral("message: ") + summary;
            // Lines already logged are counted before sending, so the wait accepts only a new one.
            // Without this the second "hideall:false" would be satisfied by the line of the first.
            const int seen = game.count(line);
            QLocalSocket socket;
            socket.connectToServer(server);
            if (!socket.waitForConnected(5000))
                return false;
            socket.write(message);
            socket.flush();
            // disconnectFromServer() closes only after pending data has been written, so the
            // message is not cut off.
            socket.disconnectFromServer();
            return game.waitForLine(line, StartWaitMs, seen);
        };

        QVERIFY(say("hello", QStringLiteral("none")));
        QVERIFY(visible());
        QVERIFY(say("hideall:false", QStringLiteral("hideall false")));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(), StartWaitMs);
        // Another window's id, or the own one with more text, does nothing.
        QVERIFY(say("pid:" + QByteArray::number(game.pid() + 1), QStringLiteral("pid of another window")));
        // The text after "pid:" must equal the own pid as a whole; a match on its beginning would
        // accept this message and show the window.
        QVERIFY(say("pid:" + own + "token:x", QStringLiteral("pid of another window")));
        // No waiting is needed here: say() returns only after the window has logged both messages,
        // and the window is still hidden by "hideall:false".
        QVERIFY(!visible());
        QVERIFY(say("pid:" + own, QStringLiteral("pid")));
        QTRY_VERIFY_WITH_TIMEOUT(visible(), StartWaitMs);
        QVERIFY(say("hideall:false", QStringLiteral("hideall false")));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(), StartWaitMs);
        // The value is read without regard to case, so TRUE shows the window again.
        QVERIFY(say("hideall:TRUE", QStringLiteral("hideall true")));
        QTRY_VERIFY_WITH_TIMEOUT(visible(), StartWaitMs);

        // A new token is taken without loading the page again; it is never logged.
        QVERIFY(say("token:tok-renewed", QStringLiteral("token")));
        // Outside full screen "show:normal" restores the window all the same.
        const int restored = game.count(QStringLiteral("restored to normal"));
        QVERIFY(say("show:normal", QStringLiteral("show:normal")));
        // QCOMPARE does not wait, so the restore has to be logged by the time say() has seen the
        // line of the message itself.
        QCOMPARE(game.count(QStringLiteral("restored to normal")), restored + 1);
        // Still the single load from the start: neither the new token nor the restore loaded the
        // page again.
        QCOMPARE(game.count(loaded), 1);
        QVERIFY(!game.log().contains(QLatin1String("tok-renewed")));

        // A sender that keeps its connection open has it closed after one message.
        QLocalSocket lingering;
        lingering.connectToServer(server);
        QVERIFY(lingering.waitForConnected(5000));
        const int none = game.count(QStringLiteral("message: none"));
        lingering.write("garbage");
        lingering.flush();
        // The test never disconnects this socket, so reaching the unconnected state can only come
        // from the window's side. The count below must rise by exactly one, from the 1 left by
        // "hello" to 2.
        QTRY_VERIFY_WITH_TIMEOUT(lingering.state() == QLocalSocket::UnconnectedState, StartWaitMs);
        QCOMPARE(game.count(QStringLiteral("message: none")), none + 1);
        QVERIFY(visible());
    }
};

// The windows belong to the started programs; this process needs only an event loop, so it runs
// without a GUI application object.
QTEST_GUILESS_MAIN(tst_GameWindowProcess)
#include "tst_gamewindowprocess.moc"
