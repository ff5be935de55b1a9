// Whether a process is alive and ours: what the open-game registry and the
// local-socket peers rely on.
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "lvprocess.h"
#include "platformtesthelpers.h"

class TestLvProcess : public QObject
{
    Q_OBJECT

private slots:
    void ownAndMissingProcesses_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("ours");
        QTest::newRow("this process") << qint64(::getpid()) << true << true;
        QTest::newRow("zero") << qint64(0) << false << false;
        QTest::newRow("negative: a process group") << qint64(-1) << false << false;
        QTest::newRow("init, root's") << qint64(1) << true << (::geteuid() == 0);
        QTest::newRow("beyond pid_t") << (qint64(1) << 40) << false << false;
    }
    void ownAndMissingProcesses()
    {
        QFETCH(qint64, pid);
        QFETCH(bool, alive);
        QFETCH(bool, ours);
        QCOMPARE(lv::processAlive(pid), alive);
        QCOMPARE(lv::processIsOurs(pid), ours);
    }

    void endedChildIsNoLongerOurs()
    {
        // Ended but not yet reaped: its id is still taken, the program is gone.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0)
            ::_exit(0);
        QTRY_VERIFY(!lv::processIsOurs(child));
        QVERIFY(lv::processAlive(child));
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(!lv::processAlive(child));
    }

    void anotherUsersProcessIsNotOurs()
    {
        if (!platformtest::canGiveAway())
            QSKIP("only root can start a process as another user");
        QProcess other;
        other.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"), QStringLiteral("sleep"),
                                                QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
        // setpriv becomes sleep under the other user; wait until it has.
        QTRY_VERIFY(!lv::processIsOurs(other.processId()));
        QVERIFY(lv::processAlive(other.processId()));
        other.kill();
        other.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestLvProcess)
#include "tst_lvprocess.moc"
