// Connecting, logging in and ending the connection against a local Prosody.
#include <algorithm>
#include <atomic>
#include <memory>

#include <QLoggingCategory>
#include <QSettings>
#include <QTcpServer>
#include <QTest>

#include "faultproxy.h"
#include "heldport.h"
#include "procstatus.h"
#include "xmpppeer.h"
#include "xmpptesthelpers.h"

class TestXmppLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void loginDeliversOwnCard();
    void wrongPasswordReportsAuthenticationFailure();
    void untrustedCertificateIsRefused_data();
    void untrustedCertificateIsRefused();
    void serverWithoutTlsIsRefused();
    void accountWithoutCardLogsInWithEmptyCard();
    void closedPortReportsOneError();
    void serverEndedSessionIsReportedAndSameInstanceReconnects();
    void stoppingAndClearingTwice();
    void reconnectsLeaveNothingBehind();
    void unansweringServerEndsConnection_data();
    void unansweringServerEndsConnection();
    void answeredAcknowledgementsKeepConnection();
    void requestsDuringTheLoginLeaveItWhole();

private:
    void pointAtPort(int port)
    {
        QSettings ini(m_env.iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("xmpp/port"), port);
        ini.sync();
    }

    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
};

namespace {

// Counts, while it lives, the connection's log lines that hold `text` (they
// come from the XMPP thread); the rest go on to the test's log.
class LogLineCounter
{
public:
    LogLineCounter(const QString &text, const QString &rules)
    {
        s_text = text;
        s_count = 0;
        QLoggingCategory::setFilterRules(rules);
        s_previous = qInstallMessageHandler(handle);
    }
    ~LogLineCounter()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (text.contains(s_text))
            ++s_count;
        else if (s_previous)
            s_previous(type, context, text);
    }
    static inline QString s_text;
    static inline std::atomic<int> s_count{0};
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

void TestXmppLogin::initTestCase()
{
    m_server.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    m_server.setCard(QStringLiteral("alice"), cardFields(QStringLiteral("Alice"), QStringLiteral("小爱")));
    m_server.addAccount(QStringLiteral("nocard"), QStringLiteral("secret"));
    m_server.addAccount(QStringLiteral("carol"), QStringLiteral("secret"));
    m_server.addAccount(QStringLiteral("dave"), QStringLiteral("secret"));
    ProsodyFixture::RosterEntry dave, carol;
    dave.contact = QStringLiteral("dave");
    carol.contact = QStringLiteral("carol");
    dave.subscription = carol.subscription = QStringLiteral("both");
    m_server.setRoster(QStringLiteral("carol"), {dave});
    m_server.setRoster(QStringLiteral("dave"), {carol});
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY(m_env.apply(m_server));
}

void TestXmppLogin::cleanup()
{
    ZKXmppThread::clearInstance();
    m_env.apply(m_server);
}

void TestXmppLogin::loginDeliversOwnCard()
{
    XmppRecorder rec;
    ZKXmppThread *xmpp = startConnection(rec, QStringLiteral("alice"), QStringLiteral("secret"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);
    QCOMPARE(rec.connects, 1);
    QVERIFY(rec.errors.isEmpty());
    const zkVCard own = zkFriendsDatas::datasInstance()->getSelfCard();
    QCOMPARE(QString::fromStdString(own.nick_name), QStringLiteral("小爱"));
    QCOMPARE(own.username, std::string("alice")); // lower-cased on arrival
    QCOMPARE(own.uid, std::string("1001"));
    QCOMPARE(xmpp->selfUsername(), std::string("alice"));
    QCOMPARE(m_server.sessionCount(QStringLiteral("alice")), 1);
}

void TestXmppLogin::wrongPasswordReportsAuthenticationFailure()
{
    XmppRecorder rec;
    startConnection(rec, QStringLiteral("alice"), QStringLiteral("wrong"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.errors.size(), 1, ServerWaitMs);
    QCOMPARE(rec.errors.first(), int(gloox::ConnAuthenticationFailed));
    QCOMPARE(rec.errors.first(), 16);
    QCOMPARE(rec.connects, 0);
    QTRY_VERIFY(ZKXmppThread::xmppInstance()->isFinished());
}

void TestXmppLogin::untrustedCertificateIsRefused_data()
{
    QTest::addColumn<QString>("caChoice");
    QTest::addColumn<QString>("certificateHost");
    QTest::addColumn<QString>("validFrom");
    QTest::addColumn<QString>("validUntil");
    QTest::newRow("signed by another CA") << "other" << "" << "" << "";
    QTest::newRow("no CA configured, system store") << "none" << "" << "" << "";
    QTest::newRow("issued for another host") << "own" << "other.example" << "" << "";
    QTest::newRow("expired") << "own" << "" << "20200101000000Z" << "20200201000000Z";
    QTest::newRow("not yet valid") << "own" << "" << "20990101000000Z" << "20991231000000Z";
}

void TestXmppLogin::untrustedCertificateIsRefused()
{
    QFETCH(QString, caChoice);
    QFETCH(QString, certificateHost);
    QFETCH(QString, validFrom);
    QFETCH(QString, validUntil);

    ProsodyFixture otherHost;
    ProsodyFixture *server = &m_server;
    if (!certificateHost.isEmpty() || !validFrom.isEmpty()) {
        otherHost.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
        ProsodyFixture::Options options;
        options.certificateHost = certificateHost;
        options.validFrom = validFrom;
        options.validUntil = validUntil;
        QVERIFY2(otherHost.start(options), qPrintable(otherHost.errorString()));
        server = &otherHost;
    }
    const QString ca = caChoice == QLatin1String("other") ? server->otherCaFile()
                       : caChoice == QLatin1String("none") ? QStringLiteral("")
                                                           : server->caFile();
    QVERIFY(m_env.apply(*server, ca));
    const int authenticatedBefore = server->log().count(QStringLiteral("Authenticated"));

    XmppRecorder rec;
    startConnection(rec, QStringLiteral("alice"), QStringLiteral("secret"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.errors.size(), 1, ServerWaitMs);
    QCOMPARE(rec.errors.first(), int(gloox::ConnTlsFailed));
    QCOMPARE(rec.connects, 0);
    // The password never reached the server: no session was ever opened.
    QCOMPARE(server->sessionCount(QStringLiteral("alice")), 0);
    QCOMPARE(server->log().count(QStringLiteral("Authenticated")), authenticatedBefore);
}

void TestXmppLogin::serverWithoutTlsIsRefused()
{
    ProsodyFixture plain;
    plain.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    ProsodyFixture::Options options;
    options.tls = false;
    QVERIFY2(plain.start(options), qPrintable(plain.errorString()));
    QVERIFY(m_env.apply(plain));

    XmppRecorder rec;
    startConnection(rec, QStringLiteral("alice"), QStringLiteral("secret"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.errors.size(), 1, ServerWaitMs);
    QCOMPARE(rec.errors.first(), int(gloox::ConnTlsNotAvailable));
    QCOMPARE(rec.connects, 0);
    QCOMPARE(plain.sessionCount(QStringLiteral("alice")), 0);
}

void TestXmppLogin::accountWithoutCardLogsInWithEmptyCard()
{
    zkVCard stale;
    stale.nick_name = "left over";
    zkFriendsDatas::datasInstance()->setSelfcard(stale);

    XmppRecorder rec;
    startConnection(rec, QStringLiteral("nocard"), QStringLiteral("secret"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);
    QVERIFY(rec.errors.isEmpty());
    QVERIFY(zkFriendsDatas::datasInstance()->getSelfCard().nick_name.empty());
}

void TestXmppLogin::closedPortReportsOneError()
{
    const lvtest::HeldPort refusing;
    QVERIFY(refusing.port());
    const int port = refusing.port();
    QSettings ini(m_env.iniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("xmpp/port"), port);
    ini.sync();

    XmppRecorder rec;
    ZKXmppThread *xmpp = startConnection(rec, QStringLiteral("alice"), QStringLiteral("secret"));
    QTRY_VERIFY_WITH_TIMEOUT(xmpp->isFinished(), ServerWaitMs);
    QTRY_COMPARE(rec.errors.size(), 1);
    QVERIFY(rec.errors.first() != int(gloox::ConnUserDisconnected));
    QCOMPARE(rec.connects, 0);
}

void TestXmppLogin::serverEndedSessionIsReportedAndSameInstanceReconnects()
{
    XmppRecorder rec;
    ZKXmppThread *xmpp = startConnection(rec, QStringLiteral("alice"), QStringLiteral("secret"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);

    QCOMPARE(m_server.kick(QStringLiteral("alice"), QStringLiteral("conflict")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rec.errors.size(), 1, ServerWaitMs);
    QVERIFY(rec.errors.first() != int(gloox::ConnUserDisconnected));
    QTRY_VERIFY(xmpp->isFinished());

    // The login window starts the same object again after an error.
    xmpp->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.connects, 2, ServerWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 2, ServerWaitMs);
    QCOMPARE(rec.connects, 2);
    QTRY_COMPARE(m_server.sessionCount(QStringLiteral("alice")), 1);
}

// Each reconnect of the friends window clears the connection and makes a new
// one. Ten of them leave the process with the threads and descriptors it had
// after the first, and the server with one session.
void TestXmppLogin::reconnectsLeaveNothingBehind()
{
    auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    // Each connection has a socket of its own: sockets count by kind.
    auto descriptors = [] {
        QStringList out = lvtest::openFileTargets(QCoreApplication::applicationPid());
        static const QRegularExpression inode(QStringLiteral(":\\[\\d+\\]$"));
        for (QString &target : out)
            target.remove(inode);
        return out;
    };
    QList<int> threadCounts;
    QList<QStringList> open;
    for (int round = 0; round < 11; ++round) {
        XmppRecorder rec;
        startConnection(rec, QStringLiteral("alice"), QStringLiteral("secret"));
        QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);
        QTRY_COMPARE(m_server.sessionCount(QStringLiteral("alice")), 1);
        threadCounts << int(threads());
        open << descriptors();
    }
    QStringList opened = open.last();
    for (const QString &target : std::as_const(open.first()))
        opened.removeOne(target);
    QVERIFY2(opened.isEmpty(), qPrintable(opened.join(QLatin1Char(' '))));
    QCOMPARE(threadCounts.last(), threadCounts.first());
}

void TestXmppLogin::stoppingAndClearingTwice()
{
    ZKXmppThread::clearInstance(); // nothing to clear
    ZKXmppThread::clearInstance();

    XmppRecorder rec;
    ZKXmppThread *xmpp = startConnection(rec, QStringLiteral("alice"), QStringLiteral("secret"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);
    xmpp->stop();
    xmpp->stop();
    QVERIFY(xmpp->wait(ServerWaitMs));
    QTRY_COMPARE(rec.errors, QList<int>{int(gloox::ConnUserDisconnected)});
    QTRY_COMPARE(m_server.sessionCount(QStringLiteral("alice")), 0);

    ZKXmppThread::clearInstance();
    ZKXmppThread::clearInstance();
    QCoreApplication::processEvents();
    QCOMPARE(rec.errors.size(), 1);

    // A new instance logs in again after the old one was cleared while running.
    XmppRecorder again;
    startConnection(again, QStringLiteral("alice"), QStringLiteral("secret"));
    QTRY_COMPARE_WITH_TIMEOUT(again.cardsFinished, 1, ServerWaitMs);
    ZKXmppThread::clearInstance();
    ZKXmppThread::clearInstance();
    QTRY_COMPARE(m_server.sessionCount(QStringLiteral("alice")), 0);
}

void TestXmppLogin::unansweringServerEndsConnection_data()
{
    QTest::addColumn<bool>("afterLogin");
    // A peer that took the connection and never says a word (half-open).
    QTest::newRow("silent during the login") << false;
    // A relay that holds all traffic once the session is up: only the
    // unanswered acknowledgement request shows it.
    QTest::newRow("stalled after the login") << true;
}

void TestXmppLogin::unansweringServerEndsConnection()
{
    QFETCH(bool, afterLogin);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    lvtest::FaultProxy relay(quint16(m_server.port()));
    QVERIFY(relay.port());
    pointAtPort(afterLogin ? relay.port() : silent.serverPort());

    XmppRecorder rec;
    ZKXmppThread::clearInstance();
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    rec.watch(xmpp);
    xmpp->setAnswerWaitForTesting(200, 1000);
    xmpp->setUserAndPass(QStringLiteral("alice"), QStringLiteral("secret"));
    xmpp->start();
    if (afterLogin) {
        QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);
        QCOMPARE(relay.stall(24 * 3600 * 1000), 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), ServerWaitMs);
    }
    // Without an answer the connection would stay up for ever; it ends as a
    // broken connection, which the windows answer with a reconnect.
    QTRY_VERIFY_WITH_TIMEOUT(xmpp->isFinished(), ServerWaitMs);
    QTRY_COMPARE(rec.errors, QList<int>{int(gloox::ConnIoError)});
    QVERIFY(!xmpp->isOnline());

    // Nothing of the ended connection stays behind: the same instance logs in.
    pointAtPort(m_server.port());
    xmpp->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, afterLogin ? 2 : 1, ServerWaitMs);
    QCOMPARE(rec.errors.size(), 1);
}

void TestXmppLogin::answeredAcknowledgementsKeepConnection()
{
    auto acks = std::make_unique<LogLineCounter>(QStringLiteral("acknowledgement answered"),
                                                 QStringLiteral("lorvanet.xmpp.debug=true"));
    XmppRecorder rec;
    ZKXmppThread::clearInstance();
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    rec.watch(xmpp);
    // Requests far more often than the wait: a wait that an answer did not
    // end would cut the connection before the fifth answer.
    xmpp->setAnswerWaitForTesting(100, 400);
    xmpp->setUserAndPass(QStringLiteral("alice"), QStringLiteral("secret"));
    xmpp->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);
    const int before = acks->count();
    const bool answered = QTest::qWaitFor([&] { return acks->count() >= before + 10; }, ServerWaitMs);
    acks.reset();
    QVERIFY(answered);
    QVERIFY(rec.errors.isEmpty());
    QVERIFY(xmpp->isOnline());
    QCOMPARE(m_server.sessionCount(QStringLiteral("alice")), 1);
}

// The player types, changes the presence and asks the server things while a
// reconnect is still logging in. Whatever reached the wire before the login
// was over would stand where the server awaits the login's next step, and
// the server would end the stream.
void TestXmppLogin::requestsDuringTheLoginLeaveItWhole()
{
    XmppPeer dave(m_server, QStringLiteral("dave"), QStringLiteral("secret"));
    QVERIFY(dave.login());
    auto heldBack = std::make_unique<LogLineCounter>(QStringLiteral("not logged in"),
                                                     QStringLiteral("lorvanet.xmpp.info=true"));
    XmppRecorder rec;
    ZKXmppThread *xmpp = startConnection(rec, QStringLiteral("carol"), QStringLiteral("secret"));
    int round = 0;
    const bool loggedIn = QTest::qWaitFor(
        [&] {
            if (xmpp->isOnline() || !rec.errors.isEmpty())
                return true;
            ++round;
            xmpp->sendMsg(nullptr, "dave", "during the login " + std::to_string(round), "2026/09/10 11:12:13",
                          std::string());
            xmpp->setPresence("忙碌");
            xmpp->queryServiceStatus();
            xmpp->checkNickname("carol");
            return false;
        },
        ServerWaitMs);
    const int held = heldBack->count();
    heldBack.reset();
    QVERIFY(loggedIn);
    QCOMPARE(rec.errors, QList<int>());
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);
    // Some of them did fall into the login.
    QVERIFY2(held > 0, qPrintable(QString::number(round)));
    // The presence chosen meanwhile is announced.
    QVERIFY(!dave.waitFor({QStringLiteral("<presence"), QStringLiteral("carol@"),
                           QStringLiteral("<status>忙碌</status>")})
                 .isEmpty());
    // Messages typed before the session existed were not sent (the chat view
    // marks them failed for a resend). The last rounds may have come after
    // the session was up (it carries messages a moment before the login
    // counts as online): what went out is an unbroken run of the last
    // rounds, never the first, typed while the connection was still made.
    xmpp->sendMsg(nullptr, "dave", "after the login", "2026/09/10 11:12:13", std::string());
    QVERIFY(!dave.waitFor({QStringLiteral("after the login")}).isEmpty());
    static const QRegularExpression typed(QStringLiteral("during the login (\\d+)<"));
    QList<int> sent;
    for (const QString &stanza : dave.received()) {
        const QRegularExpressionMatch m = typed.match(stanza);
        if (m.hasMatch())
            sent << m.captured(1).toInt();
    }
    std::sort(sent.begin(), sent.end());
    QList<int> lastRounds;
    for (int r = round - int(sent.size()) + 1; r <= round; ++r)
        lastRounds << r;
    QCOMPARE(sent, lastRounds);
    QVERIFY2(!sent.contains(1), qPrintable(QString::number(round)));
    QVERIFY(xmpp->isOnline());
    QCOMPARE(m_server.sessionCount(QStringLiteral("carol")), 1);
}

QTEST_GUILESS_MAIN(TestXmppLogin)
#include "tst_xmpplogin.moc"
