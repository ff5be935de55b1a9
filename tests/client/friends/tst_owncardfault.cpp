#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "lvtestenv.h"
#include "prosodyfixture.h"
#include "quietplatform.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkmessagemanager.h"
#include "zksettingframe.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

namespace {
const int ServerWaitMs = 20000;
const QString Password = QStringLiteral("secret");
const QString NotYetGiven = QStringLiteral("个人资料尚未取得,没有保存,请稍后再试.");
} // namespace

// The own card when the server fails to give it at login (an error answer
// other than item-not-found): the login goes on, a mood edit stores nothing
// and says so, and once the card has come the edit stores the whole card,
// the fields set elsewhere and the token included. An account without a
// card (item-not-found) saves as before.
class TestOwnCardFault : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    ProsodyFixture m_server;
    QPointer<zkFriendsFrame> m_frame;
    QStringList m_messages;
    int m_cardsFinished = 0;

    QString stored(const QString &user, const char *field) const
    {
        return m_server.storedCardField(user, QLatin1String(field));
    }

    // `fresh`: as at the program's start, no own card known yet; otherwise
    // as a reconnect of the same account.
    void login(const QString &user, bool fresh = true)
    {
        closeFrame();
        ZKXmppThread::clearInstance();
        zkFriendsDatas::datasInstance()->clear();
        if (fresh) {
            zkFriendsDatas::datasInstance()->setSelfcard(zkVCard());
            zkFriendsDatas::datasInstance()->setSelfCardKnown(false);
        }
        m_cardsFinished = 0;
        ZKMessageManager::mmInstance()->loadMessageSqlite(user);
        ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
        connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, [this] { ++m_cardsFinished; });
        xmpp->setUserAndPass(user, Password);
        xmpp->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_cardsFinished, 1, ServerWaitMs);
        m_frame = new zkFriendsFrame();
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(user, Password);
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
    }

    // As the user closes it (it deletes itself).
    void closeFrame()
    {
        if (m_frame)
            m_frame->close();
        QTRY_VERIFY(!m_frame);
    }

    QLineEdit *mood() const { return m_frame->findChild<QLineEdit *>(QStringLiteral("leMood")); }

    // Types at the end of the mood line and confirms it, as a user does.
    void typeMood(const QString &text)
    {
        mood()->setFocus();
        QCoreApplication::processEvents();
        mood()->end(false);
        QTest::keyClicks(mood(), text);
        QTest::keyClick(mood(), Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::setAlertForTesting([](QWidget *) {});
        zkFriendsFrame::setMessageBoxForTesting([this](bool, QString, QString text) { m_messages << text; });
        ZKSettingFrame::setMessageBoxForTesting([this](const QString &, const QString &text) { m_messages << text; });
        m_server.addAccount(QStringLiteral("keeper"), Password);
        m_server.setCard(QStringLiteral("keeper"),
                         {{QStringLiteral("username"), QStringLiteral("keeper")},
                          {QStringLiteral("nick_name"), QStringLiteral("守卡人")},
                          {QStringLiteral("avatar"), QStringLiteral("avatar/keeper_60.png")},
                          {QStringLiteral("birthday"), QStringLiteral("631152000")},
                          {QStringLiteral("country"), QStringLiteral("中国")},
                          {QStringLiteral("province"), QStringLiteral("浙江")},
                          {QStringLiteral("city"), QStringLiteral("杭州")},
                          {QStringLiteral("signature"), QStringLiteral("旧签名")},
                          {QStringLiteral("token"), QStringLiteral("server-token-7")}});
        m_server.addAccount(QStringLiteral("blank"), Password);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_server.writePlatformIni(m_env.root + QStringLiteral("/platform.ini")));
    }

    void cleanupTestCase()
    {
        closeFrame();
        zkFriendsFrame::setMessageBoxForTesting(nullptr);
        ZKSettingFrame::setMessageBoxForTesting(nullptr);
        ZKXmppThread::clearInstance();
    }

    void cleanup() { m_messages.clear(); }

    void moodWaitsForTheCardTheServerFailedToGive()
    {
        QVERIFY(m_server.failOwnCardAnswers(QStringLiteral("keeper"), QStringLiteral("internal-server-error")));
        login(QStringLiteral("keeper"));
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        QVERIFY(!datas->selfCardKnown());
        const QString before = m_server.storedCard(QStringLiteral("keeper"));

        typeMood(QStringLiteral("new mood"));
        QCOMPARE(m_messages, QStringList{NotYetGiven});
        // The edit stays in the line for a later Return.
        QCOMPARE(mood()->text(), QStringLiteral("new mood"));
        // The refusal asked for the card again; once it is here, anything
        // sent before it has reached the server too.
        QTRY_VERIFY_WITH_TIMEOUT(datas->selfCardKnown(), ServerWaitMs);
        QCOMPARE(m_server.storedCard(QStringLiteral("keeper")), before);
        QCOMPARE(datas->getSelfCard().token, std::string("server-token-7"));
        QCOMPARE(datas->getSelfCard().nick_name, std::string("守卡人"));
        QCOMPARE(mood()->text(), QStringLiteral("new mood"));

        typeMood(QString());
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("keeper"), "signature"), QStringLiteral("new mood"), ServerWaitMs);
        QCOMPARE(m_messages, QStringList{NotYetGiven});
        const QStringList kept = {stored(QStringLiteral("keeper"), "nick_name"),
                                  stored(QStringLiteral("keeper"), "avatar"),
                                  stored(QStringLiteral("keeper"), "birthday"),
                                  stored(QStringLiteral("keeper"), "province"),
                                  stored(QStringLiteral("keeper"), "token")};
        QCOMPARE(kept, (QStringList{"守卡人", "avatar/keeper_60.png", "631152000", "浙江", "server-token-7"}));
    }

    // A reconnect whose own-card answer fails keeps the card the account
    // had: it is still the server's.
    void reconnectKeepsTheCardItHad()
    {
        QVERIFY(m_server.failOwnCardAnswers(QStringLiteral("keeper"), QStringLiteral("internal-server-error")));
        login(QStringLiteral("keeper"), false);
        QVERIFY(zkFriendsDatas::datasInstance()->selfCardKnown());
        QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().nick_name, std::string("守卡人"));
    }

    // The settings window opened on the stand-in shows empty fields: Apply
    // saves no card from them and says so; the page is filled again when the
    // card comes, and the next Apply stores the server's fields with the
    // edit.
    void settingsOpenedBeforeTheCardStoreNothingOfTheStandIn()
    {
        QVERIFY(m_server.failOwnCardAnswers(QStringLiteral("keeper"), QStringLiteral("internal-server-error")));
        login(QStringLiteral("keeper"));
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        QVERIFY(!datas->selfCardKnown());
        const QString before = m_server.storedCard(QStringLiteral("keeper"));
        m_frame->openSettingFrame();
        ZKSettingFrame *settings = m_frame->settingFrame();
        auto *nick = settings->findChild<QLineEdit *>(QStringLiteral("leNick"));
        QVERIFY(nick->text().isEmpty());

        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("pbApply")), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{NotYetGiven});
        QVERIFY(settings->cardRequest().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(datas->selfCardKnown(), ServerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(nick->text(), QStringLiteral("守卡人"), ServerWaitMs);
        QCOMPARE(m_server.storedCard(QStringLiteral("keeper")), before);

        settings->findChild<QPlainTextEdit *>(QStringLiteral("teMood"))->setPlainText(QStringLiteral("设置里的签名"));
        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("pbApply")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("keeper"), "signature"), QStringLiteral("设置里的签名"),
                                  ServerWaitMs);
        QCOMPARE(m_messages, QStringList{NotYetGiven});
        const QStringList kept = {stored(QStringLiteral("keeper"), "nick_name"),
                                  stored(QStringLiteral("keeper"), "avatar"),
                                  stored(QStringLiteral("keeper"), "birthday"),
                                  stored(QStringLiteral("keeper"), "province"),
                                  stored(QStringLiteral("keeper"), "token")};
        QCOMPARE(kept, (QStringList{"守卡人", "avatar/keeper_60.png", "631152000", "浙江", "server-token-7"}));
        settings->hide();
    }

    // item-not-found: the account has no card, and an empty one is right.
    void accountWithoutACardStoresItsFirstCard()
    {
        login(QStringLiteral("blank"));
        QVERIFY(zkFriendsDatas::datasInstance()->selfCardKnown());
        typeMood(QStringLiteral("first card"));
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("blank"), "signature"), QStringLiteral("first card"),
                                  ServerWaitMs);
        QVERIFY(m_messages.isEmpty());
    }
};

QTEST_MAIN(TestOwnCardFault)
#include "tst_owncardfault.moc"
