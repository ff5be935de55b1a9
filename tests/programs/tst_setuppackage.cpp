/*
 * Takes a freshly built and signed setup package through its life: closing its window, installing
 * by clicks, installing silently over the result and uninstalling. The package runs as a separate
 * process, so it is judged from outside by its printed lines, exit codes, the files it leaves and
 * the requests that reach a local HTTP server. The slots run in the order they are declared and
 * share m_target: the window install fills it, the silent install repairs it and the uninstall
 * removes it.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include "lvautostart.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "lvxdotool.h"
#include "widgetshot.h"

// The setup package as a user gets it: built by script/package, signed, run
// under its own X server and driven with xdotool.
class TestSetupPackage : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    lvtest::HttpServer m_server;
    QString m_package;
    QString m_target;
    // The server's reply to the install report. The window install expects these bytes unchanged
    // in the state file, and the uninstall has to send them back percent-encoded as p: = turns
    // into %3D, & into %26 and the space into %20, which gives uid%3D28%26k%3Da%20b.
    QByteArray m_answer = "uid=28&k=a b";

    static QString bin() { return qEnvironmentVariable("LORVANET_BIN_DIR"); }

    static QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(120000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return p.readAll();
    }

    // Call this before the package starts. The settings reach the ini file when the local
    // QSettings object is destroyed on return, and they stay there for the tests that follow.
    void setStatsHost(const QString &host)
    {
        QSettings ini(qEnvironmentVariable("LORVANET_PLATFORM_INI"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("stats/host"), host);
        ini.setValue(QStringLiteral("web/api"), m_server.url(QString()));
    }

    // The package in its own process group, so whatever it starts goes with it.
    static void startSetup(QProcess &setup, const QString &package, const QStringList &args)
    {
        setup.setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the child between fork and exec. The child becomes leader of a new group whose
        // id is its own pid, which is what stopSetup signals.
        setup.setChildProcessModifier([] { ::setpgid(0, 0); });
        setup.start(package, args);
        QVERIFY(setup.waitForStarted());
    }

    // Does nothing once the package has ended, so it can also run after a normal finish. The state
    // check is needed: processId() is then 0, and kill with 0 would hit the test's own process
    // group.
    static void stopSetup(QProcess &setup)
    {
        if (setup.state() != QProcess::NotRunning) {
            ::kill(-pid_t(setup.processId()), SIGKILL);
            setup.waitForFinished(5000);
        }
    }

    // Waits for `line` in what the package and its window print.
    static bool waitForOutput(QProcess &setup, QByteArray &seen, const QByteArray &line, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // Earlier output stays in `seen`, so a line that arrived together with a previous one is
        // found at once. The short waits of 100 ms let the loop notice soon that the package has
        // ended.
        while (!seen.contains(line) && !deadline.hasExpired()) {
            setup.waitForReadyRead(100);
            seen += setup.readAll();
            if (setup.state() == QProcess::NotRunning) {
                seen += setup.readAll();
                break;
            }
        }
        return seen.contains(line);
    }

    static QString installerWindow()
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const QStringList ids = lvtest::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--classname"), QStringLiteral("installer")});
            if (!ids.isEmpty())
                return ids.last();
            QThread::msleep(100);
        }
        return QString();
    }

    static void clickAt(const QString &window, int x, int y)
    {
        lvtest::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                         QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }

    static void shot(const QString &window, const QString &name)
    {
        run(QStringLiteral("import"), {QStringLiteral("-window"), window, lvtest::shotFolder() + QLatin1Char('/') + name + QStringLiteral(".png")});
    }

    // Programs the package started that still run from `folder` (the client
    // and whatever it started), ended by their ids.
    static QList<pid_t> programsRunningFrom(const QString &folder)
    {
        QList<pid_t> found;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            // Entries such as /proc/self are no numbers and drop out. The slash after the folder
            // keeps a neighbour such as lorvanet2 from matching lorvanet, and a process that has
            // gone meanwhile gives an empty link target, which matches nothing.
            if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().startsWith(folder + QLatin1Char('/')))
                found << pid;
        }
        return found;
    }

    // Returns how many programs were found before the kill, so 0 means that this scan saw none.
    static int endProgramsRunningFrom(const QString &folder)
    {
        const QList<pid_t> running = programsRunningFrom(folder);
        for (const pid_t pid : running)
            ::kill(pid, SIGKILL);
        return int(running.size());
    }

    QByteArray stateFile() const
    {
        QFile f(m_env.root + QStringLiteral("/data/zenkit/tuiguang.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_server.putFile(QStringLiteral("ZkCol.aspx"), m_answer);
        m_server.putFile(QStringLiteral("client/clientInstall.html"), "ok");
        LvTestEnv::set("HOME", m_env.root + QStringLiteral("/home"));
        LvTestEnv::set("TMPDIR", m_env.root + QStringLiteral("/tmp"));
        LvTestEnv::set("QT_LOGGING_RULES", QStringLiteral("lorvanet.installer.info=true"));
        QDir().mkpath(m_env.root + QStringLiteral("/home"));
        QDir().mkpath(m_env.root + QStringLiteral("/tmp"));
        // The path has a space in it, which typing, autostart and uninstall all have to cope with.
        // Neither this folder nor the one above it is made here, so both must come from the
        // installer.
        m_target = m_env.root + QStringLiteral("/my games/lorvanet");

        // A key pair of the test's own; the package is signed with the private half.
        const QString key = m_env.root + QStringLiteral("/setup-key.pem");
        const QString pub = m_env.root + QStringLiteral("/setup-key.pub.pem");
        const QString lvsign = bin() + QStringLiteral("/lvsign");
        int code = -1;
        run(lvsign, {QStringLiteral("keygen"), key, pub}, &code);
        QCOMPARE(code, 0);

        m_package = m_env.root + QStringLiteral("/lorvanet-setup.run");
        const QByteArray out = run(QStringLiteral(LORVANET_SOURCE_DIR "/script/package"),
                                   {QStringLiteral("--build"), bin() + QStringLiteral("/.."), QStringLiteral("--out"), m_package,
                                    QStringLiteral("--key"), key}, &code);
        QVERIFY2(code == 0, out.constData());
        // The signature covers the version text, a newline and the package.
        const QByteArray verified = run(lvsign, {QStringLiteral("verify"), pub, QStringLiteral(LORVANET_VERSION), m_package}, &code);
        QVERIFY2(code == 0, verified.constData());
        // The same package and key with another version must be refused. Exit code 1 is compared
        // exactly, because a crash of the tool would give -1.
        run(lvsign, {QStringLiteral("verify"), pub, QStringLiteral("0.0.1"), m_package}, &code);
        QCOMPARE(code, 1);
    }

    // Has to run before any install: it proves that neither the folder nor an install report (t=2)
    // came from a window that was only closed.
    void closingTheWindowInstallsNothing()
    {
        setStatsHost(m_server.url(QString()));
        QProcess setup;
        startSetup(setup, m_package, {});
        QByteArray seen;
        QVERIFY2(waitForOutput(setup, seen, "page: first"), seen.constData());
        const QString window = installerWindow();
        QVERIFY(!window.isEmpty());
        // A loaded machine can lose a synthetic click while the window is still
        // being mapped; a second click on the close box changes nothing else.
        for (int attempt = 0; attempt < 6 && setup.state() != QProcess::NotRunning; ++attempt) {
            clickAt(window, 500, 10);
            setup.waitForFinished(5000);
        }
        QVERIFY(setup.state() == QProcess::NotRunning);
        seen += setup.readAll();
        QVERIFY2(setup.exitCode() == 2, seen.constData());
        QVERIFY(!QFileInfo::exists(m_target));
        QVERIFY(!m_server.requests().contains(QStringLiteral("/ZkCol.aspx?t=2")));
    }

    // Plays a whole install by clicks with the report held back by the server, so three things can
    // be told apart: the files are in, the client runs, and only after release() the report is
    // done and the setup process ends.
    void windowInstallsIntoTheChosenFolder()
    {
        // The install report waits at the server: the window goes on all the same.
        setStatsHost(m_server.url(QStringLiteral("/fault/hold/progress")));
        QProcess setup;
        startSetup(setup, m_package, {});
        // A failed QVERIFY returns from the slot at once; the guard then ends the package and its
        // group. It is declared after `setup`, so it runs while that object still exists.
        auto stop = qScopeGuard([&setup] { stopSetup(setup); });
        QByteArray seen;
        QVERIFY2(waitForOutput(setup, seen, "page: first"), seen.constData());
        const QString window = installerWindow();
        QVERIFY(!window.isEmpty());
        shot(window, QStringLiteral("package-installer-first"));

        clickAt(window, 440, 274); // 自定义安装
        QVERIFY2(waitForOutput(setup, seen, "page: expanded"), seen.constData());
        clickAt(window, 200, 321); // the folder box
        // The key strokes name no window and go to whatever has the focus, hence the click into
        // the box first. Selecting all makes the typed path replace any text that was there.
        lvtest::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        lvtest::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), m_target});
        clickAt(window, 260, 383); // 开机自动运行
        clickAt(window, 256, 213); // 立刻安装
        QVERIFY2(waitForOutput(setup, seen, "saved: " + m_target.toUtf8()), seen.constData());

        QVERIFY2(waitForOutput(setup, seen, "progress: 360"), seen.constData());
        QVERIFY(seen.contains("page: progress"));
        QVERIFY2(seen.count("progress: ") >= 3, seen.constData());
        // The files are in: the finish page shows while the report still waits.
        QVERIFY2(waitForOutput(setup, seen, "page: finish"), seen.constData());
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().contains(QStringLiteral("/fault/hold/progress/ZkCol.aspx?t=2")), 30000);
        shot(window, QStringLiteral("package-installer-finish"));

        for (const QString &file : {QStringLiteral("lorvanet"), QStringLiteral("curtain"), QStringLiteral("libkwbase.so"),
                                    QStringLiteral("libAlmanac.so"), QStringLiteral("uninstall"), QStringLiteral("setupengine")})
            QVERIFY2(QFileInfo(m_target + QLatin1Char('/') + file).isExecutable() || file.endsWith(QLatin1String(".so")),
                     qPrintable(file));
        QVERIFY(QFileInfo::exists(m_target + QStringLiteral("/installed-files")));
        // The message chime lies where the installed client looks for it.
        QFile chime(m_target + QStringLiteral("/sound/msg.wav"));
        QFile built(bin() + QStringLiteral("/sound/msg.wav"));
        QVERIFY(chime.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly));
        QVERIFY(chime.readAll() == built.readAll());
        QCOMPARE(lv::autostartProgram(), m_target + QStringLiteral("/lorvanet"));

        clickAt(window, 256, 213); // 开始体验
        // The engine starts the client once the window has closed, and the
        // report finishes in the background.
        QTRY_VERIFY_WITH_TIMEOUT(!programsRunningFrom(m_target).isEmpty(), 20000);
        QVERIFY(setup.state() != QProcess::NotRunning);
        QVERIFY2(!seen.contains("reported:"), seen.constData());
        // From here the server answers. The setup process can now store the reply, print that it
        // reported and end with 0, so the checks of these must come after the release.
        QVERIFY(m_server.release(QStringLiteral("progress")));
        QVERIFY(setup.waitForFinished(60000));
        seen += setup.readAll();
        QVERIFY2(setup.exitCode() == 0, seen.constData());
        QVERIFY2(seen.contains("setup: reported: TuiGuangInstall"), seen.constData());
        QCOMPARE(stateFile(), m_answer);
        // The client may still be starting programs of its own: end them until none
        // is left (a killed program under the sanitizers takes long to go).
        QTRY_VERIFY_WITH_TIMEOUT(endProgramsRunningFrom(m_target) == 0, 60000);
    }

    void verySilentInstallsOverTheRecordedFolder()
    {
        // The ini file still holds the address that keeps reports waiting, so it has to be set
        // back before the silent run.
        setStatsHost(m_server.url(QString()));
        // With the program gone, finding it again below proves that the silent run really copied
        // files, and into the earlier folder, as no folder is passed.
        QVERIFY(QFile::remove(m_target + QStringLiteral("/lorvanet")));
        const int reportsBefore = m_server.requestCount(QStringLiteral("/ZkCol.aspx?t=2"));
        int code = -1;
        const QByteArray out = run(m_package, {QStringLiteral("/verysilent")}, &code);
        QVERIFY2(code == 0, out.constData());
        QVERIFY2(!out.contains("page:"), out.constData());
        QVERIFY(QFileInfo(m_target + QStringLiteral("/lorvanet")).isExecutable());
        QCOMPARE(m_server.requestCount(QStringLiteral("/ZkCol.aspx?t=2")), reportsBefore + 1);
        QVERIFY(programsRunningFrom(m_target).isEmpty());
    }

    void uninstallReportsAndRemoves()
    {
        int code = -1;
        const QByteArray out = run(m_target + QStringLiteral("/uninstall"), {}, &code);
        QVERIFY2(code == 0, out.constData());
        // The uninstall has to report with t=3 and send back the reply stored at install time.
        QVERIFY(m_server.requests().contains(QStringLiteral("/ZkCol.aspx?t=3&p=uid%3D28%26k%3Da%20b")));
        QCOMPARE(stateFile(), QByteArray("<missing>"));
        QVERIFY(!QFileInfo::exists(m_target));
        // The window made the folder above it for this installation: it goes too.
        QVERIFY(!QFileInfo::exists(m_env.root + QStringLiteral("/my games")));
        QVERIFY(QFileInfo::exists(m_env.root));
        QCOMPARE(lv::autostartProgram(), QString());
    }
};

// No GUI application is needed, because the windows belong to the package's own process and
// xdotool handles them.
QTEST_GUILESS_MAIN(TestSetupPackage)
#include "tst_setuppackage.moc"
