#include <functional>
#include <sys/stat.h>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "kwgame.h"
#include "kwgameregistry.h"
#include "lvhttpserver.h"
#include "lvopenwatch.h"
#include "lvpaths.h"
#include "lvtestenv.h"
#include "lvuilogcapture.h"
#include "lvuilogprocess.h"
#include "lvweb.h"
#include "lvwebengine.h"
#include "lvxdotool.h"
#include "openboxdesk.h"
#include "qcefwebview.h"
#include "qxtglobalshortcut.h"
#include "widgetshot.h"
#include "zkgameadvert.h"
#include "zkgamewebwidget.h"
#include "zkgamewindowmessenger.h"
#include "zkmsgnoticedlg.h"
#include "zksizeablewidgetfilter.h"
#include "rpcservice.h"
#include "zkaccountcalls.h"
#include "zksmallitemwidget.h"
#include "zksmallmanagerwidget.h"

// The game window on Xvfb: its title strip, sizing from the page address,
// maximising and full screen, the cache clear with its notice, and closing.
namespace {

const int LoadWaitMs = 60000;

template <typename T>
T *part(QWidget *window, const char *name)
{
    return window->findChild<T *>(QLatin1String(name));
}

void press(QWidget *label)
{
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &click);
}

bool xdo(const QStringList &arguments)
{
    int code = -1;
    lvtest::xdotool(arguments, &code);
    return code == 0;
}

