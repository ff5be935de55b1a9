/*
 * Runs the built setup program as a separate process against a package folder assembled once in
 * initTestCase(), then checks the files, menu entries, HTTP requests and processes it leaves.
 * init() gives each case its own home and XDG folders through environment variables, which the
 * child processes inherit, so cases share only the package, the local HTTP server and the client
 * log. Most cases call run() and judge the exit code, the merged output and the disk together.
 * Cases that need a chosen folder or autostart call record() before the first run. cleanup() ends
 * processes that a case left behind.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "heldport.h"
#include "iniprofile.h"
#include "lvautostart.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "menuentry.h"
#include "runningprograms.h"
#include "setupengine.h"

// The real setup engine over a package folder of the test's making: what an
// installation leaves on disk, how running programs of it are replaced, and
// what its removal leaves. The "client" is a stand-in that notes its start
// and its quit.
namespace {

// The variable must name the folder of the built programs. Unset, it leaves only "/curtain" for
// bin("curtain"), and the copies in initTestCase() have no such source to read.
QString bin(const QString &name)
{
    return qEnvironmentVariable("LORVANET_BIN_DIR") + QLatin1Char('/') + name;
}

// QFile::copy() refuses to overwrite, so an existing target is removed first; the result of that
// removal is ignored because the target is normally absent. The permissions are set explicitly so
// that the copy can be executed like its source.
bool copyProgram(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
}

// Creates the parent folders itself, so callers can name deep paths such as
// ".cache/storage/game.db". A short write counts as failure because the written length is compared
// with the whole size.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives a marker rather than an empty array, so a missing file never
// compares equal to an expected empty one and shows up by name in a failed QCOMPARE.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Identifies the file itself rather than its contents: overwriting in place keeps the number,
// while putting a new file under the same name changes it. 0 means that stat() failed.
ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestSetupEngine : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it is constructed before the other members and destroyed after them. The
    // package, the users' folders and the client log all lie below its root.
    LvTestEnv m_env;
    lvtest::HttpServer m_server;
    QString m_package;
    QString m_home;
    // init() raises this before use, so the first case gets "user1". Every data row counts as a
    // case too, and the number also keeps the "elsewhere-" and "outside-" folders of different
    // cases apart.
    int m_case = 0;

    QString clientLog() const { return m_env.root + QStringLiteral("/client.log"); }
    // The folder the engine picks when no record names another one; the cases that skip record()
    // rely on it.
    QString defaultTarget() const { return m_home + QStringLiteral("/.local/opt/lorvanet"); }
    // The variable is read at each call, so the path follows the user that init() set up for the
    // current case.
    QString data(const QString &rel) const { return qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/') + rel; }
    QString config(const QString &rel) const { return qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/') + rel; }

    // Only the stats host varies; the web address stays on the local server, so no case reaches
    // beyond this machine through these two keys. A failing QVERIFY here marks the test as failed
    // but returns only from this helper, not from its caller.
    void setStatsHost(const QString &host)
    {
        const QString ini = qEnvironmentVariable("LORVANET_PLATFORM_INI");
        QVERIFY(IniProfile::writeString(ini, QStringLiteral("stats"), QStringLiteral("host"), host));
        QVERIFY(IniProfile::writeString(ini, QStringLiteral("web"), QStringLiteral("api"), m_server.url(QString())));
    }

    // Runs `program` with `args` to its end; its exit code, its output in `out`.
    static int run(const QString &program, const QStringList &args, QByteArray *out)
    {
        QProcess p;
        // One stream for both channels lets a case compare the positions of messages to prove the
        // order in which things happened.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        // After a minute the program is killed and waited for again, so that its exit status is
        // settled and the output it wrote so far can still be read for the failure message.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        *out = p.readAll();
        // A program ended by a signal, including the kill above, has no meaningful exit code; -1
        // makes every comparison with 0 fail.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Lines of the stand-in clients, "started <pid>" / "quit <pid>".
    QStringList clientLines() const
    {
        // No log means that no client has started, hence the empty list. Skipping empty parts
        // drops the piece after the last newline: "started 12\nquit 12\n" gives two entries, not
        // three.
        QFile log(clientLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                             : QStringList();
    }

    static void endProcess(qint64 pid)
    {
        // kill() with 0 signals the caller's whole process group and with -1 every process it may
        // signal. toLongLong() returns 0 for text that is no number, so the check keeps a bad log
        // line from ending the test itself.
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }

    // Writes the folder and autostart choice before the engine runs, and the engine takes both
    // from there. The parent folder has to be created first, since init() leaves the per-user
    // folders absent.
    void record(const QString &folder, bool autoRun)
    {
        const QString path = SetupEngine::recordPath();
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(IniProfile::writeString(path, QStringLiteral("setup"), QStringLiteral("InstallDir"), folder));
        QVERIFY(IniProfile::writeString(path, QStringLiteral("setup"), QStringLiteral("SetAutoRun"),
                                        autoRun ? QStringLiteral("1") : QStringLiteral("0")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_package = m_env.root + QStringLiteral("/package");
        const QString files = m_package + QStringLiteral("/files");
        QDir().mkpath(files);
        QVERIFY(copyProgram(bin(QStringLiteral("setupengine")), m_package + QStringLiteral("/setupengine")));
        // The engine is in the package twice: the copy beside "files" is the one the cases start,
        // while this one gets installed and is what the uninstall script runs later.
        QVERIFY(copyProgram(bin(QStringLiteral("setupengine")), files + QStringLiteral("/setupengine")));
        QVERIFY(copyProgram(bin(QStringLiteral("curtain")), files + QStringLiteral("/curtain")));
        QVERIFY(copyProgram(bin(QStringLiteral("lvsetupclient")), files + QStringLiteral("/lorvanet")));
        QVERIFY(writeFile(files + QStringLiteral("/lorvanet.version"), "[StringFileInfo]\nFileVersion=7.0.1\nProductVersion=7.0.1\n"));
        QVERIFY(writeFile(files + QStringLiteral("/docs/readme.txt"), "installed in a subfolder\n"));
        // The script finds the engine through its own location, so it works from whichever folder
        // the installation went to.
        QVERIFY(writeFile(files + QStringLiteral("/uninstall"), "#!/bin/sh\nexec \"$(dirname \"$0\")/setupengine\" /uninstall\n"));
        // writeFile() creates a plain file without execute permission; the script borrows the
        // permissions of a program copied above so that it can be started directly.
        QFile::setPermissions(files + QStringLiteral("/uninstall"), QFile::permissions(files + QStringLiteral("/curtain")));
        // Set in the test's own environment, so it reaches clients started by the test and also
        // those that the engine starts in turn.
        LvTestEnv::set("LVSETUPCLIENT_LOG", clientLog());
    }

    // Each case a new user: a home and per-user folders that do not exist yet.
    void init()
    {
        const QString user = m_env.root + QStringLiteral("/user%1").arg(++m_case);
        QDir().mkpath(user);
        m_home = user + QStringLiteral("/home");
        LvTestEnv::set("HOME", m_home);
        LvTestEnv::set("XDG_DATA_HOME", user + QStringLiteral("/share"));
        LvTestEnv::set("XDG_CONFIG_HOME", user + QStringLiteral("/config"));
        // Only the home and its parent are created. The share and config folders stay absent, so
        // the engine has to make them and list them for removal.
        QDir().mkpath(m_home);
        // The log is shared by all cases, and some wait for an exact number of lines, so each
        // starts from none.
        QFile::remove(clientLog());
        // The platform file is not replaced per user, so the host set by a case with a closed port
        // would otherwise carry over to the next.
        setStatsHost(m_server.url(QString()));
    }

    // Whatever a failed case left running from the test's folders.
    void cleanup()
    {
        // Walks /proc by hand because a client started by the engine is no child of this test and
        // has no QProcess here. Entries that are not numbers are skipped, and the trailing slash
        // in the prefix keeps a sibling folder whose name merely begins like the root from
        // matching.
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (number && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).startsWith(m_env.root + QLatin1Char('/')))
                endProcess(pid);
        }
    }

    void verySilentInstallIntoAFreshHome()
    {
        QByteArray out;
        QCOMPARE(run(m_package + QStringLiteral("/setupengine"), {QStringLiteral("/verysilent")}, &out), 0);
        const QString target = defaultTarget();
        QVERIFY2(QFileInfo(target + QStringLiteral("/lorvanet")).isExecutable(), out.constData());
        QCOMPARE(readFile(target + QStringLiteral("/docs/readme.txt")), QByteArray("installed in a subfolder\n"));
        // The recorded version is the package's, not the engine's own.
        QCOMPARE(IniProfile::readString(SetupEngine::recordPath(), QStringLiteral("setup"), QStringLiteral("Version")),
                 QStringLiteral("7.0.1"));

        // The desktop knows the program: a menu entry that validates, and its icon.
        QCOMPARE(MenuEntry::program(), target + QStringLiteral("/lorvanet"));
        QByteArray validation;
        QCOMPARE(run(QStringLiteral("desktop-file-validate"), {MenuEntry::entryPath()}, &validation), 0);
        // The validator can print hints and still exit with 0, so its output has to be empty as
        // well.
        QVERIFY2(validation.isEmpty(), validation.constData());
        QVERIFY(readFile(MenuEntry::entryPath()).contains("\nIcon=lorvanet\n"));
        // Both places in "%1x%1" take the same number, so 48 would give "48x48". An image that
        // cannot be loaded has size 0x0, so the comparison covers a missing or broken icon too.
        for (const int size : MenuEntry::IconSizes)
            QCOMPARE(QImage(data(QStringLiteral("icons/hicolor/%1x%1/apps/lorvanet.png").arg(size))).size(), QSize(size, size));
        QVERIFY(!lv::hasAutostartEntry());

        // Every folder it made is listed for the removal, the installation's own first of all.
        const QStringList made = QString::fromUtf8(readFile(target + QLatin1Char('/') + SetupEngine::FoldersName))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &folder : {target, m_home + QStringLiteral("/.local"), data(QStringLiteral("applications")),
                                      data(QStringLiteral("icons")), data(QStringLiteral("zenkit")),
                                      config(QStringLiteral("lorvanet"))})
            QVERIFY2(made.contains(folder), qPrintable(folder + QStringLiteral(" not in ") + made.join(QLatin1Char(' '))));

        QVERIFY2(out.contains("reported: TuiGuangInstall"), out.constData());
        // The output shows only what the engine says it sent; this checks that the request arrived
        // at the server.
        QVERIFY(m_server.requests().contains(QStringLiteral("/ZkCol.aspx?t=2")));
        // A very silent installation must not start the client. The engine's output and the
        // client's own log are checked separately.
        QVERIFY2(!out.contains("client started"), out.constData());
        QVERIFY2(clientLines().isEmpty(), qPrintable(clientLines().join(QLatin1Char(' '))));
    }

    void reportThatDidNotGoOutIsNotLoggedAsSent()
    {
        // A named object rather than a temporary, so that it lives until the case ends and covers
        // the whole run of the engine.
        const lvtest::HeldPort closed;
        setStatsHost(QStringLiteral("127.0.0.1:%1").arg(closed.port()));
        QByteArray out;
        // A report that cannot be delivered does not fail the installation: the exit code is still
        // 0.
        QCOMPARE(run(m_package + QStringLiteral("/setupengine"), {QStringLiteral("/verysilent")}, &out), 0);
        QVERIFY2(out.contains("not reported: TuiGuangInstall"), out.constData());
        // The "setup: " prefix matters, because "not reported: " itself contains "reported:" and
        // would match a shorter search.
        QVERIFY2(!out.contains("setup: reported:"), out.constData());
    }

    void runningClientQuitsBeforeTheFilesChangeAndStartsAgain()
    {
        QByteArray out;
        QCOMPARE(run(m_package + QStringLiteral("/setupengine"), {QStringLiteral("/verysilent")}, &out), 0);
        const QString client = defaultTarget() + QStringLiteral("/lorvanet");
        const ino_t oldFile = inode(client);

        QProcess running;
        running.start(client, {});
        QVERIFY(running.waitForStarted());
        // Kept in a variable because processId() returns 0 once the process has ended, and the
        // number is needed after that.
        const qint64 oldPid = running.processId();
        // Being started does not mean that the client has written its line yet, so the log is
        // polled until it appears.
        QTRY_COMPARE(clientLines(), QStringList{QStringLiteral("started %1").arg(oldPid)});
        // A program of another installation is none of this one's business.
        const QString elsewhere = m_env.root + QStringLiteral("/elsewhere-%1").arg(m_case);
        QDir().mkpath(elsewhere);
        QVERIFY(copyProgram(client, elsewhere + QStringLiteral("/lorvanet")));
        QProcess other;
        other.start(elsewhere + QStringLiteral("/lorvanet"), {});
        QVERIFY(other.waitForStarted());
        QTRY_COMPARE(clientLines().size(), 2);
        // Runs on every way out, including the early return of a failed QVERIFY. It is declared
        // after the process, so it acts before the QProcess is destroyed.
        auto stop = qScopeGuard([&other] { other.kill(); other.waitForFinished(); });

        QCOMPARE(run(m_package + QStringLiteral("/setupengine"), {QStringLiteral("/verysilent")}, &out), 0);
        // Asked, it quit the way it quits itself, before the engine copied a file.
        QVERIFY(running.waitForFinished(10000));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);
        // indexOf() gives -1 for absent text. Requiring the first position to be at least 0 and
        // each later one to be larger proves both that all four messages exist and that they came
        // in this order.
        const int asked = out.indexOf("asked to quit: " + QByteArray::number(oldPid));
        // "1 of 1" also shows that the client running from the other folder was not counted.
        const int ended = out.indexOf("programs ended: 1 of 1");
        const int installed = out.indexOf("installed ");
        const int started = out.indexOf("client started: ");
        QVERIFY2(asked >= 0 && asked < ended && ended < installed && installed < started, out.constData());
        QVERIFY(clientLines().contains(QStringLiteral("quit %1").arg(oldPid)));
        QCOMPARE(other.state(), QProcess::Running);

        // The client runs again, from the new file.
        QTRY_COMPARE(clientLines().size(), 4);
        // Four lines are expected: two starts, the quit of the old client, and the start of the
        // new one, which has to be the last.
        const QString again = clientLines().last();
        QVERIFY2(again.startsWith(QLatin1String("started ")), qPrintable(again));
        // "started " is eight characters long, so "started 4711" yields 4711.
        const qint64 pid = again.mid(8).toLongLong();
        auto endAgain = qScopeGuard([pid] { endProcess(pid); });
        QVERIFY(pid != oldPid);
        // Another inode number shows that a new file took the name instead of the old one being
        // overwritten in place.
        QVERIFY(oldFile != inode(client));
        // The /proc link holds a path with symbolic links already resolved, so it is compared with
        // the canonical path.
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)), QFileInfo(client).canonicalFilePath());
    }

    // Root may signal anyone's processes: the engine still touches only its
    // user's, and only the installation's programs.
    void othersProgramsAreLeftAlone()
    {
        if (::getuid() != 0)
            QSKIP("starting a program as another user needs root");
        // A folder every user may enter, holding one program run by two users.
        QByteArray name = "/tmp/lvsetupengine-XXXXXX";
        // mkdtemp() writes the final name into the buffer it is given, so the folder name may be
        // read only afterwards.
        QVERIFY(::mkdtemp(name.data()));
        const QString folder = QString::fromLocal8Bit(name);
        // Scope guards run in reverse order, so the processes started below are stopped before
        // their folder is removed.
        auto removeFolder = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
        // mkdtemp() creates the folder for its owner alone; without these two permissions user
        // 65534 could not reach the program inside.
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther));
        const QString sleeper = folder + QStringLiteral("/sleeper");
        QVERIFY(copyProgram(QStringLiteral("/bin/sleep"), sleeper));

        QProcess other;
        other.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"), sleeper, QStringLiteral("60")});
        QVERIFY(other.waitForStarted());
        auto endOther = qScopeGuard([&other] { other.kill(); other.waitForFinished(); });
        QProcess mine;
        mine.start(sleeper, {QStringLiteral("60")});
        QVERIFY(mine.waitForStarted());
        // A program in the same folder that the installation did not put there.
        QVERIFY(copyProgram(QStringLiteral("/bin/sleep"), folder + QStringLiteral("/not-ours")));
        QProcess stranger;
        stranger.start(folder + QStringLiteral("/not-ours"), {QStringLiteral("60")});
        QVERIFY(stranger.waitForStarted());
        auto endStranger = qScopeGuard([&stranger] { stranger.kill(); stranger.waitForFinished(); });
        // setpriv runs the program in its own process once it has changed user.
        QTRY_COMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(other.processId())), sleeper);

        const QStringList installed{QStringLiteral("sleeper"), QStringLiteral("docs/readme.txt")};
        const QList<RunningPrograms::Program> found = RunningPrograms::in(folder, installed);
        // Three programs run from this folder. One belongs to another user and one is not in the
        // list of installed names, which leaves a single match.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().pid, mine.processId());
        QCOMPARE(found.first().path, sleeper);
        RunningPrograms::quitAll(folder, installed, 5000);
        QVERIFY(mine.waitForFinished(5000));
        QCOMPARE(other.state(), QProcess::Running);
        QCOMPARE(stranger.state(), QProcess::Running);
    }

    void removalTakesItsOwnFolderWhole()
    {
        const QString target = defaultTarget();
        // The record asks for autostart, so that there is an entry whose removal can be checked at
        // the end. The folder itself does not exist yet, so the engine makes it and may later
        // remove it whole.
        record(target, true);
        QByteArray out;
        QCOMPARE(run(m_package + QStringLiteral("/setupengine"), {QStringLiteral("/verysilent")}, &out), 0);
        QCOMPARE(lv::autostartProgram(), target + QStringLiteral("/lorvanet"));
        // What the programs and the user left inside, and a link out of it.
        QVERIFY(writeFile(target + QStringLiteral("/.cache/storage/game.db"), "addresses and token"));
        QVERIFY(writeFile(target + QStringLiteral("/quickreply.txt"), "hi"));
        QVERIFY(writeFile(target + QStringLiteral("/notes.txt"), "mine"));
        const QString outside = m_env.root + QStringLiteral("/outside-%1").arg(m_case);
        QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
        // A removal that followed this link would delete keep.txt outside the installation; only
        // the link itself may go.
        QVERIFY(QFile::link(outside, target + QStringLiteral("/.cache/link")));
        // The per-user data stays.
        QVERIFY(writeFile(data(QStringLiteral("lorvanet/history.db")), "history"));

        // The engine that does this removal is the installed copy, which stands in the very folder
        // it deletes.
        QCOMPARE(run(target + QStringLiteral("/uninstall"), {}, &out), 0);
        QVERIFY2(out.contains("reported: TuiGuangUninstall"), out.constData());
        QVERIFY2(out.contains("removed: " + target.toUtf8()), out.constData());
        QVERIFY(m_server.requests().last().startsWith(QLatin1String("/ZkCol.aspx?t=3&p=id%3D")));
        QVERIFY(!QFileInfo::exists(target));
        // init() made the home but not ".local", so that folder is the installation's own and goes
        // as well.
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/.local")));
        QCOMPARE(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
        QVERIFY(!lv::hasAutostartEntry());
        QVERIFY(!QFileInfo::exists(config(QStringLiteral("autostart"))));
        for (const QString &path : MenuEntry::paths())
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString &folder : {QStringLiteral("applications"), QStringLiteral("icons"), QStringLiteral("zenkit")})
            QVERIFY2(!QFileInfo::exists(data(folder)), qPrintable(folder));
        QVERIFY(!QFileInfo::exists(SetupEngine::recordPath()));
        QCOMPARE(readFile(data(QStringLiteral("lorvanet/history.db"))), QByteArray("history"));
    }

    // A folder the installation did not make may hold the user's files, then
    // or later: they stay, with the folder.
    void removalFromAFolderItDidNotMakeKeepsTheRest_data()
    {
        // Both rows must end the same way; they differ only in whether mine.txt exists while the
        // engine installs or appears afterwards.
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("it held files before") << true;
        QTest::newRow("it was empty, the user put a file there later") << false;
    }

    void removalFromAFolderItDidNotMakeKeepsTheRest()
    {
        QFETCH(bool, fileBefore);
        const QString target = m_home + QStringLiteral("/games");
        // The folder exists before the engine runs in both rows, which is what makes it a folder
        // the installation did not make.
        QDir().mkpath(target);
        if (fileBefore)
            QVERIFY(writeFile(target + QStringLiteral("/mine.txt"), "mine"));
        record(target, false);
        QByteArray out;
        QCOMPARE(run(m_package + QStringLiteral("/setupengine"), {QStringLiteral("/verysilent")}, &out), 0);
        QVERIFY(writeFile(target + QStringLiteral("/.cache/storage/game.db"), "addresses and token"));
        if (!fileBefore)
            QVERIFY(writeFile(target + QStringLiteral("/mine.txt"), "mine"));

        QCOMPARE(run(target + QStringLiteral("/uninstall"), {}, &out), 0);
        // Only mine.txt is named: the .cache folder counts as the programs' own and is removed,
        // although the installer never copied it.
        QVERIFY2(out.contains("kept: " + target.toUtf8() + " (it holds files it did not install: mine.txt)"), out.constData());
        // Hidden entries are included, otherwise a leftover .cache would go unnoticed.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"mine.txt"});
        QVERIFY(!QFileInfo::exists(MenuEntry::entryPath()));
    }
};

// A core application is enough, since QImage needs no display, so this test runs without one.
QTEST_GUILESS_MAIN(TestSetupEngine)
#include "tst_setupengine.moc"
