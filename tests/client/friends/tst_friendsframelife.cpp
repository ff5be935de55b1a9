/*
 * Takes the friends window through its life with no XMPP server: the tests emit the XMPP thread's
 * signals by hand or feed messages to the message manager, then look at the window, its files and
 * the windows around it. loggedIn() makes the calls that follow a login, and cleanup() closes the
 * window after each test. Singletons such as zkFriendsDatas, ZKMessageManager and ZKUIManager
 * outlive the window and carry their state into the next test. Tests that insert friends, add a
 * process or set a hook therefore undo it before they end.
 */
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QFile>
#include <QGraphicsEffect>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "kwglobal.h"
#include "lvconfig.h"
#include "lvpaths.h"
#include "lvweb.h"
#include "lvtestenv.h"
#include "lvuilogcapture.h"
#include "widgetshot.h"
#include "qxtglobalshortcut.h"
#include "zkaccountlock.h"
#include "zkfrienditemwidget.h"
#include "zkfriendrowitem.h"
#include "zkfindfriendwidget.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkhotkeys.h"
#include "zkfriendssession.h"
#include "zkfriendtree.h"
#include "zkhotkeyfile.h"
#include "zklastphotofile.h"
#include "zkloginframe.h"
#include "zkmessagemanager.h"
#include "zknickwidget.h"
#include "zkpushmsgtypewidget.h"
#include "zksettingframe.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

// Filled in through the main macro at the end of the file; its root is the folder for the files
// these tests write.
static LvTestEnv *g_env = nullptr;

namespace {

// A missing file and an empty one both give an empty array, so a row that expects no log line
// passes whether or not the log was created.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Searches depth first for the exact text: an entry is compared before its submenu is entered, and
// the first match wins. Null means that neither the menu nor its submenus hold the text.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu()) {
            if (QAction *inner = menuAction(a->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// Sent messages go from "me" to the peer, and every other type comes from the peer to "me". For
// Sent and "walker" that gives msgfrom "me" and msgto "walker", so the peer of a sent message is
// its receiver.
ZKMessage chatMessage(ZKMessage::Type type, const std::string &peer, const std::string &time,
                      const std::string &nick = std::string())
{
    ZKMessage m;
    m.type = type;
    m.msgfrom = type == ZKMessage::Sent ? "me" : peer;
    m.msgto = type == ZKMessage::Sent ? peer : "me";
    m.msgbody = "hello";
    m.nick = nick;
    m.msgtime = time;
    return m;
}

// Names from the top row down. A row without an entry widget gives "?" instead of being skipped,
// so a compare shows where it is missing.
QStringList recentNames(QTreeWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        auto *entry = qobject_cast<zkFriendItemWidget *>(list->itemWidget(list->topLevelItem(i), 0));
        names << (entry ? QString::fromStdString(entry->userData().name) : QStringLiteral("?"));
    }
    return names;
}

// Counts visible windows only, so one that is closed but not yet deleted no longer shows up.
QList<QWidget *> topLevelsNamed(const QString &name)
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            found << w;
    }
    return found;
}

// Null when no login window is visible. The callers put the result into a unique_ptr and so take
// over deleting it.
ZKLoginFrame *shownLoginFrame()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *login = qobject_cast<ZKLoginFrame *>(w); login && login->isVisible())
            return login;
    }
    return nullptr;
}

} // namespace

// The friends window's life: what it starts when built, its hot keys and
// first-run notice, how it follows the XMPP connection (errors, reconnect,
// forced logout) and what closing leaves behind.
class TestFriendsFrameLife : public QObject
{
    Q_OBJECT

    QPointer<zkFriendsFrame> m_frame;
    // Captures from initTestCase on; the forced logout test searches it for the text that was
    // shown.
    std::unique_ptr<lvtest::UiLogCapture> m_uiLog;

    // Connection errors are logged in the test's folder.
    zkFriendsFrame *newFrame()
    {
        // No test deletes the window: closing it leads to its destruction, and the QPointer then
        // turns null, which is what the waits on !m_frame rely on.
        m_frame = new zkFriendsFrame();
        m_frame->session()->setErrorLogPath(g_env->root + QStringLiteral("/test.txt"));
        return m_frame;
    }

