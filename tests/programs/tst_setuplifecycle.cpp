/*
 * Takes one installation through install, update and removal, and judges each stage by what the
 * programs leave behind: files, the installation record, lines in a shared log, processes under
 * /proc and requests seen by a local HTTP server. The slots build on each other in declaration
 * order: the first prepares keys, packages and platform settings, the next installs, the third
 * updates and stores the restarted client's pid, and the last needs that pid. Programs are started
 * as real processes, so the helpers poll with deadlines instead of waiting for signals.
 */
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "heldport.h"
#include "lvautostart.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "lvxdotool.h"

// An installation's whole life, as a user's desktop sees it: package 1.0.1
// installed in a clean home; the platform offers a signed 1.0.2; the
// installed client's updater asks, downloads, checks and starts it; the
// running client is closed before its files change and runs as 1.0.2
// afterwards; then the uninstaller takes everything away, and the statistics
// server has seen the reports. Both packages come from one build: the
// packaging script's --version sets the version they install and are signed
// for.
namespace {

const QString Old = QStringLiteral("1.0.1");
const QString New = QStringLiteral("1.0.2");
const int WaitMs = 60000;

// Folder of the built programs; makePackage hands its parent to the packaging script as the build
// folder.
QString bin()
{
    return qEnvironmentVariable("LORVANET_BIN_DIR");
}

// Runs a program to its end and returns stdout and stderr together, so a failing check can print
// all that was said. A program that crashes, or is killed here after 180 seconds, yields exit code
// -1.
QByteArray run(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

// An unreadable file gives the marker "<missing>" instead of empty bytes. It matches none of the
// patterns searched for, so versionIn returns an empty string and logIndex returns -1, while a
// failure message still shows that the file was not there.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString versionIn(const QString &versionFile)
{
    // MultilineOption lets ^ and $ match at each line, so the entry may stand anywhere in the
    // file. "FileVersion=1.0.2" yields "1.0.2"; no such line yields an empty string.
    const QRegularExpression line(QStringLiteral("^FileVersion=(.*)$"), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(readFile(versionFile))).captured(1).trimmed();
}

// This user's processes whose program file lies in `folder`, by program path.
QList<QPair<qint64, QString>> programsIn(const QString &folder)
{
    QList<QPair<qint64, QString>> found;
    // Links under /proc show resolved paths, so the folder has to be resolved too. A folder that
    // does not exist resolves to an empty string.
    const QString real = QFileInfo(folder).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Entries that are not numbers are no processes. A link that cannot be read gives an empty
        // target, which fails the prefix test below.
        const QString exe = number ? QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) : QString();
        // Without the test for an empty folder the prefix would be just "/" and would match every
        // program on the machine. The added slash keeps a sibling such as "lorvanet2" from
        // matching "lorvanet".
        if (!real.isEmpty() && exe.startsWith(real + QLatin1Char('/')))
            found << qMakePair(pid, exe);
    }
    return found;
}

// Finds a program's processes even after its file was replaced: Linux then appends " (deleted)" to
// the exe link, so a client still running from the old file is counted as well.
QList<qint64> pidsOf(const QString &program)
{
    QList<qint64> pids;
    for (const auto &p : programsIn(QFileInfo(program).path())) {
        if (p.second == QFileInfo(program).canonicalFilePath() || p.second == program + QStringLiteral(" (deleted)"))
            pids << p.first;
    }
    return pids;
}

} // namespace

