#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTest>

#include "gamelaunchmessage.h"
#include "lvclientprocess.h"
#include "lvhttpserver.h"
#include "lvwebengine.h"
#include "lvxwindow.h"
#include "pngbytes.h"
#include "prosodyfixture.h"
#include "rpcservice.h"

// The whole way of an alternate account's game window on a real X display:
// the real client logs in against a private Prosody, opens the recent game
// from the PHP RPC service's list, and that real game window's account
// assistant presses "进入" on an alternate's row; the client starts a second
// game window for the alternate, on the sub-servers page the game page named
// when it lies on the game's host, else on the games list's own page. The
// same request from a process that is not one of the client's game windows
// is refused.
using namespace lvclient;

namespace {

const QString Account = QStringLiteral("demo");
const QString Password = QStringLiteral("demo-pass");
const QString Uid = QStringLiteral("10001");
const QString GameName = QStringLiteral("三国霸业");
const QString GameId = QStringLiteral("1002");
// The demo alternate of the RPC service's data, and its note.
const QString Alternate = QStringLiteral("cangku01");
const QString AlternateUid = QStringLiteral("20001");
const QString AlternateNote = QStringLiteral("仓库号");
const int WindowWaitMs = 60000;

// The command line of a process: program and arguments.
QStringList commandLine(const QString &pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray &a : f.readAll().split('\0'))
        args << QString::fromUtf8(a);
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast(); // after the final NUL
    return args;
}

// Child processes of `pid` that run the game window program.
QList<QStringList> gameWindowsOf(qint64 pid)
{
    QList<QStringList> windows;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString &child : QString::fromLatin1(f.readAll()).split(' ', Qt::SkipEmptyParts)) {
            const QStringList args = commandLine(child);
            if (!args.isEmpty() && QFileInfo(args.first()).fileName() == QLatin1String("lorvanetgame"))
                windows << (QStringList {child} + args.mid(1));
        }
    }
    return windows;
}

} // namespace

