#include <QAction>
#include <QFile>
#include <QGraphicsEffect>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "lvtestenv.h"
#include "prosodyfixture.h"
#include "quietplatform.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkfriendssession.h"
#include "zkfriendtree.h"
#include "xmpppeer.h"
#include "zkmessagemanager.h"
#include "zknickwidget.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

namespace {
const int ServerWaitMs = 20000;
const QString Password = QStringLiteral("secret");
} // namespace

// The friends window against a private Prosody that ends the session: the
// error is logged, the window goes offline, reconnects by itself and rebuilds
// the friend list from the new connection.
class TestFriendsFrameReconnect : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    ProsodyFixture m_server;
    QPointer<zkFriendsFrame> m_frame;

    QByteArray errorLog() const
    {
        QFile f(m_env.root + QStringLiteral("/test.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::setAlertForTesting([](QWidget *) {});
        m_server.addAccount(QStringLiteral("owner"), Password);
        m_server.addAccount(QStringLiteral("pal"), Password);
        m_server.setCard(QStringLiteral("owner"), {{QStringLiteral("username"), QStringLiteral("owner")}});
        m_server.setCard(QStringLiteral("pal"),
                         {{QStringLiteral("username"), QStringLiteral("pal")}, {QStringLiteral("nick_name"), QStringLiteral("小伙伴")}});
        m_server.setRoster(QStringLiteral("owner"),
                           {{QStringLiteral("pal"), QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()}});
        m_server.setRoster(QStringLiteral("pal"),
                           {{QStringLiteral("owner"), QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()}});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_server.writePlatformIni(m_env.root + QStringLiteral("/platform.ini")));
    }

    void cleanupTestCase()
    {
        if (m_frame)
            m_frame->close();
        ZKXmppThread::clearInstance();
    }

    void kickedSessionReconnectsAndRebuildsTheList()
    {
        ZKMessageManager::mmInstance()->loadMessageSqlite(QStringLiteral("owner"));
        ZKXmppThread::clearInstance();
        int cards = 0;
        ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
        auto first = connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, [&cards] { ++cards; });
        xmpp->setUserAndPass(QStringLiteral("owner"), Password);
        xmpp->start();
        QTRY_COMPARE_WITH_TIMEOUT(cards, 1, ServerWaitMs);
        disconnect(first);

        m_frame = new zkFriendsFrame();
        m_frame->session()->setErrorLogPath(m_env.root + QStringLiteral("/test.txt"));
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(QStringLiteral("owner"), Password);
        QVERIFY(m_frame->friendTree()->isInFriendTree(QStringLiteral("pal")));
        QTimer *reconnect = m_frame->session()->timer(ZKFriendsSession::ReconnectTimer);
        reconnect->setInterval(300);
        QVERIFY(errorLog().isEmpty());

        QVERIFY(m_server.kick(QStringLiteral("owner")) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!errorLog().isEmpty(), ServerWaitMs);
        const QByteArray line = errorLog();
        QVERIFY2(line.startsWith("error:") && line.endsWith("\n") && line.count('\n') == 1, line.constData());
        QVERIFY(line != "error:17\n");

        // Back by itself: the offline look goes once the own card is back,
        // and the list holds the friend again.
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->nickWidget()->graphicsEffect() == nullptr && !reconnect->isActive(),
                                 ServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->friendTree()->isInFriendTree(QStringLiteral("pal")), ServerWaitMs);
        QVERIFY(m_frame->session()->timer(ZKFriendsSession::ServiceStatusTimer)->isActive());
        QCOMPARE(errorLog(), line);
    }

    // The presence the player chose outlives the server: the session made by
    // the reconnect announces it first, with its priority, never a bare
    // available presence that shows an invisible player online.
    void chosenPresenceSurvivesServerRestart_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("invisible") << QStringLiteral("隐身");
        QTest::newRow("busy") << QStringLiteral("忙碌");
    }

    void chosenPresenceSurvivesServerRestart()
    {
        QFETCH(QString, status);
        QVERIFY(m_frame);
        QTimer *reconnect = m_frame->session()->timer(ZKFriendsSession::ReconnectTimer);
        QTRY_VERIFY_WITH_TIMEOUT(!reconnect->isActive() && m_frame->nickWidget()->graphicsEffect() == nullptr,
                                 ServerWaitMs);
        QAction choice(status);
        m_frame->nickWidget()->actionTriggered(&choice);
        const QString owner = QStringLiteral("from='owner@localhost/");
        {
            XmppPeer pal(m_server, QStringLiteral("pal"), Password);
            QVERIFY(pal.login());
            QVERIFY(!pal.waitFor({owner, QStringLiteral("<status>") + status}).isEmpty());
        }

        // The peer is back before the player, so it sees every presence the
        // new session sends: no attempt runs while the server is away.
        reconnect->setInterval(600000);
        m_server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(reconnect->isActive(), ServerWaitMs);
        reconnect->stop();
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
        XmppPeer pal(m_server, QStringLiteral("pal"), Password);
        QVERIFY(pal.login());
        pal.sendPresence();
        reconnect->start(300);

        // The window's event loop runs meanwhile: it reconnects.
        QString seen;
        QTRY_VERIFY_WITH_TIMEOUT(!(seen = pal.waitFor({owner, QStringLiteral("<status>") + status}, 0)).isEmpty(),
                                 ServerWaitMs);
        QVERIFY2(seen.contains(QStringLiteral("<priority>90</priority>")), qPrintable(seen));
        QCOMPARE(m_frame->nickWidget()->statusText(), status);
        // The chosen presence was the first and only one of the new session.
        QCOMPARE(pal.count({owner}), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->friendTree()->isInFriendTree(QStringLiteral("pal")), ServerWaitMs);
    }
};

QTEST_MAIN(TestFriendsFrameReconnect)
#include "tst_friendsframereconnect.moc"