// A JavaScript string literal of `text`.
QString jsString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// A game page of the test's own: meta tags as the platform writes them.
QString metaTags(const QJsonObject &winBar, const QString &subServers)
{
    QString tags = QStringLiteral("<meta name=\"win-bar\" content=\"%1\">\n")
                       .arg(QString::fromLatin1(QJsonDocument(winBar).toJson(QJsonDocument::Compact).toBase64()));
    if (!subServers.isEmpty())
        tags += QStringLiteral("<meta name=\"win-subservers\" content=\"%1\">\n").arg(subServers.toHtmlEscaped());
    return tags;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestZKGameWebWidget : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    // The foreign host that the stand-in pages of m_http link to.
    lvtest::HttpServer m_foreign;
    lvtest::HttpServer m_http;
    std::unique_ptr<lvtest::UiLogCapture> m_own;
    QStringList m_opened;
    int m_hostilePages = 0;

    QString hostileFifo() const { return m_env.root + QStringLiteral("/watched/picture-fifo"); }

    int startingWith(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : m_own->lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

    int advertDecisions() const
    {
        int n = 0;
        for (const QString &line : m_own->lines())
            n += line.startsWith(QLatin1String("advertisement: ")) ? 1 : 0;
        return n;
    }

    // Loads the window's page again and gives what it decided about the
    // advertisement ("opened" or "not opened").
    QString reloadAndDecide(ZKGameWebWidget *window)
    {
        const int before = advertDecisions();
        if (!loadAndWait(window, [&] { press(part<QLabel>(window, "lbRefresh")); })
            || !QTest::qWaitFor([&] { return advertDecisions() > before; }, LoadWaitMs))
            return QString();
        return m_own->lines().filter(QStringLiteral("advertisement: ")).last().mid(15);
    }

    // Follows a link of the page as the view hands it over; gives the title
    // and text of the message box it showed (closed with OK), else "".
    static QString followLink(ZKGameWebWidget *window, const QString &address)
    {
        QString seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen = box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(20);
        window->slotLinkClicked(QUrl(address));
        return seen;
    }

    QString page(const QString &query) const { return m_http.url(QStringLiteral("/games/1001/servers.html")) + query; }

    // Where the element `selector` of the shown page lies on the screen (its
    // centre), inside the iframe `frame` when one is named; null while the
    // page has no such element.
    static QPoint onScreen(ZKGameWebWidget *window, const QString &selector, const QString &frame = QString())
    {
        QWebEngineView *view = window->findChild<QWebEngineView *>();
        const QString script =
            QStringLiteral("(function(){var d=document,x=0,y=0,f=%2;"
                           "if(f){var i=document.querySelector(f);if(!i||!i.contentDocument)return null;"
                           "var r=i.getBoundingClientRect();x=r.left;y=r.top;d=i.contentDocument;}"
                           "var e=d.querySelector(%1);if(!e)return null;var b=e.getBoundingClientRect();"
                           "return [x+b.left+b.width/2,y+b.top+b.height/2];})()")
                .arg(jsString(selector), frame.isEmpty() ? QStringLiteral("null") : jsString(frame));
        QPoint found;
        const bool there = QTest::qWaitFor([&] {
            bool answered = false;
            QVariantList xy;
            view->page()->runJavaScript(script, [&](const QVariant &v) {
                xy = v.toList();
                answered = true;
            });
            if (!QTest::qWaitFor([&] { return answered; }, 10000) || xy.size() != 2)
                return false;
            found = view->mapToGlobal(QPoint(int(xy.at(0).toDouble()), int(xy.at(1).toDouble())));
            return true;
        }, LoadWaitMs);
        return there ? found : QPoint();
    }

    // Clicks the element with the real mouse, through X and the view, and
    // waits until the window decided on the link: the title and text of the
    // message box it showed (closed with OK), else "" once it loaded a page.
    QString clickLink(ZKGameWebWidget *window, const QString &selector, const QString &frame = QString())
    {
        const QPoint at = onScreen(window, selector, frame);
        if (at.isNull())
            return QStringLiteral("no such link");
        QString seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen = box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(20);
        const int followed = startingWith(QStringLiteral("link followed: "));
        const int refused = m_own->count(QStringLiteral("warning: server already open"));
        if (!xdo({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                   QStringLiteral("1") }))
            return QStringLiteral("xdotool failed");
        const bool decided = QTest::qWaitFor([&] {
            return startingWith(QStringLiteral("link followed: ")) > followed
                   || (m_own->count(QStringLiteral("warning: server already open")) > refused && !seen.isEmpty());
        }, LoadWaitMs);
        return decided ? seen : QStringLiteral("no decision");
    }

    // A game window showing `address`, once the view has loaded the game page.
    std::unique_ptr<ZKGameWebWidget> open(const QString &address, int kind = -1)
    {
        auto window = std::make_unique<ZKGameWebWidget>();
        window->setGameTitle(QString::fromUtf8("仙侠传说"), QStringLiteral("http://127.0.0.1/icon.png"));
        window->move(40, 40);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || !loadAndWait(window.get(), [&] {
                window->initGame(address, QStringLiteral("42"), QStringLiteral("tok"), kind,
                                 QStringLiteral("7788"), QString::fromUtf8("小号甲"));
            }))
            return nullptr;
        return window;
    }

    // Runs `step` and waits until the view finished a load of a game page.
    static bool loadAndWait(ZKGameWebWidget *window, const std::function<void()> &step)
    {
        QCefWebView *view = part<QCefWebView>(window, "webView");
        bool loaded = false;
        QStringList seen;
        const auto c = connect(view, &QCefWebView::loadFinished, view, [&](bool ok) {
            seen << view->url().path() + (ok ? QStringLiteral(" loaded") : QStringLiteral(" failed"));
            loaded = loaded || (ok && view->url().path().startsWith(QLatin1String("/games/")));
        });
        step();
        const bool done = QTest::qWaitFor([&] { return loaded; }, LoadWaitMs);
        disconnect(c);
        if (!done)
            qWarning("no game page loaded: %s", qPrintable(seen.join(QLatin1String(", "))));
        return done;
    }

    // The X screen as the player sees it, kept in the shots folder.
    static QImage screenShot()
    {
        // One picture without a window manager, one under it.
        const QString manager = qEnvironmentVariable("LORVANET_WINDOW_MANAGER");
        const QString path = QStringLiteral(LORVANET_BINARY_DIR "/shots/gamewindow-fullscreen")
                             + (manager.isEmpty() ? QString() : QLatin1Char('-') + manager) + QStringLiteral(".png");
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        shot.save(path);
        return shot;
    }

    static bool isOnWorkArea(QWidget *w) { return w->geometry() == w->screen()->availableGeometry(); }

    static void doubleClickTitle(QWidget *w)
    {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(200, 10), w->mapToGlobal(QPointF(200, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &click);
    }

private Q_SLOTS:
    void initTestCase()
    {
        allowWebEngineAsRoot();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(m_foreign.start());
        QVERIFY(m_http.start({ QStringLiteral("--foreign"), m_foreign.url(QString()) }));
        m_own = std::make_unique<lvtest::UiLogCapture>(QStringLiteral("lorvanetgame.ui"));
        lv::setWebOpenerForTesting([this](const QUrl &url) {
            m_opened << url.toString();
            return true;
        });
    }

    void titleStripOfANewWindow()
    {
        ZKGameWebWidget window;
        window.setGameTitle(QString::fromUtf8("仙侠传说"), QStringLiteral("http://127.0.0.1/icon.png"));
        QCOMPARE(window.windowTitle(), QString::fromUtf8("仙侠传说"));
        QCOMPARE(part<QLabel>(&window, "lbName")->text(), QString::fromUtf8("仙侠传说"));
        // An address is never fetched for the icon: the built-in picture shows.
        const QPixmap icon = part<QLabel>(&window, "lbPhoto")->pixmap();
        QCOMPARE(icon.size(), QSize(22, 22));
        QCOMPARE(icon.toImage(), QPixmap(QStringLiteral(":/img/game/gameicon-default.png"))
                                     .scaled(22, 22, Qt::IgnoreAspectRatio, Qt::FastTransformation).toImage());
        window.setGameTitle(QStringLiteral("x"), m_env.root + QStringLiteral("/missing.png"));
        QVERIFY(part<QLabel>(&window, "lbPhoto")->pixmap().isNull());

        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        for (const char *hidden : { "lbMore", "lbCharge", "lbSmall" })
            QVERIFY2(part<QLabel>(&window, hidden)->isHidden(), hidden);
        QCOMPARE(part<QLabel>(&window, "lbClearCache")->text(), QString::fromUtf8("清空缓存"));
        QCOMPARE(part<QLabel>(&window, "lbRefresh")->text(), QString::fromUtf8("刷新"));
        QCOMPARE(part<QCefWebView>(&window, "webView")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(part<QToolButton>(&window, "close")->size(), QSize(31, 22));
        QVERIFY(part<QToolButton>(&window, "maximize")->styleSheet().contains("button_restore_normal2all.png"));
        // The browser cache lies beside the program.
        QCOMPARE(lv::browserCacheDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/.cache/"));
    }

    void alternateAccountTitleAndAddress()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1001")), 2);
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QCOMPARE(window->windowTitle(), QString::fromUtf8("小号甲 仙侠传说"));
        QCOMPARE(part<QLabel>(window, "lbName")->text(), QString::fromUtf8("小号甲 仙侠传说"));
        QVERIFY(part<QLabel>(window, "lbSmall")->isHidden());
        QVERIFY(part<QLabel>(window, "lbCharge")->isHidden());
        QVERIFY(m_http.requests().contains(
            QStringLiteral("/games/1001/servers.html?gameid=1001&uid=42&subuid=7788&token=tok")));
    }

    void windowSizeFollowsThePageAddress_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sizeable");
        QTest::newRow("no parameters") << "?gameid=1" << QSize(500, 333) << false;
        QTest::newRow("1000 by 600") << "?gameid=1&width=1000&height=600" << QSize(1000, 633) << false;
        QTest::newRow("too small") << "?gameid=1&width=100&height=100" << QSize(500, 333) << false;
        QTest::newRow("sizeble=false") << "?gameid=1&width=640&height=480&sizeble=false" << QSize(640, 513) << false;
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
        QCOMPARE(window->minimumSize(), size);
        QCOMPARE(window->maximumSize(), size);
        QCOMPARE(part<QToolButton>(window, "maximize")->isEnabled(), sizeable);
        QCOMPARE(window->findChild<ZKSizeableWidgetFilter *>()->canModify(), sizeable ? -1 : 1);
        if (QTest::currentDataTag() == QLatin1String("1000 by 600")) {
            // The page fills the new size once the browser drew a frame of it.
            const QPoint corner(window->width() - 20, window->height() - 20);
            QTRY_VERIFY_WITH_TIMEOUT(lvtest::renderWidget(window).pixelColor(corner) != QColor(Qt::white), 20000);
            QVERIFY(!lvtest::saveWidgetShot(window, QStringLiteral("gamewindow")).isEmpty());
        }

        // A double click on the title strip maximises only a sizeable page.
        doubleClickTitle(window);
        QTRY_COMPARE_WITH_TIMEOUT(isOnWorkArea(window), sizeable, 5000);
        if (sizeable) {
            doubleClickTitle(window);
            QTRY_COMPARE_WITH_TIMEOUT(window->size(), size, 5000);
        }
    }

    // A new window opens centred on the work area, also while another
    // window stands in the screen's middle (the friends window at login,
    // beside which a window manager's own placement finds only the corner),
    // and stays centred when the first page gives it its size.
    void opensCentredOnTheWorkArea()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget friends;
        friends.setWindowFlags(Qt::FramelessWindowHint);
        friends.resize(280, 620);
        friends.move(area.center() - QPoint(140, 310));
        QVERIFY(lvtest::OpenboxDesk::showManaged(&friends));

        ZKGameWebWidget window;
        window.setGameTitle(QString::fromUtf8("仙侠传说"), QStringLiteral("http://127.0.0.1/icon.png"));
        window.showCentred();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(window.pos(), ZKGameWebWidget::centredPosition(area, window.size()), 5000);
        QVERIFY(loadAndWait(&window, [&] {
            window.initGame(page(QStringLiteral("?gameid=1&width=1000&height=600")), QStringLiteral("42"),
                            QStringLiteral("tok"), -1, QStringLiteral("7788"), QString());
        }));
        QCOMPARE(window.size(), QSize(1000, 633));
        QTRY_COMPARE_WITH_TIMEOUT(window.pos(), ZKGameWebWidget::centredPosition(area, QSize(1000, 633)), 5000);
        QVERIFY(area.contains(window.geometry()));
        // What the player sees, under a window manager or none.
        const QString manager = qEnvironmentVariable("LORVANET_WINDOW_MANAGER");
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral(LORVANET_BINARY_DIR "/shots/gamewindow-centred")
            + (manager.isEmpty() ? QString() : QLatin1Char('-') + manager) + QStringLiteral(".png"));
    }

    // The toggle of the maximise step would make a reloaded full page normal.
    void reloadedFullPageStaysMaximised()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1&full=1&sizeble=1")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QTRY_VERIFY_WITH_TIMEOUT(isOnWorkArea(window), 5000);
        QToolButton *maximize = part<QToolButton>(window, "maximize");
        QVERIFY(maximize->styleSheet().contains("button_restore_all2normal.png"));
        // The maximise button goes back to normal and maximises again.
        QTest::mouseClick(maximize, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!isOnWorkArea(window), 5000);
        QVERIFY(maximize->styleSheet().contains("button_restore_normal2all.png"));
        QTest::mouseClick(maximize, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(isOnWorkArea(window), 5000);

        QVERIFY(loadAndWait(window, [&] { QTest::mousePress(part<QLabel>(window, "lbRefresh"), Qt::LeftButton); }));
        QCOMPARE(m_http.requestCount(QStringLiteral("/games/1001/servers.html?gameid=1&full=1&sizeble=1"
                                                     "&uid=42&token=tok&ver=3")),
                 2);
        QVERIFY(isOnWorkArea(window));
        QVERIFY(maximize->styleSheet().contains("button_restore_all2normal.png"));
    }

    void fullScreenOnF11OnlyAfterAGameWasEntered()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1&width=800&height=500")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        const QSize normal = window->size();
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), window->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(window, &enter);
        QWidget *strip = part<QWidget>(window, "widget");

        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
        QCOMPARE(window->size(), normal);

        window->setGameEnteredForTesting(true);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), window->screen()->geometry(), 5000);
        QVERIFY(strip->isHidden());
        QCOMPARE(window->findChild<ZKSizeableWidgetFilter *>()->canModify(), 0);
        // The game fills the whole screen: no frame around the view.
        QCefWebView *view = part<QCefWebView>(window, "webView");
        QTRY_COMPARE_WITH_TIMEOUT(view->geometry(), QRect(QPoint(0, 0), window->size()), 5000);
        // What the screen shows, once the page was drawn at the new size.
        const auto pageAt = [](const QImage &shot, const QPoint &p) {
            const QColor c = shot.pixelColor(p);
            return c.blue() > 150 && c.red() < 120; // the page's blue, not the black screen or a white view
        };
        QTRY_VERIFY_WITH_TIMEOUT(pageAt(screenShot(), QPoint(window->width() - 2, window->height() - 2)), 20000);
        const QImage shot = screenShot();
        // Edge to edge and corner to corner: no frame, no rounded outline.
        for (const QPoint p : { QPoint(0, 400), QPoint(window->width() - 1, 400), QPoint(640, window->height() - 1),
                                QPoint(640, 0), QPoint(0, 0), QPoint(window->width() - 1, window->height() - 1) })
            QVERIFY2(pageAt(shot, p), qPrintable(shot.pixelColor(p).name()));

        // F11 on a window of exactly the screen's size: back to its least
        // size, centred, with its title strip.
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
        const QSize screen = window->screen()->geometry().size();
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), QRect(QPoint((screen.width() - normal.width()) / 2,
                                                                   (screen.height() - normal.height()) / 2),
                                                            normal),
                                  5000);
        QVERIFY(!strip->isHidden());
        QCOMPARE(window->findChild<ZKSizeableWidgetFilter *>()->canModify(), -1);
        // Its frame is back: 3 px left, right and below, the strip above.
        QTRY_COMPARE_WITH_TIMEOUT(view->geometry(), QRect(3, 30, normal.width() - 6, normal.height() - 33), 5000);
    }

    // "unregister:f11" lets the hot key go; "show:normal" brings a full-screen
    // window back to normal, as the other game windows ask.
    void messagesOfTheOtherGameWindows()
    {
        // A socket file left under this process id by an earlier process
        // that had it is no reason not to listen.
        const QString server = lv::localServerPath(QString::number(QCoreApplication::applicationPid()));
        QFile leftOver(server);
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.close();
        const auto owned = open(page(QStringLiteral("?gameid=1&width=800&height=500")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        window->setGameEnteredForTesting(true);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), window->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(window, &enter);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), window->screen()->geometry(), 5000);

        ZKGameWindowMessenger::send(server, "show:normal");
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(800, 533), 10000);
        QVERIFY(!part<QWidget>(window, "widget")->isHidden());

        ZKGameWindowMessenger::send(server, "unregister:f11");
        QTRY_VERIFY_WITH_TIMEOUT(!QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)), 10000);
        // Entering the window takes it again.
        QApplication::sendEvent(window, &enter);
        QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(Qt::Key_F11)));
    }

    void failedListenIsLogged()
    {
        // Nothing can listen where a folder stands.
        const QString server = lv::localServerPath(QString::number(QCoreApplication::applicationPid()));
        QVERIFY(QDir().mkpath(server));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^game window: cannot listen at ")));
        {
            ZKGameWebWidget window;
        }
        QVERIFY(QDir().rmdir(server));
    }

    void clearingTheCacheEmptiesItsFolderAndReloadsAfterTheNotice()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1&width=800&height=500")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        const QString cache = lv::browserCacheDir();
        QDir().mkpath(cache + QStringLiteral("sub/deeper"));
        QFile(cache + QStringLiteral("sub/deeper/entry")).open(QIODevice::WriteOnly);
        QFile(cache + QStringLiteral("top-file")).open(QIODevice::WriteOnly);
        QTemporaryDir outside;
        QFile precious(outside.filePath(QStringLiteral("precious")));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();
        QVERIFY(QFile::link(outside.path(), cache + QStringLiteral("link")));

        QWebEnginePage *inner = window->findChild<QWebEngineView *>()->page();
        QSignalSpy started(inner, &QWebEnginePage::loadStarted);
        QSignalSpy finished(part<QCefWebView>(window, "webView"), &QCefWebView::loadFinished);
        const QString reloaded = QStringLiteral("/games/1001/servers.html?gameid=1&width=800&height=500"
                                                "&uid=42&token=tok&ver=3");
        const int requestsBefore = m_http.requestCount(reloaded);
        // A cookie the page keeps: cleared with the cache.
        const auto cookie = [inner] {
            QString value = QStringLiteral("?");
            bool answered = false;
            inner->runJavaScript(QStringLiteral("document.cookie"), [&](const QVariant &v) {
                value = v.toString();
                answered = true;
            });
            return QTest::qWaitFor([&] { return answered; }, 10000) ? value : QStringLiteral("no answer");
        };
        inner->runJavaScript(QStringLiteral("document.cookie='kept=1; max-age=3600'"));
        QTRY_COMPARE(cookie(), QStringLiteral("kept=1"));

        struct Seen {
            bool notice = false;
            QString title, text, button;
            QSize size;
            bool frameless = false, modal = false;
            QStringList leftInCache;
            bool cacheKept = false;
            bool targetKept = false;
            int reloadsWhileOpen = -1;
            QString shot;
        } seen;
        // The notice comes once the emptied folder has stayed empty: looked
        // for until it shows.
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *notice = qobject_cast<ZKMsgNoticeDlg *>(QApplication::activeModalWidget());
            if (!notice)
                return;
            watch.stop();
            seen.notice = true;
            seen.title = notice->windowTitle();
            seen.text = part<QLabel>(notice, "label_2")->text();
            seen.button = part<QPushButton>(notice, "pbOk")->text();
            seen.size = notice->size();
            seen.frameless = (notice->windowFlags() & Qt::FramelessWindowHint)
                             && (notice->windowFlags() & Qt::Tool) == Qt::Tool;
            seen.modal = notice->isModal();
            seen.cacheKept = QFileInfo(cache).isDir();
            seen.leftInCache = QDir(cache).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
            seen.targetKept = QFile::exists(outside.filePath(QStringLiteral("precious")));
            // A reload asked before the notice would have started by the
            // time a script sent to the page after it has answered.
            bool answered = false;
            inner->runJavaScript(QStringLiteral("1"), [&](const QVariant &) { answered = true; });
            if (QTest::qWaitFor([&] { return answered; }, 10000))
                seen.reloadsWhileOpen = started.count();
            seen.shot = lvtest::saveWidgetShot(notice, QStringLiteral("gamewindow-notice"));
            QTest::mouseClick(part<QPushButton>(notice, "pbOk"), Qt::LeftButton);
        });
        watch.start();
        QTest::mousePress(part<QLabel>(window, "lbClearCache"), Qt::LeftButton);
        watch.stop();

        QVERIFY(seen.notice);
        QCOMPARE(seen.title, QString::fromUtf8("提示"));
        QCOMPARE(seen.text, QString::fromUtf8("缓存清除成功"));
        QCOMPARE(seen.button, QString::fromUtf8("确 定"));
        QCOMPARE(seen.size, QSize(300, 160));
        QVERIFY(seen.frameless);
        QVERIFY(seen.modal);
        // The folder itself stays, empty while the notice shows: what lay
        // there is gone, and the browser starts its files again only after.
        QVERIFY(seen.cacheKept);
        QVERIFY2(seen.leftInCache.isEmpty(), qPrintable(seen.leftInCache.join(' ')));
        QVERIFY(seen.targetKept);
        QCOMPARE(seen.reloadsWhileOpen, 0);
        QVERIFY(!seen.shot.isEmpty());
        // Closed with OK, the notice is gone and the page loads again.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY_WITH_TIMEOUT(m_http.requestCount(reloaded) == requestsBefore + 1, LoadWaitMs);
        QVERIFY(started.count() >= 1);
        // The browser, its files gone, still finishes the page, and the
        // page's cookie is gone.
        QTRY_VERIFY2_WITH_TIMEOUT(!finished.isEmpty() && finished.last().first().toBool(),
                                  qPrintable(QStringLiteral("%1 loads finished, the last %2, at %3")
                                                 .arg(finished.size())
                                                 .arg(finished.isEmpty() ? -1 : int(finished.last().first().toBool()))
                                                 .arg(part<QCefWebView>(window, "webView")->url().toString())),
                                  LoadWaitMs);
        QCOMPARE(cookie(), QString());
    }

    void closingRemovesTheWindowsGroupFromTheSharedFile()
    {
        auto owned = open(page(QStringLiteral("?gameid=1")));
        QVERIFY(owned);
        // Closing frees the window itself.
        ZKGameWebWidget *window = owned.release();
        kw::Game entry;
        entry.pid = int(QCoreApplication::applicationPid());
        entry.id = QString::fromUtf8("仙侠传说");
        entry.uid = QStringLiteral("42");
        kw::writeAlmanac(entry);
        QVERIFY(kw::openGamePids().contains(entry.pid));
        QPointer<ZKGameWebWidget> alive(window);
        window->close();
        QTRY_VERIFY(alive.isNull());
        QVERIFY(!kw::openGamePids().contains(entry.pid));
    }

    // The title strip follows the page's meta tags; addresses that get the
    // uid and token must lie on the game page's own host.
    void pageContractDressesTheTitleStrip_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("announce");
        QTest::addColumn<bool>("more");
        QTest::addColumn<QString>("charge"); // opened by the recharge link; "" when hidden
        QTest::addColumn<QString>("subServers"); // handed to the assistant
        QTest::addColumn<bool>("assistant");     // its label shown
        const QString strip = QString::fromUtf8("龙腾一区  公告:今晚八点停服维护");
        QTest::newRow("own host") << "/games/3001/servers.html?gameid=3001&width=1000&height=560" << strip << true
                                  << m_http.url(QStringLiteral("/games/3001/pay.html?game=3001&uid=42&token=tok&ver=3"))
                                  << m_http.url(QStringLiteral("/games/3001/servers.html?gameid=3001&list=sub")) << true;
        // The assistant still lists and binds the alternates; "进入" opens
        // the client's games list. The recharge page opens bare.
        QTest::newRow("foreign host") << "/games/3002/foreign.html?gameid=3002&width=1000&height=560" << strip << true
                                      << m_foreign.url(QStringLiteral("/games/3002/pay.html?game=3002")) << "" << true;
        QTest::newRow("keywords only") << "/games/3003/keywords.html?gameid=3003&width=1000&height=560" << "" << false << ""
                                       << "" << false;
        QTest::newRow("no meta tags") << "/games/3004/plain.html?gameid=3004&width=1000&height=560" << "" << false << ""
                                      << "" << false;
    }

    void pageContractDressesTheTitleStrip()
    {
        QFETCH(QString, page);
        QFETCH(QString, announce);
        QFETCH(bool, more);
        QFETCH(QString, charge);
        QFETCH(QString, subServers);
        QFETCH(bool, assistant);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const bool anyMeta = tag != QLatin1String("no meta tags");
        const QString none = QStringLiteral("page contract: no meta tags");
        const int decisions = advertDecisions();
        const int noneSeen = m_own->count(none);
        const auto owned = open(m_http.url(page));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        if (anyMeta)
            QTRY_VERIFY_WITH_TIMEOUT(advertDecisions() > decisions, LoadWaitMs);
        else
            QVERIFY(m_own->waitForLine(none, LoadWaitMs, noneSeen));

        QCOMPARE(part<QLabel>(window, "lbAnnounce")->text(), announce);
        QCOMPARE(!part<QLabel>(window, "lbMore")->isHidden(), more);
        QCOMPARE(!part<QLabel>(window, "lbCharge")->isHidden(), !charge.isEmpty());
        QCOMPARE(!part<QLabel>(window, "lbSmall")->isHidden(), assistant);
        QCOMPARE(window->subServersUrlForTesting(), subServers);
        m_opened.clear();
        press(part<QLabel>(window, "lbCharge"));
        QCOMPARE(m_opened, charge.isEmpty() ? QStringList() : QStringList { charge });
        if (anyMeta)
            QVERIFY(!lvtest::saveWidgetShot(window, QStringLiteral("gamewindow-strip-") + QString(tag).replace(' ', '-'))
                         .isEmpty());
        // The foreign host never sees the account's token.
        for (const QString &request : m_foreign.requests())
            QVERIFY2(!request.contains(QLatin1String("tok")), qPrintable(request));
    }

    // "token:" from the client: later recharge links carry the new token,
    // and the page is not loaded again.
    void newTokenReachesTheRechargeLinkWithoutReload()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1001")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QTRY_VERIFY_WITH_TIMEOUT(!part<QLabel>(window, "lbCharge")->isHidden(), LoadWaitMs);
        QSignalSpy started(window->findChild<QWebEngineView *>()->page(), &QWebEnginePage::loadStarted);
        const QString server = lv::localServerPath(QString::number(QCoreApplication::applicationPid()));
        const int seen = m_own->count(QStringLiteral("message: token"));
        ZKGameWindowMessenger::send(server, "token:fresh-9");
        QVERIFY(m_own->waitForLine(QStringLiteral("message: token"), 10000, seen));
        m_opened.clear();
        press(part<QLabel>(window, "lbCharge"));
        QCOMPARE(m_opened,
                 QStringList { m_http.url(QStringLiteral("/games/1001/pay.html?game=1001&uid=42&token=fresh-9&ver=3")) });
        QCOMPARE(started.count(), 0);
    }

    // A page with only unrelated meta tags shows its advertisement once;
    // an advertisement id shows again only after its time-out.
    void advertisementOfThePage()
    {
        QFile::remove(ZKGameAdvert::filePath());
        {
            const auto owned = open(m_http.url(QStringLiteral("/games/4001/keywords.html?gameid=4001")));
            QVERIFY(owned);
            QTRY_COMPARE_WITH_TIMEOUT(m_http.requestCount(QStringLiteral("/ad/4001")), 1, LoadWaitMs);
            QCOMPARE(reloadAndDecide(owned.get()), QStringLiteral("not opened"));
            QCOMPARE(reloadAndDecide(owned.get()), QStringLiteral("not opened"));
        }
        const auto owned = open(m_http.url(QStringLiteral("/games/4002/servers.html?gameid=4002")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QTRY_COMPARE_WITH_TIMEOUT(m_http.requestCount(QStringLiteral("/ad/4002")), 1, LoadWaitMs);
        QCOMPARE(reloadAndDecide(window), QStringLiteral("not opened"));
        // The last load lies beyond the page's 60 s time-out.
        {
            QSettings ad(ZKGameAdvert::filePath(), QSettings::IniFormat);
            QCOMPARE(ad.value(QStringLiteral("ad/42/ad_id")).toString(), QStringLiteral("4002"));
            const quint64 last = ad.value(QStringLiteral("ad/42/ad_lastTime")).toULongLong();
            QVERIFY(last > 61);
            ad.setValue(QStringLiteral("ad/42/ad_lastTime"), last - 61);
        }
        QCOMPARE(reloadAndDecide(window), QStringLiteral("opened"));
        QTRY_COMPARE_WITH_TIMEOUT(m_http.requestCount(QStringLiteral("/ad/4002")), 2, LoadWaitMs);
        QCOMPARE(m_http.requestCount(QStringLiteral("/ad/4001")), 1);
    }

    // Links of the page while another live window of the same game and
    // account shows server 3 of game 1001.
    void linksOfThePage_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("entry"); // gid/sid this window then records; "-": the file is unchanged
        const QString play = m_http.url(QStringLiteral("/games/1001/play.html"));
        QTest::newRow("server open elsewhere") << play + "?gid=1001&sid=3" << true << false << "-";
        QTest::newRow("longer key ending in gid") << play + "?xgid=1001&sid=3" << true << false << "-";
        QTest::newRow("another server") << play + "?gid=1001&sid=4" << false << true << "1001/4";
        QTest::newRow("only a gid") << play + "?gid=1001" << false << true << "1001/";
        QTest::newRow("no server") << m_http.url(QStringLiteral("/games/1001/news.html?n=1")) << false << true << "-";
        QTest::newRow("not a web address") << "ftp://127.0.0.1/games/1001/play.html?gid=1001&sid=8" << false << false
                                           << "-";
        QTest::newRow("local file") << "file:///etc/hostname?gid=1001&sid=8" << false << false << "-";
    }

    void linksOfThePage()
    {
        QFETCH(QString, link);
        QFETCH(bool, refused);
        QFETCH(bool, loads);
        QFETCH(QString, entry);
        const QString warning = QString::fromUtf8("Warning|您已经打开相同区服的游戏!");
        QProcess stub;
        stub.start(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lvgamestub"), { QStringLiteral("serve") });
        QVERIFY(stub.waitForReadyRead(20000));
        kw::Game other;
        other.pid = int(stub.processId());
        other.id = QString::fromUtf8("仙侠传说");
        other.uid = QStringLiteral("42");
        other.gid = QStringLiteral("1001");
        other.sid = QStringLiteral("3");
        kw::writeAlmanac(other);

        const auto owned = open(page(QStringLiteral("?gameid=1001")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        const QString file = kw::openGameFilePath();
        const QByteArray before = fileBytes(file);
        const QString request = QUrl(link).path() + QLatin1Char('?') + QUrl(link).query();
        const int requested = m_http.requestCount(request);

        QString box;
        if (loads) {
            QVERIFY(loadAndWait(window, [&] { box = followLink(window, link); }));
        } else {
            box = followLink(window, link);
            // A page that the window had set out to load is asked for before
            // the one it loads next.
            const QString marker =
                m_http.url(QStringLiteral("/games/1001/news.html?after=%1").arg(m_http.requests().size()));
            QCefWebView *view = part<QCefWebView>(window, "webView");
            bool markerLoaded = false;
            const auto c = connect(view, &QCefWebView::loadFinished, view, [&](bool ok) {
                markerLoaded = markerLoaded || (ok && view->url().toString() == marker);
            });
            window->slotLinkClicked(QUrl(marker));
            QVERIFY(QTest::qWaitFor([&] { return markerLoaded; }, LoadWaitMs));
            disconnect(c);
        }
        QCOMPARE(box, refused ? warning : QString());
        QCOMPARE(m_http.requestCount(request), requested + (loads ? 1 : 0));
        if (entry == QLatin1String("-")) {
            QCOMPARE(fileBytes(file), before);
        } else {
            QString mine;
            const auto open = kw::getAlmanacByUidAndSubUid(QString::fromUtf8("仙侠传说"), QStringLiteral("42"), QString());
            for (const kw::Game &g : open)
                if (g.pid == QCoreApplication::applicationPid())
                    mine = g.gid + QLatin1Char('/') + g.sid;
            QCOMPARE(mine, entry);
            // The window's own entry now names that server: a second click is refused.
            QCOMPARE(followLink(window, link), warning);
        }
        stub.kill();
        stub.waitForFinished(5000);
        kw::removeAlmanac(other.pid);
    }

    // The assistant label of a main account's window opens the assistant
    // with the service's list for the window's uid, titled with the game.
    void assistantOpensFromTheTitleStrip()
    {
        RpcService rpc;
        QVERIFY(rpc.start());
        QVERIFY(rpc.usePlatformIni(m_env.root));
        ZKAccountCalls::setLibraryFolderForTesting(qEnvironmentVariable("LORVANET_BIN_DIR"));
        rpc.setData(QStringLiteral("users"), QJsonObject{{"alt001", QJsonObject{{"uid", "501"}, {"password", "p"}}}});
        rpc.setData(QStringLiteral("bindings"),
                    QJsonObject{{"42", QJsonArray{QJsonObject{{"uid", "501"}, {"note", "仓库"}, {"bind_status", true}}}}});

        auto owned = open(m_http.url(QStringLiteral("/games/3001/servers.html?gameid=3001&width=1000&height=560")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QTRY_VERIFY_WITH_TIMEOUT(!part<QLabel>(window, "lbSmall")->isHidden(), LoadWaitMs);
        ZKSmallManagerWidget *assistant = window->smallManagerForTesting();
        QVERIFY(assistant->isHidden());
        press(part<QLabel>(window, "lbSmall"));
        QTRY_VERIFY(assistant->isVisible());
        QCOMPARE(assistant->windowTitle(), QString::fromUtf8("小号助手 仙侠传说"));
        QCOMPARE(assistant->rowsForTesting().size(), 1);
        const QStringList fields = assistant->rowsForTesting().first()->launchFields();
        QCOMPARE(fields, (QStringList{QString::fromUtf8("仙侠传说"), QStringLiteral(":/img/game/gameicon-default.png"),
                                      window->subServersUrlForTesting(), "42", "tok", "2", "501",
                                      QString::fromUtf8("仓库")}));
        QVERIFY(!lvtest::saveWidgetShot(assistant, QStringLiteral("gamewindow-assistant")).isEmpty());
        // Closing the game window closes the assistant with it (and, the
        // window deleting itself, frees it).
        QPointer<ZKGameWebWidget> alive = owned.release();
        QPointer<ZKSmallManagerWidget> assistantAlive = assistant;
        part<QToolButton>(window, "close")->click();
        QVERIFY(assistant->isHidden());
        QTRY_VERIFY(alive.isNull());
        QVERIFY(assistantAlive.isNull());
        ZKAccountCalls::setLibraryFolderForTesting(QString());
    }

    // At the usual 500 px the announcement takes what the strip's other
    // parts leave and is cut with "…"; nothing overlaps; hovering it shows
    // the whole text.
    void titleStripAtTheUsualWidth()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1001")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QCOMPARE(window->width(), 500);
        QLabel *announce = part<QLabel>(window, "lbAnnounce");
        QTRY_VERIFY_WITH_TIMEOUT(!part<QLabel>(window, "lbCharge")->isHidden(), LoadWaitMs);
        const QString whole = QString::fromUtf8("龙腾一区  公告:今晚八点停服维护");
        QVERIFY2(announce->text().endsWith(QStringLiteral("…")), qPrintable(announce->text()));
        const QString shown = announce->text().chopped(1);
        QVERIFY2(whole.startsWith(shown) && !shown.isEmpty(), qPrintable(announce->text()));
        QCOMPARE(announce->textFormat(), Qt::PlainText);

        // Left to right, each part after the last, all inside the strip, and
        // every label but the announcement whole, once the strip's layout
        // has taken the parts the page showed.
        QWidget *strip = part<QWidget>(window, "widget");
        const auto misplaced = [&]() -> QString {
            int right = 0;
            for (const char *name : { "lbPhoto", "lbName", "lbAnnounce", "lbMore", "lbCharge", "lbClearCache",
                                      "lbRefresh", "widget_2" }) {
                QWidget *w = part<QWidget>(window, name);
                if (w->isHidden())
                    continue;
                if (w->geometry().left() < right)
                    return QStringLiteral("%1 starts at %2, the part before it ends at %3 (strip %4, announcement %5)")
                        .arg(QLatin1String(name)).arg(w->geometry().left()).arg(right).arg(strip->width())
                        .arg(announce->text());
                right = w->geometry().right() + 1;
                if (auto *label = qobject_cast<QLabel *>(w); label && label != announce && label->pixmap().isNull()
                    && label->width() < label->fontMetrics().horizontalAdvance(label->text()))
                    return QStringLiteral("%1 cut").arg(QLatin1String(name));
            }
            return right <= strip->width() ? QString() : QStringLiteral("the strip ends at %1").arg(right);
        };
        QTRY_COMPARE_WITH_TIMEOUT(misplaced(), QString(), 5000);
        QVERIFY(!lvtest::saveWidgetShot(window, QStringLiteral("gamewindow-strip-500")).isEmpty());

        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), announce->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(announce, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(whole), qPrintable(QToolTip::text()));
        QToolTip::hideText();
    }

    // A page on another host, reached by a link the player clicked (a game
    // server of the operator's other host), names its server in the strip;
    // its recharge and more pages open bare and its sub-servers page is not
    // handed on, so that host never sees the account's token.
    void pageOnAnotherHostDressesTheStripWithoutTheToken()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1001&width=1000&height=560")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        const QString strip = QString::fromUtf8("龙腾一区  公告:今晚八点停服维护");
        QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(window, "lbAnnounce")->text(), strip, LoadWaitMs);
        QVERIFY(!window->subServersUrlForTesting().isEmpty());
        const QString foreignStrip = QString::fromUtf8("title strip: 龙腾7区  公告:今晚八点停服维护");
        const int seen = m_own->count(foreignStrip);

        // Server 7 on the foreign host; its page names itself "龙腾7区" and
        // its own recharge, more and sub-servers pages.
        QCOMPARE(clickLink(window, QStringLiteral("#foreign")), QString());
        QVERIFY(m_own->waitForLine(foreignStrip, LoadWaitMs, seen));
        QVERIFY(m_foreign.requests().contains(QStringLiteral("/games/1001/play.html?gid=1001&sid=7")));

        // Laid out anew once the strip settled.
        QTRY_COMPARE(part<QLabel>(window, "lbAnnounce")->text(), QString::fromUtf8("龙腾7区  公告:今晚八点停服维护"));
        QCOMPARE(window->subServersUrlForTesting(), QString());
        QVERIFY(!part<QLabel>(window, "lbSmall")->isHidden());
        QVERIFY(!part<QLabel>(window, "lbCharge")->isHidden());
        QVERIFY(!part<QLabel>(window, "lbMore")->isHidden());
        m_opened.clear();
        press(part<QLabel>(window, "lbCharge"));
        press(part<QLabel>(window, "lbMore"));
        press(part<QLabel>(window, "lbAnnounce"));
        QCOMPARE(m_opened, (QStringList { m_foreign.url(QStringLiteral("/games/1001/pay.html?game=1001")),
                                          m_foreign.url(QStringLiteral("/games/1001/news.html?more=1")),
                                          m_foreign.url(QStringLiteral("/games/1001/news.html")) }));
        QVERIFY(!lvtest::saveWidgetShot(window, QStringLiteral("gamewindow-strip-foreign-page")).isEmpty());
        for (const QString &request : m_foreign.requests())
            QVERIFY2(!request.contains(QLatin1String("tok")), qPrintable(request));
    }

    // Links clicked with the mouse through the view, in the page and in a
    // frame of it: the window decides on both, refusing a server that
    // another window of the game and account shows, else recording the
    // server and loading the link in the view.
    void linksClickedWithTheMouse_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("sid"); // recorded; "-": the file unchanged
        QTest::newRow("page, server open elsewhere") << "" << "#main3" << true << "-";
        QTest::newRow("page, another server") << "" << "#main4" << false << "4";
        QTest::newRow("frame, server open elsewhere") << "#list" << "#s3" << true << "-";
        QTest::newRow("frame, another server") << "#list" << "#s5" << false << "5";
    }

    void linksClickedWithTheMouse()
    {
        QFETCH(QString, frame);
        QFETCH(QString, link);
        QFETCH(bool, refused);
        QFETCH(QString, sid);
        const QString style = QStringLiteral("<style>body{margin:0;font:14px sans-serif}a{display:block;width:160px;"
                                             "height:36px;margin:6px;background:#fc0}</style>");
        m_http.putFile(QStringLiteral("games/6001/frames.html"),
                       (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + style
                        + QStringLiteral("</head><body><a id=\"main3\" href=\"play.html?gid=6001&amp;sid=3\">3</a>"
                                         "<a id=\"main4\" href=\"play.html?gid=6001&amp;sid=4\">4</a>"
                                         "<iframe id=\"list\" src=\"list.html\" style=\"width:300px;height:110px;"
                                         "border:0\"></iframe></body></html>"))
                           .toUtf8());
        m_http.putFile(QStringLiteral("games/6001/list.html"),
                       (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + style
                        + QStringLiteral("</head><body><a id=\"s3\" href=\"play.html?gid=6001&amp;sid=3\">3</a>"
                                         "<a id=\"s5\" href=\"play.html?gid=6001&amp;sid=5\">5</a></body></html>"))
                           .toUtf8());
        QProcess stub;
        stub.start(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lvgamestub"), { QStringLiteral("serve") });
        QVERIFY(stub.waitForReadyRead(20000));
        kw::Game other;
        other.pid = int(stub.processId());
        other.id = QString::fromUtf8("仙侠传说");
        other.uid = QStringLiteral("42");
        other.gid = QStringLiteral("6001");
        other.sid = QStringLiteral("3");
        kw::writeAlmanac(other);

        const auto owned = open(m_http.url(QStringLiteral("/games/6001/frames.html?gameid=6001")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        window->raise();
        const QByteArray before = fileBytes(kw::openGameFilePath());
        const QString target = QStringLiteral("/games/6001/play.html?gid=6001&sid=") + link.right(1);
        const int requested = m_http.requestCount(target);

        const QString box = clickLink(window, link, frame);
        QCOMPARE(box, refused ? QString::fromUtf8("Warning|您已经打开相同区服的游戏!") : QString());
        if (refused) {
            QCOMPARE(fileBytes(kw::openGameFilePath()), before);
            QCOMPARE(part<QCefWebView>(window, "webView")->url().path(), QStringLiteral("/games/6001/frames.html"));
        } else {
            // Loaded by the window, in the view itself (not in the frame).
            QTRY_COMPARE_WITH_TIMEOUT(part<QCefWebView>(window, "webView")->url().toString(), m_http.url(target),
                                      LoadWaitMs);
            QCOMPARE(m_http.requestCount(target), requested + 1);
            QString mine;
            for (const kw::Game &g : kw::getAlmanacByUidAndSubUid(QString::fromUtf8("仙侠传说"), QStringLiteral("42"), QString()))
                if (g.pid == QCoreApplication::applicationPid())
                    mine = g.gid + QLatin1Char('/') + g.sid;
            QCOMPARE(mine, QStringLiteral("6001/") + sid);
        }
        QCOMPARE(m_http.requestCount(target), requested + (refused ? 0 : 1));
        stub.kill();
        stub.waitForFinished(5000);
        kw::removeAlmanac(other.pid);
    }

    // Every game window keeps its browser's files in the one cache folder:
    // the clear is refused while another window runs, with the client's
    // words for it, and goes ahead once that one has closed.
    void cacheClearIsRefusedWhileAnotherGameWindowRuns()
    {
        const auto owned = open(page(QStringLiteral("?gameid=1&width=800&height=500")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        const QString cache = lv::browserCacheDir();
        QVERIFY(QDir().mkpath(cache + QStringLiteral("ours")));
        QFile kept(cache + QStringLiteral("ours/kept"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();

        lvtest::UiLogProcess other(QStringLiteral("lorvanetgame.ui"));
        QVERIFY(other.start(QStringLiteral(LORVANET_GAME_PEER), { QStringLiteral("700"), QStringLiteral("20"),
                                                                  QStringLiteral("peer") }));
        QVERIFY(other.waitForLine(QStringLiteral("page loaded: about:blank"), LoadWaitMs));
        QTRY_VERIFY(kw::getWindowHandleByPid(static_cast<unsigned long>(other.pid())) != 0);

        QStringList seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                seen << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto *notice = qobject_cast<ZKMsgNoticeDlg *>(modal)) {
                seen << QStringLiteral("notice|") + QString::number(QFileInfo(cache).isDir()) + QLatin1Char('|')
                            + QDir(cache).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                                  .join(QLatin1Char(' '));
                part<QPushButton>(notice, "pbOk")->click();
            }
        });
        poll.start(20);
        press(part<QLabel>(window, "lbClearCache"));
        QCOMPARE(seen, QStringList { QString::fromUtf8("警告|请关闭所有游戏窗口，以彻底清空缓存") });
        QVERIFY(QFile::exists(cache + QStringLiteral("ours/kept")));

        other.process().kill();
        QVERIFY(other.waitForFinished(10000));
        seen.clear();
        // Cleared, the page loads again.
        QVERIFY(loadAndWait(window, [&] { press(part<QLabel>(window, "lbClearCache")); }));
        // When the notice shows, the folder is there and empty.
        QCOMPARE(seen, QStringList { QStringLiteral("notice|1|") });
        QVERIFY(QFileInfo(cache).isDir());
    }

    // Texts of a page and of the account service reach the window as text:
    // a picture they name is never opened (a FIFO would block the window for
    // good, /dev/zero fill its memory), markup shows as written.
    void hostileTextsShowAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("picture of a FIFO") << QStringLiteral("<img src=%1>x").arg(hostileFifo());
        QTest::newRow("picture of /dev/zero") << QStringLiteral("<img src=\"/dev/zero\">x");
        QTest::newRow("bold") << QStringLiteral("<b>x</b>");
        QTest::newRow("1 MB") << (QStringLiteral("<b>") + QString(1 << 20, QLatin1Char('x')));
    }

    void hostileTextsShowAsText()
    {
        QFETCH(QString, text);
        const QString fifo = hostileFifo();
        const QString watched = QFileInfo(fifo).absolutePath();
        QVERIFY(QDir().mkpath(watched));
        if (!QFileInfo::exists(fifo))
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString sentinel = watched + QStringLiteral("/sentinel");
        QFile(sentinel).open(QIODevice::WriteOnly);
        LvOpenWatch watch({ watched });
        QVERIFY(watch.isValid());

        RpcService rpc;
        QVERIFY(rpc.start());
        QVERIFY(rpc.usePlatformIni(m_env.root));
        ZKAccountCalls::setLibraryFolderForTesting(qEnvironmentVariable("LORVANET_BIN_DIR"));
        rpc.setData(QStringLiteral("users"), QJsonObject { { "alt001", QJsonObject { { "uid", "501" }, { "password", "p" } } },
                                                          { text, QJsonObject { { "uid", "502" }, { "password", "p" } } } });
        rpc.setData(QStringLiteral("bindings"),
                    QJsonObject { { "42", QJsonArray { QJsonObject { { "uid", "501" }, { "note", text }, { "bind_status", true } },
                                                       QJsonObject { { "uid", "502" }, { "note", "" }, { "bind_status", true } } } } });
        const QString name = QStringLiteral("games/7001/hostile-%1.html").arg(++m_hostilePages);
        const QJsonObject bar { { "ServerName", text }, { "Announcement", text },
                                { "ChargeURL", m_http.url(QStringLiteral("/games/7001/pay.html?game=7001")) } };
        m_http.putFile(name, (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">\n")
                              + metaTags(bar, m_http.url(QStringLiteral("/games/7001/servers.html?gameid=7001&list=sub")))
                              + QStringLiteral("</head><body>hostile</body></html>"))
                                 .toUtf8());
        const int strips = startingWith(QStringLiteral("title strip: "));
        const auto owned = open(m_http.url(QLatin1Char('/') + name + QStringLiteral("?gameid=7001&width=1000&height=560")));
        QVERIFY(owned);
        ZKGameWebWidget *window = owned.get();
        QVERIFY(QTest::qWaitFor([&] { return startingWith(QStringLiteral("title strip: ")) > strips; }, LoadWaitMs));

        // The title strip: as written, cut with "…" where it does not fit.
        QLabel *announce = part<QLabel>(window, "lbAnnounce");
        QCOMPARE(announce->textFormat(), Qt::PlainText);
        const QString whole = text + QString::fromUtf8("  公告:") + text;
        const QString shown = announce->text();
        if (whole.size() < 80)
            QCOMPARE(shown, whole);
        else
            QVERIFY(shown.endsWith(QStringLiteral("…")) && whole.startsWith(shown.chopped(1)));
        lvtest::renderWidget(window);
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), announce->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(announce, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(whole.left(100).toHtmlEscaped()));
        QToolTip::hideText();

        // The assistant's rows: a note, and a user name where the note is empty.
        press(part<QLabel>(window, "lbSmall"));
        ZKSmallManagerWidget *assistant = window->smallManagerForTesting();
        QTRY_VERIFY_WITH_TIMEOUT(assistant->isVisible() && assistant->rowsForTesting().size() == 2, LoadWaitMs);
        for (ZKSmallItemWidget *row : assistant->rowsForTesting()) {
            auto *note = row->findChild<QLineEdit *>(QStringLiteral("leNote"));
            QCOMPARE(note->text(), text.left(note->maxLength()));
            if (row->entry().uid == QLatin1String("502")) {
                QVERIFY(note->toolTip().contains(text.left(100).toHtmlEscaped()));
                QHelpEvent rowHover(QEvent::ToolTip, QPoint(5, 5), note->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(note, &rowHover);
                QTRY_VERIFY(QToolTip::isVisible());
                QToolTip::hideText();
            }
        }
        lvtest::renderWidget(assistant);
        QVERIFY(!lvtest::saveWidgetShot(assistant, QStringLiteral("gamewindow-assistant-hostile-")
                                                     + QString::number(m_hostilePages)).isEmpty());
        assistant->close();

        // Nothing was opened: the kernel reports opens in order, so the
        // sentinel this test opens last comes after any other.
        QFile last(sentinel);
        QVERIFY(last.open(QIODevice::ReadOnly));
        last.close();
        QVERIFY(watch.waitForOpen(sentinel));
        QVERIFY(!watch.wasOpened(fifo));
        ZKAccountCalls::setLibraryFolderForTesting(QString());
    }
};

QTEST_MAIN(TestZKGameWebWidget)
#include "tst_zkgamewebwidget.moc"
