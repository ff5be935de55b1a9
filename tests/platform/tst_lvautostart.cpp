// The autostart entry: the desktop must start exactly the client's file,
// whatever characters its path holds. GLib's own reader (gio launch) runs
// each entry; paths it cannot take are checked against the Exec text.
#include <QTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "lvautostart.h"
#include "lvtestenv.h"

namespace {

QByteArray entry()
{
    QFile f(lv::autostartEntryPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString execLine()
{
    const QStringList lines = QString::fromUtf8(entry()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line;
    }
    return QString();
}

// A program at `path` that writes its own name into `marker` when started.
bool makeProgram(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$LORVANET_MARKER\"\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestLvAutostart : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;

private Q_SLOTS:
    // Started through the desktop's reader of the entry, the program is the
    // very file named, not a path cut at a blank or a quote.
    void desktopStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "lorvanet";
        QTest::newRow("blanks") << "Program Files/lorvanet 2";
        QTest::newRow("quotes") << "the \"best\" 'games'";
        QTest::newRow("blanks, quotes and shell characters") << "a \"b\" $HOME `id` \\n; c";
        QTest::newRow("chinese") << QString::fromUtf8("游戏 中心");
    }
    void desktopStartsTheProgram()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString program = dir.path() + QLatin1Char('/') + folder + QStringLiteral("/lorvanet");
        QVERIFY(makeProgram(program));
        QString error;
        QVERIFY2(lv::writeAutostartEntry(program, &error), qPrintable(error));
        QVERIFY(lv::hasAutostartEntry());

        const QString marker = dir.filePath(QStringLiteral("started"));
        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LORVANET_MARKER"), marker);
        gio.setProcessEnvironment(env);
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), lv::autostartEntryPath()});
        QVERIFY(gio.waitForFinished(20000));
        QVERIFY2(gio.exitCode() == 0, gio.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 10000);
        QFile started(marker);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(started.readAll()), program);
    }

    // GLib does not take a "%" in the program path, though the rules give
    // it one form: doubled. The other escapes in the same line, and the path
    // read back from it.
    void execText_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("percent") << "/opt/100% fun/%u/lorvanet" << "Exec=\"/opt/100%% fun/%%u/lorvanet\"";
        QTest::newRow("quote and blank") << "/opt/a \"b\"/lorvanet" << "Exec=\"/opt/a \\\\\"b\\\\\"/lorvanet\"";
        QTest::newRow("backslash") << "/opt/a\\b/lorvanet" << "Exec=\"/opt/a\\\\\\\\b/lorvanet\"";
        QTest::newRow("plain") << "/opt/lorvanet/lorvanet" << "Exec=\"/opt/lorvanet/lorvanet\"";
        QTest::newRow("dollar and backtick") << "/home/$HOME`id`/lorvanet" << "Exec=\"/home/\\\\$HOME\\\\`id\\\\`/lorvanet\"";
        QTest::newRow("chinese") << "/home/游戏/lorvanet" << "Exec=\"/home/游戏/lorvanet\"";
    }
    void execText()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QVERIFY(lv::writeAutostartEntry(program));
        QCOMPARE(execLine(), exec);
        QVERIFY(entry().startsWith("[Desktop Entry]\nType=Application\n"));
        // Read back as the program it names.
        QCOMPARE(lv::autostartProgram(), program);
    }

    // A path that would break the entry's lines writes nothing and keeps
    // the entry there was.
    void badPathsWriteNothing_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "lorvanet";
        QTest::newRow("line feed") << "/opt/a\nExec=/tmp/evil/lorvanet";
        QTest::newRow("carriage return") << "/opt/a\rb/lorvanet";
        QTest::newRow("tab") << "/opt/a\tb/lorvanet";
        QTest::newRow("escape") << "/opt/a\x1b[31m/lorvanet";
        QTest::newRow("delete") << "/opt/a\x7f/lorvanet";
        QTest::newRow("next line") << QString::fromUtf8("/opt/a\xc2\x85" "b/lorvanet");
    }
    void badPathsWriteNothing()
    {
        QFETCH(QString, program);
        QVERIFY(lv::writeAutostartEntry(QStringLiteral("/opt/lorvanet/lorvanet")));
        const QByteArray before = entry();
        QString error;
        QVERIFY(!lv::writeAutostartEntry(program, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(entry(), before);
        // Nothing half-written stays beside it.
        QCOMPARE(QDir(QFileInfo(lv::autostartEntryPath()).path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("lorvanet.desktop")});
    }

    void removal()
    {
        QVERIFY(lv::writeAutostartEntry(QStringLiteral("/opt/lorvanet/lorvanet")));
        QVERIFY(lv::removeAutostartEntry());
        QVERIFY(!lv::hasAutostartEntry());
        QCOMPARE(lv::autostartProgram(), QString());
        // Removing what is not there changes nothing and is no failure.
        QVERIFY(lv::removeAutostartEntry());
        QVERIFY(!lv::hasAutostartEntry());
    }
};

QTEST_GUILESS_MAIN(TestLvAutostart)
#include "tst_lvautostart.moc"
