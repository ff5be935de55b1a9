#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "lvclientprocess.h"
#include "lvxwindow.h"
#include "prosodyfixture.h"
#include "xmpppeer.h"

// The real client under openbox with a tint2 panel: the panel's task list
// holds exactly the windows that have a taskbar button of their own. The
// login window, the friends window, the first-run notice and the tray's
// message box are the tray's tool windows and are never listed; a chat
// window is.
using namespace lvclient;

namespace {

const int WaitMs = 30000;
const QString Account = QStringLiteral("hank");
const QString Password = QStringLiteral("hank-pass");
const QString FriendsLine = QStringLiteral("friends: hank groups: 2 nick: 汉克");
const QString FriendsTitle = QStringLiteral("hanklorvanet");
const QString MsgboxTitle = QStringLiteral("ZKMsgboxWidget");
const QString ChatTitle = QStringLiteral("艾薇");

// The managed windows of `pid`, by title, with what a task list makes of them.
QList<lvtest::XClientWindow> managedOf(qint64 pid)
{
    QList<lvtest::XClientWindow> out;
    for (const lvtest::XClientWindow &w : lvtest::xClientWindows()) {
        if (w.pid == pid)
            out << w;
    }
    return out;
}

bool managedWithTitle(qint64 pid, const QString &title)
{
    for (const lvtest::XClientWindow &w : managedOf(pid)) {
        if (w.title == title)
            return true;
    }
    return false;
}

// One reading of the window list: every window titled in `managed` is
// there, and the task list shows exactly `listed` of `pid`.
bool listedExactly(qint64 pid, const QStringList &managed, QStringList listed)
{
    QStringList titles, shown;
    for (const lvtest::XClientWindow &w : lvtest::xClientWindows()) {
        if (w.pid != pid)
            continue;
        titles << w.title;
        if (w.onTaskbar())
            shown << w.title;
    }
    for (const QString &t : managed) {
        if (!titles.contains(t))
            return false;
    }
    shown.sort();
    listed.sort();
    return shown == listed;
}

bool settlesTo(qint64 pid, const QStringList &managed, const QStringList &listed)
{
    return QTest::qWaitFor([&] { return listedExactly(pid, managed, listed); }, 30000);
}

// Every managed window of `pid` as "title: listed|skipped", for messages.
QString describe(qint64 pid)
{
    QStringList lines;
    for (const lvtest::XClientWindow &w : managedOf(pid))
        lines << w.title + (w.onTaskbar() ? QStringLiteral(": listed") : QStringLiteral(": skipped"))
                     + (w.skipsPager ? QString() : QStringLiteral(" (on the pager)"));
    return lines.join(QStringLiteral(", "));
}

// Where a window is on the screen, from xdotool: x, y, width, height.
QRect geometryOf(const QString &window)
{
    const QString text = lvtest::xdotool({"getwindowgeometry", window}).join(' ');
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)")).match(text);
    return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                m.captured(4).toInt())
                        : QRect();
}

// The tray icon of `pid`: a small window of the client that the window
// manager does not manage (the panel's tray holds it).
QRect trayIconOf(qint64 pid)
{
    QList<quint32> managed;
    for (const lvtest::XClientWindow &w : managedOf(pid))
        managed << w.id;
    for (const QString &window : lvtest::xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)})) {
        if (managed.contains(window.toUInt()))
            continue;
        const QRect r = geometryOf(window);
        if (r.isValid() && r.width() <= 64 && r.height() <= 64 && r.y() > 0)
            return r;
    }
    return QRect();
}

// Whether the screen shows a picture inside `area` (the tray icon): a blank
// icon is the panel's one colour, a picture differs from it in many pixels.
bool showsAPicture(const QRect &area)
{
    QProcess import;
    import.start(QStringLiteral("import"),
                 {"-window", "root", "-crop",
                  QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                  "png:-"});
    if (!import.waitForFinished(20000))
        return false;
    const QImage seen = QImage::fromData(import.readAllStandardOutput(), "PNG");
    if (seen.isNull())
        return false;
    const QColor background = seen.pixelColor(0, 0);
    int differing = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QColor c = seen.pixelColor(x, y);
            differing += qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                    + qAbs(c.blue() - background.blue()) > 60;
        }
    }
    return differing > seen.width() * seen.height() / 8;
}

void shot(const QString &name)
{
    shoot("root", "taskbar-" + name);
}

} // namespace

