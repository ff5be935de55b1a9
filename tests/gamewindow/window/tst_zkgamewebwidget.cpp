/*
 * Drives real game windows, each with an embedded browser, against a local HTTP server and judges
 * them by their widgets, their geometry and the requests the server saw. Most tests start with
 * open(), which shows a window, lets it load a page and hands it over once loadAndWait() saw a
 * game page finish; a null result ends the test. Child widgets are reached by object name through
 * part(). The server is started once and shared, so its request counts add up over the tests: a
 * test that counts requests uses an address of its own or first takes the count as it stands.
 */
#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvhttpserver.h"
#include "lvpaths.h"
#include "lvtestenv.h"
#include "lvwebengine.h"
#include "qcefwebview.h"
#include "qxtglobalshortcut.h"
#include "widgetshot.h"
#include "zkgamewebwidget.h"
#include "zkgamewindowmessenger.h"
#include "zkmsgnoticedlg.h"
#include "zksizeablewidgetfilter.h"

// The game window on Xvfb: its title strip, sizing from the page address,
// maximising and full screen, the cache clear with its notice, and closing.
namespace {

// An upper bound in milliseconds for one page load or reload; the waits that use it end as soon as
// their condition holds.
const int LoadWaitMs = 60000;

template <typename T>
T *part(QWidget *window, const char *name)
{
    // The search covers all descendants, not just direct children. The result is null when none
    // has both this object name and this type, and callers use it unchecked, so both must match
    // the widget.
    return window->findChild<T *>(QLatin1String(name));
}

} // namespace

