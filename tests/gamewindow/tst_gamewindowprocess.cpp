#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <unistd.h>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvhttpserver.h"
#include "lvlocalflood.h"
#include "lvlocalserver.h"
#include "lvpaths.h"
#include "lvsessionbus.h"
#include "lvtestenv.h"
#include "lvuilogprocess.h"
#include "lvwebengine.h"
#include "lvxdotool.h"
#include "procstatus.h"
#include "rpcservice.h"
#include "zkwebpanepage.h"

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

// The X geometry of window `id` (its position on the screen and its size).
QRect windowGeometry(const QString &id)
{
    QMap<QString, int> g;
    for (const QString &line : lvtest::xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id }))
        g.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(g.value(QStringLiteral("X")), g.value(QStringLiteral("Y")), g.value(QStringLiteral("WIDTH")),
                 g.value(QStringLiteral("HEIGHT")));
}

// A page that asks alert() again as soon as the last one was answered.
const QByteArray AlertLoopPage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>alerts</p>"
                                 "<script>var n = 0; setTimeout(function () { for (;;) alert('第' + (++n) + '次'); }, 0);"
                                 "</script></body></html>";

// A page whose every click asks for a file again and again.
const QByteArray ChooserLoopPage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                   "<body style=\"margin:0\"><div id=\"all\" style=\"width:100vw;height:100vh\">"
                                   "files</div><input id=\"f\" type=\"file\" style=\"display:none\">"
                                   "<script>document.getElementById('all').onclick = function () {"
                                   " for (var i = 0; i < 51; ++i) document.getElementById('f').click(); };"
                                   "</script></body></html>";

// The renderers working for process `pid`: the browser's helpers forked by
// its zygote (their command line stays the zygote's), or started as renderers.
QList<qint64> renderersOf(qint64 pid)
{
    QMultiMap<qint64, qint64> children;
    QList<qint64> renderers;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        // Past the command name in parentheses: state, then the parent.
        const QByteArray stat = procFile(child, "stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), child);
    }
    QList<qint64> walk { pid };
    while (!walk.isEmpty()) {
        const qint64 parent = walk.takeFirst();
        const bool zygote = procFile(parent, "cmdline").contains("--type=zygote");
        for (qint64 child : children.values(parent)) {
            walk << child;
            if (zygote || procFile(child, "cmdline").contains("--type=renderer"))
                renderers << child;
        }
    }
    return renderers;
}

// Titles of every window of process `pid` that has one, shown or not.
QStringList windowTitles(qint64 pid)
{
    QStringList titles;
    const QStringList ids = lvtest::xdotool({ QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid),
                                              QStringLiteral("--name"), QStringLiteral(".") });
    for (const QString &id : ids)
        titles << lvtest::xdotool({ QStringLiteral("getwindowname"), id }).join(QLatin1Char('\n'));
    return titles;
}

bool xdo(const QStringList &arguments)
{
    int code = -1;
    lvtest::xdotool(arguments, &code);
    return code == 0;
}

bool clickAt(const QPoint &p)
{
    return xdo({ QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
                 QStringLiteral("1") });
}

} // namespace

