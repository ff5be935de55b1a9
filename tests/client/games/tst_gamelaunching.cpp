/*
 * Drives the launch code against real child processes and judges it by what those children write
 * to disk. A test starts a window through the launcher, a double-click or a request on the
 * client's local socket, takes its pid from ZKUIManager, then polls the record directory for
 * `<pid>.start` and `<pid>.messages`. Children run on their own time, so their records are awaited
 * with the QTRY_ macros before they are compared. The tests share the singletons, the saved token,
 * the environment and the registry file of open games, and cleanup() resets much of that after
 * each case.
 */
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "gamelaunchmessage.h"
#include "kwgame.h"
#include "gamestubrecord.h"
#include "kwgameregistry.h"
#include "lvlocalflood.h"
#include "lvlocalserver.h"
#include "lvpaths.h"
#include "procstatus.h"
#include "lvtestenv.h"
#include "lvuilogcapture.h"
#include "zkfriendsdatas.h"
#include "zkgameitemwidget.h"
#include "zkgamelauncher.h"
#include "zkgamewindowmessages.h"
#include "zklaunchrequestserver.h"
#include "zkuimanager.h"

namespace {

// Both go into the self card in initTestCase(). Uid comes back as arg4 of a window, while User
// names the client's local socket and comes back as arg7.
const QString Uid = QStringLiteral("10001");
const QString User = QStringLiteral("demo");

ZKAlmanac game(const QString &name, const QString &id)
{
    ZKAlmanac g;
    g.name = name;
    g.id = id;
    g.client_img = QStringLiteral("http://127.0.0.1:9/games/%1/client.png").arg(id);
    g.serverlist_url = QStringLiteral("http://127.0.0.1:9/games/%1/servers.html").arg(id);
    g.played = true;
    return g;
}

} // namespace

