/*
 * Writes autostart entries for a range of program paths through the lv functions and checks the
 * file they leave. Valid paths must come back unchanged from autostartProgram() while the Exec
 * line holds them quoted and escaped; refused paths must leave the file as it was. The tests share
 * one LvTestEnv and so the same entry file, and each writes the entry it needs first.
 */
#include <QFile>
#include <QtTest>

#include "lvautostart.h"
#include "lvtestenv.h"

// The autostart entry: what the desktop reads from Exec must be the client's
// path exactly, whatever characters the path holds.
class tst_LvAutostart : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;

    QByteArray entry() const
    {
        QFile f(lv::autostartEntryPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void execHoldsThePathQuoted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/lorvanet/lorvanet" << "Exec=\"/opt/lorvanet/lorvanet\"";
        QTest::newRow("blank") << "/home/a b/lorvanet" << "Exec=\"/home/a b/lorvanet\"";
        QTest::newRow("quote") << "/home/a\"b/lorvanet" << "Exec=\"/home/a\\\\\"b/lorvanet\"";
        // Two layers of escaping: quoting in Exec turns one backslash into two, and the string
        // rules of desktop files double each again, giving four in the file. The quote in the row
        // above becomes two backslashes and a quote in the same way.
        QTest::newRow("backslash") << "/home/a\\b/lorvanet" << "Exec=\"/home/a\\\\\\\\b/lorvanet\"";
        QTest::newRow("dollar and backtick") << "/home/$HOME`id`/lorvanet" << "Exec=\"/home/\\\\$HOME\\\\`id\\\\`/lorvanet\"";
        // A percent sign starts a field code in Exec, so a literal one is doubled.
        QTest::newRow("field code") << "/home/100%u/lorvanet" << "Exec=\"/home/100%%u/lorvanet\"";
        QTest::newRow("chinese") << "/home/游戏/lorvanet" << "Exec=\"/home/游戏/lorvanet\"";
    }

    void execHoldsThePathQuoted()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QString error;
        QVERIFY2(lv::writeAutostartEntry(program, &error), qPrintable(error));
        const QStringList lines = QString::fromUtf8(entry()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lv::autostartProgram(), program);
    }

    void badPathsAreRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("relative") << "lorvanet";
        QTest::newRow("empty") << "";
        // If accepted as it stands, the part after the break would become an Exec line of its own.
        QTest::newRow("line break") << "/home/a\nExec=/bin/evil/lorvanet";
        QTest::newRow("carriage return") << "/home/a\rb/lorvanet";
        QTest::newRow("escape character") << "/home/a\x1b" "b/lorvanet";
    }

    void badPathsAreRefused()
    {
        QFETCH(QString, program);
        // A good entry is written first, so the comparison shows that a refusal neither changes
        // nor removes it.
        QVERIFY(lv::writeAutostartEntry(QStringLiteral("/opt/lorvanet/lorvanet")));
        const QByteArray before = entry();
        QString error;
        QVERIFY(!lv::writeAutostartEntry(program, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(entry(), before);
    }

    void removal()
    {
        QVERIFY(lv::writeAutostartEntry(QStringLiteral("/opt/lorvanet/lorvanet")));
        QVERIFY(lv::hasAutostartEntry());
        QVERIFY(lv::removeAutostartEntry());
        QVERIFY(!lv::hasAutostartEntry());
        QCOMPARE(lv::autostartProgram(), QString());
        QVERIFY(lv::removeAutostartEntry());
    }
};

QTEST_GUILESS_MAIN(tst_LvAutostart)
#include "tst_lvautostart.moc"
