#include <QTest>

#include "chatpeer.h"
#include "clientdriver.h"
#include "tinydisk.h"

// The real client with its work folder on a tiny disk that fills up while
// messages come and go: it keeps running, the messages stay on screen, its
// log says what could not be written, and once there is room again the
// kept messages are written with the next one; the store passes SQLite's
// integrity check throughout.
using namespace faults;

namespace {

const int DiskMegabytes = 8;

QByteArray pictureBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 64 * 1024; ++i)
        bytes.append(char(i * 7919 % 251));
    return bytes;
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = startServer(m_server);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void fullDiskLosesNothing()
    {
        Home home;
        lvtest::TinyDisk disk(home.filePath(QStringLiteral("data")), DiskMegabytes);
        if (!disk.isMounted())
            QSKIP(qPrintable(QStringLiteral("no tmpfs could be mounted here: ") + disk.errorString()));
        QVERIFY(prepareHome(home, m_server, m_server.port()));
        const QString store = storePath(home);
        auto storedBodies = [&] {
            // Read flags as the loader reads them: the insert's 1, the updates' word "true".
            return sqlite(store, QStringLiteral("select type,msgbody,isread in (1,'true') from message order by id"));
        };

        Client client(home);
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(friendsLine()) == 1, qPrintable(client.log()), LoginWaitMs);
        ChatPeer peer(m_server, Friend, FriendPassword, Account);
        QVERIFY(peer.ensureOnline());
        peer.send(QStringLiteral("before"));
        QTRY_VERIFY_WITH_TIMEOUT(storedBodies() == QStringList{QStringLiteral("1|before|0")}, 20000);
        const QString window = openChatWindow(client);
        QVERIFY2(!window.isEmpty(), qPrintable(client.log()));
        // Opening the window took it up: it is read now.
        QTRY_VERIFY_WITH_TIMEOUT(storedBodies() == QStringList{QStringLiteral("1|before|1")}, 20000);

        // The disk fills up. A message comes, one with a picture, one goes out.
        QVERIFY(disk.fill());
        const int shownBefore = int(shownIds(client.lines()).size());
        peer.send(QStringLiteral("while full"));
        peer.send(QStringLiteral("with a picture {图片}"), QStringLiteral("full.png"), pictureBytes());
        QTRY_VERIFY2_WITH_TIMEOUT(shownIds(client.lines()).size() == shownBefore + 2, qPrintable(client.log()), 20000);
        typeAndSend(window, QStringLiteral("typed while full"));
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(QStringLiteral("confirmed: ")) == 1, qPrintable(client.log()), 20000);
        const QString log = client.log();
        QVERIFY2(log.count(QStringLiteral("message store: could not write message ")) == 2, qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("message store: could not write sent message ")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("picture full.png from lily could not be written")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("disk is full")), qPrintable(log));
        QVERIFY(client.running());
        // Still on screen, in the chat window.
        QTest::qWait(500);
        shoot(window, "fulldisk-chat");
        QCOMPARE(storedBodies(), QStringList{QStringLiteral("1|before|1")});
        QCOMPARE(sqlite(store, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});

        // Room again: the next message brings the kept ones with it.
        disk.makeRoom();
        peer.send(QStringLiteral("after"));
        QTRY_VERIFY2_WITH_TIMEOUT(storedBodies().size() == 5, qPrintable(storedBodies().join('\n')), 20000);
        const QStringList rows = storedBodies();
        QCOMPARE(rows.at(0), QStringLiteral("1|before|1"));
        // Shown in the open chat window, so stored read.
        QCOMPARE(rows.mid(1, 2), (QStringList{QStringLiteral("1|while full|1"), QStringLiteral("1|with a picture {图片}|1")}));
        QCOMPARE(rows.at(3), QStringLiteral("0|typed while full|1"));
        QCOMPARE(rows.at(4), QStringLiteral("1|after|1"));
        QTRY_VERIFY2_WITH_TIMEOUT(client.log().contains(QStringLiteral("message store: wrote 3 kept messages")),
                                  qPrintable(client.log()), 10000);
        QCOMPARE(sqlite(store, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
        QVERIFY(client.running());
    }
};

int main(int argc, char **argv)
{
    // Mounting the tiny disk needs the right to mount: where this user lacks
    // it, the test runs again in a namespace of its own.
    int code = 0;
    if (lvtest::runInOwnMountNamespace(argc, argv, &code))
        return code;
    QCoreApplication app(argc, argv);
    TestFullDisk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulldisk.moc"