// The launch rule with stand-in game windows (real processes, real local
// sockets): one child per launch, the token in its environment, "pid:" to a
// window without a game server, launch requests only from our own children.
class TestGameLaunching : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    // Children find this directory through LVGAMESTUB_DIR and name their files after their own
    // pid, so the records of several windows don't mix.
    QTemporaryDir m_records;
    int m_launches = 0;
    // Captures across the whole run, so a test that checks log lines has to remember where its own
    // part begins.
    std::unique_ptr<lvtest::UiLogCapture> m_log;

    static QString stub() { return qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lvgamestub"); }

    // Counts the processes that really ran, one file per child, whereas pids() gives only what the
    // manager tracks. Comparing both catches a child started behind the manager's back.
    QStringList startFiles() const
    {
        return QDir(m_records.path()).entryList({QStringLiteral("*.start")}, QDir::Files, QDir::Name);
    }
    // The map is empty until the child has written its record, so callers wait for a non-empty one
    // before reading values.
    QMap<QString, QString> started(qint64 pid) const
    {
        return readGameStubStart(m_records.filePath(QString::number(pid) + QStringLiteral(".start")));
    }
    // Returns what the window has received so far, one message per line with a closing newline;
    // empty when there is no file yet.
    QByteArray messages(qint64 pid) const
    {
        QFile f(m_records.filePath(QString::number(pid) + QStringLiteral(".messages")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // launchRequests() takes the last entry as the newest window, so it relies on launch order
    // here.
    QList<qint64> pids() const { return ZKUIManager::instance()->gameWindowPids(); }
    // Waits until the window `pid` serves its local socket.
    static bool listening(qint64 pid)
    {
        // Looks only for the socket file, which is named after the pid. Polling this way opens no
        // connection, so it can't disturb what the window records.
        return QFileInfo::exists(lv::localServerPath(QString::number(pid)));
    }

private slots:
    // Runs once before the first test. The environment is inherited when a child starts, so the
    // record directory has to be set before any launch.
    void initTestCase()
    {
        QVERIFY(m_records.isValid());
        m_log = std::make_unique<lvtest::UiLogCapture>(QStringLiteral("lorvanet.ui"));
        qputenv("LVGAMESTUB_DIR", m_records.path().toUtf8());
        kw::setGameWindowProgramForTesting(stub());
        zkVCard self;
        self.username = User.toStdString();
        self.uid = Uid.toStdString();
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        // launchRequests() expects this value in the window's environment, so a test that saves
        // another token has to put it back.
        zkFriendsDatas::datasInstance()->saveToken(QStringLiteral("tok-1"));
    }

    // Runs after each test function and each data row, also when a check failed, so a case needn't
    // undo its own override of the program or of LVGAMESTUB_LISTEN_AFTER.
    void cleanup()
    {
        qunsetenv("LVGAMESTUB_LISTEN_AFTER");
        kw::setGameWindowProgramForTesting(stub());
        ZKUIManager *manager = ZKUIManager::instance();
        // One ignoreMessage() call covers a single warning, so one is registered for each tracked
        // process, and before killAll() makes them exit.
        for (int i = 0; i < manager->processes().size(); ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^exitcode = ")));
        manager->killAll();
        // The files may go only once the processes are gone; a window still running could write a
        // record after the directory was emptied, and the next test would count it.
        QTRY_VERIFY(manager->processes().isEmpty());
        // Registry entries outlive the windows they describe. Left in place, they would break the
        // check in unusableGamesAndProgramsStartNothing() that no group exists.
        QFile::remove(kw::openGameFilePath());
        for (const QString &file : QDir(m_records.path()).entryList(QDir::Files))
            QFile::remove(m_records.filePath(file));
    }

    // Follows one launch from the widget to the child's arguments, environment and descriptors,
    // then to the registry entry. The token passed here, tok-9, differs from the saved tok-1,
    // which shows that the window gets the one given to the entry.
    void doubleClickStartsOneWindowWithEightArguments()
    {
        // A descriptor the child must not get, as the XMPP socket.
        const int inherited = ::socket(AF_INET, SOCK_STREAM, 0);
        // A number from 0 to 2 would hide among the standard descriptors, and the later comparison
        // with "0 1 2" would prove nothing.
        QVERIFY(inherited > 2);
        zkGameItemWidget entry;
        entry.setData(game(QStringLiteral("仙侠传说"), QStringLiteral("1001")), Uid, QStringLiteral("tok-9"), -1);
        QTest::mouseDClick(&entry, Qt::LeftButton);
        ::close(inherited);

        // The mouse event is delivered synchronously, so the launch has already happened and the
        // count needs no waiting. Only the child's record arrives later.
        QCOMPARE(pids().size(), 1);
        const qint64 pid = pids().first();
        QTRY_VERIFY(!started(pid).isEmpty());
        const QMap<QString, QString> args = started(pid);
        QCOMPARE(args.value(QStringLiteral("arg1")), QStringLiteral("仙侠传说"));
        QCOMPARE(args.value(QStringLiteral("arg2")), QStringLiteral("http://127.0.0.1:9/games/1001/client.png"));
        QCOMPARE(args.value(QStringLiteral("arg3")), QStringLiteral("http://127.0.0.1:9/games/1001/servers.html"));
        QCOMPARE(args.value(QStringLiteral("arg4")), Uid);
        // value() returns an empty string for a missing key too, so this line tells an argument
        // that was passed empty from one that was not passed.
        QVERIFY(args.contains(QStringLiteral("arg5")));
        QCOMPARE(args.value(QStringLiteral("arg5")), QString()); // never on the command line
        QCOMPARE(args.value(QStringLiteral("arg6")), QStringLiteral("-1"));
        QCOMPARE(args.value(QStringLiteral("arg7")), User); // the client's local server
        QCOMPARE(args.value(QStringLiteral("arg8")), QStringLiteral("none"));
        QCOMPARE(args.value(QStringLiteral("token")), QStringLiteral("tok-9"));
        // The socket opened above was still open at launch; had it leaked, its number would follow
        // the 2.
        QCOMPARE(args.value(QStringLiteral("fds")), QStringLiteral("0 1 2"));
        QCOMPARE(startFiles().size(), 1);

        // Recorded in the shared file as a window without a game server.
        const QList<kw::Game> open = kw::getAlmanacByUidAndSubUid(QStringLiteral("仙侠传说"), Uid, QString());
        // The empty alternate uid in the lookup selects the main account's window.
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().pid, int(pid));
    }

    // Either way the second launch must not start a process; the rows differ in whether the first
    // window can already take a message.
    void secondLaunchBringsTheWindowForward_data()
    {
        QTest::addColumn<bool>("listeningYet");
        QTest::newRow("window up") << true;
        QTest::newRow("window still starting") << false;
    }
    void secondLaunchBringsTheWindowForward()
    {
        QFETCH(bool, listeningYet);
        // The window holds back its local socket until this file exists, which keeps it in the
        // starting state for as long as the test needs. The variable has to be set before the
        // launch, since the child reads the environment it was started with.
        const QString go = m_records.filePath(QStringLiteral("go"));
        if (!listeningYet)
            qputenv("LVGAMESTUB_LISTEN_AFTER", go.toUtf8());
        const ZKAlmanac g = game(QStringLiteral("三国霸业"), QStringLiteral("1002"));
        ZKGameLauncher *launcher = ZKGameLauncher::instance();
        QCOMPARE(launcher->launchMainAccount(g, Uid, QStringLiteral("t")), ZKGameLauncher::Started);
        const qint64 pid = pids().first();
        QTRY_VERIFY(!started(pid).isEmpty());
        if (listeningYet)
            QTRY_VERIFY(listening(pid));
        else
            QVERIFY(!listening(pid));

        // The result is the same in both rows: a window that isn't listening yet still counts as
        // open.
        QCOMPARE(launcher->launchMainAccount(g, Uid, QStringLiteral("t")), ZKGameLauncher::BroughtForward);
        QCOMPARE(pids().size(), 1);
        // A window with pid 4242 must have received exactly "pid:4242" and a newline. Delivery is
        // checked only for the row where the window was already listening.
        if (listeningYet)
            QTRY_COMPARE(messages(pid), QByteArray("pid:") + QByteArray::number(pid) + '\n');
        // Creating the empty file lets the held-back window open its socket. In the other row the
        // variable is unset, so the file changes nothing.
        QFile(go).open(QIODevice::WriteOnly);
        QTRY_VERIFY(listening(pid));
        QCOMPARE(startFiles().size(), 1);
    }

    // Turns the first window's registry entry into one that has a game server, then launches the
    // same game for the same account again. The result has to be Started, not BroughtForward.
    void windowsWithAGameServerDoNotCount()
    {
        const ZKAlmanac g = game(QStringLiteral("龙城争霸"), QStringLiteral("1003"));
        ZKGameLauncher *launcher = ZKGameLauncher::instance();
        QCOMPARE(launcher->launchMainAccount(g, Uid, QStringLiteral("t")), ZKGameLauncher::Started);
        // value(0) yields a default entry when the lookup finds nothing, and the pid check on the
        // next line catches that.
        kw::Game entry = kw::getAlmanacByUidAndSubUid(g.name, Uid, QString()).value(0);
        QVERIFY(entry.pid > 0);
        // Game and server id together mark the window as being in a game server. The pid stays the
        // same, so the entry still belongs to the running child.
        entry.gid = QStringLiteral("1003");
        entry.sid = QStringLiteral("7");
        kw::writeAlmanac(entry);
        QCOMPARE(launcher->launchMainAccount(g, Uid, QStringLiteral("t")), ZKGameLauncher::Started);
        QCOMPARE(pids().size(), 2);
        QTRY_COMPARE(startFiles().size(), 2);
    }

    // The first two rows give a usable address but a program that can't run: one path is missing,
    // the other is a file without execute permission. The remaining rows leave the program alone
    // and spoil only the address.
    void unusableGamesAndProgramsStartNothing_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("serverList");
        QTest::newRow("no program there") << "/nonexistent/lorvanetgame" << "http://127.0.0.1:9/s.html";
        QTest::newRow("not a program") << "/etc/hostname" << "http://127.0.0.1:9/s.html";
        QTest::newRow("file address") << QString() << "file:///etc/passwd";
        QTest::newRow("script address") << QString() << "javascript:alert(1)";
        QTest::newRow("no address") << QString() << "";
    }
    void unusableGamesAndProgramsStartNothing()
    {
        QFETCH(QString, program);
        QFETCH(QString, serverList);
        if (!program.isEmpty()) {
            kw::setGameWindowProgramForTesting(program);
            // An expected message that never arrives fails the test, so this also demands the
            // warning. The address rows register none.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not start")));
        }
        ZKAlmanac g = game(QStringLiteral("仙侠传说"), QStringLiteral("1001"));
        g.serverlist_url = serverList;
        QCOMPARE(ZKGameLauncher::instance()->launchMainAccount(g, Uid, QStringLiteral("t")),
                 ZKGameLauncher::NotStarted);
        // A failed start must leave no trace in the window list, the process list or the registry,
        // or a later launch could take the game for open.
        QVERIFY(pids().isEmpty());
        QVERIFY(ZKUIManager::instance()->processes().isEmpty());
        QVERIFY(QSettings(kw::openGameFilePath(), QSettings::IniFormat).childGroups().isEmpty());
    }

    // Clears the override to see the default path; cleanup() puts the override back for the
    // following tests.
    void theGameProgramLiesBesideTheClient()
    {
        kw::setGameWindowProgramForTesting(QString());
        QCOMPARE(kw::gameWindowProgram(), QCoreApplication::applicationDirPath() + QStringLiteral("/lorvanetgame"));
        QVERIFY(QDir::isAbsolutePath(kw::gameWindowProgram()));
    }

    void tokenAndHideAllReachEveryWindow()
    {
        ZKGameLauncher *launcher = ZKGameLauncher::instance();
        launcher->launchMainAccount(game(QStringLiteral("仙侠传说"), QStringLiteral("1001")), Uid, QStringLiteral("t"));
        launcher->launchMainAccount(game(QStringLiteral("三国霸业"), QStringLiteral("1002")), Uid, QStringLiteral("t"));
        const QList<qint64> windows = pids();
        QCOMPARE(windows.size(), 2);
        // Both windows have to be listening first, so that what follows tests delivery to running
        // windows and not the starting case.
        for (qint64 pid : windows)
            QTRY_VERIFY(listening(pid));
        // sendToken() takes no argument and sends the saved token, so the new one has to be saved
        // before the call.
        zkFriendsDatas::datasInstance()->saveToken(QStringLiteral("tok-2"));
        ZKUIManager::instance()->sendToken();
        ZKGameWindowMessages::hideAll(windows, false);
        for (qint64 pid : windows) {
            // Two messages, each ended by a newline, split into three parts, the last of them
            // empty. mid(0, 2) then drops that empty part.
            QTRY_COMPARE(messages(pid).split('\n').size(), 3);
            QList<QByteArray> got = messages(pid).split('\n').mid(0, 2);
            // The order in which the two messages arrive is not part of the rule, so they are
            // sorted before comparing.
            std::sort(got.begin(), got.end());
            QCOMPARE(got, (QList<QByteArray> {"hideall:false", "token:tok-2"}));
        }
        // launchRequests() compares the window's token with this value.
        zkFriendsDatas::datasInstance()->saveToken(QStringLiteral("tok-1"));
    }

    // Each row is one request, the reason it is dropped for, if any, and the server page the new
    // window must open. A bad page address doesn't drop the request: the window falls back to the
    // listed address. Bad identity fields do drop it.
    void launchRequests_data()
    {
        QTest::addColumn<bool>("fromChild");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("dropped"); // empty: launched
        QTest::addColumn<QString>("page");    // the window's address; empty: the games list's own
        // Valid in form, yet the icon, page and token must not reach the window. Only the name,
        // uid, account kind, alternate uid and display name are taken from it.
        const QStringList good {QStringLiteral("仙侠传说"), QStringLiteral("/tmp/evil.png"),
                                QStringLiteral("http://evil.example/x.html"), Uid, QStringLiteral("their-token"),
                                QStringLiteral("2"), QStringLiteral("100001"), QStringLiteral("小号甲")};
        // Returns a changed copy and leaves `good` as it was, so a row differs from the accepted
        // request in a single field and its result can be put down to that field.
        auto with = [&good](int field, const QString &value) {
            QStringList f = good;
            f[field] = value;
            return f;
        };
        QTest::newRow("from our game window") << true << good << "" << "";
        QTest::newRow("empty display name") << true << with(GameLaunchMessage::DisplayName, QString()) << "" << "";
        // The sub-servers page the game page named: taken on the game's own
        // origin (scheme, host and port), else the games list's address.
        const QString sub = QStringLiteral("http://127.0.0.1:9/games/1001/servers.html?gameid=1001&list=sub");
        QTest::newRow("sub-servers page on the game's origin")
            << true << with(GameLaunchMessage::ServerListUrl, sub) << "" << sub;
        // Port 10 instead of 9 makes it another origin although the host is the same, so the
        // listed address is used.
        QTest::newRow("sub-servers page on another port")
            << true << with(GameLaunchMessage::ServerListUrl, QStringLiteral("http://127.0.0.1:10/games/1001/s.html"))
            << "" << "";
        QTest::newRow("sub-servers page on another scheme")
            << true << with(GameLaunchMessage::ServerListUrl, QStringLiteral("https://127.0.0.1:9/games/1001/s.html"))
            << "" << "";
        QTest::newRow("local file as sub-servers page")
            << true << with(GameLaunchMessage::ServerListUrl, QStringLiteral("file:///etc/passwd")) << "" << "";
        // The origin matches here; the line break alone is enough to reject the page.
        QTest::newRow("control character in the sub-servers page")
            << true << with(GameLaunchMessage::ServerListUrl, sub + QStringLiteral("\n--x")) << "" << "";
        QTest::newRow("empty sub-servers page") << true << with(GameLaunchMessage::ServerListUrl, QString()) << ""
                                                << "";
        QTest::newRow("from a process that is not our child") << false << good << "not one of our game windows" << "";
        // mid(0, 7) cuts off the display name, the last field. Together with the next row this
        // shows that the count must be exact in both directions.
        QTest::newRow("seven fields") << true << good.mid(0, 7) << "not eight fields" << "";
        QTest::newRow("nine fields") << true << (good + QStringList {QStringLiteral("x")}) << "not eight fields" << "";
        QTest::newRow("unknown game") << true << with(GameLaunchMessage::GameName, QStringLiteral("没有这个游戏"))
                                      << "unknown game" << "";
        QTest::newRow("another account's uid") << true << with(GameLaunchMessage::Uid, QStringLiteral("10002"))
                                               << "malformed fields" << "";
        // -1 is the kind of a main-account window, as the double-click test passes it; requests
        // may open only alternate accounts.
        QTest::newRow("main account kind") << true << with(GameLaunchMessage::AccountKind, QStringLiteral("-1"))
                                           << "malformed fields" << "";
        QTest::newRow("kind no number") << true << with(GameLaunchMessage::AccountKind, QStringLiteral("x"))
                                        << "malformed fields" << "";
        QTest::newRow("no alternate uid") << true << with(GameLaunchMessage::SubUid, QString()) << "malformed fields" << "";
        // Inside an address, the & would start a second parameter.
        QTest::newRow("alternate uid with a query") << true
                                                    << with(GameLaunchMessage::SubUid, QStringLiteral("1&token=x"))
                                                    << "malformed fields" << "";
        QTest::newRow("control character in the name")
            << true << with(GameLaunchMessage::DisplayName, QStringLiteral("a\nb")) << "malformed fields" << "";
        // The display name alone fills MaxBytes, so the other fields and separators push the
        // request over the limit.
        QTest::newRow("oversized") << true
                                   << with(GameLaunchMessage::DisplayName,
                                           QString(GameLaunchMessage::MaxBytes, QLatin1Char('x')))
                                   << "too long" << "";
    }
    // Sends one request through a running window or directly from the test process, then checks
    // either the reason for the drop or the new window's arguments. An accepted request is sent
    // twice, to show that the launch rule holds for requests as well.
    void launchRequests()
    {
        QFETCH(bool, fromChild);
        QFETCH(QStringList, fields);
        QFETCH(QString, dropped);
        QFETCH(QString, page);
        // The client's own list: the request's icon and token never count.
        ZKAlmanac listed = game(QStringLiteral("仙侠传说"), QStringLiteral("1001"));
        // Differs from the icon path in the request, so arg2 shows which of the two was used.
        listed.client_img = m_records.filePath(QStringLiteral("icon.png"));
        // The server resolves names through this lookup; an empty result is what leads to "unknown
        // game". `listed` is captured by value, so the lookup keeps its own copy.
        ZKLaunchRequestServer server([listed](const QString &name) -> std::optional<ZKAlmanac> {
            return name == listed.name ? std::optional<ZKAlmanac>(listed) : std::nullopt;
        });
        QVERIFY(server.listen(User));
        QSignalSpy launched(&server, &ZKLaunchRequestServer::requestLaunched);
        QSignalSpy refused(&server, &ZKLaunchRequestServer::requestDropped);

        // A main-account window whose assistant sends the request.
        ZKGameLauncher::instance()->launchMainAccount(game(QStringLiteral("三国霸业"), QStringLiteral("1002")), Uid,
                                                      QStringLiteral("t"));
        const qint64 assistant = pids().value(0);
        QTRY_VERIFY(listening(assistant));

        const QByteArray request = fields.join(QChar(GameLaunchMessage::Separator)).toUtf8();
        // The "launch:" prefix makes the window pass the request on, so the server sees one of our
        // children as its peer. The direct send comes from the test process itself, which is not a
        // child window.
        if (fromChild)
            ZKGameWindowMessages::sendToWindow(assistant, "launch:" + request);
        else
            ZKGameWindowMessages::send(server.serverPath(), request);
        // Waiting on the sum ends as soon as either outcome arrives, so a wrong outcome fails at
        // the checks below and not by timeout.
        QTRY_COMPARE(launched.size() + refused.size(), 1);

        if (!dropped.isEmpty()) {
            QCOMPARE(refused.first().first().toString(), dropped);
            // The one window left is the assistant; nothing was started for the dropped request.
            QCOMPARE(pids().size(), 1);
            return;
        }
        QCOMPARE(pids().size(), 2);
        const qint64 pid = pids().last();
        QTRY_VERIFY(!started(pid).isEmpty());
        const QMap<QString, QString> args = started(pid);
        // Position i holds argument i + 1, so the empty string at index 4 is arg5, where the token
        // would be if it were on the command line.
        const QStringList expected {listed.name, listed.client_img, page.isEmpty() ? listed.serverlist_url : page,
                                    Uid, QString(),
                                    QStringLiteral("2"), QStringLiteral("100001"),
                                    fields.at(GameLaunchMessage::DisplayName)};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(args.value(QStringLiteral("arg%1").arg(i + 1)), expected.at(i));
        QCOMPARE(args.value(QStringLiteral("token")), QStringLiteral("tok-1")); // the client's own
        const QList<kw::Game> open = kw::getAlmanacByUidAndSubUid(listed.name, Uid, QStringLiteral("100001"));
        QCOMPARE(open.size(), 1);

        // The same request again while that window has no game server: brought forward.
        QTRY_VERIFY(listening(pid));
        ZKGameWindowMessages::sendToWindow(assistant, "launch:" + request);
        // Bringing a window forward also counts as launched, hence two signals while the number of
        // windows stays at two.
        QTRY_COMPARE(launched.size(), 2);
        QCOMPARE(pids().size(), 2);
        QTRY_COMPARE(messages(pid), QByteArray("pid:") + QByteArray::number(pid) + '\n');
    }

    // A same-user program holding a thousand connections a second open, with
    // the client at the usual descriptor limit and every connection counting
    // as one of our game windows: the server holds no more than its budget,
    // keeps its socket, and the next request is answered once the flood is over.
    void requestsGetThroughAfterAFlood()
    {
        rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit usual = old;
        // The soft limit can't be raised above the hard one, so a machine with a hard limit below
        // 1024 keeps its lower figure.
        usual.rlim_cur = qMin<rlim_t>(1024, old.rlim_max);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &usual), 0);
        // A failing QVERIFY returns from the function early; the guard restores the limit on that
        // path too, so later tests don't run with the lowered one.
        auto restore = qScopeGuard([&old] { ::setrlimit(RLIMIT_NOFILE, &old); });

        ZKLaunchRequestServer server([](const QString &) { return std::nullopt; });
        server.setPeerCheckForTesting([](qint64) { return true; });
        QVERIFY(server.listen(User));
        QSignalSpy refused(&server, &ZKLaunchRequestServer::requestDropped);
        // Taken after listen(), so the server's own descriptors are part of the baseline and only
        // the connections it holds add to it.
        const int before = int(lvtest::openFileTargets(0).size());
        const int logged = int(m_log->lines().size());
        // Looks only at lines logged since this test began, and reads the log afresh on each call,
        // so it can be polled.
        const auto linesSince = [&](const QString &start) {
            QStringList found;
            for (const QString &line : m_log->lines().mid(logged))
                if (line.startsWith(start))
                    found << line;
            return found;
        };

        lvtest::LocalFlood flood;
        const int made = flood.runInChild(server.serverPath(), 1000, 1000);
        // A flood several times the budget. How many of the thousand get in
        // follows how fast the server takes them from its backlog, which a
        // loaded machine or a sanitizer build slows.
        QVERIFY2(made > 3 * lv::LocalServer::MaxConnections, qPrintable(QString::number(made)));
        QVERIFY(server.isListening());
        QVERIFY(QFileInfo::exists(server.serverPath()));
        const int during = int(lvtest::openFileTargets(0).size());
        // Allows one descriptor for each connection in the budget, plus a margin of eight for
        // others opened meanwhile.
        QVERIFY2(during <= before + lv::LocalServer::MaxConnections + 8,
                 qPrintable(QStringLiteral("%1 descriptors before, %2 during").arg(before).arg(during)));
        // Every connection the server took beyond its budget pushed an older one out.
        const QVariantList pushedOut { QStringLiteral("too many waiting") };
        QTRY_VERIFY_WITH_TIMEOUT(refused.count(pushedOut) >= made - lv::LocalServer::MaxConnections, 5000);
        flood.stop();
        // Logged as one burst: its first drop, then how many followed.
        const QString more = QStringLiteral("launch requests dropped: ");
        // The summary line comes only after a quiet spell, so the wait has to be longer than
        // QuietMs, and the flood has to be stopped first.
        QTRY_VERIFY_WITH_TIMEOUT(!linesSince(more).isEmpty(), lv::DropTally::QuietMs + 10000);
        QCOMPARE(linesSince(QStringLiteral("launch request dropped: ")),
                 QStringList { QStringLiteral("launch request dropped: too many waiting") });
        // The first drop has its own line and is not counted again: 900 drops give "899 more in
        // that burst".
        QCOMPARE(linesSince(more), QStringList { more + QStringLiteral("%1 more in that burst").arg(refused.size() - 1) });

        // A request for a game the client does not list: answered as such.
        QElapsedTimer answering;
        answering.start();
        // Eight fields get the request past the field count, so the unknown name is what it is
        // dropped for.
        QStringList fields(8, QStringLiteral("x"));
        fields[GameLaunchMessage::GameName] = QStringLiteral("没有这个游戏");
        ZKGameWindowMessages::send(server.serverPath(), fields.join(QChar(GameLaunchMessage::Separator)).toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(refused.contains(QVariantList { QStringLiteral("unknown game") }), 5000);
        // The figure the player feels; the limit above leaves room for a loaded machine.
        qInfo("answered %lld ms after the flood", qint64(answering.elapsed()));
        // A drop after the burst is a burst of its own, logged at once.
        QCOMPARE(linesSince(QStringLiteral("launch request dropped: ")).last(),
                 QStringLiteral("launch request dropped: unknown game"));
    }

    // Two cases with the same path on disk: a socket file nobody listens on must be replaced, and
    // one with a live server behind it must be left alone.
    void theServerTakesOverAStaleSocketOnly()
    {
        const QString path = lv::localServerPath(User);
        // A socket file left by a client that crashed.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroing the structure leaves a terminating zero behind the path copied in below.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        // bind() creates the socket file and close() does not remove it. With no listener behind
        // it, the file is what a crashed client leaves.
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(path));

        ZKLaunchRequestServer first([](const QString &) { return std::nullopt; });
        QVERIFY(first.listen(User));
        QCOMPARE(first.serverPath(), path);
        // A second client of the same account leaves the live one alone.
        ZKLaunchRequestServer second([](const QString &) { return std::nullopt; });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not listen")));
        // The account name gives the same path as the first server's, so the refusal has to come
        // from finding that server alive, not from the file being there.
        QVERIFY(!second.listen(User));
        QVERIFY(first.isListening());
        QSignalSpy refused(&first, &ZKLaunchRequestServer::requestDropped);
        // The second one's probe, then a message: neither from a game window of ours.
        QTRY_COMPARE(refused.size(), 1);
        // This server keeps its normal peer check, so a message from the test process counts as a
        // second drop.
        ZKGameWindowMessages::send(path, "x");
        QTRY_COMPARE(refused.size(), 2);
    }
};

// Widgets need a QApplication, which this macro creates when Qt Widgets is part of the build. The
// moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestGameLaunching)
#include "tst_gamelaunching.moc"