class TestSetupLifecycle : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it is destroyed last and outlives the server and the client process
    // object.
    LvTestEnv m_env;
    lvtest::HttpServer m_server;
    lvtest::HeldPort m_rpc; // no RPC service: the update description alone offers
    QString m_home;
    QString m_target;
    QString m_log; // what the installed programs print, all of them
    QString m_package;
    // A member, not a local of the update slot, so that cleanupTestCase can still end it when that
    // slot fails halfway.
    QProcess m_client;
    // Pid of the client that setup restarted; 0 until the update slot has found it.
    qint64 m_newClient = 0;

    QString data(const QString &rel) const { return m_env.root + QStringLiteral("/data/") + rel; }
    QString config(const QString &rel) const { return m_env.root + QStringLiteral("/config/") + rel; }
    QString menuEntry() const { return data(QStringLiteral("applications/lorvanet.desktop")); }
    QString recordPath() const { return config(QStringLiteral("lorvanet/installation.ini")); }
    QString recordedVersion() const
    {
        return QSettings(recordPath(), QSettings::IniFormat).value(QStringLiteral("setup/Version")).toString();
    }

    // Returns the package's path, or the script's output when it fails. The caller checks that the
    // result exists as a file, so on failure the script's own words become the test's message.
    QString makePackage(const QString &version, const QString &key)
    {
        const QString out = m_env.root + QStringLiteral("/lorvanet-setup-%1.run").arg(version);
        int code = -1;
        const QByteArray said = run(QStringLiteral(LORVANET_SOURCE_DIR "/script/package"),
                                    {QStringLiteral("--build"), bin() + QStringLiteral("/.."), QStringLiteral("--out"), out,
                                     QStringLiteral("--key"), key, QStringLiteral("--version"), version},
                                    &code);
        return code == 0 ? out : QString::fromUtf8(said);
    }

    QStringList logLines() const
    {
        return QString::fromUtf8(readFile(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Index of the first line with this beginning, or -1. The log only grows while the programs
    // run, so indexes from separate calls can be compared to tell which event came first.
    int logIndex(const QString &start) const
    {
        const QStringList lines = logLines();
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(start))
                return i;
        }
        return -1;
    }

    // Polls by sleeping, which runs no event loop in this thread. That works because the programs
    // write straight into the log file. The last look after the loop catches a line that came
    // during the final sleep.
    bool waitForLog(const QString &start, int ms = WaitMs) const
    {
        QDeadlineTimer deadline(ms);
        while (logIndex(start) < 0 && !deadline.hasExpired())
            QThread::msleep(100);
        return logIndex(start) >= 0;
    }

    // The box of the running updater gets the keyboard and Return (Yes, or OK).
    bool answerUpdaterBox()
    {
        // One deadline covers both finding the updater and pressing the key: if the process
        // appears after 10 seconds, 50 remain for its window.
        QDeadlineTimer deadline(WaitMs);
        while (!deadline.hasExpired()) {
            const QList<qint64> updaters = pidsOf(m_target + QStringLiteral("/update"));
            if (!updaters.isEmpty())
                return lvtest::pressKeyInWindow(updaters.first(), QStringLiteral("^自动更新$"), QStringLiteral("Return"),
                                                int(deadline.remainingTime()));
            QThread::msleep(100);
        }
        return false;
    }

    // Keeps the requests that the server's log marks with a "report" entry, in log order, each as
    // kind and path, for example "install /ZkCol.aspx?t=2". Other requests, such as those for
    // update.ini, drop out.
    QStringList reports() const
    {
        QStringList out;
        for (const QJsonObject &entry : m_server.requestLog()) {
            if (entry.contains(QStringLiteral("report")))
                out << entry.value(QStringLiteral("report")).toString() + QLatin1Char(' ')
                        + entry.value(QStringLiteral("path")).toString();
        }
        return out;
    }

    // A failed check returns from this method only; the calling slot is marked failed but runs on.
    void checkMenuEntry()
    {
        // The target path contains a space, so the program in the Exec line has to be quoted to
        // stay one word.
        QVERIFY(readFile(menuEntry()).contains(("Exec=\"" + m_target + "/lorvanet\"\n").toUtf8()));
        int code = -1;
        const QByteArray said = run(QStringLiteral("desktop-file-validate"), {menuEntry()}, &code);
        // The validator must also stay silent: a mere warning fails the test even with exit code
        // 0.
        QVERIFY2(code == 0 && said.isEmpty(), said.constData());
        // The size of a missing file is 0, so this covers both a missing and an empty icon.
        QVERIFY(QFileInfo(data(QStringLiteral("icons/hicolor/48x48/apps/lorvanet.png"))).size() > 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display (runs under xvfb)");
        QVERIFY(m_server.start());
        m_home = m_env.root + QStringLiteral("/home");
        QDir().mkpath(m_home);
        QDir().mkpath(m_env.root + QStringLiteral("/tmp"));
        // Set before the first program is started, since child processes inherit the environment
        // as it is at their start.
        LvTestEnv::set("HOME", m_home);
        LvTestEnv::set("TMPDIR", m_env.root + QStringLiteral("/tmp"));
        // Turns on the updater's info lines, which waitForLog and the checks on the log look for.
        LvTestEnv::set("QT_LOGGING_RULES", QStringLiteral("lorvanet.update.info=true"));
        // An inherited platform choice could keep the programs off the X display, where xdotool
        // has to find their windows.
        qunsetenv("QT_QPA_PLATFORM");
        // A space and non-ASCII letters put quoting and encoding to the test all the way through.
        // The parent folder does not exist yet, so the installer has to make it, and its removal
        // can be checked at the end.
        m_target = m_home + QStringLiteral("/游戏 中心/lorvanet");
        m_log = m_env.root + QStringLiteral("/programs.log");

        const QString key = m_env.root + QStringLiteral("/setup-key.pem");
        const QString pub = m_env.root + QStringLiteral("/setup-key.pub.pem");
        int code = -1;
        // One key pair serves both packages: the private half goes to the packaging script, the
        // public half is named in the platform settings below.
        run(bin() + QStringLiteral("/lvsign"), {QStringLiteral("keygen"), key, pub}, &code);
        QCOMPARE(code, 0);
        m_package = makePackage(Old, key);
        QVERIFY2(QFileInfo::exists(m_package), qPrintable(m_package));
        const QString newer = makePackage(New, key);
        QVERIFY2(QFileInfo::exists(newer), qPrintable(newer));
        QDir().mkpath(m_server.root() + QStringLiteral("/pkg"));
        // The signature has to keep the package's name plus ".sig", so the pair is served as
        // setup.run and setup.run.sig.
        for (const QString &suffix : {QString(), QStringLiteral(".sig")})
            QVERIFY(QFile::copy(newer + suffix, m_server.root() + QStringLiteral("/pkg/setup.run") + suffix));
        m_server.putFile(QStringLiteral("update.ini"), "[update]\nversion=" + New.toUtf8() + "\nforceUpdate=0\ndownloadUrl="
                                                           + m_server.url(QStringLiteral("/pkg/setup.run")).toUtf8() + "\n");

        // Written out at the latest when this object is destroyed at the end of the slot, before a
        // later slot starts the first package.
        QSettings ini(qEnvironmentVariable("LORVANET_PLATFORM_INI"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("update/host"), m_server.url(QString()));
        ini.setValue(QStringLiteral("stats/host"), m_server.url(QString()));
        ini.setValue(QStringLiteral("web/api"), m_server.url(QString()));
        ini.setValue(QStringLiteral("rpc/host"), QStringLiteral("http://127.0.0.1:%1").arg(m_rpc.port()));
        ini.setValue(QStringLiteral("setup/public_key"), pub);
    }

    void cleanupTestCase()
    {
        // The restarted client and the updaters are not children of this test, so they are found
        // by their program folder. If the setup failed before m_target was set, the list is empty
        // and nothing is killed.
        for (const auto &p : programsIn(m_target))
            ::kill(pid_t(p.first), SIGKILL);
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished();
        }
    }

    void oldVersionInstalls()
    {
        // Installed before, with the session's autostart on; a silent install
        // takes the recorded choices.
        QDir().mkpath(QFileInfo(recordPath()).path());
        {
            // The inner scope destroys the QSettings and so writes the record to disk before the
            // package reads it.
            QSettings record(recordPath(), QSettings::IniFormat);
            record.setValue(QStringLiteral("setup/InstallDir"), m_target);
            record.setValue(QStringLiteral("setup/SetAutoRun"), QStringLiteral("1"));
        }
        int code = -1;
        const QByteArray said = run(m_package, {QStringLiteral("/verysilent")}, &code);
        QVERIFY2(code == 0, said.constData());
        QCOMPARE(versionIn(m_target + QStringLiteral("/lorvanet.version")), Old);
        QCOMPARE(recordedVersion(), Old);
        QCOMPARE(lv::autostartProgram(), m_target + QStringLiteral("/lorvanet"));
        checkMenuEntry();
    }

    void installedUpdaterReplacesTheRunningClient()
    {
        // The client as the menu starts it; everything it starts prints into one log.
        m_client.setStandardOutputFile(m_log);
        // Qt's log messages go to stderr by default; merging brings them into the same file as
        // stdout.
        m_client.setProcessChannelMode(QProcess::MergedChannels);
        m_client.setWorkingDirectory(m_home);
        m_client.start(m_target + QStringLiteral("/lorvanet"), {});
        QVERIFY(m_client.waitForStarted());
        // Taken while the client runs, because processId() returns 0 once it has ended.
        const qint64 oldClient = m_client.processId();

        // The updater beside it asks, downloads, checks and gives notice.
        QVERIFY2(waitForLog(QStringLiteral("lorvanet.update: question:")), readFile(m_log).constData());
        QVERIFY(answerUpdaterBox());
        QVERIFY2(waitForLog(QStringLiteral("lorvanet.update: message: 注意")), readFile(m_log).constData());
        QVERIFY(answerUpdaterBox());
        QVERIFY2(waitForLog(QStringLiteral("lorvanet.update: started:")), readFile(m_log).constData());

        // The silent install closed the client before it touched a file, and
        // the client quit the way it quits itself.
        QVERIFY(m_client.waitForFinished(WaitMs));
        // A client ended by a signal would show as CrashExit here, so this tells a proper quit
        // from a kill.
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
        // This is the last of the four events compared below, so waiting for it first means the
        // others should already be in the log.
        QVERIFY2(waitForLog(QStringLiteral("lorvanet.setup: client started:")), readFile(m_log).constData());
        // The space after the pid keeps 123 from matching a line about 1234.
        const int asked = logIndex(QStringLiteral("lorvanet.setup: asked to quit: %1 ").arg(oldClient));
        const int ended = logIndex(QStringLiteral("lorvanet.setup: programs ended:"));
        const int installed = logIndex(QStringLiteral("lorvanet.setup: installed "));
        const int started = logIndex(QStringLiteral("lorvanet.setup: client started:"));
        // Checking only the first index against 0 is enough: any later event that is missing has
        // index -1 and breaks the rising chain.
        QVERIFY2(asked >= 0 && asked < ended && ended < installed && installed < started, readFile(m_log).constData());
        QCOMPARE(logIndex(QStringLiteral("lorvanet.setup: did not quit")), -1);

        // It runs again, as 1.0.2, from the new files.
        QTRY_VERIFY_WITH_TIMEOUT(!pidsOf(m_target + QStringLiteral("/lorvanet")).isEmpty(), 20000);
        const QList<qint64> clients = pidsOf(m_target + QStringLiteral("/lorvanet"));
        // pidsOf also counts processes of a replaced file, so an old client still alive would make
        // this two.
        QCOMPARE(clients.size(), 1);
        m_newClient = clients.first();
        QVERIFY(m_newClient != oldClient);
        // pidsOf would accept a link ending in " (deleted)"; this comparison does not, so the
        // client must run from the file now on disk.
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(m_newClient)),
                 QFileInfo(m_target + QStringLiteral("/lorvanet")).canonicalFilePath());
        QCOMPARE(versionIn(m_target + QStringLiteral("/lorvanet.version")), New);
        QCOMPARE(recordedVersion(), New);
        checkMenuEntry();
        QCOMPARE(lv::autostartProgram(), m_target + QStringLiteral("/lorvanet"));

        // The new client's own updater finds nothing newer and asks nothing.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/update.ini")), 2, WaitMs);
        // Once the second updater has gone it can ask nothing more, which makes the count of
        // questions below final.
        QTRY_VERIFY_WITH_TIMEOUT(pidsOf(m_target + QStringLiteral("/update")).isEmpty(), WaitMs);
        // The one question is the old client's, answered above.
        QCOMPARE(readFile(m_log).count("lorvanet.update: question:"), 1);
        QVERIFY(!readFile(m_log).contains("refused:"));
    }

    void uninstallLeavesNothing()
    {
        // Stops here if the update slot did not get as far as finding the new client.
        QVERIFY(m_newClient > 0);
        int code = -1;
        // Started by the test itself, so its output comes back in `said` and not in the shared
        // log.
        const QByteArray said = run(m_target + QStringLiteral("/uninstall"), {}, &code);
        QVERIFY2(code == 0, said.constData());
        QVERIFY2(said.contains("asked to quit: " + QByteArray::number(m_newClient)), said.constData());
        QVERIFY(pidsOf(m_target + QStringLiteral("/lorvanet")).isEmpty());

        QVERIFY(!QFileInfo::exists(m_target));
        // The folder it made for the installation went with it.
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/游戏 中心")));
        QVERIFY(!QFileInfo::exists(menuEntry()));
        QVERIFY(!QFileInfo::exists(data(QStringLiteral("icons/hicolor/48x48/apps/lorvanet.png"))));
        QVERIFY(!lv::hasAutostartEntry());
        QVERIFY(!QFileInfo::exists(recordPath()));

        // Two installations reported (1.0.1, then 1.0.2 over it), one removal
        // with the answer the last one kept.
        QCOMPARE(reports(), QStringList({QStringLiteral("install /ZkCol.aspx?t=2"), QStringLiteral("install /ZkCol.aspx?t=2"),
                                         QStringLiteral("removal /ZkCol.aspx?t=3&p=id%3D2")}));
    }
};

// The test opens no window of its own and drives the programs from outside, so a core application
// is enough.
QTEST_GUILESS_MAIN(TestSetupLifecycle)
#include "tst_setuplifecycle.moc"
