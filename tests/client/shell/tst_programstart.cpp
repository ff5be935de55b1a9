#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "lvtestenv.h"

// The client starts the updater beside it at every start, whatever the
// folder it is installed in is called.
class TestProgramStart : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;

    // A copy of the client in `folder`, with a stand-in updater that writes
    // its arguments and folder to "update-ran" when `withUpdater`.
    static QString install(const QString &folder, bool withUpdater)
    {
        QDir().mkpath(folder);
        const QString client = folder + QStringLiteral("/lorvanet");
        QFile::copy(QString::fromLocal8Bit(qgetenv("LORVANET_BIN_DIR")) + QStringLiteral("/lorvanet"), client);
        if (withUpdater) {
            QFile stub(folder + QStringLiteral("/update"));
            stub.open(QIODevice::WriteOnly);
            stub.write("#!/bin/sh\n"
                       "printf 'args=%s\\n' \"$#\" > \"$(dirname \"$0\")/update-ran.tmp\"\n"
                       "mv \"$(dirname \"$0\")/update-ran.tmp\" \"$(dirname \"$0\")/update-ran\"\n");
            stub.close();
            stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return client;
    }

    static void stop(QProcess &client)
    {
        client.kill();
        client.waitForFinished(10000);
    }

private slots:
    void updaterBesideTheClientIsStarted_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain folder") << "lorvanet";
        QTest::newRow("folder with blanks") << "Program Files/lorva net";
        QTest::newRow("folder with quote and unicode") << "游戏 \"中心\"";
    }

    void updaterBesideTheClientIsStarted()
    {
        QFETCH(QString, folder);
        const QString dir = m_env.root + QStringLiteral("/") + folder;
        const QString client = install(dir, true);

        QProcess p;
        p.setWorkingDirectory(m_env.root);
        p.start(client, {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir + QStringLiteral("/update-ran")), 30000);
        QFile ran(dir + QStringLiteral("/update-ran"));
        QVERIFY(ran.open(QIODevice::ReadOnly));
        QCOMPARE(ran.readAll(), QByteArray("args=0\n"));
        // The client goes on after starting the updater.
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
    }

    void missingUpdaterLeavesTheClientRunning()
    {
        const QString dir = m_env.root + QStringLiteral("/no updater");
        const QString client = install(dir, false);
        QProcess p;
        p.start(client, {});
        QVERIFY(p.waitForStarted());
        // The login window reaches its event loop: the process still answers
        // after the updater start has failed.
        QVERIFY(!p.waitForFinished(1500));
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
    }
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
