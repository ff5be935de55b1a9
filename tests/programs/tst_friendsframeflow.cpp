#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "lvclientprocess.h"
#include "prosodyfixture.h"

// The friends window of the real client on a real X display against a
// private Prosody: the hand-over from the login window, where it first
// shows, the hide-all key, a connection the server drops while it goes away
// and comes back, a forced logout, logout and quit from the main menu.
using namespace lvclient;

namespace {

const int ServerWaitMs = 30000;
const QString Account = QStringLiteral("hank");
const QString Password = QStringLiteral("hank-pass");
const QString FriendsTitle = QStringLiteral("^hanklorvanet$");
const QString FriendsLine = QStringLiteral("friends: hank groups: 2 nick: 汉克");
// Where the menu button lies in the friends window (its bottom bar).
const QPoint MenuButton(20, 603);

// The window's place and size from xdotool, as "x,y wxh".
QString geometryOf(const QString &window)
{
    const QString text = lvtest::xdotool({"getwindowgeometry", window}).join(' ');
    const QRegularExpression re(QStringLiteral("Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) + ',' + m.captured(2) + ' ' + m.captured(3) + 'x' + m.captured(4) : text;
}

int errorLines()
{
    QFile log(binDir() + QStringLiteral("/test.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count("error:"));
}

// Child processes of `pid` still running.
QStringList childrenOf(qint64 pid)
{
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (f.open(QIODevice::ReadOnly))
            children << QString::fromLatin1(f.readAll()).split(' ', Qt::SkipEmptyParts);
    }
    return children;
}

} // namespace

class TestFriendsFrameFlow : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;

    // The friends window: the visible window of its title and size (the
    // login window wears the same title while it logs in).
    QString friendsWindow(Client &client)
    {
        for (int i = 0; i < 200; ++i) {
            for (const QString &w : lvtest::xWindowsOf(client.pid(), FriendsTitle)) {
                if (geometryOf(w).endsWith(QStringLiteral(" 280x620")))
                    return w;
            }
            QTest::qWait(100);
        }
        return QString();
    }

    // The main menu opens above its button; the keyboard walks it from the
    // bottom ("退出", then "注销").
    void chooseFromMainMenu(Client &client, int fromBottom)
    {
        const QString window = friendsWindow(client);
        QVERIFY(!window.isEmpty());
        lvtest::xdotool({"mousemove", "--window", window, QString::number(MenuButton.x()),
                         QString::number(MenuButton.y())});
        // A click first closes a tip bubble still open (a popup of its own).
        const int shown = client.count("menu: shown");
        for (int i = 0; i < 3 && client.count("menu: shown") == shown; ++i) {
            lvtest::xdotool({"click", "1"});
            if (QTest::qWaitFor([&] { return client.count("menu: shown") > shown; }, 3000))
                break;
        }
        QVERIFY2(client.count("menu: shown") == shown + 1, qPrintable(client.log()));
        QTest::qWait(300);
        shoot("root", "friendsflow-menu");
        QStringList keys = {"key", "--delay", "150"};
        for (int i = 0; i < fromBottom; ++i)
            keys << "Up";
        keys << "Return";
        lvtest::xdotool(keys);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = notReady();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        m_server.addAccount(Account, Password);
        m_server.addAccount("ivy", "ivy-pass");
        m_server.setCard(Account, {{"uid", "1101"}, {"nick_name", "汉克"}, {"username", Account}});
        m_server.setCard("ivy", {{"uid", "1102"}, {"nick_name", "艾薇"}, {"username", "ivy"}});
        m_server.setRoster(Account, {{"ivy", "both", false, {"我的好友"}, "ivy"}});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void friendsWindowThroughItsLife()
    {
        Home home;
        QVERIFY(m_server.writePlatformIni(home.ini()));
        // Remembered and logging in by itself.
        QVERIFY(home.writeRecord(Account, Password, 2, 2));
        Client client(home);

        // The login hands over to the friends window with its tree and nick.
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw(FriendsLine), qPrintable(client.log()), LoginWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(client.count("handover: hank"), 1, 10000);
        QString window = friendsWindow(client);
        QVERIFY(!window.isEmpty());
        // Wholly on the 1280 x 800 screen, below the docking edge.
        QCOMPARE(geometryOf(window), QStringLiteral("500,90 280x620"));
        shoot("root", "friendsflow-login");

        // The hide-all key hides the window, and shows it again. On a loaded
        // machine a synthetic key press can go missing: press again only
        // while the client has logged no toggle since, so a slow toggle is
        // never doubled.
        auto pressHideAll = [&client] {
            const int toggles = client.count("hideall:");
            for (int i = 0; i < 3 && client.count("hideall:") == toggles; ++i) {
                lvtest::xdotool({"key", "alt+x"});
                if (QTest::qWaitFor([&] { return client.count("hideall:") > toggles; }, 5000))
                    break;
            }
            return client.count("hideall:") == toggles + 1;
        };
        QVERIFY2(pressHideAll(), qPrintable(client.log()));
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("hideall: hidden"), qPrintable(client.log()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(client.pid(), FriendsTitle).isEmpty(), 10000);
        QVERIFY2(pressHideAll(), qPrintable(client.log()));
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("hideall: shown"), qPrintable(client.log()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!lvtest::xWindowsOf(client.pid(), FriendsTitle).isEmpty(), 10000);
        // Still in its place: the docking poll has run meanwhile.
        QCOMPARE(geometryOf(friendsWindow(client)), QStringLiteral("500,90 280x620"));

        // The server drops the connection and goes away: offline, each error
        // logged, reconnecting; when it is back the list is built once more.
        const int errorsBefore = errorLines();
        QVERIFY(m_server.kick(Account) > 0);
        QTRY_VERIFY2_WITH_TIMEOUT(client.count("offline:") >= 1, qPrintable(client.log()), ServerWaitMs);
        m_server.stop();
        shoot("root", "friendsflow-offline");
        QTRY_VERIFY2_WITH_TIMEOUT(client.count("offline:") >= 2, qPrintable(client.log()), ServerWaitMs);
        QVERIFY(errorLines() >= errorsBefore + 2);
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(FriendsLine) == 2, qPrintable(client.log()), ServerWaitMs);
        const int offlineAfterReconnect = client.count("offline:");

        // A forced logout with the server's Chinese text: the login window
        // shows it and logs in again by itself.
        QVERIFY(m_server.inject(QStringLiteral("<message to='%1' type='headline'><body>"
                                               "{\"errMsg\":\"您的帐号已在别处登录\"}</body></message>")
                                    .arg(m_server.jid(Account))));
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("tip: 您的帐号已在别处登录"), qPrintable(client.log()), ServerWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(FriendsLine) == 3, qPrintable(client.log()), LoginWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(client.count("handover: hank"), 2, 10000);
        // The rebuild came once: no connection error since.
        QCOMPARE(client.count("offline:"), offlineAfterReconnect);

        // Logout from the menu: a login window filled with the account,
        // waiting for the user.
        const int attempts = client.count("window: hanklorvanet");
        chooseFromMainMenu(client, 2);
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("filled: hank"), qPrintable(client.log()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!loginWindows(client).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(client.pid(), FriendsTitle).isEmpty(), 10000);
        shoot("root", "friendsflow-logout");
        QCOMPARE(client.count("handover: hank"), 2);
        QCOMPARE(client.count("window: hanklorvanet"), attempts);

        // Return logs in with what it holds; quit ends the program and its children.
        QVERIFY(pressReturnInLoginWindow(client));
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(FriendsLine) == 4, qPrintable(client.log()), LoginWaitMs);
        const qint64 pid = client.pid();
        const QStringList children = childrenOf(pid);
        chooseFromMainMenu(client, 1);
        QVERIFY2(client.endsCleanly(20000), qPrintable(client.log()));
        for (const QString &child : children)
            QVERIFY2(!QFileInfo::exists("/proc/" + child + "/cmdline"), qPrintable(child));
    }
};

QTEST_GUILESS_MAIN(TestFriendsFrameFlow)
#include "tst_friendsframeflow.moc"
