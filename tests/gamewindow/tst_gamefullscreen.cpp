#include <memory>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvtestenv.h"
#include "lvuilogcapture.h"
#include "lvuilogprocess.h"
#include "lvwebengine.h"
#include "lvxdotool.h"
#include "zkgamewebwidget.h"

// Two game windows of one player, each in its own process: the window the
// mouse enters takes F11 from the other, and the one that goes full screen
// sends the other back to normal.
namespace {

const int WaitMs = 60000;
const QString Category = QStringLiteral("lorvanetgame.ui");

bool xdo(const QStringList &arguments)
{
    int code = -1;
    lvtest::xdotool(arguments, &code);
    return code == 0;
}

bool pointerTo(const QPoint &p)
{
    return xdo({ QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()) });
}

bool pressF11()
{
    return xdo({ QStringLiteral("key"), QStringLiteral("F11") });
}

} // namespace

class TestGameFullScreen : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    std::unique_ptr<lvtest::UiLogCapture> m_own;

private Q_SLOTS:
    void initTestCase()
    {
        allowWebEngineAsRoot();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_own = std::make_unique<lvtest::UiLogCapture>(Category);
    }

    void fullScreenIsHandedBetweenTwoGameWindows()
    {
        // Window A, in this process.
        auto *a = new ZKGameWebWidget();
        a->setGameTitle(QStringLiteral("mine"), QString());
        a->setGameEnteredForTesting(true);
        a->move(20, 20);
        a->show();
        QVERIFY(QTest::qWaitForWindowExposed(a));
        kw::Game entry;
        entry.pid = int(QCoreApplication::applicationPid());
        entry.id = QStringLiteral("mine");
        kw::writeAlmanac(entry);

        // Window B, in the program beside this test.
        lvtest::UiLogProcess b(Category);
        QVERIFY(b.start(QStringLiteral(LORVANET_GAME_PEER), { QStringLiteral("700"), QStringLiteral("20"),
                                                               QStringLiteral("peer") }));
        QString bWindow;
        QVERIFY(QTest::qWaitFor([&] {
            const QStringList ids = lvtest::xWindowsOf(b.pid(), QStringLiteral("^peer$"));
            bWindow = ids.value(0);
            return !bWindow.isEmpty();
        }, WaitMs));
        // Somewhere to put the pointer outside both game windows.
        QWidget away;
        away.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        away.setGeometry(1100, 650, 150, 120);
        away.show();
        QVERIFY(QTest::qWaitForWindowExposed(&away));
        // Both windows have loaded their blank page and fixed their size.
        QVERIFY(m_own->waitForLine(QStringLiteral("page loaded: about:blank"), WaitMs));
        QVERIFY(b.waitForLine(QStringLiteral("page loaded: about:blank"), WaitMs));

        // The pointer enters A: A takes F11, and F11 makes it full screen,
        // the view filling the whole screen; a second F11 leaves it, and a
        // third enters it again.
        const QSize least(500, 333);
        const QSize screen = a->screen()->geometry().size();
        const QRect centred(QPoint((screen.width() - least.width()) / 2, (screen.height() - least.height()) / 2), least);
        QWidget *view = a->findChild<QWidget *>(QStringLiteral("webView"));
        QVERIFY(pointerTo(a->geometry().center()));
        QVERIFY(m_own->waitForLine(QStringLiteral("hot key F11: taken"), WaitMs));
        QVERIFY(pressF11());
        QTRY_COMPARE_WITH_TIMEOUT(a->geometry(), a->screen()->geometry(), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(view->geometry(), QRect(QPoint(0, 0), screen), WaitMs);
        QVERIFY2(b.waitForLine(QStringLiteral("restored to normal"), WaitMs), qPrintable(b.log()));
        // B, sent back to normal, lies where A will: out of the way.
        QVERIFY(xdo({ QStringLiteral("windowmove"), bWindow, QStringLiteral("700"), QStringLiteral("20") }));
        QVERIFY(pressF11());
        QTRY_COMPARE_WITH_TIMEOUT(a->geometry(), centred, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(view->geometry(), QRect(3, 30, least.width() - 6, least.height() - 33), WaitMs);
        QVERIFY(pointerTo(a->geometry().bottomLeft() + QPoint(10, -10)));
        QVERIFY(pressF11());
        QTRY_VERIFY2_WITH_TIMEOUT(a->geometry() == a->screen()->geometry(), qPrintable(m_own->lines().join('\n')), WaitMs);
        QVERIFY2(b.waitForLine(QStringLiteral("restored to normal"), WaitMs, 1), qPrintable(b.log()));

        // The pointer enters B, above A: B asks A to give F11 up and takes it,
        // at once or at one of the next entries.
        QVERIFY(xdo({ QStringLiteral("windowmove"), bWindow, QStringLiteral("700"), QStringLiteral("20") }));
        // A window manager keeps a full-screen window above the others until
        // the player turns to another one.
        if (qEnvironmentVariable("LORVANET_WINDOW_MANAGER") == QLatin1String("openbox"))
            QVERIFY(xdo({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), bWindow }));
        QVERIFY(xdo({ QStringLiteral("windowraise"), bWindow }));
        QVERIFY(xdo({ QStringLiteral("windowraise"), QString::number(away.winId()) }));
        // Each entry ends in one of these: taken at once, at the retry, or not.
        auto outcomes = [&b] {
            return b.count(QStringLiteral("hot key F11: taken")) + b.count(QStringLiteral("hot key F11: taken at the second try"))
                   + b.count(QStringLiteral("hot key F11: still held elsewhere"));
        };
        // Whether B's last word on the key was that it took it (a request
        // of A's may take it away again).
        auto holds = [&b] {
            const QStringList lines = b.lines();
            for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
                if (it->contains(QLatin1String("hot key F11: taken")))
                    return true;
                if (it->contains(QLatin1String("hot key F11: still held elsewhere"))
                    || it->contains(QLatin1String("hot key F11: given up")))
                    return false;
            }
            return false;
        };
        bool taken = false;
        for (int attempt = 0; attempt < 10 && !taken; ++attempt) {
            const int before = outcomes();
            // The pointer waits outside both windows, never in A, which would
            // take the key back when entered.
            QVERIFY(xdo({ QStringLiteral("windowraise"), QString::number(away.winId()) }));
            QVERIFY(pointerTo(QPoint(1170, 700)));
            QVERIFY(pointerTo(QPoint(750, 60)));
            QVERIFY2(QTest::qWaitFor([&] { return outcomes() > before; }, WaitMs), qPrintable(b.log()));
            taken = holds();
        }
        QVERIFY2(taken, qPrintable(b.log()));
        // This window gives the key up as it reads B's request, which may be
        // after B has already seen the key free.
        QTRY_VERIFY2_WITH_TIMEOUT(m_own->count(QStringLiteral("hot key F11: given up")) > 0,
                                  qPrintable(m_own->lines().join('\n')), WaitMs);
        QVERIFY2(holds(), qPrintable(b.log() + QStringLiteral("\n--- this window:\n") + m_own->lines().join('\n')));

        // F11 now makes B full screen, which sends A back to normal.
        QVERIFY(pressF11());
        QVERIFY2(b.waitForLine(QStringLiteral("full screen: on"), WaitMs),
                 qPrintable(b.log() + QStringLiteral("\n--- this window:\n") + m_own->lines().join('\n')));
        // The size about:blank fixed, no page having asked for another.
        QTRY_COMPARE_WITH_TIMEOUT(a->geometry(), centred, WaitMs);
        QVERIFY(!a->findChild<QWidget *>(QStringLiteral("widget"))->isHidden());

        // A, without the key, never saw that F11.
        QCOMPARE(m_own->count(QStringLiteral("full screen: on")), 2);
        delete a;
    }
};

QTEST_MAIN(TestGameFullScreen)
#include "tst_gamefullscreen.moc"
