// The friends window and chat windows on a real X display against a private
// Prosody: a reconnect leaves the keyboard where the player types and brings
// no hidden window back, open chat windows follow their peer's presence on
// the new connection, and the hide-all key works again and again while a
// stranger's chat window has the keyboard.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "lvtestenv.h"
#include "lvxkeyboard.h"
#include "openboxdesk.h"
#include "prosodyfixture.h"
#include "quietplatform.h"
#include "ui_zkchatframe.h"
#include "userdata.h"
#include "xmpppeer.h"
#include "zkchatframe.h"
#include "zkchattextbrowser.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkfriendssession.h"
#include "zkfriendtree.h"
#include "zkmessagemanager.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

namespace {

const int ServerWaitMs = 30000;
const QString Password = QStringLiteral("secret");
const QString Owner = QStringLiteral("owner");
const QString Pal = QStringLiteral("pal");
const QString Stranger = QStringLiteral("zed");

} // namespace

class TestFriendsFrameDesk : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    ProsodyFixture m_server;
    QPointer<zkFriendsFrame> m_frame;
    int m_logins = 0;

    // Shown and exposed, under a window manager (openbox-wrap) or none.
    static bool show(QWidget *w) { return lvtest::OpenboxDesk::showManaged(w); }

    // The chat window of `peer`, registered as the client does, shown and
    // given the keyboard: its input box has the focus.
    ZKChatFrame *openChat(const QString &peer, const UserData &record = UserData())
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        auto *chat = qobject_cast<ZKChatFrame *>(mm->getChatFrame(peer));
        if (!chat) {
            chat = new ZKChatFrame();
            mm->insertChatFrame(peer, chat);
            chat->setUserData(record.name.empty() ? zkFriendsDatas::datasInstance()->getUserData(peer) : record);
        }
        if (!show(chat))
            return nullptr;
        chat->raise();
        chat->activateWindow();
        if (!QTest::qWaitFor([chat] { return QApplication::activeWindow() == chat; }, ServerWaitMs))
            return nullptr;
        chat->formForTesting()->textEdit->setFocus();
        return chat;
    }

    // Keys typed on the X keyboard, as the player types them.
    static bool type(const QString &text)
    {
        for (const QChar c : text) {
            if (!lvtest::pressXKeys(QString(c)))
                return false;
        }
        return true;
    }

    static QString typed(ZKChatFrame *chat) { return chat->formForTesting()->textEdit->toPlainText(); }
    static QString statusText(ZKChatFrame *chat) { return chat->formForTesting()->lbStatusText->text(); }

    // Waits for the next login set-up of the window (after a reconnect).
    bool nextLogin()
    {
        const int before = m_logins;
        return QTest::qWaitFor([&] { return m_logins > before; }, ServerWaitMs);
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::setAlertForTesting([](QWidget *) {});
        for (const QString &user : {Owner, Pal, Stranger}) {
            m_server.addAccount(user, Password);
            m_server.setCard(user, {{QStringLiteral("username"), user}, {QStringLiteral("nick_name"), user + "-nick"}});
        }
        m_server.setRoster(Owner, {{Pal, QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()}});
        m_server.setRoster(Pal, {{Owner, QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()}});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_server.writePlatformIni(m_env.root + QStringLiteral("/platform.ini")));

        ZKMessageManager::mmInstance()->loadMessageSqlite(Owner);
        ZKXmppThread::clearInstance();
        int cards = 0;
        ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
        auto first = connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, [&cards] { ++cards; });
        xmpp->setUserAndPass(Owner, Password);
        xmpp->start();
        QTRY_COMPARE_WITH_TIMEOUT(cards, 1, ServerWaitMs);
        disconnect(first);

        m_frame = new zkFriendsFrame();
        m_frame->session()->setErrorLogPath(m_env.root + QStringLiteral("/test.txt"));
        connect(m_frame, &zkFriendsFrame::signalLoginDone, this, [this] { ++m_logins; });
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(Owner, Password);
        QVERIFY(show(m_frame));
        m_frame->session()->timer(ZKFriendsSession::ReconnectTimer)->setInterval(300);
    }

    void cleanupTestCase()
    {
        ZKMessageManager::mmInstance()->removeAllChatFrame();
        if (m_frame)
            m_frame->close();
        ZKXmppThread::clearInstance();
    }

    // The player types into a chat window while the server restarts: the
    // window coming back online takes nothing, and the chat window follows
    // the peer's presence on the new connection.
    void reconnectLeavesTheKeyboardAndFollowsPresence()
    {
        QVERIFY(m_frame && m_frame->isVisible());
        ZKChatFrame *chat = openChat(Pal);
        QVERIFY(chat);
        QVERIFY(type(QStringLiteral("ab")));
        QTRY_COMPARE_WITH_TIMEOUT(typed(chat), QStringLiteral("ab"), ServerWaitMs);

        QTimer *reconnect = m_frame->session()->timer(ZKFriendsSession::ReconnectTimer);
        m_server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(reconnect->isActive(), ServerWaitMs);
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
        QVERIFY(nextLogin());
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->friendTree()->isInFriendTree(Pal), ServerWaitMs);

        // Keys typed right after the rebuild still go to the chat window.
        QVERIFY(type(QStringLiteral("cd")));
        QTRY_COMPARE_WITH_TIMEOUT(typed(chat), QStringLiteral("abcd"), ServerWaitMs);
        QCOMPARE(QApplication::activeWindow(), chat);
        QVERIFY(m_frame->isVisible());

        // The peer comes back busy, then online: the open window shows both.
        XmppPeer pal(m_server, Pal, Password);
        QVERIFY(pal.login());
        pal.sendPresence(QStringLiteral("忙碌"));
        QTRY_COMPARE_WITH_TIMEOUT(statusText(chat), QStringLiteral(" 对方忙碌,可能无法立即回复"), ServerWaitMs);
        QVERIFY(chat->formForTesting()->widgetStatus->isVisibleTo(chat));
        pal.sendPresence(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!chat->formForTesting()->widgetStatus->isVisibleTo(chat), ServerWaitMs);
        pal.logout();
        QTRY_VERIFY_WITH_TIMEOUT(statusText(chat).contains(QStringLiteral("离线")), ServerWaitMs);
    }

    // A reconnect while the friends window is in the tray leaves it there.
    void reconnectLeavesAHiddenWindowHidden()
    {
        QVERIFY(m_frame);
        m_frame->hide();
        ZKChatFrame *chat = openChat(Pal);
        QVERIFY(chat);
        QVERIFY(m_server.kick(Owner) > 0);
        QVERIFY(nextLogin());
        // The rebuild has run; a show or an activation would have come with it.
        QCoreApplication::processEvents();
        QVERIFY(!m_frame->isVisible());
        QVERIFY(m_frame->windowHandle() == nullptr || !m_frame->windowHandle()->isVisible());
        QVERIFY(type(QStringLiteral("e")));
        QTRY_VERIFY_WITH_TIMEOUT(typed(chat).endsWith(QLatin1Char('e')), ServerWaitMs);
        QVERIFY(show(m_frame));
    }

    // Hide-all, pressed again and again while a stranger's chat window holds
    // the keyboard: every press toggles, none goes missing.
    void hideAllWorksEveryTimeWithAStrangersChatFocused()
    {
        QVERIFY(m_frame && m_frame->isVisible() && m_frame->allShown());
        // A stranger's window, as the tray opens it for a message from outside the roster.
        UserData zed;
        zed.name = Stranger.toStdString();
        zed.groups << QStringLiteral("stranger");
        ZKChatFrame *chat = openChat(Stranger, zed);
        QVERIFY(chat);

        const int rounds = 12;
        for (int i = 0; i < rounds; ++i) {
            const bool wasShown = m_frame->allShown();
            QVERIFY(lvtest::pressXKeys(QStringLiteral("alt+x")));
            QVERIFY2(QTest::qWaitFor([&] { return m_frame->allShown() != wasShown; }, 10000),
                     qPrintable(QStringLiteral("press %1 of %2 was lost").arg(i + 1).arg(rounds)));
            QTRY_COMPARE_WITH_TIMEOUT(m_frame->isVisible(), !wasShown, 10000);
            // The chat window keeps the keyboard through it all.
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), chat, 10000);
        }
        QVERIFY(m_frame->allShown());
        // What the chat window got of the presses: no "x" typed into it.
        QVERIFY2(!typed(chat).contains(QLatin1Char('x')), qPrintable(typed(chat)));
    }
};

QTEST_MAIN(TestFriendsFrameDesk)
#include "tst_friendsframedesk.moc"
