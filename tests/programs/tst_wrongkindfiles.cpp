#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include "lvclientprocess.h"
#include "lvuserhome.h"
#include "wrongkindfile.h"

// The real client with the key of the remembered password or the user's
// platform.ini of the wrong kind: the login window shows as usual (a FIFO
// used to keep it from ever showing, a 256 MB platform.ini cost 559 MB), the
// log says once what was set aside, and the files stay as they were.
using namespace lvclient;

namespace {

// The most resident memory the process `pid` has had, in kB; -1 when gone.
qint64 peakKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestWrongKindFiles : public QObject
{
    Q_OBJECT

private slots:
    void loginWindowShowsWhateverTheFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        for (const char *file : {"key", "platform.ini"}) {
            for (const QString &kind : lvtest::wrongKinds()) {
                const bool key = QLatin1String(file) == QLatin1String("key");
                // A key file of ours that is no key (too long) cannot open the password.
                const QString said = !key ? QStringLiteral("The deployment settings ")
                    : kind == QLatin1String("256 MB") || kind == QLatin1String("random bytes")
                    ? QStringLiteral("The remembered password does not open with the key ")
                    : QStringLiteral("The key file ");
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(file), kind)))
                    << QString::fromLatin1(file) << kind << said;
            }
        }
    }
    void loginWindowShowsWhateverTheFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, said);
        Home home;
        // An earlier session left the account with its password sealed by the key.
        QVERIFY(home.writeRecord(QStringLiteral("alice"), QStringLiteral("alice-pass"), 2, 0));
        const QString record = home.loginFolder() + QStringLiteral("/lastlogininfo.info");
        const QByteArray recordBefore = contentOf(record);
        QVERIFY(!recordBefore.isEmpty());
        QProcessEnvironment extra;
        // Each line names its process: the client's children write to the same log.
        extra.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                     QStringLiteral("%{if-category}%{category}: %{endif}%{message} (pid %{pid})"));
        QString planted;
        if (file == QLatin1String("key")) {
            planted = home.filePath(QStringLiteral("data/lorvanet/.secret.key"));
            QVERIFY(QFile::exists(planted));
        } else {
            // The user's own file, found when no other is named.
            planted = home.filePath(QStringLiteral("config/lorvanet/platform.ini"));
            extra.insert(QStringLiteral("LORVANET_PLATFORM_INI"), QString());
        }
        QVERIFY(lvtest::plantWrongKind(planted, kind));

        QElapsedTimer started;
        started.start();
        Client client(home, extra);
        QTRY_VERIFY2_WITH_TIMEOUT(!loginWindows(client).isEmpty() || !client.running(), qPrintable(client.log()),
                                  30000);
        const qint64 shownMs = started.elapsed();
        QVERIFY2(client.running(), qPrintable(client.log()));
        qInfo("login window shown after %lld ms", shownMs);
        const qint64 peak = peakKb(client.pid());
        qInfo("client's peak resident memory %lld kB", peak);
        // Nowhere near what reading the 256 MB file would cost.
        QVERIFY2(peak > 0 && peak < 256 * 1024, qPrintable(QString::number(peak)));

        // The lines reach the test as its event loop reads them.
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(said) >= 1 && client.count(QStringLiteral("window: ")) >= 1,
                                  qPrintable(client.log()), 10000);
        if (file == QLatin1String("platform.ini")) {
            // Said once by the client (the updater it starts says so for itself).
            const QString own = QStringLiteral("(pid %1)").arg(client.pid());
            int saidByClient = 0;
            for (const QString &line : client.lines())
                saidByClient += line.startsWith(said) && line.endsWith(own) ? 1 : 0;
            QVERIFY2(saidByClient == 1, qPrintable(client.log()));
        }
        // Nothing the user had is lost: the record and the planted entry stay.
        QCOMPARE(contentOf(record), recordBefore);
        QVERIFY(lvtest::stillOfKind(planted, kind));
    }
};

QTEST_GUILESS_MAIN(TestWrongKindFiles)
#include "tst_wrongkindfiles.moc"
