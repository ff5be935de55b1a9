// Where the deployment settings are looked for, and what a missing file,
// key or value gives.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include "lvconfig.h"
#include "lvpaths.h"
#include "lvtestenv.h"
#include "wrongkindfile.h"

class TestLvConfig : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

    QString userIni() const { return m_env.root + QStringLiteral("/config/lorvanet/platform.ini"); }
    QString namedIni() const { return m_env.root + QStringLiteral("/named.ini"); }

    static void write(const QString &path, const QString &host)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QLatin1String(lv::keys::XmppHost), host);
        ini.sync();
    }

private slots:
    void init()
    {
        QFile::remove(userIni());
        QFile::remove(namedIni());
        LvTestEnv::set("XDG_CONFIG_HOME", m_env.root + QStringLiteral("/config"));
    }

    void searchOrder_data()
    {
        QTest::addColumn<bool>("named");     // $LORVANET_PLATFORM_INI set
        QTest::addColumn<bool>("namedFile"); // ... and the file it names exists
        QTest::addColumn<bool>("userFile");  // $XDG_CONFIG_HOME/lorvanet/platform.ini exists
        QTest::addColumn<QString>("path");   // "named", "user" or "app"
        QTest::addColumn<QString>("host");
        QTest::newRow("named file wins") << true << true << true << "named" << "named.example";
        QTest::newRow("named file missing: defaults, not the next file")
            << true << false << true << "named" << "127.0.0.1";
        QTest::newRow("user's file") << false << false << true << "user" << "user.example";
        QTest::newRow("beside the programs") << false << false << false << "app" << "127.0.0.1";
    }
    void searchOrder()
    {
        QFETCH(bool, named);
        QFETCH(bool, namedFile);
        QFETCH(bool, userFile);
        QFETCH(QString, path);
        QFETCH(QString, host);
        if (named)
            LvTestEnv::set("LORVANET_PLATFORM_INI", namedIni());
        else
            qunsetenv("LORVANET_PLATFORM_INI");
        if (namedFile)
            write(namedIni(), QStringLiteral("named.example"));
        if (userFile)
            write(userIni(), QStringLiteral("user.example"));
        const QString expected = path == QLatin1String("named") ? namedIni()
            : path == QLatin1String("user")                     ? userIni()
                                                                : lv::appDir() + QStringLiteral("/platform.ini");
        QCOMPARE(lv::platformIniPath(), expected);
        if (path != QLatin1String("app")) // the build folder holds no platform.ini
            QCOMPARE(lv::setting(QLatin1String(lv::keys::XmppHost)), host);
    }

    void valuesAndDefaults()
    {
        LvTestEnv::set("LORVANET_PLATFORM_INI", namedIni());
        QSettings ini(namedIni(), QSettings::IniFormat);
        ini.setValue(QLatin1String(lv::keys::XmppPort), QStringLiteral("15222"));
        ini.setValue(QLatin1String(lv::keys::WebBase), QString());
        ini.sync();
        QCOMPARE(lv::settingInt(QLatin1String(lv::keys::XmppPort)), 15222);
        // A key written empty is empty: the installation chose so.
        QCOMPARE(lv::setting(QLatin1String(lv::keys::WebBase)), QString());
        // Keys the file leaves out take the local platform's value.
        QCOMPARE(lv::setting(QLatin1String(lv::keys::RpcHost)), QStringLiteral("http://127.0.0.1:8081"));
        QCOMPARE(lv::setting(QStringLiteral("no/such_key")), QString());
        // Read at each call: a change shows at once.
        ini.setValue(QLatin1String(lv::keys::XmppPort), QStringLiteral("25222"));
        ini.sync();
        QCOMPARE(lv::settingInt(QLatin1String(lv::keys::XmppPort)), 25222);
    }

    // The user's platform.ini of the wrong kind: the built-in settings at
    // once (a FIFO is not waited on, a device or a huge file is not read),
    // said once in the log, and the file left as it is.
    void wrongKindOfFileGivesTheBuiltInSettings_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : lvtest::wrongKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void wrongKindOfFileGivesTheBuiltInSettings()
    {
        QFETCH(QString, kind);
        qunsetenv("LORVANET_PLATFORM_INI");
        QDir(userIni()).removeRecursively();
        QFile::remove(userIni());
        write(userIni(), QStringLiteral("user.example"));
        QCOMPARE(lv::setting(QLatin1String(lv::keys::XmppHost)), QStringLiteral("user.example"));
        QVERIFY(lvtest::plantWrongKind(userIni(), kind));
        QCOMPARE(lv::platformIniPath(), userIni());

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The deployment settings .*/platform.ini are not "
                                                               "used: it is .*\\. The built-in settings apply\\.$")));
        QCOMPARE(lv::setting(QLatin1String(lv::keys::XmppHost)), QStringLiteral("127.0.0.1"));
        // Said once: the next readings of the same file say nothing more.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^The deployment settings")));
        QCOMPARE(lv::setting(QLatin1String(lv::keys::RpcHost)), QStringLiteral("http://127.0.0.1:8081"));
        QCOMPARE(lv::settingInt(QLatin1String(lv::keys::XmppPort)), 5222);
        QVERIFY(lvtest::stillOfKind(userIni(), kind));
        QDir(userIni()).removeRecursively();
        QFile::remove(userIni());
    }

    // A link the player made to a settings file is followed.
    void linkToASettingsFileIsFollowed()
    {
        qunsetenv("LORVANET_PLATFORM_INI");
        write(namedIni(), QStringLiteral("linked.example"));
        QDir().mkpath(QFileInfo(userIni()).absolutePath());
        QVERIFY(QFile::link(namedIni(), userIni()));
        QCOMPARE(lv::setting(QLatin1String(lv::keys::XmppHost)), QStringLiteral("linked.example"));
    }
};

QTEST_GUILESS_MAIN(TestLvConfig)
#include "tst_lvconfig.moc"
