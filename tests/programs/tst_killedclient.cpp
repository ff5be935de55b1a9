#include <csignal>

#include <QTest>

#include "chatpeer.h"
#include "clientdriver.h"

// The real client killed (SIGKILL) in the middle of a burst of incoming
// messages, then started again: its store opens and passes SQLite's
// integrity check, holds every message the client had shown or counted
// unread before the kill, and once the rest of the burst has come, every
// message of the burst exactly once.
using namespace faults;

namespace {

const int Burst = 600;
const int KillAfterShown = 120;

} // namespace

class TestKilledClient : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = startServer(m_server);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void killedInABurstKeepsWhatItShowed()
    {
        Home home;
        QVERIFY(prepareHome(home, m_server, m_server.port()));
        ChatPeer peer(m_server, Friend, FriendPassword, Account);
        QVERIFY(peer.ensureOnline());

        QList<qint64> shown;
        {
            Client client(home);
            QTRY_VERIFY2_WITH_TIMEOUT(client.count(friendsLine()) == 1, qPrintable(client.log()), LoginWaitMs);
            for (int i = 1; i <= Burst; ++i)
                peer.send(QStringLiteral("burst %1").arg(i));
            QTRY_VERIFY2_WITH_TIMEOUT(shownIds(client.lines()).size() >= KillAfterShown, qPrintable(client.log()),
                                      60000);
            ::kill(pid_t(client.pid()), SIGKILL);
            QVERIFY(!client.endsCleanly(10000));
            shown = shownIds(client.lines());
        }
        // Killed before the burst was through.
        QVERIFY2(shown.size() < Burst, qPrintable(QString::number(shown.size())));

        const QString store = storePath(home);
        QCOMPARE(sqlite(store, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
        QSet<qint64> stored;
        for (const QString &id : sqlite(store, QStringLiteral("select id from message where type=1")))
            stored.insert(id.toLongLong());
        for (qint64 id : std::as_const(shown))
            QVERIFY2(stored.contains(id), qPrintable(QStringLiteral("message %1 was shown but not stored").arg(id)));

        // Started again: it opens its store, shows what waits unread, and
        // the rest of the burst comes once.
        Client again(home);
        QTRY_VERIFY2_WITH_TIMEOUT(again.count(friendsLine()) == 1, qPrintable(again.log()), LoginWaitMs);
        QHash<QString, int> bodies;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                peer.poll();
                peer.resendUnconfirmed(4000);
                bodies.clear();
                for (const QString &body :
                     sqlite(store, QStringLiteral("select msgbody from message where type=1 and msgfrom='lily'")))
                    ++bodies[body];
                return bodies.size() == Burst;
            }(),
            qPrintable(QStringLiteral("%1 of %2 stored").arg(bodies.size()).arg(Burst)), 90000);
        for (auto it = bodies.cbegin(); it != bodies.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("%1 stored %2 times").arg(it.key()).arg(it.value())));
        QCOMPARE(sqlite(store, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
        qInfo().noquote() << QStringLiteral("killed after %1 of %2 messages shown; %3 stored then; all %2 once after the restart")
                                 .arg(shown.size())
                                 .arg(Burst)
                                 .arg(stored.size());
    }
};

QTEST_GUILESS_MAIN(TestKilledClient)
#include "tst_killedclient.moc"