    // Works without a connection. The password given here is the one that the logout test expects
    // to find again in the login window.
    zkFriendsFrame *loggedIn(const QString &user = QStringLiteral("me"))
    {
        newFrame();
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(user, QStringLiteral("secret"));
        return m_frame;
    }

    // Does nothing to a window that is already gone, so a test may call it and cleanup() may call
    // it again. Destruction comes only with later events, hence the wait. The first-run notice is
    // a top-level window of its own and is closed separately.
    void closeFrame()
    {
        if (m_frame)
            m_frame->close();
        QTRY_VERIFY(!m_frame);
        for (QWidget *notice : topLevelsNamed(QStringLiteral("firstRunNotice")))
            notice->close();
    }

private slots:
    void initTestCase()
    {
        m_uiLog = std::make_unique<lvtest::UiLogCapture>(QStringLiteral("lorvanet.ui"));
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::instance();
        zkVCard self;
        self.username = "me";
        // "me" is also the default account of loggedIn(). The card is shared state: a test that
        // changes it changes it for the tests after it.
        zkFriendsDatas::datasInstance()->setSelfcard(self);
    }

    void cleanup()
    {
        closeFrame();
    }

    void constructionStartsItsSessionAndButtonsOnlyHide()
    {
        newFrame();
        // The session's timers run with the window; the reconnect waits for
        // an error.
        QVERIFY(m_frame->session()->timer(ZKFriendsSession::ServiceStatusTimer)->isActive());
        QVERIFY(!m_frame->session()->timer(ZKFriendsSession::ReconnectTimer)->isActive());
        QVERIFY(m_frame->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(m_frame->windowType(), Qt::Tool);
        // The window registers itself while it is built; the closing test checks that the entry is
        // gone again.
        QCOMPARE(ZKUIManager::instance()->friendsFrame(), m_frame.data());

        for (const char *name : {"minimize", "close"}) {
            // Shown again for each button, since the click before has hidden it. The QPointer
            // check after the click tells hiding from destroying.
            m_frame->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_frame));
            m_frame->findChild<QToolButton *>(QLatin1String(name))->click();
            QVERIFY2(!m_frame->isVisible(), name);
            QVERIFY2(m_frame, name);
        }
    }

    void hotKeysComeFromTheFileWithDefaultsWrittenBack_data()
    {
        // Stored texts of ScreenShot, ExtractMsg, HideAll; a null string is a
        // missing key. Then the texts the file holds afterwards.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expected");
        const QString none = QStringLiteral("无");
        // 无 is the text for "no key". Two of the functions fall back to it, and HideAll falls back
        // to Alt+X.
        QTest::newRow("fresh folder") << QStringList { QString(), QString(), QString() }
                                      << QStringList { none, none, "Alt+X" };
        QTest::newRow("chosen keys kept") << QStringList { "Ctrl+Alt+S", "Ctrl+Alt+E", "Ctrl+Alt+H" }
                                          << QStringList { "Ctrl+Alt+S", "Ctrl+Alt+E", "Ctrl+Alt+H" };
        // An empty value counts like a missing one: the first becomes 无 and the third Alt+X, while
        // the one in the middle stays.
        QTest::newRow("empty values") << QStringList { "", "Ctrl+Alt+E", "" }
                                      << QStringList { none, "Ctrl+Alt+E", "Alt+X" };
    }
    void hotKeysComeFromTheFileWithDefaultsWrittenBack()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        const ZKHotkeyFile::Function functions[] = {ZKHotkeyFile::ScreenShot, ZKHotkeyFile::ExtractMsg,
                                                    ZKHotkeyFile::HideAll};
        const ZKHotKeys::HotKey keys[] = {ZKHotKeys::ScreenShotKey, ZKHotKeys::ExtractMsgKey, ZKHotKeys::HideAllKey};
        ZKHotkeyFile file(QStringLiteral("me"));
        // Without this, keys written by the row before would still be stored.
        QFile::remove(file.filePath());
        for (int i = 0; i < 3; ++i) {
            // Null and empty differ here: null writes nothing, so the key is absent, while ""
            // writes a key with an empty value.
            if (!stored[i].isNull())
                file.setText(functions[i], stored[i]);
        }
        // The keys are read while the window is built, so the file must be complete by now; no
        // login is needed.
        newFrame();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(file.storedText(functions[i]), expected[i]);
            // Checks the shortcut that is really set, not just the text in the file.
            QCOMPARE(m_frame->hotKeys()->key(keys[i])->shortcut(), ZKHotkeyFile::sequence(expected[i]));
        }
    }

    void firstRunNoticeShowsOncePerAccount()
    {
        const QString ini = ZKMessageManager::mmInstance()->settingsDir(QStringLiteral("newbie"))
            + QStringLiteral("/noticemsgwinlogin.ini");
        // The mark that the notice has been shown lives in this file, so removing it makes the
        // account a new one.
        QFile::remove(ini);
        loggedIn(QStringLiteral("newbie"));
        const QList<QWidget *> notices = topLevelsNamed(QStringLiteral("firstRunNotice"));
        QCOMPARE(notices.size(), 1);
        QVERIFY(qobject_cast<ZKPushmsgTypeWidget *>(notices[0]));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect's right() and bottom() are the last pixels inside, hence the + 1. On an area of
        // 1920 by 1080 at the origin the notice starts at x = 1920 - 260 = 1660 and y = 1080 - 170
        // = 910. Being 250 wide and 170 high, it leaves 10 pixels free on the right and none
        // below.
        QCOMPARE(notices[0]->geometry(),
                 QRect(area.right() + 1 - 260, area.bottom() + 1 - 170, 250, 170));
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value("PopupGameWinSetting").toString(), QStringLiteral("true"));
        closeFrame();
        QTRY_VERIFY(topLevelsNamed(QStringLiteral("firstRunNotice")).isEmpty());

        // The next login of the account, and the rebuild after a reconnect.
        loggedIn(QStringLiteral("newbie"));
        // Called directly, because no connection exists here that could trigger the rebuild.
        m_frame->slotGetFriendsList();
        QVERIFY(topLevelsNamed(QStringLiteral("firstRunNotice")).isEmpty());
    }

    void connectionErrorsShowOfflineAndArmTheReconnect_data()
    {
        // `before` is the log's content at the start, `errors` the codes emitted in order, and
        // `logged` the whole file afterwards. An empty `logged` also tells the test that the
        // window must stay online.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<int>>("errors");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("disconnect by the user") << QByteArray() << QList<int> { 17 } << QByteArray();
        QTest::newRow("one error") << QByteArray() << QList<int> { 9 } << QByteArray("error:9\n");
        QTest::newRow("errors around a user disconnect")
            << QByteArray() << QList<int> { 9, 17, 14 } << QByteArray("error:9\nerror:14\n");
        // Reconnecting every 5 s for days must not fill the disk: the log
        // holds at most 1 MiB and starts over past it.
        const QByteArray nearlyFull(1024 * 1024 - 8, 'x');
        // "error:9\n" has 8 bytes, so 1048576 - 8 + 8 makes exactly 1 MiB, which is still allowed.
        QTest::newRow("a line that fills the log to 1 MiB") << nearlyFull << QList<int> { 9 }
                                                           << nearlyFull + "error:9\n";
        // With one byte more the new line would end at 1048577, so the old content is dropped and
        // the file begins with that line. The next error is appended as usual.
        QTest::newRow("a line past 1 MiB starts it over")
            << nearlyFull + "e" << QList<int> { 9, 14 } << QByteArray("error:9\nerror:14\n");
    }
    void connectionErrorsShowOfflineAndArmTheReconnect()
    {
        QFETCH(QByteArray, before);
        QFETCH(QList<int>, errors);
        QFETCH(QByteArray, logged);
        const QString log = g_env->root + QStringLiteral("/test.txt");
        QFile::remove(log);
        if (!before.isEmpty()) {
            // The block ends the life of the QFile, which writes out and closes the log before the
            // window appends to it.
            QFile f(log);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        UserData alice;
        alice.name = "alice";
        alice.card.username = "alice";
        alice.groups << QStringLiteral("friends");
        alice.status = "Online";
        // Inserted before the login, because the tree takes its rows from the store; the status
        // makes the row start online.
        zkFriendsDatas::datasInstance()->insertOneUser(alice);
        loggedIn();
        // value(0) gives null for an empty list, so a missing row fails the check below instead of
        // reading past the end. The pointer is used again after the errors, so the row has to be
        // updated in place.
        QTreeWidgetItem *row = m_frame->friendTree()->index().rows(QStringLiteral("alice")).value(0);
        QVERIFY(row);
        QVERIFY(static_cast<ZKFriendRowItem *>(row)->isOnline());
        // A second call must not double any connection.
        m_frame->connectXmpp();

        ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
        for (int e : errors)
            emit xmpp->signalErrorNum(gloox::ConnectionError(e));
        // Nothing to log means that the user's own disconnect was the only event, and then neither
        // the timer nor the looks may change.
        const bool offline = !logged.isEmpty();
        // The whole file is compared, so a doubled connection would show up as each line written
        // twice.
        QCOMPARE(readAll(log), logged);
        QTimer *reconnect = m_frame->session()->timer(ZKFriendsSession::ReconnectTimer);
        QCOMPARE(reconnect->isActive(), offline);
        // The offline look of the nick strip is a graphics effect, present while offline and
        // absent otherwise.
        QCOMPARE(m_frame->nickWidget()->graphicsEffect() != nullptr, offline);
        QCOMPARE(static_cast<ZKFriendRowItem *>(row)->isOnline(), !offline);

        // The connection is back before the next attempt.
        emit xmpp->signalConnectSuccessed();
        QVERIFY(!reconnect->isActive());
        zkFriendsDatas::datasInstance()->removeUser(QStringLiteral("alice"));
    }

    void forcedLogoutOpensTheLoginWindowWithTheServersText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("tip");
        QTest::newRow("reason in UTF-8") << QByteArray(R"({"errMsg":"您的帐号在别处登录"})")
                                         << QStringLiteral("tip: 您的帐号在别处登录");
        QTest::newRow("empty body") << QByteArray() << QStringLiteral("tip: 此帐号出现异常，请更换帐号联系客服咨询。");
        // Valid JSON, but an array has no errMsg to read, so the built-in text appears as it does
        // for an empty body.
        QTest::newRow("no JSON object") << QByteArray("[1,2]") << QStringLiteral("tip: 此帐号出现异常，请更换帐号联系客服咨询。");
    }
    void forcedLogoutOpensTheLoginWindowWithTheServersText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, tip);
        loggedIn();
        // The login window hands its lock to the friends window.
        QVERIFY(ZKAccountLock::tryTake(QStringLiteral("me"), m_frame));
        emit ZKXmppThread::xmppInstance()->signalOffline(QString::fromUtf8(body));
        // Free before the new login window can log in again by itself.
        std::unique_ptr<ZKAccountLock> lock(ZKAccountLock::tryTake(QStringLiteral("me"), nullptr));
        // A non-null result shows that the friends window has given up the account.
        QVERIFY(lock);
        // The new login window is already up when the emit returns, so no wait is needed. The
        // unique_ptr deletes it when the test ends.
        std::unique_ptr<ZKLoginFrame> login(shownLoginFrame());
        QVERIFY(login);
        QVERIFY(m_uiLog->lines().contains(tip));
        QTRY_VERIFY(!m_frame);
    }

    void closingWritesTheLastPhotoAndClosesItsWindows()
    {
        loggedIn(QStringLiteral("Me"));
        // Held as QPointers because both windows have to be gone as soon as close() returns, while
        // the friends window itself goes later, with the event loop.
        QPointer<ZKSettingFrame> settings = m_frame->settingFrame();
        QPointer<zkFindFriendWidget> find = m_frame->findFriendWidget();
        settings->show();
        m_frame->close();
        QVERIFY(!settings);
        QVERIFY(!find);
        QTRY_VERIFY(!m_frame);
        // No avatar in the card: the built-in picture.
        QCOMPARE(ZKLastPhotoFile::photoOf(QStringLiteral("Me")), QStringLiteral(":/img/headphoto/1_60.png"));
        QVERIFY(!ZKUIManager::instance()->friendsFrame());
    }

    void hideAllHidesAndShowsTheWindowAndEveryGameWindow()
    {
        // With no stored key the default Alt+X applies, and that is the one pressed below.
        QFile::remove(ZKHotkeyFile(QStringLiteral("me")).filePath());
        loggedIn();
        m_frame->show();
        QProcess game;
        // A process that just keeps running is enough: its id is what names the socket below.
        game.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(game.waitForStarted());
        QLocalServer server;
        // The window reaches a game through a local socket named after the process id, so the
        // server has to listen before the key is pressed.
        QVERIFY(server.listen(lv::localServerPath(QString::number(game.processId()))));
        ZKUIManager::instance()->addProcess(&game);

        // Each message on a connection of its own.
        QList<QByteArray> received;
        connect(&server, &QLocalServer::newConnection, &server, [&] {
            QLocalSocket *socket = server.nextPendingConnection();
            // Each connection gets its own place in the list, fixed when it arrives, and pieces of
            // one message are joined there. The inner lambda keeps the index, not a reference to
            // the element, because the list may move its elements as it grows.
            const qsizetype slot = received.size();
            received.append(QByteArray());
            connect(socket, &QLocalSocket::readyRead, socket,
                    [&received, socket, slot] { received[slot] += socket->readAll(); });
        });
        QList<QByteArray> expected;
        // All windows start shown, so the first press sends false and the second true.
        for (const char *message : {"hideall:false", "hideall:true"}) {
            QVERIFY(QxtGlobalShortcut::activateForTesting(QKeySequence(QStringLiteral("Alt+X"))));
            QCOMPARE(m_frame->isVisible(), m_frame->allShown());
            expected << QByteArray(message);
            // The whole list is compared, so a message sent twice fails just as a missing one
            // does.
            QTRY_COMPARE(received, expected);
        }
        QVERIFY(m_frame->isVisible());
        // The manager was given the address of a local variable, so the process must be off its
        // list before the test returns.
        connect(&game, &QProcess::finished, ZKUIManager::instance(), &ZKUIManager::slotRemoveProcess);
        game.kill();
        QVERIFY(game.waitForFinished());
        QTRY_VERIFY(ZKUIManager::instance()->processes().isEmpty());
    }

    void webButtonsAndMenuPagesCarryUidAndToken_data()
    {
        // Either the object name of a button or the text of a menu entry. The test looks for a
        // button first and takes the menu when there is none.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::newRow("wallet button") << "pbMoney" << kw::URL_WALLET;
        QTest::newRow("forum button") << "pbBbs" << kw::URL_BBS;
        QTest::newRow("safety centre") << "安全中心首页" << kw::URL_SAFE_CENTER;
        QTest::newRow("password") << "修改密码" << kw::URL_CHANGE_PASSWORD;
        QTest::newRow("play time") << "防沉迷系统" << kw::URL_ADDICTION;
        QTest::newRow("service") << "客服中心" << kw::URL_SERVICE;
        QTest::newRow("forum") << "Lorvanet论坛" << kw::URL_BBS;
        QTest::newRow("complaint") << "反馈问题" << kw::URL_COMPLAINT;
    }
    void webButtonsAndMenuPagesCarryUidAndToken()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        QList<QUrl> opened;
        // Collects the addresses instead of opening a browser. The lambda refers to a local list,
        // so it is taken out again before the first compare, as a failing QCOMPARE leaves the
        // function at once.
        lv::setWebOpenerForTesting([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        zkVCard self = zkFriendsDatas::datasInstance()->getSelfCard();
        self.uid = "42";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        loggedIn();
        // A token with characters that would end the query value.
        m_frame->slotGetToken("t&k=1 x");
        if (auto *button = m_frame->findChild<QPushButton *>(entry))
            button->click();
        else
            menuAction(m_frame->mainMenu(), entry)->trigger();
        lv::setWebOpenerForTesting({});
        QCOMPARE(opened.size(), 1);
        // In the token "t&k=1 x" the & has to become %26, the = %3D and the space %20, so that it
        // stays one query value. Both sides are brought to the fully encoded form before they are
        // compared.
        QCOMPARE(opened[0].toString(QUrl::FullyEncoded),
                 QUrl(page + QStringLiteral("&uid=42&token=t%26k%3D1%20x&ver=3")).toString(QUrl::FullyEncoded));
    }

    void officePortalCarriesTheUserAndItsDigest()
    {
        zkVCard self = zkFriendsDatas::datasInstance()->getSelfCard();
        self.username = "me";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        loggedIn();
        // The expected digest is the MD5 of the configured salt followed directly by the user
        // name, in lower-case hex. The test works it out anew from the setting, so it does not
        // depend on the salt's value.
        const QString salt = lv::setting(QLatin1String(lv::keys::WelcomeSalt));
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash((salt + QStringLiteral("me")).toLatin1(), QCryptographicHash::Md5).toHex());
        QCOMPARE(m_frame->officePortalAddress(), kw::URL_OA + QStringLiteral("me&token=") + digest);
        // The same salt with another name has to give another digest, which shows that the address
        // follows the card as it is at the time of the call.
        self.username = "other";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        QVERIFY(!m_frame->officePortalAddress().endsWith(digest));
        self.username = "me";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
    }

    void cacheClearRefusesWhileAGameWindowIsOpen()
    {
        QList<QStringList> boxes;
        // Records each box instead of showing it, so the test does not have to wait for a click.
        // It writes to a local list and is therefore reset at the end.
        zkFriendsFrame::setMessageBoxForTesting([&boxes](bool warning, QString title, QString text) {
            boxes << QStringList { warning ? "warning" : "information", title, text };
        });
        const QString cache = lv::browserCacheDir();
        QVERIFY(QDir().mkpath(cache + QStringLiteral("Cache")));
        // A link inside leads out of the cache: what it points at stays.
        const QString outside = g_env->root + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside));
        QFile kept(outside + QStringLiteral("/kept"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QVERIFY(QFile::link(outside, cache + QStringLiteral("Cache/link")));

        loggedIn();
        QAction *clear = menuAction(m_frame->mainMenu(), QStringLiteral("彻底清空游戏缓存"));
        QVERIFY(clear);
        QProcess game;
        game.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(game.waitForStarted());
        // A process on the manager's list is what counts as an open game window here.
        ZKUIManager::instance()->addProcess(&game);
        clear->trigger();
        // value(0) gives an empty list if no box was recorded, so the compare fails instead of
        // reading past the end.
        QCOMPARE(boxes.value(0), (QStringList { "warning", "警告", "请关闭所有游戏窗口，以彻底清空缓存" }));
        // The refusal has to come before anything is deleted.
        QVERIFY(QFileInfo::exists(cache + QStringLiteral("Cache")));

        connect(&game, &QProcess::finished, ZKUIManager::instance(), &ZKUIManager::slotRemoveProcess);
        game.kill();
        QVERIFY(game.waitForFinished());
        // The second attempt makes sense only once the manager has dropped the process.
        QTRY_VERIFY(ZKUIManager::instance()->processes().isEmpty());
        clear->trigger();
        QCOMPARE(boxes.value(1), (QStringList { "information", "提示", "完全清空缓存成功" }));
        // The folder itself stays, emptied.
        QVERIFY(QFileInfo(cache).isDir());
        // Hidden and System are asked for as well: plain listings leave out hidden files, and
        // System adds broken links, so such leftovers would be noticed.
        QVERIFY(QDir(cache).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(QFile::exists(outside + QStringLiteral("/kept")));
        zkFriendsFrame::setMessageBoxForTesting({});
    }

    void anActionOfNoEntryDoesNothingWhateverItsText()
    {
        loggedIn();
        QSignalSpy closed(m_frame.data(), &zkFriendsFrame::closed);
        // The quit entry's text on an action the menu never made.
        QAction foreign(QStringLiteral("退出"));
        // The slot has to go by the action itself, not by its text: this one reads like the quit
        // entry but belongs to no menu.
        m_frame->slotActionTriggered(&foreign);
        // Quitting would have closed the window before the call returned.
        QCOMPARE(closed.count(), 0);
        QVERIFY(m_frame);
    }

    void aboutEntryOpensANewAboutBoxEachTime()
    {
        loggedIn();
        QAction *about = menuAction(m_frame->mainMenu(), QStringLiteral("关于Lorvanet游戏中心"));
        QVERIFY(about);
        about->trigger();
        about->trigger();
        const QList<QWidget *> boxes = topLevelsNamed(QStringLiteral("ZKAboutDlg"));
        QCOMPARE(boxes.size(), 2);
        // The boxes are top-level windows that cleanup() does not close, so the test does it.
        for (QWidget *box : boxes)
            box->close();
    }

    void logoutLeavesAFilledLoginWindowThatWaits()
    {
        QLineEdit *user = nullptr;
        loggedIn(QStringLiteral("me"));
        QVERIFY(ZKAccountLock::tryTake(QStringLiteral("me"), m_frame));
        // trigger() runs the logout before it returns, so the login window can be looked up right
        // away.
        menuAction(m_frame->mainMenu(), QStringLiteral("注销"))->trigger();
        std::unique_ptr<ZKLoginFrame> login(shownLoginFrame());
        QVERIFY(login);
        user = login->findChild<QLineEdit *>(QStringLiteral("leUser"));
        QCOMPARE(user->text(), QStringLiteral("me"));
        QCOMPARE(login->findChild<QLineEdit *>(QStringLiteral("lePass"))->text(), QStringLiteral("secret"));
        // Both fields are filled, yet the account is still free, which shows that the login window
        // has not started a login of its own.
        std::unique_ptr<ZKAccountLock> lock(ZKAccountLock::tryTake(QStringLiteral("me"), nullptr));
        QVERIFY(lock);
        QTRY_VERIFY(!m_frame);
    }

    void pagesLookRight()
    {
        zkVCard self = zkFriendsDatas::datasInstance()->getSelfCard();
        self.nick_name = "小明";
        self.signature = "今天也要开心";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        loggedIn();
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        const std::pair<const char *, const char *> pages[] = {
            {"pbGame", "friendsframe-games"}, {"pbFriends", "friendsframe-friends"}, {"pbHistory", "friendsframe-recent"}};
        // Goes through the three pages by their buttons. The test checks that a picture was saved,
        // not what is in it.
        for (const auto &[button, shot] : pages) {
            m_frame->findChild<QPushButton *>(QLatin1String(button))->click();
            QVERIFY(!lvtest::saveWidgetShot(m_frame, QLatin1String(shot)).isEmpty());
        }
        // Puts the window into its offline look for one more picture; the success signal
        // afterwards also stops the reconnect timer that the error has started.
        emit ZKXmppThread::xmppInstance()->signalErrorNum(gloox::ConnectionError(9));
        QVERIFY(!lvtest::saveWidgetShot(m_frame, QStringLiteral("friendsframe-offline")).isEmpty());
        emit ZKXmppThread::xmppInstance()->signalConnectSuccessed();
    }

    void recentContactsNewestFirstWithStrangers()
    {
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        UserData pal;
        pal.name = "pal";
        pal.card.username = "pal";
        pal.groups << QStringLiteral("friends");
        datas->insertOneUser(pal);
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        // Kept history: a friend, a stranger the account wrote to first, the
        // account itself, the broadcast account.
        mm->setMessageStazan(chatMessage(ZKMessage::Received, "pal", "2026/12/16 10:00:00"), -1);
        mm->setMessageStazan(chatMessage(ZKMessage::Sent, "walker", "2026/12/16 11:00:00"), -1);
        mm->setMessageStazan(chatMessage(ZKMessage::Received, "me", "2026/12/16 12:00:00"), -1);
        mm->setMessageStazan(chatMessage(ZKMessage::Received, "broadcast", "2026/12/16 13:00:00"), -1);
        loggedIn();
        auto *recent = m_frame->findChild<QTreeWidget *>(QStringLiteral("lwNear"));
        // walker wrote at 11:00 and pal at 10:00, so walker is on top. The messages of 12:00 and
        // 13:00 are newer but give no row.
        QTRY_COMPARE(recentNames(recent), (QStringList { "walker", "pal" }));
        // Named after the receiver of its first message, kept as a stranger.
        const UserData walker = datas->getStrangerUserData(QStringLiteral("walker"));
        QCOMPARE(walker.name, std::string("walker"));
        QVERIFY(walker.groups.contains(QStringLiteral("stranger")));

        // The friend writes again: on top, no second row.
        // Kept by the message manager, then routed to the window.
        mm->setMessageStazan(chatMessage(ZKMessage::Received, "pal", "2026/12/16 14:00:00"), -1);
        QTRY_COMPARE(recentNames(recent), (QStringList { "pal", "walker" }));

        // A stranger's message names it by its nick and blinks its one row.
        const ZKMessage again = chatMessage(ZKMessage::Received, "walker", "2026/12/16 15:00:00", "行者");
        mm->setMessageStazan(again, -1);
        QTRY_COMPARE(recentNames(recent), (QStringList { "walker", "pal" }));
        auto *entry = qobject_cast<zkFriendItemWidget *>(recent->itemWidget(recent->topLevelItem(0), 0));
        // The new nick has to reach both the row and the stranger's stored record.
        QCOMPARE(entry->userData().card.nick_name, std::string("行者"));
        QCOMPARE(datas->getStrangerUserData(QStringLiteral("walker")).card.nick_name, std::string("行者"));

        // Friend requests change nothing here.
        ZKMessage request = chatMessage(ZKMessage::Received, "someone", "2026/12/16 16:00:00");
        request.type = ZKMessage::FriendRequest;
        // Handed straight to the window's slot, so the list can be compared at once without
        // waiting.
        m_frame->slotRecMessage(request);
        QCOMPARE(recentNames(recent), (QStringList { "walker", "pal" }));
        datas->removeUser(QStringLiteral("pal"));
    }

    // A burst from many friends gives each one row, newest first, and a
    // friend's row shows the friend's card as it is now.
    void recentContactsFollowABurst()
    {
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        QStringList friends;
        for (int i = 0; i < 30; ++i) {
            UserData pal;
            // Two digits with a leading zero, pal00 to pal29, so the names are all of one length.
            pal.name = QStringLiteral("pal%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
            pal.card.username = pal.name;
            pal.card.nick_name = "Pal";
            pal.groups << QStringLiteral("friends");
            datas->insertOneUser(pal);
            friends << QString::fromStdString(pal.name);
        }
        // Nothing kept or held back from earlier logins.
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        mm->setCanceled();
        mm->clear(true);
        loggedIn();
        auto *recent = m_frame->findChild<QTreeWidget *>(QStringLiteral("lwNear"));
        // Three rounds, each friend a second later than the one before.
        int second = 0;
        for (int round = 0; round < 3; ++round) {
            for (const QString &name : std::as_const(friends)) {
                // `second` runs on through the rounds from 0 to 89, so no two messages share a
                // time: 75 gives 10:01:15, and the last one is 10:01:29.
                const QString time = QStringLiteral("2026/12/17 10:%1:%2").arg(second / 60, 2, 10, QLatin1Char('0'))
                                         .arg(second % 60, 2, 10, QLatin1Char('0'));
                ++second;
                mm->setMessageStazan(chatMessage(ZKMessage::Received, name.toStdString(), time.toStdString()), -1);
            }
        }
        // Each round goes from pal00 to pal29, so pal29 wrote last and the expected order is the
        // list turned round.
        QStringList newestFirst = friends;
        std::reverse(newestFirst.begin(), newestFirst.end());
        QTRY_COMPARE(recentNames(recent), newestFirst);

        // Changes a copy and inserts it under the same name. The store then holds the new nick,
        // while the row still dates from the burst until the next message comes.
        UserData renamed = datas->getUserData(QStringLiteral("pal05"));
        renamed.card.nick_name = "新名字";
        datas->insertOneUser(renamed);
        mm->setMessageStazan(chatMessage(ZKMessage::Received, "pal05", "2026/12/17 11:00:00"), -1);
        QTRY_COMPARE(recentNames(recent).value(0), QStringLiteral("pal05"));
        auto *entry = qobject_cast<zkFriendItemWidget *>(recent->itemWidget(recent->topLevelItem(0), 0));
        QTRY_COMPARE(entry->nameText(), QStringLiteral("新名字"));
        // After 91 messages there are still 30 rows, one for each friend.
        QCOMPARE(recent->topLevelItemCount(), 30);
        for (const QString &name : std::as_const(friends))
            datas->removeUser(name);
    }
};

LVTEST_MAIN_WITH_ENV(TestFriendsFrameLife, g_env)

#include "tst_friendsframelife.moc"
