/*
 * Starts the helper program lvcrashchild in a fresh temporary directory, has it crash in a chosen
 * mode, and judges the result from outside: exit status, standard error and the dump file. Most
 * tests go through crash(), which runs one child to its end and gathers these three into a Run.
 * The tests differ in the mode they pass and in what they put at the dump's path beforehand.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A crash of the client leaves "lorvanet.dmp" in its current directory and
// names it on the warning channel, then ends the process with the signal.
class TestCrashDump : public QObject
{
    Q_OBJECT

private:
    static QString child()
    {
        return QString::fromLocal8Bit(qgetenv("LORVANET_BIN_DIR")) + QStringLiteral("/lvcrashchild");
    }

    struct Run {
        QProcess::ExitStatus status;
        QByteArray err;
        QByteArray dump;
    };

    static Run crash(const QString &dir, const QString &mode)
    {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(child(), { mode });
        p.waitForFinished(60000);
        // The dump starts out empty and stays so when no plain file can be read, so a missing dump
        // fails the content checks instead of stopping here.
        Run r { p.exitStatus(), p.readAllStandardError(), QByteArray() };
        QFile f(dir + QStringLiteral("/lorvanet.dmp"));
        // Only a plain file: a FIFO left in its place would hold the reader.
        if (QFileInfo(f.fileName()).isFile() && f.open(QIODevice::ReadOnly))
            r.dump = f.readAll();
        return r;
    }

private slots:
    void fatalSignalLeavesDumpWithSignalAndBacktrace_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("null write") << "segv" << QByteArray("signal: 11 SIGSEGV");
        QTest::newRow("abort") << "abort" << QByteArray("signal: 6 SIGABRT");
        // The child raises SIGFPE itself if the division does not trap, so this row holds on such
        // processors too.
        QTest::newRow("divide by zero") << "fpe" << QByteArray("signal: 8 SIGFPE");
        QTest::newRow("fault on a second thread") << "thread" << QByteArray("signal: 11 SIGSEGV");
        // A signal handler cannot run on a stack with no room left, so this row and the next pass
        // only if the handler has another stack to run on, on the second thread as well.
        QTest::newRow("stack exhausted") << "overflow" << QByteArray("signal: 11 SIGSEGV");
        QTest::newRow("stack of a second thread exhausted") << "thread-overflow" << QByteArray("signal: 11 SIGSEGV");
    }

    void fatalSignalLeavesDumpWithSignalAndBacktrace()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, signal);
        QTemporaryDir dir;
        const Run r = crash(dir.path(), mode);

        QCOMPARE(r.status, QProcess::CrashExit);
        // Splitting into lines demands the file name on a line of its own, not inside a longer
        // message.
        QVERIFY2(r.err.split('\n').contains("lorvanet.dmp"), r.err.constData());
        QVERIFY2(r.dump.startsWith(signal), r.dump.constData());
        QVERIFY(r.dump.contains("\naddress: 0x"));
        // The marker is 11 bytes long with its newline, so mid(trace + 11) begins at the first
        // frame. It must come after the signal line, hence an index above 0.
        const int trace = r.dump.indexOf("backtrace:\n");
        QVERIFY(trace > 0);
        // At least a few frames, each naming the module it lies in.
        const QList<QByteArray> frames = r.dump.mid(trace + 11).trimmed().split('\n');
        // Splitting an empty trace still gives one empty element, so a check for at least one
        // would prove nothing.
        QVERIFY2(frames.size() >= 2, r.dump.constData());
        QVERIFY(frames.first().contains("lvcrashchild"));
    }

    void nullWriteNamesTheFaultingAddress()
    {
        QTemporaryDir dir;
        const Run r = crash(dir.path(), QStringLiteral("segv"));
        // The closing newline keeps a longer address that merely begins with 0x0 from matching.
        QVERIFY2(r.dump.contains("\naddress: 0x0\n"), r.dump.constData());
    }

    void secondCrashReplacesTheFirstDump()
    {
        QTemporaryDir dir;
        QFile old(dir.path() + QStringLiteral("/lorvanet.dmp"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is made long so that a dump written over it without truncation would
        // leave a tail of x behind. The abort crash then leaves a real dump, which would show up
        // as SIGABRT if the next one were appended.
        old.write(QByteArray(100000, 'x'));
        old.close();

        crash(dir.path(), QStringLiteral("abort"));
        const Run r = crash(dir.path(), QStringLiteral("segv"));
        QVERIFY(r.dump.startsWith("signal: 11 SIGSEGV"));
        QVERIFY(!r.dump.contains("SIGABRT"));
        QVERIFY(!r.dump.contains("xxxx"));
    }

    // A link planted at the dump's name is replaced by the dump and its
    // target left as it was; a FIFO there is not waited on.
    void somethingPlantedInTheDumpsPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dumped");
        QTest::newRow("a link to a file of the user") << "link" << true;
        QTest::newRow("a FIFO nobody reads") << "fifo" << false;
    }
    void somethingPlantedInTheDumpsPlace()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dumped);
        QTemporaryDir dir;
        const QString dump = dir.path() + QStringLiteral("/lorvanet.dmp");
        const QString target = dir.path() + QStringLiteral("/target.txt");
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("kept\n");
        t.close();
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, dump));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(dump).constData(), 0600), 0);

        const Run r = crash(dir.path(), QStringLiteral("segv"));
        // A child stuck on the FIFO would not have ended by its signal within the wait, and would
        // fail here.
        QCOMPARE(r.status, QProcess::CrashExit);
        QCOMPARE(QFileInfo(dump).isSymLink(), false);
        // For the FIFO, crash() reads nothing, so the empty dump gives false, as the row expects.
        QCOMPARE(r.dump.startsWith("signal: 11 SIGSEGV"), dumped);
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept\n"));
    }

    void dumpThatCannotBeWrittenStillEndsTheProcess()
    {
        // A folder in the dump's place: no one, not even root, can open it for writing.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lorvanet.dmp")));
        // The process is run by hand because Run does not carry the exit code.
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(child(), { QStringLiteral("segv") });
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        // On Unix, QProcess reports the signal number as the exit code of a process killed by a
        // signal, here 11 for SIGSEGV.
        QCOMPARE(p.exitCode(), 11);
        // The name is expected on standard error even though no dump could be written.
        QVERIFY(p.readAllStandardError().contains("lorvanet.dmp"));
    }
};

QTEST_GUILESS_MAIN(TestCrashDump)
#include "tst_crashdump.moc"
