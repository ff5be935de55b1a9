// Per-user folders: where they are, which fallbacks apply, and that the work
// folder and the socket folder stay the user's alone.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "lvpaths.h"
#include "lvtestenv.h"
#include "platformtesthelpers.h"

using namespace platformtest;

class TestLvPaths : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

    // Below the test's own root, so the tests can remove and replace what is in it without
    // touching the user's real runtime folder.
    QString runtimeBase() const { return m_env.root + QStringLiteral("/run"); }

private slots:
    // QTest calls this before every row, which puts back the variables that some tests unset or
    // overwrite and clears the socket folder the last row left.
    void init()
    {
        LvTestEnv::set("XDG_DATA_HOME", m_env.root + QStringLiteral("/data"));
        LvTestEnv::set("XDG_CONFIG_HOME", m_env.root + QStringLiteral("/config"));
        LvTestEnv::set("XDG_RUNTIME_DIR", runtimeBase());
        QDir(runtimeBase() + QStringLiteral("/lorvanet")).removeRecursively();
        // A plain file or a dangling link at this name is no folder, so removeRecursively() leaves
        // it; QFile::remove() unlinks it.
        QFile::remove(runtimeBase() + QStringLiteral("/lorvanet"));
    }

    void homesFallBackBelowTheHomeFolder_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("config");
        const QString home = QDir::homePath();
        // A null QByteArray stands for an unset variable; the test tells it apart with isNull().
        QTest::newRow("unset") << QByteArray() << home + "/.local/share" << home + "/.config";
        QTest::newRow("relative, so ignored") << QByteArray("rel/dir") << home + "/.local/share" << home + "/.config";
        // The doubled slash collapses, "x/.." cancels out and the last slash goes, which leaves
        // /srv/y. Both variables get the same value, so both columns expect the same path.
        QTest::newRow("absolute, cleaned") << QByteArray("/srv//x/../y/") << "/srv/y" << "/srv/y";
    }
    void homesFallBackBelowTheHomeFolder()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, data);
        QFETCH(QString, config);
        for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            // The check is for null and not for empty, since an empty array would mean a variable
            // that is set to nothing.
            if (value.isNull())
                qunsetenv(var);
            else
                qputenv(var, value);
        }
        QCOMPARE(lv::dataHome(), data);
        QCOMPARE(lv::configHome(), config);
    }

    void workFolderIsPrivate_data()
    {
        QTest::addColumn<int>("before"); // -1: missing
        QTest::newRow("made fresh") << -1;
        QTest::newRow("left readable by an older version") << 0755;
        QTest::newRow("open to everyone") << 0777;
    }
    void workFolderIsPrivate()
    {
        QFETCH(int, before);
        const QString folder = m_env.workFolder();
        // Gives the -1 row a missing folder, and the other rows one without leftovers from an
        // earlier test.
        QDir(folder).removeRecursively();
        if (before >= 0) {
            QVERIFY(QDir().mkpath(folder));
            // mkpath() creates folders under the process's umask, so the starting mode has to be
            // set separately.
            QVERIFY(setMode(folder, before));
        }
        // This call must come before the mode is read, as it is what creates the folder or narrows
        // it, for example from 0777 to 0700.
        QCOMPARE(lv::workFolder(), folder);
        QCOMPARE(modeOf(folder), 0700);
    }

    void socketFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("used");
        // No branch of the test handles "fresh": init() has already removed the folder, and that
        // is the whole setup.
        QTest::newRow("made fresh") << "fresh" << true;
        QTest::newRow("own folder of mode 0755, set to 0700") << "readable" << true;
        QTest::newRow("link to an own private folder") << "link" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("a file in its place") << "file" << false;
        QTest::newRow("another user's folder") << "foreign" << false;
    }
    void socketFolderIsTheUsersAlone()
    {
        QFETCH(QString, setup);
        QFETCH(bool, used);
        const QString dir = runtimeBase() + QStringLiteral("/lorvanet");
        const QString target = m_env.root + QStringLiteral("/elsewhere");
        QDir().mkpath(target);
        // The target is itself private, so the "link" row is refused for being a link and not for
        // the mode of what it points to.
        QVERIFY(setMode(target, 0700));
        if (setup == QLatin1String("readable")) {
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(setMode(dir, 0755));
        } else if (setup == QLatin1String("link")) {
            QVERIFY(QFile::link(target, dir));
        } else if (setup == QLatin1String("dangling")) {
            // The name is taken although the link leads nowhere, so a plain existence check, which
            // follows links, would report nothing there.
            QVERIFY(QFile::link(m_env.root + QStringLiteral("/nowhere"), dir));
        } else if (setup == QLatin1String("file")) {
            QFile f(dir);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (setup == QLatin1String("foreign")) {
            if (!canGiveAway())
                QSKIP("only root can make a folder of another user");
            QVERIFY(QDir().mkpath(dir));
            // With the mode already at 0700, the owner is the only thing left to refuse.
            QVERIFY(setMode(dir, 0700));
            QVERIFY(giveAway(dir));
        }

        if (!used) {
            // Said once by each of the two calls below.
            const QRegularExpression said(QStringLiteral("^The socket folder .* is not used: "));
            // Each ignoreMessage() uses up one matching warning, and the row fails if one never
            // comes, so both calls are required to warn.
            QTest::ignoreMessage(QtWarningMsg, said);
            QTest::ignoreMessage(QtWarningMsg, said);
        }
        QString error;
        const QString folder = lv::socketFolder(&error);
        if (used) {
            QCOMPARE(folder, dir);
            QVERIFY(error.isEmpty());
            // For the "readable" row this shows that an own folder of mode 0755 is narrowed to
            // 0700 and then used, not refused.
            QCOMPARE(modeOf(dir), 0700);
            QCOMPARE(lv::localServerPath(QStringLiteral("1234")), dir + QStringLiteral("/1234"));
        } else {
            QVERIFY(folder.isEmpty());
            QVERIFY2(error.contains(dir), qPrintable(error));
            // No socket path at all, so no token can go there.
            QVERIFY(lv::localServerPath(QStringLiteral("1234")).isEmpty());
            QCOMPARE(modeOf(target), 0700); // a link's target is left alone
        }
    }

    // In these rows the runtime folder can't be used at all, which leads to another place; a bad
    // entry inside a usable one gives an empty path instead, as socketFolderIsTheUsersAlone()
    // checks.
    void socketFolderFallsBackToTheWorkFolder_data()
    {
        QTest::addColumn<QByteArray>("runtime");
        QTest::newRow("no runtime folder set") << QByteArray();
        QTest::newRow("relative runtime folder") << QByteArray("run");
        QTest::newRow("runtime folder missing") << QByteArray("/nonexistent/runtime");
    }
    void socketFolderFallsBackToTheWorkFolder()
    {
        QFETCH(QByteArray, runtime);
        if (runtime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);
        // The fallback is a "run" folder directly in the work folder, without the "lorvanet" part
        // used below a runtime folder.
        const QString expected = m_env.workFolder() + QStringLiteral("/run");
        QCOMPARE(lv::socketFolder(), expected);
        QCOMPARE(modeOf(expected), 0700);
    }

    void serverNamesStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("process id") << "4321" << true;
        QTest::newRow("user name") << "alice" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("path") << "../../tmp/x" << false;
        QTest::newRow("the folder itself") << "." << false;
        QTest::newRow("the parent folder") << ".." << false;
        // The name is three characters long with the NUL in the middle; as a C string, the path
        // would end after the "a".
        QTest::newRow("NUL inside") << QStringLiteral("a%1b").arg(QChar(0)) << false;
        // Only a name that is exactly "." or ".." is a folder reference, so dots within a longer
        // name are no reason to refuse it.
        QTest::newRow("dots inside a name") << "a..b" << true;
    }

    void longServerNamesGetAShortSafeName()
    {
        // Too long for a socket address: every program maps it to the same digest.
        const QString name = QString(200, QLatin1Char('u'));
        const QString path = lv::localServerPath(name);
        QVERIFY(!path.isEmpty());
        // A server and its clients each work out the path on their own, so the same name has to
        // give the same result every time.
        QCOMPARE(path, lv::localServerPath(name));
        QCOMPARE(QFileInfo(path).absolutePath(), runtimeBase() + QStringLiteral("/lorvanet"));
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1Char('~')));
        // A Unix socket address on Linux holds 108 bytes including the closing NUL, so the path
        // may take 107 at most, counted in encoded bytes and not in characters.
        QVERIFY(QFile::encodeName(path).size() < 108);
        // The two names differ only in character 201, so a name that was merely cut short would
        // make them share a socket.
        QVERIFY(lv::localServerPath(name + QLatin1Char('v')) != path);
    }
    void serverNamesStayInsideTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        const QString path = lv::localServerPath(name);
        // An empty path is how a refused name is reported, so kept is compared with the path not
        // being empty.
        QCOMPARE(!path.isEmpty(), kept);
        if (kept)
            QCOMPARE(path, runtimeBase() + QStringLiteral("/lorvanet/") + name);
    }
};

QTEST_GUILESS_MAIN(TestLvPaths)
#include "tst_lvpaths.moc"