class tst_ZKGameWebWidget : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    lvtest::HttpServer m_http;

    // The query brings its own question mark. The path has to stay below /games/, because
    // loadAndWait() counts only loads of such a path.
    QString page(const QString &query) const { return m_http.url(QStringLiteral("/games/1001/servers.html")) + query; }

    // A game window showing `address`, once the view has loaded the game page.
    std::unique_ptr<ZKGameWebWidget> open(const QString &address, int kind = -1)
    {
        auto window = std::make_unique<ZKGameWebWidget>();
        // The title is set before the game is started: for an alternate account the window is
        // expected to put the account's name in front of it.
        window->setGameTitle(QString::fromUtf8("仙侠传说"), QStringLiteral("http://127.0.0.1/icon.png"));
        window->move(40, 40);
        window->show();
        // The load is asked only once the window is exposed, since || stops at the first failure.
        // initGame() runs as the step of loadAndWait(), so the signal is already connected when
        // the load begins.
        if (!QTest::qWaitForWindowExposed(window.get()) || !loadAndWait(window.get(), [&] {
                window->initGame(address, QStringLiteral("42"), QStringLiteral("tok"), kind,
                                 QStringLiteral("7788"), QString::fromUtf8("小号甲"));
            }))
            return nullptr;
        // The caller owns the window. On the null return above, the window is destroyed here
        // instead.
        return window;
    }

    // Runs `step` and waits until the view finished a load of a game page.
    static bool loadAndWait(ZKGameWebWidget *window, const std::function<void()> &step)
    {
        QCefWebView *view = part<QCefWebView>(window, "webView");
        bool loaded = false;
        // Loads of other addresses and failed loads don't count: a path of
        // /games/1001/servers.html does, that of a blank page does not. The flag only ever goes
        // from false to true, so a later failure can't take a success back.
        const auto c = connect(view, &QCefWebView::loadFinished, view, [&](bool ok) {
            loaded = loaded || (ok && view->url().path().startsWith(QLatin1String("/games/")));
        });
        // The step runs after connecting, so even a load that finishes at once is seen. A load
        // that was over before the call is not.
        step();
        const bool done = QTest::qWaitFor([&] { return loaded; }, LoadWaitMs);
        // The slot holds a reference to the local flag, and the view outlives this call, so the
        // connection has to go before returning.
        disconnect(c);
        return done;
    }

    // The work area leaves out panels and docks; full screen is compared with the screen's whole
    // geometry instead. geometry() excludes a window frame, which suits these frameless windows.
    static bool isOnWorkArea(QWidget *w) { return w->geometry() == w->screen()->availableGeometry(); }

    static void doubleClickTitle(QWidget *w)
    {
        // The event goes straight to the window and is handled before sendEvent() returns. The
        // window is 33 pixels taller than the page, so a y of 10 lies within the title strip.
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(200, 10), w->mapToGlobal(QPointF(200, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &click);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done before the first test creates a window and with it a browser view.
        allowWebEngineAsRoot();
        // The tests are written for X11. Under another platform plugin this check fails, and Qt
        // Test then runs none of the test functions.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(m_http.start());
    }

    void titleStripOfANewWindow()
    {
        // This window is neither shown nor given a page, so what is checked comes from the
        // constructor and setGameTitle() alone.
        ZKGameWebWidget window;
        window.setGameTitle(QString::fromUtf8("仙侠传说"), QStringLiteral("http://127.0.0.1/icon.png"));
        QCOMPARE(window.windowTitle(), QString::fromUtf8("仙侠传说"));
        QCOMPARE(part<QLabel>(&window, "lbName")->text(), QString::fromUtf8("仙侠传说"));
        // An address is never fetched for the icon: the built-in picture shows.
        const QPixmap icon = part<QLabel>(&window, "lbPhoto")->pixmap();
        // The pixels are compared too, so the expected picture must be scaled the same way; a
        // smooth transformation would give other pixels.
        QCOMPARE(icon.size(), QSize(22, 22));
        QCOMPARE(icon.toImage(), QPixmap(QStringLiteral(":/img/game/gameicon-default.png"))
                                     .scaled(22, 22, Qt::IgnoreAspectRatio, Qt::FastTransformation).toImage());
        // A path of a local file is treated unlike an address: when the file is missing, the label
        // is left without a picture rather than given the built-in one.
        window.setGameTitle(QStringLiteral("x"), m_env.root + QStringLiteral("/missing.png"));
        QVERIFY(part<QLabel>(&window, "lbPhoto")->pixmap().isNull());

        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        // isHidden() is asked because isVisible() would be false for any child of a window that
        // was not shown.
        for (const char *hidden : { "lbMore", "lbCharge", "lbSmall" })
            QVERIFY2(part<QLabel>(&window, hidden)->isHidden(), hidden);
        QCOMPARE(part<QLabel>(&window, "lbClearCache")->text(), QString::fromUtf8("清空缓存"));
        QCOMPARE(part<QLabel>(&window, "lbRefresh")->text(), QString::fromUtf8("刷新"));
        QCOMPARE(part<QCefWebView>(&window, "webView")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(part<QToolButton>(&window, "close")->size(), QSize(31, 22));
        // The picture names the step a click takes: normal2all while the window is normal,
        // all2normal while it is maximised.
        QVERIFY(part<QToolButton>(&window, "maximize")->styleSheet().contains("button_restore_normal2all.png"));
        // The browser cache lies beside the program.
        QCOMPARE(lv::browserCacheDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/.cache/"));
    }

    void alternateAccountTitleAndAddress()
    {
        // Kind 2 is what makes the difference here. open() passes the same account name and 7788
        // for every kind, but with the default of -1 the requests carry no subuid.
        const auto owned = open(page(QStringLiteral("?gameid=1001")), 2);
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QCOMPARE(window->windowTitle(), QString::fromUtf8("小号甲 仙侠传说"));
        QCOMPARE(part<QLabel>(window, "lbName")->text(), QString::fromUtf8("小号甲 仙侠传说"));
        QVERIFY(part<QLabel>(window, "lbSmall")->isHidden());
        QVERIFY(part<QLabel>(window, "lbCharge")->isHidden());
        // The window appends the parameters itself, and the text must match exactly, including
        // their order after the page's own query.
        QVERIFY(m_http.requests().contains(
            QStringLiteral("/games/1001/servers.html?gameid=1001&uid=42&subuid=7788&token=tok")));
    }

    void windowSizeFollowsThePageAddress_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sizeable");
        // The window is as wide as the page and 33 pixels higher, and the page has a least size of
        // 500 by 300. So 1000 by 600 gives 1000 by 633, while 100 by 100 gives 500 by 333, the
        // same as no parameters.
        QTest::newRow("no parameters") << "?gameid=1" << QSize(500, 333) << false;
        QTest::newRow("1000 by 600") << "?gameid=1&width=1000&height=600" << QSize(1000, 633) << false;
        QTest::newRow("too small") << "?gameid=1&width=100&height=100" << QSize(500, 333) << false;
        QTest::newRow("sizeble=false") << "?gameid=1&width=640&height=480&sizeble=false" << QSize(640, 513) << false;
        // The value 0 counts as yes; the word false, or leaving the parameter out, gives a fixed
        // page.
        QTest::newRow("sizeble=0 is sizeable") << "?gameid=1&sizeble=0" << QSize(500, 333) << true;
    }

    void windowSizeFollowsThePageAddress()
    {
        QFETCH(QString, query);
        QFETCH(QSize, size);
        QFETCH(bool, sizeable);
        const auto owned = open(page(query));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QCOMPARE(window->size(), size);
        // Least and greatest size both equal the size, for a sizeable page too, so the window is
        // pinned to the size the address asked for.
        QCOMPARE(window->minimumSize(), size);
        QCOMPARE(window->maximumSize(), size);
        QCOMPARE(part<QToolButton>(window, "maximize")->isEnabled(), sizeable);
        // canModify() is a number rather than a yes or no: -1 for a sizeable page, 1 for a fixed
        // one, and 0 in full screen, as the F11 test shows.
        QCOMPARE(window->findChild<ZKSizeableWidgetFilter *>()->canModify(), sizeable ? -1 : 1);
        // Only this row waits for drawing and saves a picture. The text must match the row's name
        // above, or the block is skipped without a failure.
        if (QTest::currentDataTag() == QLatin1String("1000 by 600")) {
            // The page fills the new size once the browser drew a frame of it.
            const QPoint corner(window->width() - 20, window->height() - 20);
            // The browser draws on its own time, so the pixel is looked at again and again. For
            // this row it is at (980, 613), close to the far corner, which stays white until the
            // page reaches that far.
            QTRY_VERIFY_WITH_TIMEOUT(lvtest::renderWidget(window).pixelColor(corner) != QColor(Qt::white), 20000);
            QVERIFY(!lvtest::saveWidgetShot(window, QStringLiteral("gamewindow")).isEmpty());
        }

        // A double click on the title strip maximises only a sizeable page.
        doubleClickTitle(window);
        QTRY_COMPARE_WITH_TIMEOUT(isOnWorkArea(window), sizeable, 5000);
        if (sizeable) {
            // The second double click has to give back the size from the address, not merely leave
            // the work area.
            doubleClickTitle(window);
            QTRY_COMPARE_WITH_TIMEOUT(window->size(), size, 5000);
        }
    }

    // The toggle of the maximise step would make a reloaded full page normal.
    void reloadedFullPageStaysMaximised()
    {
        // full=1 makes the window maximise by itself when the page loads; sizeble=1 keeps the
        // maximise button enabled, which the clicks below need.
        const auto owned = open(page(QStringLiteral("?gameid=1&full=1&sizeble=1")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        // A window's geometry settles through the X server after the request, hence the repeated
        // check here and after each click.
        QTRY_VERIFY_WITH_TIMEOUT(isOnWorkArea(window), 5000);
        QToolButton *maximize = part<QToolButton>(window, "maximize");
        QVERIFY(maximize->styleSheet().contains("button_restore_all2normal.png"));
        // The maximise button goes back to normal and maximises again.
        QTest::mouseClick(maximize, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!isOnWorkArea(window), 5000);
        QVERIFY(maximize->styleSheet().contains("button_restore_normal2all.png"));
        QTest::mouseClick(maximize, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(isOnWorkArea(window), 5000);

        // The label acts on the press, so no release is sent. The first load was over before
        // loadAndWait() connected, so only the refresh can satisfy it.
        QVERIFY(loadAndWait(window, [&] { QTest::mousePress(part<QLabel>(window, "lbRefresh"), Qt::LeftButton); }));
        // One request comes from opening the window and one from the refresh. Both must ask for
        // the very same address: had the refresh appended the parameters again, the count would
        // stay at 1.
        QCOMPARE(m_http.requestCount(QStringLiteral("/games/1001/servers.html?gameid=1&full=1&sizeble=1"
                                                     "&uid=42&token=tok&ver=3")),
                 2);
        // The page asks for full=1 on this load as well, so the window must end up maximised from
        // either state.
        QVERIFY(isOnWorkArea(window));
        QVERIFY(maximize->styleSheet().contains("button_restore_all2normal.png"));
    }

    void fullScreenOnF11OnlyAfterAGameWasEntered()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1&width=800&height=500")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        const QSize normal = window->size();
        // Entering the window is what registers the hot key. The event is made by hand, so the
        // test does not depend on where the pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), window->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(window, &enter);
        QWidget *strip = part<QWidget>(window, "widget");

        // A true result says the hot key is registered. The size stays as it was because no game
        // has been entered yet.
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
        QCOMPARE(window->size(), normal);

        // Sets directly what would otherwise take entering a game on the page.
        window->setGameEnteredForTesting(true);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), window->screen()->geometry(), 5000);
        QVERIFY(strip->isHidden());
        QCOMPARE(window->findChild<ZKSizeableWidgetFilter *>()->canModify(), 0);

        // F11 on a window of exactly the screen's size: back to its least
        // size, centred, with its title strip.
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
        const QSize screen = window->screen()->geometry().size();
        // The window was opened at (40, 40), so this shows it is centred and not put back in its
        // old place. On a screen of 1280 by 800, a window of 800 by 533 would land at (240, 133),
        // the halves rounded down.
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), QRect(QPoint((screen.width() - normal.width()) / 2,
                                                                   (screen.height() - normal.height()) / 2),
                                                            normal),
                                  5000);
        QVERIFY(!strip->isHidden());
        // The filter now answers -1, although this page has no sizeble parameter and so began with
        // 1.
        QCOMPARE(window->findChild<ZKSizeableWidgetFilter *>()->canModify(), -1);
    }

    // "unregister:f11" lets the hot key go; "show:normal" brings a full-screen
    // window back to normal, as the other game windows ask.
    void messagesOfTheOtherGameWindows()
    {
        // A socket file left under this process id by an earlier process
        // that had it is no reason not to listen.
        const QString server = lv::localServerPath(QString::number(QCoreApplication::applicationPid()));
        // The file must exist before the window is created, because listening starts in the
        // window's constructor.
        QFile leftOver(server);
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.close();
        const auto owned = open(page(QStringLiteral("?gameid=1&width=800&height=500")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        // Both the entered game and the enter event are needed before F11 leads to full screen.
        window->setGameEnteredForTesting(true);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), window->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(window, &enter);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), window->screen()->geometry(), 5000);

        // The message goes to a socket served by this same process, so it can be handled only
        // while the following check runs the event loop.
        ZKGameWindowMessenger::send(server, "show:normal");
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(800, 533), 10000);
        QVERIFY(!part<QWidget>(window, "widget")->isHidden());

        ZKGameWindowMessenger::send(server, "unregister:f11");
        // The result turns false once no F11 hot key is registered. A try made before the message
        // arrives still fires the key and may switch full screen, so the window's size is not
        // relied on from here.
        QTRY_VERIFY_WITH_TIMEOUT(!QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)), 10000);
        // Entering the window takes it again.
        QApplication::sendEvent(window, &enter);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
    }

    void failedListenIsLogged()
    {
        // Nothing can listen where a folder stands.
        const QString server = lv::localServerPath(QString::number(QCoreApplication::applicationPid()));
        // A folder, unlike the left-over file of the test before, is not cleared out of the way by
        // the window.
        QVERIFY(QDir().mkpath(server));
        // Announced before the window exists, since the constructor writes the warning. Qt Test
        // also fails the test when an announced message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^game window: cannot listen at ")));
        {
            ZKGameWebWidget window;
        }
        // The path depends only on the process id, so the windows of later tests need it free
        // again.
        QVERIFY(QDir().rmdir(server));
    }

    void clearingTheCacheEmptiesItsFolderAndReloadsAfterTheNotice()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1&width=800&height=500")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        const QString cache = lv::browserCacheDir();
        // The cache gets a nested file, a file at the top and a link to a folder elsewhere, so
        // that clearing has to descend, delete plain files and still not follow links.
        QDir().mkpath(cache + QStringLiteral("sub/deeper"));
        QFile(cache + QStringLiteral("sub/deeper/entry")).open(QIODevice::WriteOnly);
        QFile(cache + QStringLiteral("top-file")).open(QIODevice::WriteOnly);
        QTemporaryDir outside;
        QFile precious(outside.filePath(QStringLiteral("precious")));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();
        // Clearing must remove the link itself and leave the file behind it alone.
        QVERIFY(QFile::link(outside.path(), cache + QStringLiteral("link")));

        QWebEnginePage *inner = window->findChild<QWebEngineView *>()->page();
        // Connected after the first load, so the count begins at zero and holds only what the
        // clearing sets off.
        QSignalSpy started(inner, &QWebEnginePage::loadStarted);
        const QString reloaded = QStringLiteral("/games/1001/servers.html?gameid=1&width=800&height=500"
                                                "&uid=42&token=tok&ver=3");
        const int requestsBefore = m_http.requestCount(reloaded);

        // The findings are gathered here and checked after the notice has closed. A failing check
        // inside the timer's function would only leave that function, and the open notice would
        // keep the test waiting.
        struct Seen {
            bool notice = false;
            QString title, text, button;
            QSize size;
            bool frameless = false, modal = false;
            QStringList leftInCache;
            bool targetKept = false;
            // The -1 stays when the page's script gives no answer, and then fails the comparison
            // with 0.
            int reloadsWhileOpen = -1;
            QString shot;
        } seen;
        // Has to be set before the press: the notice runs its own event loop inside it, and the
        // timer fires there.
        QTimer::singleShot(0, this, [&] {
            auto *notice = qobject_cast<ZKMsgNoticeDlg *>(QApplication::activeModalWidget());
            if (!notice)
                return;
            seen.notice = true;
            seen.title = notice->windowTitle();
            seen.text = part<QLabel>(notice, "label_2")->text();
            seen.button = part<QPushButton>(notice, "pbOk")->text();
            seen.size = notice->size();
            // Qt::Tool consists of several bits, some shared with ordinary dialogs, so all of them
            // must be compared; a test for non-zero would accept a plain dialog.
            seen.frameless = (notice->windowFlags() & Qt::FramelessWindowHint)
                             && (notice->windowFlags() & Qt::Tool) == Qt::Tool;
            seen.modal = notice->isModal();
            // Read while the notice is open, which shows that the clearing came first.
            // QDir::System makes the list include links whose target is gone.
            seen.leftInCache = QDir(cache).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            seen.targetKept = QFile::exists(outside.filePath(QStringLiteral("precious")));
            // A reload asked before the notice would have started by the
            // time a script sent to the page after it has answered.
            bool answered = false;
            inner->runJavaScript(QStringLiteral("1"), [&](const QVariant &) { answered = true; });
            if (QTest::qWaitFor([&] { return answered; }, 10000))
                seen.reloadsWhileOpen = started.count();
            seen.shot = lvtest::saveWidgetShot(notice, QStringLiteral("gamewindow-notice"));
            // The click closes the notice, which lets the press on the clear label return.
            QTest::mouseClick(part<QPushButton>(notice, "pbOk"), Qt::LeftButton);
        });
        QTest::mousePress(part<QLabel>(window, "lbClearCache"), Qt::LeftButton);

        QVERIFY(seen.notice);
        QCOMPARE(seen.title, QString::fromUtf8("提示"));
        QCOMPARE(seen.text, QString::fromUtf8("缓存清除成功"));
        QCOMPARE(seen.button, QString::fromUtf8("确 定"));
        QCOMPARE(seen.size, QSize(300, 160));
        QVERIFY(seen.frameless);
        QVERIFY(seen.modal);
        // What lay there is gone (the running browser may start its own files again).
        for (const char *gone : { "top-file", "sub", "link" })
            QVERIFY2(!seen.leftInCache.contains(QLatin1String(gone)), qPrintable(seen.leftInCache.join(' ')));
        QVERIFY(seen.targetKept);
        QCOMPARE(seen.reloadsWhileOpen, 0);
        QVERIFY(!seen.shot.isEmpty());
        // Closed with OK, the notice is gone and the page loads again.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Exactly one more request is expected; the number from before covers any earlier load of
        // this address.
        QTRY_VERIFY_WITH_TIMEOUT(m_http.requestCount(reloaded) == requestsBefore + 1, LoadWaitMs);
        QVERIFY(started.count() >= 1);
    }

    void closingRemovesTheWindowsGroupFromTheSharedFile()
    {
        auto owned = open(page(QStringLiteral("?gameid=1")));
        QVERIFY(owned);
        // Closing frees the window itself.
        ZKGameWebWidget *window = owned.release();
        // The entry repeats the title and the uid that open() gave the window, under this
        // process's id.
        kw::Game entry;
        entry.pid = int(QCoreApplication::applicationPid());
        entry.id = QString::fromUtf8("仙侠传说");
        entry.uid = QStringLiteral("42");
        kw::writeAlmanac(entry);
        // Makes sure the entry can be found at all, so that its absence at the end means it was
        // removed.
        QVERIFY(kw::openGamePids().contains(entry.pid));
        QPointer<ZKGameWebWidget> alive(window);
        window->close();
        // QTRY_VERIFY runs the event loop, in which a deferred deletion is carried out. The shared
        // file is read only after the window is gone.
        QTRY_VERIFY(alive.isNull());
        QVERIFY(!kw::openGamePids().contains(entry.pid));
    }
};

QTEST_MAIN(tst_ZKGameWebWidget)
#include "tst_zkgamewebwidget.moc"
