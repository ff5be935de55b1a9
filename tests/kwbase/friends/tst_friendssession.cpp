/*
 * Checks ZKFriendsSession without a window or a server. A lost connection is reported by calling
 * connectionLost() directly, and the test then looks at the log file and at the reconnect timer.
 * Other tests cover the remaining timers, the token, the check of a service account's presence and
 * the start of the updater. The log and the updater script live below the folder of m_env, while
 * the token and the users go through the shared zkFriendsDatas instance.
 */
#include <QTest>
#include <QTimer>

#include "kwglobal.h"
#include "lvtestenv.h"
#include "userdata.h"
#include "zkfriendsdatas.h"
#include "zkfriendssession.h"

namespace {

// A file that cannot be opened reads as empty, so a log that was never created compares equal to
// an expected empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The session's upkeep below the friends window: its timers, the error log
// and the reconnect it arms, the token and the updater.
class TestFriendsSession : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

    QString logPath() const { return m_env.root + QStringLiteral("/test.txt"); }

private slots:
    // Qt Test calls this before every test function and every data row, so no row sees the log of
    // the one before.
    void init() { QFile::remove(logPath()); }

    void timersRunFromTheStartButTheReconnect()
    {
        ZKFriendsSession session;
        const struct {
            ZKFriendsSession::TimerKind kind;
            int interval;
            bool active;
        } timers[] = {{ZKFriendsSession::ServiceStatusTimer, 10000, true},
                      {ZKFriendsSession::ReconnectTimer, 5000, false},
                      {ZKFriendsSession::UpdaterTimer, 144000000, true},
                      {ZKFriendsSession::TokenTimer, 21600000, true}};
        for (const auto &t : timers) {
            QTimer *timer = session.timer(t.kind);
            QVERIFY(timer);
            QCOMPARE(timer->interval(), t.interval);
            QCOMPARE(timer->isActive(), t.active);
            QVERIFY(!timer->isSingleShot());
        }
        // Closing stops what asks the server; the updater and token timers
        // go with the window.
        session.timer(ZKFriendsSession::ReconnectTimer)->start();
        session.stop();
        QVERIFY(!session.timer(ZKFriendsSession::ServiceStatusTimer)->isActive());
        QVERIFY(!session.timer(ZKFriendsSession::ReconnectTimer)->isActive());
        // Getting the connection back restarts the status timer that stop() had ended.
        session.connectionBack();
        QVERIFY(session.timer(ZKFriendsSession::ServiceStatusTimer)->isActive());
    }