class TestAlternateLaunchFlow : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;
    RpcService m_rpc;
    lvtest::HttpServer m_http;
    // Another host, where a game page may place its sub-servers page.
    lvtest::HttpServer m_foreign;

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = notReady({QStringLiteral("lorvanet"), QStringLiteral("lorvanetgame")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        allowWebEngineAsRoot();
        m_server.addAccount(Account, Password);
        m_server.setCard(Account, {{"uid", Uid}, {"nick_name", "演示"}, {"username", Account}});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY2(m_rpc.start(), "the PHP RPC service did not start");
        QVERIFY2(m_http.start(), "the HTTP server did not start");
        QVERIFY2(m_foreign.start(), "the second HTTP server did not start");
        m_http.putFile("games/" + GameId + "/client.png", lvtest::pngBytes(22, 22, "#e07a2f"));
        m_rpc.setData("apps", QJsonArray {QJsonObject {
                                  {"name", GameName},
                                  {"app_img", m_http.url("/games/" + GameId + "/app.png")},
                                  {"id", GameId},
                                  {"client_img", m_http.url("/games/" + GameId + "/client.png")},
                                  {"serverlist_url", m_http.url("/games/" + GameId + "/servers.html?gameid=" + GameId)},
                                  {"ico", m_http.url("/games/" + GameId + "/ico.png")},
                                  {"recommend", true},
                                  {"played", true}}});
        m_rpc.setData("play_log", QJsonArray {QJsonObject {{"gid", GameId}, {"sid", "7"}, {"name", GameName}}});
        m_http.putFile("games/" + GameId + "/list.html",
                       QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                      "<body style=\"margin:0\"><a id=\"s5\" href=\"%1\" style=\"display:block;"
                                      "width:240px;height:120px;background:#fc0\">5 服</a></body></html>")
                           .arg(serverPage().toHtmlEscaped())
                           .toUtf8());
    }

    QString subServersPage() const { return m_http.url("/games/" + GameId + "/subservers.html?gameid=" + GameId + "&list=sub"); }
    QString foreignSubServersPage() const
    {
        return m_foreign.url("/games/" + GameId + "/subservers.html?gameid=" + GameId + "&list=sub");
    }
    // The game's page: its sub-servers page `subServers`, and its server
    // list inside a frame in the top left corner.
    void putGamePage(const QString &subServers)
    {
        m_http.putFile("games/" + GameId + "/servers.html",
                       QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                      "<meta name=\"win-subservers\" content=\"%1\">"
                                      "<style>body{margin:0}</style></head><body>"
                                      "<iframe id=\"list\" src=\"list.html\" style=\"position:fixed;left:0;top:0;"
                                      "width:240px;height:120px;border:0\"></iframe></body></html>")
                           .arg(subServers.toHtmlEscaped())
                           .toUtf8());
    }
    // Server 5, the game page again with the server in its address.
    QString serverPage() const { return m_http.url("/games/" + GameId + "/servers.html?gameid=" + GameId + "&gid=" + GameId + "&sid=5"); }

    // Sends one message to the game window `pid`, as the client does.
    static bool sendToGameWindow(const Home &home, const QString &pid, const QByteArray &message)
    {
        QLocalSocket socket;
        socket.connectToServer(home.filePath("runtime/lorvanet/" + pid));
        if (!socket.waitForConnected(5000))
            return false;
        socket.write(message);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
        return true;
    }

    static QRect geometryOf(const QString &window)
    {
        QMap<QString, int> g;
        for (const QString &line : lvtest::xdotool({"getwindowgeometry", "--shell", window}))
            g.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
        return QRect(g.value("X"), g.value("Y"), g.value("WIDTH"), g.value("HEIGHT"));
    }

    static bool clickAt(const QPoint &p)
    {
        int code = -1;
        lvtest::xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"}, &code);
        return code == 0;
    }

    // The server the open-game file records for the game window `pid`.
    static QString recordedServer(const Home &home, const QString &pid)
    {
        QSettings file(home.filePath("data/lorvanet/tmp/tmporary_opened_gamewnd.ini"), QSettings::IniFormat);
        file.beginGroup(pid);
        return file.value("gid").toString() + '/' + file.value("sid").toString();
    }

    void enterInTheAssistantOpensTheAlternatesWindow_data()
    {
        QTest::addColumn<bool>("onGameHost");
        QTest::newRow("sub-servers page on the game's host") << true;
        QTest::newRow("sub-servers page on another host") << false;
    }

    void enterInTheAssistantOpensTheAlternatesWindow()
    {
        QFETCH(bool, onGameHost);
        putGamePage(onGameHost ? subServersPage() : foreignSubServersPage());
        const int foreignRequests = m_foreign.requests().size();
        Home home;
        QVERIFY(m_server.writePlatformIni(home.ini()));
        {
            QSettings ini(home.ini(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("rpc/host"), QStringLiteral("127.0.0.1:%1").arg(m_rpc.port()));
        }
        // Remembered and logging in by itself; the recent game opens by itself.
        QVERIFY(home.writeRecord(Account, Password, 2, 2));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_LOGGING_RULES"),
                     QStringLiteral("lorvanet.ui.info=true;lorvanet.ui.debug=true;lorvanetgame.ui.info=true"));
        extra.insert(QStringLiteral("LORVANETGAME_ENTER_ALTERNATE_FOR_TESTING"), Alternate);
        Client client(home, extra);

        // The main account's window, then the client takes the assistant's
        // request and opens the alternate's.
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("launch request for " + GameName), qPrintable(client.log()),
                                  LoginWaitMs + WindowWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(gameWindowsOf(client.pid()).size(), 2, 10000);
        const QList<QStringList> windows = gameWindowsOf(client.pid());
        // Started one after the other: the main account's first.
        const QStringList &main = windows.at(0).at(6) == QLatin1String(GameLaunchMessage::AlternateKind)
            ? windows.at(1) : windows.at(0);
        const QStringList &alternate = &main == &windows.at(0) ? windows.at(1) : windows.at(0);
        QCOMPARE(main.size(), 9);
        QCOMPARE(alternate.size(), 9);
        QCOMPARE(main.at(1), GameName);
        QVERIFY(main.at(6) != QLatin1String(GameLaunchMessage::AlternateKind));
        // Arguments 1..8: game, icon, address, uid, token (empty), kind, alternate uid, name.
        QCOMPARE(alternate.at(1), GameName);
        QCOMPARE(alternate.at(4), Uid);
        QCOMPARE(alternate.at(5), QString());
        QCOMPARE(alternate.at(6), QString::fromLatin1(GameLaunchMessage::AlternateKind));
        QCOMPARE(alternate.at(7), AlternateUid);
        QCOMPARE(alternate.at(8), AlternateNote);
        // The game page's sub-servers page when it lies on the game's own
        // host, else the games list's page; the icon is the client's own.
        QCOMPARE(alternate.at(3), onGameHost ? subServersPage() : main.at(3));
        QCOMPARE(alternate.at(2), main.at(2));
        const QString opened = onGameHost ? "^/games/" + GameId + "/subservers\\.html\\?gameid=" + GameId + "&list=sub"
                                          : "^/games/" + GameId + "/servers\\.html\\?gameid=" + GameId;
        QTRY_VERIFY_WITH_TIMEOUT(m_http.requests().filter(QRegularExpression(
                                     opened + "&uid=" + Uid + "&subuid=" + AlternateUid + "&token=.+$")).size() == 1,
                                 WindowWaitMs);
        // Its window wears the alternate's title.
        const QString title = QStringLiteral("^%1 %2$").arg(AlternateNote, GameName);
        QTRY_VERIFY2_WITH_TIMEOUT(!lvtest::xWindowsOf(alternate.at(0).toLongLong(), title).isEmpty(),
                                  qPrintable(client.log()), WindowWaitMs);
        shoot("root", QStringLiteral("alternatelaunch-windows-%1-host").arg(onGameHost ? "own" : "foreign"));
        // The other host never heard of the game.
        QCOMPARE(m_foreign.requests().size(), foreignRequests);
        if (!onGameHost)
            return; // the rest of the session once, below

        // The same request from this test process: not one of the client's
        // game windows, so it is dropped and nothing starts.
        QStringList fields(GameLaunchMessage::FieldCount);
        fields[GameLaunchMessage::GameName] = GameName;
        fields[GameLaunchMessage::IconPath] = main.at(2);
        fields[GameLaunchMessage::ServerListUrl] = main.at(3);
        fields[GameLaunchMessage::Uid] = Uid;
        fields[GameLaunchMessage::Token] = QStringLiteral("not-the-token");
        fields[GameLaunchMessage::AccountKind] = QString::fromLatin1(GameLaunchMessage::AlternateKind);
        fields[GameLaunchMessage::SubUid] = AlternateUid;
        fields[GameLaunchMessage::DisplayName] = AlternateNote;
        const std::optional<QByteArray> message = GameLaunchMessage::compose(fields);
        QVERIFY(message);
        QLocalSocket socket;
        socket.connectToServer(home.filePath("runtime/lorvanet/" + Account));
        QVERIFY2(socket.waitForConnected(5000), qPrintable(socket.errorString()));
        socket.write(*message);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("launch request dropped: not one of our game windows"),
                                  qPrintable(client.log()), 10000);
        QCOMPARE(client.count("launch request for "), 1);
        QCOMPARE(gameWindowsOf(client.pid()).size(), 2);

        // The server list inside the main window's frame, clicked with the
        // mouse: the window records server 5 and loads it.
        const QString mainPid = main.at(0);
        const QString mainWindow = lvtest::xWindowsOf(mainPid.toLongLong(), "^" + GameName + "$").value(0);
        QVERIFY(!mainWindow.isEmpty());
        lvtest::xdotool({"windowraise", mainWindow});
        // Inside the frame, below the title strip and right of the 3 px border.
        const QPoint link = geometryOf(mainWindow).topLeft() + QPoint(3 + 120, 30 + 60);
        QTRY_VERIFY_WITH_TIMEOUT(m_http.requestCount("/games/" + GameId + "/list.html") >= 1, WindowWaitMs);
        const QString serverPath = QUrl(serverPage()).path() + '?' + QUrl(serverPage()).query();
        QVERIFY(clickAt(link));
        QTRY_COMPARE_WITH_TIMEOUT(recordedServer(home, mainPid), GameId + "/5", WindowWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_http.requestCount(serverPath), 1, WindowWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_http.requestCount("/games/" + GameId + "/list.html") >= 2, WindowWaitMs);
        // The same server again, from the frame of the page it loaded: this
        // window shows it already, so the window refuses it.
        // (Clicked again until the frame, loaded anew, has drawn its link.)
        bool warned = false;
        for (int attempt = 0; attempt < 10 && !warned; ++attempt) {
            QVERIFY(clickAt(link));
            warned = lvtest::pressKeyInWindow(mainPid.toLongLong(), "^警告$", "Return", 5000);
        }
        QVERIFY2(warned, qPrintable(client.log()));
        QCOMPARE(m_http.requestCount(serverPath), 1);
        QCOMPARE(recordedServer(home, mainPid), GameId + "/5");

        // Hide all takes the assistant along and brings it back.
        const QString assistantTitle = "^小号助手 " + GameName + "$";
        const QString gameTitle = "^" + GameName + "$";
        QVERIFY(!lvtest::xWindowsOf(mainPid.toLongLong(), assistantTitle).isEmpty());
        QVERIFY(sendToGameWindow(home, mainPid, "hideall:false"));
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(mainPid.toLongLong(), gameTitle).isEmpty()
                                     && lvtest::xWindowsOf(mainPid.toLongLong(), assistantTitle).isEmpty(),
                                 WindowWaitMs);
        QVERIFY(sendToGameWindow(home, mainPid, "hideall:true"));
        QString assistant;
        QTRY_VERIFY_WITH_TIMEOUT(!(assistant = lvtest::xWindowsOf(mainPid.toLongLong(), assistantTitle).value(0)).isEmpty(),
                                 WindowWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!lvtest::xWindowsOf(mainPid.toLongLong(), gameTitle).isEmpty(), WindowWaitMs);

        // The game hidden again, its assistant is closed (as the session or
        // a window manager asks a window to): the game runs on, listed in
        // the open-game file and by the client, and show-all brings the game
        // back without the closed assistant.
        QVERIFY(sendToGameWindow(home, mainPid, "hideall:false"));
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(mainPid.toLongLong(), gameTitle).isEmpty()
                                     && lvtest::xWindowsOf(mainPid.toLongLong(), assistantTitle).isEmpty(),
                                 WindowWaitMs);
        const QString closed = QStringLiteral("lorvanetgame.ui: assistant: closed");
        const int closedBefore = client.count(closed);
        QVERIFY(lvtest::askXWindowToClose(assistant));
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(closed) > closedBefore, qPrintable(client.log()), WindowWaitMs);
        // Alive: it still reads a message after the close.
        const QString heard = QStringLiteral("lorvanetgame.ui: message: none");
        const int before = client.lines().count(heard);
        QVERIFY(sendToGameWindow(home, mainPid, "hello"));
        QTRY_VERIFY_WITH_TIMEOUT(client.lines().count(heard) > before, WindowWaitMs);
        QCOMPARE(gameWindowsOf(client.pid()).size(), 2);
        QCOMPARE(recordedServer(home, mainPid), GameId + "/5");
        QVERIFY(lvtest::xWindowsOf(mainPid.toLongLong(), gameTitle).isEmpty());
        QVERIFY(sendToGameWindow(home, mainPid, "hideall:true"));
        QTRY_VERIFY_WITH_TIMEOUT(!lvtest::xWindowsOf(mainPid.toLongLong(), gameTitle).isEmpty(), WindowWaitMs);
        // Shown in the same step as the game would have been.
        QVERIFY(lvtest::xWindowsOf(mainPid.toLongLong(), assistantTitle).isEmpty());
        QCOMPARE(recordedServer(home, mainPid), GameId + "/5");
    }
};

QTEST_GUILESS_MAIN(TestAlternateLaunchFlow)
#include "tst_alternatelaunchflow.moc"