class TestTaskbarFlow : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;
    QProcess m_panel;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("LORVANET_WINDOW_MANAGER") != QLatin1String("openbox"))
            QSKIP("a task list needs a window manager: runs as tst_taskbarflow_openbox");
        const QString missing = notReady();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        m_server.addAccount(Account, Password);
        m_server.addAccount("ivy", "ivy-pass");
        m_server.setCard(Account, {{"uid", "1101"}, {"nick_name", "汉克"}, {"username", Account}});
        m_server.setCard("ivy", {{"uid", "1102"}, {"nick_name", ChatTitle}, {"username", "ivy"}});
        // ivy is no friend of hank's: her window is a stranger's.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));

        // A panel with a task list and a tray, as on the player's desktop.
        m_panel.start(QStringLiteral("tint2"), {QStringLiteral("-c"), QStringLiteral("/etc/xdg/tint2/tint2rc")});
        QVERIFY2(m_panel.waitForStarted(), qPrintable(m_panel.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(!lvtest::xdotool({"search", "--name", "^tint2$"}).isEmpty(), WaitMs);
    }

    void cleanupTestCase()
    {
        if (m_panel.state() != QProcess::NotRunning) {
            m_panel.terminate();
            if (!m_panel.waitForFinished(5000))
                m_panel.kill();
        }
    }

    void onlyWindowsWithAButtonOfTheirOwnAreListed()
    {
        Home home;
        QVERIFY(m_server.writePlatformIni(home.ini()));
        // Remembered, waiting for the player's Return.
        QVERIFY(home.writeRecord(Account, Password, 2, 0));
        Client client(home);
        const qint64 pid = client.pid();

        // The login window: managed, off the task list and the pager.
        QTRY_VERIFY2_WITH_TIMEOUT(managedWithTitle(pid, QStringLiteral("Lorvanet游戏中心")), qPrintable(client.log()),
                                  LoginWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("filled: hank") || client.count("window:") > 0, qPrintable(client.log()),
                                  WaitMs);
        QVERIFY2(settlesTo(pid, {QStringLiteral("Lorvanet游戏中心")}, {}), qPrintable(describe(pid)));
        for (const lvtest::XClientWindow &w : managedOf(pid))
            QVERIFY2(w.skipsPager, qPrintable(describe(pid)));
        shot(QStringLiteral("login"));

        // The friends window and the first-run notice of a new account.
        QVERIFY(pressReturnInLoginWindow(client));
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw(FriendsLine), qPrintable(client.log()), LoginWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(managedWithTitle(pid, FriendsTitle) && managedOf(pid).size() >= 2,
                                  qPrintable(describe(pid)), WaitMs);
        QVERIFY2(settlesTo(pid, {FriendsTitle}, {}), qPrintable(describe(pid)));
        // With the windows off the task list, the tray is the way back: it
        // shows the presence picture from login on.
        QRect loggedInTray;
        QTRY_VERIFY_WITH_TIMEOUT((loggedInTray = trayIconOf(pid)).isValid(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(showsAPicture(loggedInTray), WaitMs);
        shot(QStringLiteral("friends"));

        // The notice is closed: it stays on top where the message box opens.
        for (const lvtest::XClientWindow &w : managedOf(pid)) {
            if (w.title != FriendsTitle)
                QVERIFY(lvtest::askXWindowToClose(QString::number(w.id)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(managedOf(pid).size(), 1, WaitMs);

        // A friend writes: the tray's message box opens over the tray icon.
        XmppPeer ivy(m_server, QStringLiteral("ivy"), QStringLiteral("ivy-pass"));
        QVERIFY(ivy.login());
        ivy.sendXml(QStringLiteral("<message to='%1' type='chat'><body>hi</body>"
                               "<custom_msg xmlns='jabber:msgcustom'><nick xmlns='http://jabber.org/protocol/nick'>%2</nick>"
                               "<format>hi</format></custom_msg></message>").arg(m_server.jid(Account), ChatTitle));
        QRect tray;
        QTRY_VERIFY_WITH_TIMEOUT((tray = trayIconOf(pid)).isValid(), WaitMs);
        const QPoint onIcon = tray.center();
        QTRY_VERIFY2_WITH_TIMEOUT(
            (lvtest::xdotool({"mousemove", QString::number(onIcon.x()), QString::number(onIcon.y())}),
             managedWithTitle(pid, MsgboxTitle)),
            qPrintable(describe(pid) + QStringLiteral(" tray at %1,%2 %3x%4\n").arg(tray.x()).arg(tray.y()).arg(tray.width()).arg(tray.height()) + client.log()), WaitMs);
        QVERIFY2(settlesTo(pid, {FriendsTitle, MsgboxTitle}, {}), qPrintable(describe(pid)));
        shot(QStringLiteral("msgbox"));

        // Its row opens the chat window, which has a button of its own.
        QString box;
        for (const lvtest::XClientWindow &w : managedOf(pid)) {
            if (w.title == MsgboxTitle)
                box = QString::number(w.id);
        }
        const QRect boxRect = geometryOf(box);
        QVERIFY(boxRect.isValid());
        lvtest::xdotool({"mousemove", QString::number(boxRect.x() + boxRect.width() / 2),
                         QString::number(boxRect.y() + 36 + 16), "click", "1"});
        QVERIFY2(settlesTo(pid, {FriendsTitle, ChatTitle}, {ChatTitle}), qPrintable(describe(pid)));
        shot(QStringLiteral("chat"));

        // Hidden by the hide-all key and shown again, the friends window is
        // mapped anew (the window manager forgot its state meanwhile): still
        // off the list.
        QVERIFY(lvtest::xdotool({"key", "alt+x"}).isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("hideall: hidden"), qPrintable(client.log()), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!managedWithTitle(pid, FriendsTitle), WaitMs);
        QVERIFY(lvtest::xdotool({"key", "alt+x"}).isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("hideall: shown"), qPrintable(client.log()), WaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(managedWithTitle(pid, FriendsTitle), qPrintable(describe(pid)), WaitMs);
        QVERIFY2(settlesTo(pid, {FriendsTitle, ChatTitle}, {ChatTitle}), qPrintable(describe(pid)));

        // The hide-all key, again and again while the stranger's chat window
        // has the keyboard: each press toggles once, none goes missing.
        for (int i = 0; i < 16; ++i) {
            const int toggles = client.count("hideall:");
            QVERIFY(lvtest::xdotool({"key", "alt+x"}).isEmpty());
            QVERIFY2(QTest::qWaitFor([&] { return client.count("hideall:") > toggles; }, 10000),
                     qPrintable(QStringLiteral("press %1 lost\n").arg(i + 1) + client.log()));
            QCOMPARE(client.count("hideall:"), toggles + 1);
        }
        QVERIFY2(settlesTo(pid, {FriendsTitle, ChatTitle}, {ChatTitle}), qPrintable(describe(pid)));
    }
};

QTEST_GUILESS_MAIN(TestTaskbarFlow)
#include "tst_taskbarflow.moc"
