// "hotkey.ini" as the friends window and the settings window share it: the
// reader's defaults, "无" kept as no hot key, defaults written back only for
// missing or empty keys, one file per account.
#include <QTest>

#include <QSettings>

#include "lvtestenv.h"
#include "zkhotkeyfile.h"
#include "zkmessagemanager.h"

// Each test writes keys through ZKHotkeyFile and reads them back through text(), storedText() or a
// QSettings on the same path. readerDefaults() runs once for each row of readerDefaults_data(),
// giving what is stored, what text() answers and what the file holds after restoreDefaults(). The
// tests share the file of account "alice", so init() removes it before each test and each row.
// Without that, a key left by one row would hide a default expected by the next.
class TestHotkeyFile : public QObject
{
    Q_OBJECT

private:
    // A member, so it exists before the first init() asks for a path and lasts until the last test
    // is done.
    LvTestEnv m_env;

private slots:
    void init() { QFile::remove(ZKHotkeyFile(QStringLiteral("alice")).filePath()); }

    void readerDefaults_data()
    {
        // The lists are indexed by ZKHotkeyFile::Function, so their order has to follow that enum.
        QTest::addColumn<QStringList>("stored"); // ExtractMsg, ScreenShot, HideAll; "-" for missing
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("afterRestore");
        const QString none = QString::fromUtf8("无");
        QTest::newRow("no file") << QStringList{"-", "-", "-"} << QStringList{none, none, "Alt+X"}
                                 << QStringList{none, none, "Alt+X"};
        QTest::newRow("all set") << QStringList{"Ctrl+D", "Ctrl+T", "Shift+Alt+Z"}
                                 << QStringList{"Ctrl+D", "Ctrl+T", "Shift+Alt+Z"}
                                 << QStringList{"Ctrl+D", "Ctrl+T", "Shift+Alt+Z"};
        QTest::newRow("hide all switched off") << QStringList{"Ctrl+D", "Ctrl+T", none}
                                               << QStringList{"Ctrl+D", "Ctrl+T", none}
                                               << QStringList{"Ctrl+D", "Ctrl+T", none};
        // An empty key is stored, yet it reads as the default and is replaced on restoring, unlike
        // "无" in the row above.
        QTest::newRow("empty hide all") << QStringList{"Ctrl+D", "Ctrl+T", ""} << QStringList{"Ctrl+D", "Ctrl+T", "Alt+X"}
                                        << QStringList{"Ctrl+D", "Ctrl+T", "Alt+X"};
        QTest::newRow("screenshot missing") << QStringList{"Ctrl+D", "-", "Alt+X"} << QStringList{"Ctrl+D", none, "Alt+X"}
                                            << QStringList{"Ctrl+D", none, "Alt+X"};
    }
    void readerDefaults()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, afterRestore);
        ZKHotkeyFile file(QStringLiteral("alice"));
        // "-" is never written, so that key stays missing, while "" is written as an empty value.
        for (int f = 0; f < ZKHotkeyFile::FunctionCount; ++f) {
            if (stored.at(f) != QLatin1String("-"))
                file.setText(ZKHotkeyFile::Function(f), stored.at(f));
        }
        QStringList got;
        for (int f = 0; f < ZKHotkeyFile::FunctionCount; ++f) {
            got << file.text(ZKHotkeyFile::Function(f));
            // A missing key gives a null string and an empty one does not. Asked after text(),
            // this also shows that reading a default does not store it.
            QCOMPARE(file.storedText(ZKHotkeyFile::Function(f)).isNull(), stored.at(f) == QLatin1String("-"));
        }
        QCOMPARE(got, texts);
        const bool wrote = file.restoreDefaults();
        // Restoring reports a write only if a value changes: "no file" goes from "-", "-", "-" to
        // "无", "无", "Alt+X" and gives true, "all set" stays equal and gives false.
        QCOMPARE(wrote, stored != afterRestore);
        QSettings ini(file.filePath(), QSettings::IniFormat);
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{ini.value("ExtractMsg").toString(), ini.value("ScreenShot").toString(),
                              ini.value("HideAll").toString()}),
                 afterRestore);
    }

    void sequences()
    {
        QCOMPARE(ZKHotkeyFile::sequence("Shift+Alt+Z"), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Z));
        QCOMPARE(ZKHotkeyFile::sequence("Ctrl+Shift+K"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
        // "无" is a key of its own: no keyboard has it, so it holds nothing.
        const QKeySequence none = ZKHotkeyFile::sequence(QString::fromUtf8("无"));
        QCOMPARE(none.count(), 1);
        // 0x65E0 is the Unicode code point of "无", which Qt takes as the key code.
        QCOMPARE(int(none[0].key()), 0x65E0);
        QVERIFY(ZKHotkeyFile::sequence(QString()).isEmpty());
    }

    // The account folder does not tell letter cases apart.
    void oneFilePerAccount()
    {
        // The writing object is gone at the end of the statement, so the next one can only learn
        // the value through the settings.
        ZKHotkeyFile(QStringLiteral("Alice")).setText(ZKHotkeyFile::ScreenShot, QStringLiteral("Ctrl+Q"));
        QCOMPARE(ZKHotkeyFile(QStringLiteral("alice")).text(ZKHotkeyFile::ScreenShot), QStringLiteral("Ctrl+Q"));
        QCOMPARE(ZKHotkeyFile(QStringLiteral("bob")).text(ZKHotkeyFile::ScreenShot), QString::fromUtf8("无"));
        QCOMPARE(ZKHotkeyFile(QStringLiteral("alice")).filePath(),
                 ZKMessageManager::mmInstance()->settingsDir(QStringLiteral("alice")) + QStringLiteral("hotkey.ini"));
    }
};

QTEST_GUILESS_MAIN(TestHotkeyFile)
#include "tst_hotkeyfile.moc"