    void connectionErrorsAreLoggedAndArmTheReconnect_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<int>>("errors");
        QTest::addColumn<QByteArray>("logged");
        // Error 17 is the disconnect the client asked for: it is not logged and does not arm the
        // reconnect.
        QTest::newRow("the client's own disconnect") << QByteArray() << QList<int>{17} << QByteArray();
        QTest::newRow("errors around the own disconnect")
            << QByteArray() << QList<int>{9, 17, 14} << QByteArray("error:9\nerror:14\n");
        // The log holds exactly the maximum number of bytes, so reaching the limit is enough to
        // start it over. The new error is then its whole content.
        const QByteArray full(ZKFriendsSession::MaxErrorLogBytes, 'x');
        QTest::newRow("a full log starts over") << full << QList<int>{9} << QByteArray("error:9\n");
    }
    void connectionErrorsAreLoggedAndArmTheReconnect()
    {
        QFETCH(QByteArray, before);
        QFETCH(QList<int>, errors);
        QFETCH(QByteArray, logged);
        if (!before.isEmpty()) {
            QFile f(logPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file is closed at the end of this block, so the bytes are on disk before the
            // session opens the log.
            f.write(before);
        }
        ZKFriendsSession session;
        session.setErrorLogPath(logPath());
        QCOMPARE(session.errorLogPath(), logPath());
        bool anyLost = false;
        for (int e : errors) {
            const bool lost = session.connectionLost(gloox::ConnectionError(e));
            QCOMPARE(lost, e != ZKFriendsSession::UserDisconnectError);
            // One real error arms the timer, and a later disconnect by the user would not change
            // what is expected.
            anyLost = anyLost || lost;
        }
        // When nothing is to be logged, the file must still hold what it held before.
        QCOMPARE(readAll(logPath()), logged.isEmpty() ? before : logged);
        QCOMPARE(session.timer(ZKFriendsSession::ReconnectTimer)->isActive(), anyLost);
    }

    // The folders in this path do not exist, so opening the log fails. Reconnecting must not
    // depend on it.
    void aLogThatCannotBeWrittenStillArmsTheReconnect()
    {
        ZKFriendsSession session;
        session.setErrorLogPath(m_env.root + QStringLiteral("/no/such/folder/test.txt"));
        QVERIFY(session.connectionLost(gloox::ConnectionError(9)));
        QVERIFY(session.timer(ZKFriendsSession::ReconnectTimer)->isActive());
    }

    void theTokenIsKeptAndStored()
    {
        ZKFriendsSession session;
        session.setAccount(QStringLiteral("me@mail"), QStringLiteral("secret"));
        session.setToken(QStringLiteral("tok"));
        QCOMPARE(session.token(), QStringLiteral("tok"));
        // The token goes to the shared instance as well as to the session, so code without access
        // to the session can read it.
        QCOMPARE(zkFriendsDatas::datasInstance()->getToken(), QStringLiteral("tok"));
        QCOMPARE(session.user(), QStringLiteral("me@mail"));
        QCOMPARE(session.password(), QStringLiteral("secret"));
    }

    void aServiceAccountAnnouncesItsPresenceWhenNotReportedAsChosen_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<MapStrToStr>("reported");
        QTest::addColumn<bool>("lost");
        const MapStrToStr asChosen{{QStringLiteral("Desk"), QStringLiteral("online")}};
        // "Desk" in the report has to match the account "desk", so the case of the name does not
        // count.
        QTest::newRow("reported as chosen, any spelling") << true << asChosen << false;
        QTest::newRow("reported otherwise")
            << true << MapStrToStr{{QStringLiteral("desk"), QStringLiteral("away")}} << true;
        QTest::newRow("not reported") << true << MapStrToStr{{QStringLiteral("other"), QStringLiteral("online")}}
                                      << true;
        // The report is empty, yet nothing is announced, because the account is not in the service
        // group.
        QTest::newRow("no service account") << false << MapStrToStr() << false;
    }
    void aServiceAccountAnnouncesItsPresenceWhenNotReportedAsChosen()
    {
        QFETCH(bool, service);
        QFETCH(MapStrToStr, reported);
        QFETCH(bool, lost);
        UserData self;
        self.name = "desk";
        self.groups << (service ? kw::LORVA_NORMAL_SERVICE : QStringLiteral("mates"));
        // presenceLost() is static and gets no groups, so the account has to be among the shared
        // users before the call.
        zkFriendsDatas::datasInstance()->insertOneUser(self);
        QCOMPARE(ZKFriendsSession::presenceLost(reported, QStringLiteral("desk"), QStringLiteral("online")), lost);
        // The users are shared by the whole process, so the entry is removed before the next row
        // adds "desk" with other groups.
        zkFriendsDatas::datasInstance()->removeUser(QStringLiteral("desk"));
    }

    void updaterStartsByItsFullPathWithoutArguments()
    {
        // A folder with a space and a quote: no shell takes the path apart.
        const QString dir = m_env.root + QStringLiteral("/up date'\"");
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + QStringLiteral("/update");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its argument count to ran.tmp and then renames it to ran. The test
        // waits for ran, so it cannot read a half-written file.
        script.write("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/ran.tmp\" && mv \"$(dirname \"$0\")/ran.tmp\" "
                     "\"$(dirname \"$0\")/ran\"\n");
        // Closed before it is started: Linux refuses to run a file that is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ZKFriendsSession session;
        session.setUpdaterPath(program);
        session.startUpdater();
        // The updater runs as a separate process, so its result is polled for instead of being
        // checked at once.
        QTRY_VERIFY(QFile::exists(dir + QStringLiteral("/ran")));
        // A count of 0 shows that the path arrived whole: split at the space, its second half
        // would have become an argument.
        QCOMPARE(readAll(dir + QStringLiteral("/ran")), QByteArray("0\n"));
    }
};

QTEST_GUILESS_MAIN(TestFriendsSession)

#include "tst_friendssession.moc"
