// The key that seals the remembered password: made private, and used only
// from a private file of our own.
#include <QDir>
#include <QFile>
#include <QTest>

#include "lvpaths.h"
#include "lvsecret.h"
#include "lvtestenv.h"
#include "platformtesthelpers.h"
#include "wrongkindfile.h"

using namespace platformtest;

class TestLvSecret : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

    QString keyFile() const { return m_env.workFolder() + QStringLiteral("/.secret.key"); }

    QByteArray keyBytes() const
    {
        QFile f(keyFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        QDir(m_env.workFolder()).removeRecursively();
        lv::workFolder();
    }

    void firstSealMakesAPrivateKey()
    {
        bool ok = false;
        const QByteArray sealed = lv::protectSecret("pass word");
        QVERIFY(!sealed.isEmpty());
        QVERIFY(!sealed.contains("pass word"));
        QCOMPARE(modeOf(keyFile()), 0600);
        QCOMPARE(keyBytes().size(), 32);
        QCOMPARE(lv::unprotectSecret(sealed, &ok), QByteArray("pass word"));
        QVERIFY(ok);
        // The key stays: a second seal opens with it too.
        const QByteArray key = keyBytes();
        QCOMPARE(lv::unprotectSecret(lv::protectSecret("again"), &ok), QByteArray("again"));
        QCOMPARE(keyBytes(), key);
        const QStringList left = QDir(m_env.workFolder()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral(".secret.key")}); // no temporary file stays behind
    }

    void damagedOwnKeyIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("short") << QByteArray("short");
        QTest::newRow("far too long") << QByteArray(1024 * 1024, 'k');
    }
    void damagedOwnKeyIsReplaced()
    {
        QFETCH(QByteArray, damaged);
        QFile f(keyFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(damaged);
        f.close();
        QVERIFY(setMode(keyFile(), 0600));
        bool ok = false;
        QCOMPARE(lv::unprotectSecret(lv::protectSecret("x"), &ok), QByteArray("x"));
        QVERIFY(ok);
        QCOMPARE(keyBytes().size(), 32);
        QCOMPARE(modeOf(keyFile()), 0600);
    }

    void keyThatIsNotPrivateIsRefused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("readable by the group and others") << "0644";
        QTest::newRow("writable by others") << "0602";
        QTest::newRow("link to a private key") << "link";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("another user's key") << "foreign";
        QTest::newRow("a FIFO in its place") << "FIFO";
        QTest::newRow("a device behind a link") << "/dev/zero behind a link";
    }
    void keyThatIsNotPrivateIsRefused()
    {
        QFETCH(QString, setup);
        // A key that worked before, then became unsafe.
        const QByteArray sealed = lv::protectSecret("secret");
        QVERIFY(!sealed.isEmpty());
        const QByteArray key = keyBytes();
        if (setup == QLatin1String("0644") || setup == QLatin1String("0602")) {
            QVERIFY(setMode(keyFile(), setup.toInt(nullptr, 8)));
        } else if (setup == QLatin1String("link")) {
            const QString moved = m_env.root + QStringLiteral("/moved.key");
            QFile::remove(moved);
            QVERIFY(QFile::rename(keyFile(), moved));
            QVERIFY(QFile::link(moved, keyFile()));
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QFile::remove(keyFile()));
            QVERIFY(QDir().mkpath(keyFile()));
        } else if (setup == QLatin1String("FIFO") || setup.startsWith(QLatin1String("/dev/"))) {
            // Opened as before, a FIFO held the login window until a writer came.
            QVERIFY(lvtest::plantWrongKind(keyFile(), setup));
        } else if (setup == QLatin1String("foreign")) {
            if (!canGiveAway())
                QSKIP("only root can make a file of another user");
            QVERIFY(giveAway(keyFile()));
        }
        const QRegularExpression said(QStringLiteral("^The key file .* is not used: "));
        QTest::ignoreMessage(QtWarningMsg, said);
        QTest::ignoreMessage(QtWarningMsg, said);
        bool ok = true;
        QVERIFY(lv::unprotectSecret(sealed, &ok).isEmpty());
        QVERIFY(!ok);
        // Nothing is sealed, so nothing secret is written; the file is left as it is.
        QVERIFY(lv::protectSecret("new secret").isEmpty());
        if (setup == QLatin1String("FIFO") || setup.startsWith(QLatin1String("/dev/")))
            QVERIFY(lvtest::stillOfKind(keyFile(), setup));
        else if (setup != QLatin1String("folder"))
            QCOMPARE(keyBytes(), key);
        if (setup == QLatin1String("link"))
            QVERIFY(QFileInfo(keyFile()).isSymLink());
        QDir(keyFile()).removeRecursively();
        QFile::remove(keyFile());
    }
};

QTEST_GUILESS_MAIN(TestLvSecret)
#include "tst_lvsecret.moc"
