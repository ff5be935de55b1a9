#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTest>

#include "lvsessionbus.h"
#include "lvtestenv.h"
#include "lvuilogprocess.h"
#include "lvxdotool.h"

// The whole client on a real X display, with a session bus that takes
// connections and never answers: its login window shows all the same.
class TestClientSessionBus : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;

private Q_SLOTS:
    void unansweringSessionBusKeepsNoWindowWaiting()
    {
        QLocalServer silent;
        QVERIFY(silent.listen(m_env.root + QStringLiteral("/silent-bus")));
        // A copy of its own, so that no updater beside it starts.
        const QString dir = m_env.root + QStringLiteral("/client");
        QDir().mkpath(dir);
        QVERIFY(QFile::copy(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lorvanet"),
                            dir + QStringLiteral("/lorvanet")));
        lvtest::UiLogProcess client(QStringLiteral("lorvanet.ui"));
        client.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                    QStringLiteral("unix:path=") + silent.fullServerName());
        QVERIFY(client.start(dir + QStringLiteral("/lorvanet"), {}, m_env.root));
        QStringList windows;
        QDeadlineTimer deadline(60000);
        while (windows.isEmpty() && !deadline.hasExpired() && client.process().state() == QProcess::Running) {
            windows = lvtest::xWindowsOf(client.pid(), QStringLiteral("."));
            if (windows.isEmpty())
                QTest::qWait(100);
        }
        QVERIFY2(!windows.isEmpty(), qPrintable(client.log()));
        // The bus was greeted and given up.
        QVERIFY2(client.log().contains(QStringLiteral("did not answer in %1 ms; running without it")
                                           .arg(lv::SessionBusAnswerMs)),
                 qPrintable(client.log()));
        client.process().kill();
        QVERIFY(client.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestClientSessionBus)
#include "tst_clientsessionbus.moc"
