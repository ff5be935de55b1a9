#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "lvsessionbus.h"

// The bus is greeted before the program's first window: a real bus (the
// system's dbus-daemon) is kept, one that takes connections and never answers
// is switched off in time, a missing one is left to fail as it does.
class TestLvSessionBus : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static bool checkBus(const QByteArray &address, QByteArray *after)
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        const bool kept = lv::keepSessionBusOnlyIfItAnswers(1000);
        *after = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        return kept;
    }

private Q_SLOTS:
    void socketOfTheAddress_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("socket");
        QTest::newRow("path") << QByteArray("unix:path=/run/user/0/bus") << QByteArray("/run/user/0/bus");
        QTest::newRow("escaped, with a guid") << QByteArray("unix:path=/tmp/a%20b,guid=0123") << QByteArray("/tmp/a b");
        QTest::newRow("abstract") << QByteArray("unix:abstract=/tmp/dbus-X,guid=1") << QByteArray("@/tmp/dbus-X");
        QTest::newRow("runtime folder") << QByteArray("unix:runtime=yes") << QByteArray("/rt/bus");
        QTest::newRow("second entry") << QByteArray("tcp:host=localhost,port=1;unix:path=/b") << QByteArray("/b");
        QTest::newRow("switched off") << QByteArray("disabled:") << QByteArray();
        QTest::newRow("unset") << QByteArray() << QByteArray();
    }

    void socketOfTheAddress()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, socket);
        QCOMPARE(lv::sessionBusSocket(address, "/rt"), socket);
    }

    void busThatTakesConnectionsAndNeverAnswersIsSwitchedOff()
    {
        // Connections are taken (the server accepts them) and never read.
        QLocalServer silent;
        QVERIFY(silent.listen(m_dir.filePath(QStringLiteral("silent-bus"))));
        QByteArray after;
        QElapsedTimer waited;
        waited.start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not answer in 1000 ms")));
        QVERIFY(!checkBus("unix:path=" + QFile::encodeName(silent.fullServerName()), &after));
        QVERIFY2(waited.elapsed() < 5000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(after, QByteArray("disabled:"));
    }

    void realBusIsKept()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        const QString path = m_dir.filePath(QStringLiteral("real-bus"));
        const QByteArray address = "unix:path=" + QFile::encodeName(path);
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                                                   QStringLiteral("--address=") + QString::fromUtf8(address) });
        QVERIFY(bus.waitForStarted());
        // It names its address once it listens.
        QVERIFY(bus.waitForReadyRead(10000));
        QByteArray after;
        QVERIFY(checkBus(address, &after));
        QCOMPARE(after, address);
        bus.terminate();
        QVERIFY(bus.waitForFinished(10000));
    }

    void missingBusIsLeftAsItIs()
    {
        QByteArray after;
        const QByteArray address = "unix:path=" + QFile::encodeName(m_dir.filePath(QStringLiteral("none")));
        QVERIFY(checkBus(address, &after));
        QCOMPARE(after, address);
    }
};

QTEST_GUILESS_MAIN(TestLvSessionBus)
#include "tst_lvsessionbus.moc"