class TestGameWindowProcess : public QObject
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

    // The program with the Almanac library beside it, as installed.
    QString installWithAlmanac(const QString &folder)
    {
        const QString path = install(folder);
        QFile::copy(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/libAlmanac.so"),
                    QFileInfo(path).absolutePath() + QStringLiteral("/libAlmanac.so"));
        return path;
    }

    // Sends one message as the client does and waits until the window has read it.
    static bool say(lvtest::UiLogProcess &game, const QByteArray &message, const QString &summary)
    {
        const QString line = QStringLiteral("message: ") + summary;
        const int seen = game.count(line);
        QLocalSocket socket;
        socket.connectToServer(lv::localServerPath(QString::number(game.pid())));
        if (!socket.waitForConnected(5000))
            return false;
        socket.write(message);
        socket.flush();
        socket.disconnectFromServer();
        return game.waitForLine(line, StartWaitMs, seen);
    }

    // A main account's window whose assistant opens at start (as a press on
    // its label would) once the service, held `holdSeconds`, answered.
    bool startWithAssistant(lvtest::UiLogProcess &game, RpcService &rpc, const QString &folder, int holdSeconds)
    {
        if (!rpc.start() || !rpc.usePlatformIni(m_env.root))
            return false;
        rpc.setFaults(QJsonObject { { QStringLiteral("slow"), QJsonObject { { QStringLiteral("call"), holdSeconds } } } });
        game.environment().insert(QStringLiteral("LORVANET_PLATFORM_INI"), qEnvironmentVariable("LORVANET_PLATFORM_INI"));
        game.environment().insert(QStringLiteral("LORVANETGAME_ENTER_ALTERNATE_FOR_TESTING"), QStringLiteral("nobody"));
        return game.start(installWithAlmanac(folder), eightValues(QStringLiteral("tok"), QStringLiteral("-1"),
                                                                 QStringLiteral("srv")));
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
        const QString box = waitForWindow(game, QString::fromUtf8("^警告$"));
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
        QVERIFY(!waitForWindow(game, QString::fromUtf8("^警告$")).isEmpty());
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
        const auto visible = [&] { return !lvtest::xWindowsOf(game.pid(), title).isEmpty(); };
        const QString server = lv::localServerPath(QString::number(game.pid()));
        const QByteArray own = QByteArray::number(game.pid());
        // Sends one message as the client does and waits until the window has read it.
        const auto say = [&](const QByteArray &message, const QString &summary) {
            const QString line = QStringLiteral("message: ") + summary;
            const int seen = game.count(line);
            QLocalSocket socket;
            socket.connectToServer(server);
            if (!socket.waitForConnected(5000))
                return false;
            socket.write(message);
            socket.flush();
            socket.disconnectFromServer();
            return game.waitForLine(line, StartWaitMs, seen);
        };

        QVERIFY(say("hello", QStringLiteral("none")));
        QVERIFY(visible());
        QVERIFY(say("hideall:false", QStringLiteral("hideall false")));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(), StartWaitMs);
        // Another window's id, or the own one with more text, does nothing.
        QVERIFY(say("pid:" + QByteArray::number(game.pid() + 1), QStringLiteral("pid of another window")));
        QVERIFY(say("pid:" + own + "token:x", QStringLiteral("pid of another window")));
        QVERIFY(!visible());
        QVERIFY(say("pid:" + own, QStringLiteral("pid")));
        QTRY_VERIFY_WITH_TIMEOUT(visible(), StartWaitMs);
        QVERIFY(say("hideall:false", QStringLiteral("hideall false")));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(), StartWaitMs);
        QVERIFY(say("hideall:TRUE", QStringLiteral("hideall true")));
        QTRY_VERIFY_WITH_TIMEOUT(visible(), StartWaitMs);

        // A new token is taken without loading the page again; it is never logged.
        QVERIFY(say("token:tok-renewed", QStringLiteral("token")));
        // Outside full screen "show:normal" restores the window all the same.
        const int restored = game.count(QStringLiteral("restored to normal"));
        QVERIFY(say("show:normal", QStringLiteral("show:normal")));
        QCOMPARE(game.count(QStringLiteral("restored to normal")), restored + 1);
        QCOMPARE(game.count(loaded), 1);
        QVERIFY(!game.log().contains(QLatin1String("tok-renewed")));

        // A sender that keeps its connection open has it closed after one message.
        QLocalSocket lingering;
        lingering.connectToServer(server);
        QVERIFY(lingering.waitForConnected(5000));
        const int none = game.count(QStringLiteral("message: none"));
        lingering.write("garbage");
        lingering.flush();
        QTRY_VERIFY_WITH_TIMEOUT(lingering.state() == QLocalSocket::UnconnectedState, StartWaitMs);
        QCOMPARE(game.count(QStringLiteral("message: none")), none + 1);
        QVERIFY(visible());
    }

    // Hide-all hides the assistant with the game, also one whose list was
    // still on its way, and show-all puts both back where they stood.
    void hideAllTakesTheAssistantAlong()
    {
        RpcService rpc;
        lvtest::UiLogProcess game(Category);
        QVERIFY(startWithAssistant(game, rpc, QStringLiteral("hideall"), 2));
        const QString gameTitle = QString::fromUtf8("^仙侠传说$");
        const QString assistantTitle = QString::fromUtf8("^小号助手 仙侠传说$");
        const QString gameWindow = waitForWindow(game, gameTitle);
        QVERIFY2(!gameWindow.isEmpty(), qPrintable(game.log()));
        // The list was asked for: hide all while the service holds it.
        QVERIFY(QTest::qWaitFor([&] { return !RpcService::steps(rpc.log(), QStringLiteral("call")).isEmpty(); },
                                StartWaitMs));
        QVERIFY(say(game, "hideall:false", QStringLiteral("hideall false")));
        QVERIFY(game.waitForLine(QStringLiteral("assistant: kept hidden with the game"), StartWaitMs));
        QVERIFY(lvtest::xWindowsOf(game.pid(), gameTitle).isEmpty());
        QVERIFY(lvtest::xWindowsOf(game.pid(), assistantTitle).isEmpty());

        QVERIFY(say(game, "hideall:true", QStringLiteral("hideall true")));
        QString assistant;
        QVERIFY(QTest::qWaitFor([&] {
            assistant = lvtest::xWindowsOf(game.pid(), assistantTitle).value(0);
            return !assistant.isEmpty();
        }, StartWaitMs));
        // Both moved by the player, then hidden and shown again.
        const QString shownGame = waitForWindow(game, gameTitle);
        QVERIFY(xdo({ QStringLiteral("windowmove"), shownGame, QStringLiteral("260"), QStringLiteral("210") }));
        QVERIFY(xdo({ QStringLiteral("windowmove"), assistant, QStringLiteral("820"), QStringLiteral("140") }));
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(shownGame).topLeft(), QPoint(260, 210), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(assistant).topLeft(), QPoint(820, 140), 10000);
        QVERIFY(say(game, "hideall:false", QStringLiteral("hideall false")));
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(game.pid(), gameTitle).isEmpty(), StartWaitMs);
        QVERIFY(lvtest::xWindowsOf(game.pid(), assistantTitle).isEmpty());
        QVERIFY(say(game, "hideall:true", QStringLiteral("hideall true")));
        QString again, againAssistant;
        QVERIFY(QTest::qWaitFor([&] {
            again = lvtest::xWindowsOf(game.pid(), gameTitle).value(0);
            againAssistant = lvtest::xWindowsOf(game.pid(), assistantTitle).value(0);
            return !again.isEmpty() && !againAssistant.isEmpty();
        }, StartWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(again).topLeft(), QPoint(260, 210), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(againAssistant).topLeft(), QPoint(820, 140), 10000);
        const QString shots = qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/../shots");
        QDir().mkpath(shots);
        QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"),
                                                      shots + QStringLiteral("/gamewindow-hideall-shown.png") });
    }

    // The program ends with its game window, never with its assistant: here
    // the game window, hidden by hide-all and brought forward by the client,
    // no longer counts as a main window, and the assistant is the last one.
    void closingTheAssistantLeavesTheGameRunning()
    {
        RpcService rpc;
        lvtest::UiLogProcess game(Category);
        QVERIFY(startWithAssistant(game, rpc, QStringLiteral("assistantclose"), 2));
        const QString gameTitle = QString::fromUtf8("^仙侠传说$");
        const QString assistantTitle = QString::fromUtf8("^小号助手 仙侠传说$");
        QVERIFY2(!waitForWindow(game, gameTitle).isEmpty(), qPrintable(game.log()));
        QVERIFY(QTest::qWaitFor([&] { return !RpcService::steps(rpc.log(), QStringLiteral("call")).isEmpty(); },
                                StartWaitMs));
        QVERIFY(say(game, "hideall:false", QStringLiteral("hideall false")));
        QVERIFY(say(game, "pid:" + QByteArray::number(game.pid()), QStringLiteral("pid")));
        QVERIFY(game.waitForLine(QStringLiteral("assistant: opened with 0 accounts"), StartWaitMs));
        const QString assistant = waitForWindow(game, assistantTitle);
        QVERIFY(!assistant.isEmpty());
        QVERIFY(xdo({ QStringLiteral("windowmove"), assistant, QStringLiteral("800"), QStringLiteral("120") }));
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(assistant).topLeft(), QPoint(800, 120), 10000);
        // Its close button, the right one of the two in its title bar.
        const QRect box = windowGeometry(assistant);
        QVERIFY(clickAt(QPoint(box.right() - 14, box.top() + 14)));
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(game.pid(), assistantTitle).isEmpty(), StartWaitMs);
        // Still there: it answers a message, and it is listed as open.
        QVERIFY(say(game, "hello", QStringLiteral("none")));
        QCOMPARE(game.process().state(), QProcess::Running);
        QVERIFY(!lvtest::xWindowsOf(game.pid(), gameTitle).isEmpty());
        QVERIFY(kw::getWindowHandleByPid(static_cast<unsigned long>(game.pid())) != 0);
    }

    // A page that asks alert() in a loop: each one in a window of ours titled
    // in Chinese, without the address (which carries uid and token); from
    // the second on it carries the box that stops the page's dialogs, and
    // only a tick there stops them. Hide-all, the close button and a
    // termination request (the client's or the setup engine's) work while
    // one is open.
    void pageDialogsLeaveTheWindowUsable_data()
    {
        QTest::addColumn<int>("answered"); // before the window is closed
        QTest::addColumn<bool>("stop"); // the last answer ticks the box
        QTest::addColumn<bool>("byCloseButton");
        QTest::newRow("close button, dialog open") << 0 << false << true;
        QTest::newRow("termination request, dialog open") << 0 << false << false;
        QTest::newRow("close button, fifth dialog shown") << 4 << false << true;
        QTest::newRow("close button, dialogs stopped by the player") << 2 << true << true;
    }

    void pageDialogsLeaveTheWindowUsable()
    {
        QFETCH(int, answered);
        QFETCH(bool, stop);
        QFETCH(bool, byCloseButton);
        const QString token = QStringLiteral("tok-dialog-4711");
        m_http.putFile(QStringLiteral("games/1001/alerts.html"), AlertLoopPage);
        QStringList values = eightValues(token, QStringLiteral("-1"), QStringLiteral("srv"));
        values[2] = m_http.url(QStringLiteral("/games/1001/alerts.html?gameid=1001"));
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(install(QStringLiteral("dialogs")), values));
        const QString gameTitle = QString::fromUtf8("^仙侠传说$");
        const QString dialogTitle = QString::fromUtf8("^提示$");
        const QString gameWindow = waitForWindow(game, gameTitle);
        QVERIFY2(!gameWindow.isEmpty(), qPrintable(game.log()));
        const QString first = QStringLiteral("page dialog: alert");
        const QString later = QStringLiteral("page dialog: alert, with the stop box");
        QVERIFY2(game.waitForLine(first, StartWaitMs), qPrintable(game.log()));
        QVERIFY(!waitForWindow(game, dialogTitle).isEmpty());

        for (int i = 1; i <= answered; ++i) {
            if (stop && i == answered) {
                // From the answer to the box, tick it, and answer.
                QVERIFY(lvtest::pressKeyInWindow(game.pid(), dialogTitle, QStringLiteral("shift+Tab"), StartWaitMs));
                QVERIFY(lvtest::pressKeyInWindow(game.pid(), dialogTitle, QStringLiteral("space"), StartWaitMs));
            }
            QVERIFY(lvtest::pressKeyInWindow(game.pid(), dialogTitle, QStringLiteral("Return"), StartWaitMs));
            if (!(stop && i == answered))
                QVERIFY2(game.waitForLine(later, StartWaitMs, i - 1), qPrintable(game.log()));
        }
        // The page asked each time right after the answer, also the fifth time.
        QCOMPARE(game.count(first), 1);
        QCOMPARE(game.count(later), stop ? answered - 1 : answered);
        if (stop) {
            // Stopped by the player: told of once, answered as cancelled.
            QVERIFY(game.waitForLine(QStringLiteral("page dialogs stopped by the player"), StartWaitMs));
            QVERIFY(game.waitForLine(QStringLiteral("page dialog refused: alert"), StartWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(game.pid(), dialogTitle).isEmpty(), StartWaitMs);
            QCOMPARE(game.count(later), answered - 1);
        }
        const bool dialogOpen = !stop;
        const QString shots = qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/../shots");
        QDir().mkpath(shots);
        if (answered > 0 && !stop)
            QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"),
                                                          shots + QStringLiteral("/gamewindow-page-dialog-stop-box.png") });

        // The client's hide-all takes the dialog along and brings it back.
        QVERIFY(say(game, "hideall:false", QStringLiteral("hideall false")));
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(game.pid(), gameTitle).isEmpty(), StartWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(game.pid(), dialogTitle).isEmpty(), StartWaitMs);
        QVERIFY(say(game, "hideall:true", QStringLiteral("hideall true")));
        QTRY_VERIFY_WITH_TIMEOUT(!lvtest::xWindowsOf(game.pid(), gameTitle).isEmpty(), StartWaitMs);
        if (dialogOpen)
            QTRY_VERIFY_WITH_TIMEOUT(!lvtest::xWindowsOf(game.pid(), dialogTitle).isEmpty(), StartWaitMs);

        const QStringList titles = windowTitles(game.pid());
        QVERIFY(titles.contains(QString::fromUtf8("仙侠传说")));
        QCOMPARE(titles.contains(QString::fromUtf8("提示")), dialogOpen);
        for (const QString &title : titles)
            QVERIFY2(!title.contains(token) && !title.contains(QLatin1String("127.0.0.1")), qPrintable(title));

        QElapsedTimer closing;
        if (byCloseButton) {
            const QRect frame = windowGeometry(waitForWindow(game, gameTitle));
            QVERIFY(clickAt(QPoint(frame.right() - 17, frame.top() + 12)));
        } else {
            ::kill(pid_t(game.pid()), SIGTERM);
        }
        closing.start();
        QVERIFY2(game.waitForFinished(StartWaitMs), qPrintable(game.log()));
        QCOMPARE(game.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.process().exitCode(), 0);
        // The figure the player feels; the wait above only catches a window that hangs.
        qInfo("closed %lld ms after the request", qint64(closing.elapsed()));
        QVERIFY(!game.log().contains(token));
    }

    // A page asking for a file in a loop (the browser hands its requests on
    // one after the other) gets one chooser at a time, of ours, not modal:
    // the client's commands, hide-all and the close button work while it is
    // open; after a few in a row the rest are answered as cancelled; and
    // nothing lands in the player's configuration.
    void fileChooserLoopLeavesTheWindowUsable_data()
    {
        QTest::addColumn<int>("cancelled"); // before the window is closed
        QTest::newRow("closed with a chooser open") << 0;
        QTest::newRow("closed after the choosers in a row") << ZKWebPanePage::MaxChoosersInARow;
    }

    void fileChooserLoopLeavesTheWindowUsable()
    {
        QFETCH(int, cancelled);
        m_http.putFile(QStringLiteral("games/1001/files.html"), ChooserLoopPage);
        QStringList values = eightValues(QStringLiteral("tok"), QStringLiteral("-1"), QStringLiteral("srv"));
        values[2] = m_http.url(QStringLiteral("/games/1001/files.html?gameid=1001"));
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(install(QStringLiteral("chooser")), values));
        const QString gameTitle = QString::fromUtf8("^仙侠传说$");
        const QString chooserTitle = QString::fromUtf8("^打开$");
        const QString shown = QStringLiteral("page dialog: file chooser");
        const QString loaded = QStringLiteral("page loaded: ") + m_http.url(QStringLiteral("/games/1001/files.html"));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs), qPrintable(game.log()));
        const QRect frame = windowGeometry(waitForWindow(game, gameTitle));
        // Clicks the page until it asked (`line` logged more than `seen`
        // times): a page just loaded may not take the first click yet.
        const auto clickUntil = [&](const QString &line, int seen) {
            QDeadlineTimer deadline(StartWaitMs);
            while (!deadline.hasExpired()) {
                if (!clickAt(frame.center()))
                    return false;
                if (game.waitForLine(line, 3000, seen))
                    return true;
            }
            return false;
        };
        QVERIFY2(clickUntil(shown, 0), qPrintable(game.log()));
        QVERIFY(!waitForWindow(game, chooserTitle).isEmpty());
        QCOMPARE(lvtest::xWindowsOf(game.pid(), chooserTitle).size(), 1);

        QVERIFY(say(game, "hello", QStringLiteral("none")));
        QVERIFY(say(game, "hideall:false", QStringLiteral("hideall false")));
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(game.pid(), chooserTitle).isEmpty(), StartWaitMs);
        QVERIFY(say(game, "hideall:true", QStringLiteral("hideall true")));
        QTRY_COMPARE_WITH_TIMEOUT(lvtest::xWindowsOf(game.pid(), chooserTitle).size(), 1, StartWaitMs);
        QCOMPARE(game.count(shown), 1);

        // The player cancels and clicks the page again right away, which asks again.
        for (int i = 1; i <= cancelled; ++i) {
            QVERIFY(lvtest::pressKeyInWindow(game.pid(), chooserTitle, QStringLiteral("Escape"), StartWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(game.pid(), chooserTitle).isEmpty(), StartWaitMs);
            if (i < cancelled)
                QVERIFY2(clickUntil(shown, i), qPrintable(game.log()));
        }
        if (cancelled > 0) {
            // One more in a row: told of, answered as cancelled, nothing shown.
            QVERIFY2(clickUntil(QStringLiteral("page dialog refused: file chooser"), 0), qPrintable(game.log()));
            QVERIFY(lvtest::xWindowsOf(game.pid(), chooserTitle).isEmpty());
            QCOMPARE(game.count(shown), ZKWebPanePage::MaxChoosersInARow);
        } else {
            // The chooser stands over the small window: moved aside, as the
            // player would, to reach the close button.
            const QString chooser = waitForWindow(game, chooserTitle);
            QVERIFY(xdo({ QStringLiteral("windowmove"), chooser, QStringLiteral("0"), QStringLiteral("400") }));
            QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(chooser).topLeft(), QPoint(0, 400), 10000);
        }

        QElapsedTimer closing;
        const QRect window = windowGeometry(waitForWindow(game, gameTitle));
        QVERIFY(clickAt(QPoint(window.right() - 17, window.top() + 12)));
        closing.start();
        QVERIFY2(game.waitForFinished(StartWaitMs), qPrintable(game.log()));
        QCOMPARE(game.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.process().exitCode(), 0);
        qInfo("closed %lld ms after the request", qint64(closing.elapsed()));
        // The choosers were made and went with the program: had one kept its
        // state, the file would be there now.
        QVERIFY(!QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QtProject.conf")));
        QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/.config/QtProject.conf")));
    }

    // A page whose renderer ends (here killed, as the system does to one that
    // took too much memory): the window says so in place of the page, its
    // button loads the page again, the close button still works, and no
    // renderer is left after the window.
    void deadRendererIsToldAndReloads()
    {
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(install(QStringLiteral("renderer")),
                           eightValues(QStringLiteral("tok"), QStringLiteral("-1"), QStringLiteral("srv"))));
        const QString loaded = QStringLiteral("page loaded: ") + m_http.url(QStringLiteral("/games/1001/servers.html"));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs), qPrintable(game.log()));
        const QString gameTitle = QString::fromUtf8("^仙侠传说$");
        QVERIFY(!waitForWindow(game, gameTitle).isEmpty());
        const QList<qint64> renderers = renderersOf(game.pid());
        QVERIFY2(!renderers.isEmpty(), "no renderer found");
        for (qint64 renderer : renderers)
            ::kill(pid_t(renderer), SIGKILL);
        QVERIFY2(game.waitForLine(QStringLiteral("page stopped: killed, exit code 9"), StartWaitMs),
                 qPrintable(game.log()));
        QVERIFY(game.log().contains(QLatin1String("The game page's renderer killed (exit code 9)")));
        const QString shots = qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/../shots");
        QDir().mkpath(shots);
        QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"),
                                                      shots + QStringLiteral("/gamewindow-page-stopped.png") });

        // The word's button has the keyboard: it loads the page again.
        QVERIFY(lvtest::pressKeyInWindow(game.pid(), gameTitle, QStringLiteral("space"), StartWaitMs));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs, 1), qPrintable(game.log()));
        QList<qint64> again;
        QTRY_VERIFY_WITH_TIMEOUT(!(again = renderersOf(game.pid())).isEmpty(), StartWaitMs);

        const QRect frame = windowGeometry(waitForWindow(game, gameTitle));
        QVERIFY(clickAt(QPoint(frame.right() - 17, frame.top() + 12)));
        QVERIFY2(game.waitForFinished(StartWaitMs), qPrintable(game.log()));
        QCOMPARE(game.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.process().exitCode(), 0);
        for (qint64 renderer : again)
            QTRY_VERIFY2_WITH_TIMEOUT(procFile(renderer, "cmdline").isEmpty(), "a renderer outlived its window",
                                      StartWaitMs);
    }

    // A sender that drips its message a byte at a time is cut, and the half
    // it sent never becomes the window's token.
    void halfMessageIsNeverTaken()
    {
        lvtest::UiLogProcess game(Category);
        QVERIFY(game.start(install(QStringLiteral("drip")),
                           eightValues(QStringLiteral("tok"), QStringLiteral("-1"), QStringLiteral("srv"))));
        const QString loaded = QStringLiteral("page loaded: ") + m_http.url(QStringLiteral("/games/1001/servers.html"));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs), qPrintable(game.log()));
        QLocalSocket drip;
        drip.connectToServer(lv::localServerPath(QString::number(game.pid())));
        QVERIFY(drip.waitForConnected(5000));
        const QByteArray message = "token:" + QByteArray(400, 'h');
        int sent = 0;
        QTimer step;
        connect(&step, &QTimer::timeout, this, [&] {
            if (drip.state() != QLocalSocket::ConnectedState || sent == message.size())
                return;
            drip.write(message.mid(sent++, 1));
            drip.flush();
        });
        step.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(drip.state() == QLocalSocket::UnconnectedState, StartWaitMs);
        step.stop();
        QVERIFY2(sent < message.size(), "the whole message went through");
        QVERIFY2(game.waitForLine(QStringLiteral("local connection dropped: too slow"), StartWaitMs),
                 qPrintable(game.log()));
        // Messages are handled in turn: one read after the drip was ended.
        QVERIFY(say(game, "hello", QStringLiteral("none")));
        QCOMPARE(game.count(QStringLiteral("message: token")), 0);
        QVERIFY(say(game, "token:whole", QStringLiteral("token")));
    }

    // A same-user program holding a thousand connections a second open, with
    // the window at the usual descriptor limit: the window holds no more
    // than its budget of them, keeps its socket, and answers the next
    // command as soon as the flood is over.
    void localSocketFloodLeavesTheWindowReachable()
    {
        lvtest::UiLogProcess game(Category);
        const QStringList values = eightValues(QStringLiteral("tok"), QStringLiteral("-1"), QStringLiteral("srv"));
        QVERIFY(game.start(QStringLiteral("prlimit"),
                           QStringList { QStringLiteral("--nofile=1024:1024"), QStringLiteral("--"),
                                         install(QStringLiteral("flood")) }
                               + values));
        const QString loaded = QStringLiteral("page loaded: ") + m_http.url(QStringLiteral("/games/1001/servers.html"));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs), qPrintable(game.log()));
        QVERIFY(procFile(game.pid(), "limits").contains("Max open files            1024"));
        const QString server = lv::localServerPath(QString::number(game.pid()));
        QVERIFY(say(game, "hello", QStringLiteral("none")));
        const int before = int(lvtest::openFileTargets(game.pid()).size());

        lvtest::LocalFlood flood;
        const int made = flood.runInChild(server, 1000, 1000);
        // A flood several times the budget. How many of the thousand get in
        // follows how fast the window takes them from its backlog, which a
        // loaded machine or a sanitizer build slows.
        QVERIFY2(made > 3 * lv::LocalServer::MaxConnections, qPrintable(QString::number(made)));
        // Still listening at its path, and not holding the flood.
        QVERIFY(QFileInfo::exists(server));
        const int during = int(lvtest::openFileTargets(game.pid()).size());
        QVERIFY2(during <= before + lv::LocalServer::MaxConnections + 8,
                 qPrintable(QStringLiteral("%1 descriptors before, %2 during").arg(before).arg(during)));
        flood.stop();
        // The flood is one burst in the log: its first drop and a count.
        const auto burst = [&](const QString &start) {
            QStringList found;
            for (const QString &line : game.lines())
                if (line.startsWith(start))
                    found << line;
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!burst(QStringLiteral("local connections dropped: ")).isEmpty(), StartWaitMs);
        QCOMPARE(burst(QStringLiteral("local connection dropped: ")),
                 QStringList { QStringLiteral("local connection dropped: too many waiting") });
        const QStringList more = burst(QStringLiteral("local connections dropped: "));
        QCOMPARE(more.size(), 1);
        QVERIFY2(more.first().section(QLatin1Char(' '), 3, 3).toInt() >= made - lv::LocalServer::MaxConnections - 1,
                 qPrintable(more.first()));

        QElapsedTimer answering;
        answering.start();
        const QByteArray other = "pid:" + QByteArray::number(game.pid() + 1);
        QVERIFY2(say(game, other, QStringLiteral("pid of another window")), qPrintable(game.log()));
        qInfo("answered %lld ms after the flood", qint64(answering.elapsed()));
        QCOMPARE(game.process().state(), QProcess::Running);
    }

    // A session bus that takes connections and never answers: the window
    // shows all the same, soon after the bus's time to answer.
    void unansweringSessionBusKeepsNoWindowWaiting()
    {
        QLocalServer silent;
        QVERIFY(silent.listen(m_env.root + QStringLiteral("/silent-bus")));
        lvtest::UiLogProcess game(Category);
        game.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                  QStringLiteral("unix:path=") + silent.fullServerName());
        QVERIFY(game.start(install(QStringLiteral("silentbus")),
                           eightValues(QStringLiteral("tok"), QStringLiteral("-1"), QStringLiteral("srv"))));
        const QString loaded = QStringLiteral("page loaded: ") + m_http.url(QStringLiteral("/games/1001/servers.html"));
        QVERIFY2(game.waitForLine(loaded, StartWaitMs), qPrintable(game.log()));
        QVERIFY(!waitForWindow(game, QString::fromUtf8("^仙侠传说$")).isEmpty());
        // The bus was greeted and given up.
        QVERIFY2(game.log().contains(QStringLiteral("did not answer in %1 ms; running without it")
                                         .arg(lv::SessionBusAnswerMs)),
                 qPrintable(game.log()));
        QVERIFY(say(game, "hello", QStringLiteral("none")));
    }

    // A game window whose browser cannot start tells the player so, and the
    // log says why, instead of ending without a word.
    void browserThatCannotStartTellsThePlayer_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("as root with the browser's sandbox on")
            << "QTWEBENGINE_DISABLE_SANDBOX" << "" << "running as root with the browser sandbox on";
        QTest::newRow("helper program missing")
            << "QTWEBENGINEPROCESS_PATH" << "/nonexistent/QtWebEngineProcess"
            << "the browser's helper program is missing: /nonexistent/QtWebEngineProcess";
    }

    void browserThatCannotStartTellsThePlayer()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        lvtest::UiLogProcess game(Category);
        if (value.isEmpty()) {
            if (::geteuid() != 0)
                QSKIP("only root meets the browser's refusal of its sandbox");
            game.environment().remove(variable);
        } else {
            game.environment().insert(variable, value);
        }
        QVERIFY(game.start(install(QStringLiteral("nobrowser")),
                           eightValues(QStringLiteral("tok"), QStringLiteral("-1"), QStringLiteral("srv"))));
        QVERIFY2(lvtest::pressKeyInWindow(game.pid(), QString::fromUtf8("^警告$"), QStringLiteral("Return"), StartWaitMs),
                 qPrintable(game.log()));
        QVERIFY(game.waitForFinished(StartWaitMs));
        QCOMPARE(game.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.process().exitCode(), 1);
        QVERIFY(game.lines().contains(QStringLiteral("warning: browser cannot start")));
        QVERIFY2(game.log().contains(QStringLiteral("The game window cannot start its browser: ") + reason),
                 qPrintable(game.log()));
        // No game page was asked for.
        QVERIFY(!game.log().contains(QLatin1String("page loaded")));
    }
};

QTEST_GUILESS_MAIN(TestGameWindowProcess)
#include "tst_gamewindowprocess.moc"
