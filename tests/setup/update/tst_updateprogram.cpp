/*
 * Starts a copy of the updater as a separate process and judges it from outside, by its exit code,
 * its log lines and the files it leaves. Each test prepares an Installation, which supplies
 * folders and environment, and then a Run, which launches the program in its constructor and
 * gathers its standard error. One UpdateSite serves all the tests, so what the updater is to find
 * must be published before the Run is created. offeredUpdate() repeats the same dialogue for each
 * kind of package.
 */
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "heldport.h"
#include "lvuserhome.h"
#include "lvxdotool.h"
#include "updatesite.h"

// The real `update` program on a real X display, against the local RPC
// service and HTTP server: what it shows is read from its "lorvanet.update"
// log lines, its boxes are answered with the keyboard through xdotool.
namespace {

const int WaitMs = 30000;
const QString Local = QStringLiteral("1.104.1");
const QString Newer = QStringLiteral("1.104.1.1");
const QString Question = QStringLiteral("question: Lorvanet游戏中心发现新版本，是否开始后台更新?");
const QString Notice = QStringLiteral("message: 注意，自动更新需要关闭Lorvanet游戏中心，现在开始更新？");
const QString Failure = QStringLiteral("message: 更新文件下载失败");

QString binDir()
{
    return qEnvironmentVariable("LORVANET_BIN_DIR");
}

// A user with folders of their own and an installation: a copy of `update`
// beside a client of version `Local`.
class Installation : public LvUserHome
{
public:
    Installation()
    {
        QDir().mkpath(filePath("app"));
        QFile::copy(binDir() + "/update", program());
        QFile client(filePath("app/lorvanet"));
        client.open(QIODevice::WriteOnly);
        client.write("#!/bin/sh\n");
        // Both files are flushed and closed as the constructor ends, so the version is on disk
        // before a Run can start the program.
        QFile version(filePath("app/lorvanet.version"));
        version.open(QIODevice::WriteOnly);
        version.write("[StringFileInfo]\nFileVersion=" + Local.toUtf8() + "\n");
    }
    QString program() const { return filePath("app/update"); }
    QString updateFolder() const { return filePath("data/lorvanet/update/"); }
    QString marker() const { return filePath("setup-ran"); }
    QProcessEnvironment env() const { return LvUserHome::env("lorvanet.update.info=true"); }
};

// A running `update` and the lines it logged.
class Run
{
public:
    explicit Run(const Installation &home)
    {
        m_process.setProcessEnvironment(home.env());
        m_process.start(home.program(), {});
        m_process.waitForStarted(20000);
    }
    // A failed check returns from the test early, perhaps with a box still open; the process is
    // ended here so that it does not outlive the test. Tests create the Run after the
    // Installation, so it is destroyed first.
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QStringList lines()
    {
        // Each read yields only new bytes and may end inside a line or a character, so they are
        // added to m_err and the whole text is split again on each call. After "lorvanet.update:
        // tray" the result holds "tray"; once ": 0%" has arrived it holds "tray: 0%".
        m_err += m_process.readAllStandardError();
        QStringList out;
        const QString prefix = QStringLiteral("lorvanet.update: ");
        for (const QByteArray &l : m_err.split('\n')) {
            const QString line = QString::fromUtf8(l);
            if (line.startsWith(prefix))
                out << line.mid(prefix.size());
        }
        return out;
    }
    QString log() { return QString::fromUtf8(m_err); }
    bool waitFor(const QString &line)
    {
        QDeadlineTimer deadline(WaitMs);
        // The wait follows standard output while the log comes on standard error, so a new line
        // need not end it early; the short slices keep the next look close.
        while (!lines().contains(line) && m_process.state() == QProcess::Running && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        return lines().contains(line);
    }
    bool finished(int ms = WaitMs)
    {
        // waitForFinished() answers false for a process that has already ended, hence the look at
        // the state first.
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
    }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }

    // The box now open gets the keyboard, and the user presses Return (Yes,
    // or OK).
    bool pressReturnInBox()
    {
        // The anchors demand the whole title: the progress window's title ends in the same words
        // and would match without the leading one.
        return lvtest::pressKeyInWindow(m_process.processId(), QStringLiteral("^自动更新$"), QStringLiteral("Return"),
                                        WaitMs);
    }

private:
    QProcess m_process;
    QByteArray m_err;
};

} // namespace

class TestUpdateProgram : public QObject
{
    Q_OBJECT

private:
    UpdateSite m_site;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display (runs under xvfb)");
        QVERIFY(QFileInfo::exists(binDir() + "/update"));
        QVERIFY(m_site.start());
    }

    void noUpdate()
    {
        Installation home;
        QVERIFY(m_site.writePlatformIni(home.ini(), m_site.publicKeyFile()));
        m_site.publishUpdateIni(Local, "0", m_site.http().url("/pkg/none.run"));
        m_site.setRpcVersion(Local, false, m_site.http().url("/pkg/none.run"));
        m_site.rpc().clearLog();
        Run run(home);
        QVERIFY(run.finished());
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(run.lines(), QStringList());
        // It did look: the description was fetched and check_version asked.
        QVERIFY(QFile::exists(home.updateFolder() + "update.ini"));
        QStringList asked;
        for (const QJsonObject &call : RpcService::steps(m_site.rpc().log(), "call"))
            asked << call.value("func").toString();
        QCOMPARE(asked, QStringList({"get_login_image", "check_version"}));
    }

    void closedPortsEndQuietly()
    {
        Installation home;
        const lvtest::HeldPort rpc, web;
        {
            // The block ends the QSettings, whose destructor writes the values out, before the
            // program starts and reads them.
            QSettings ini(home.ini(), QSettings::IniFormat);
            ini.setValue("rpc/host", QStringLiteral("http://127.0.0.1:%1").arg(rpc.port()));
            ini.setValue("update/host", QStringLiteral("http://127.0.0.1:%1").arg(web.port()));
            ini.setValue("setup/public_key", m_site.publicKeyFile());
        }
        QElapsedTimer clock;
        // Started before the Run, so the limit covers launching as well; finished() counts only
        // from its own call.
        clock.start();
        Run run(home);
        QVERIFY(run.finished(20000));
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(run.exitCode(), 0);
        // No box, no progress window, no tray icon.
        QCOMPARE(run.lines(), QStringList());
    }

    void offeredUpdate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("refusal"); // how the log's reason starts
        const QStringList failed{Question, Failure};
        const QString mismatch = QStringLiteral("signature: signature does not match");
        QTest::newRow("signed package runs") << "valid" << QStringList{Question, Notice} << QString();
        QTest::newRow("a changed byte") << "tampered" << failed << mismatch;
        QTest::newRow("random bytes") << "random" << failed << mismatch;
        QTest::newRow("another key") << "stranger" << failed << mismatch;
        QTest::newRow("another package's signature") << "foreign" << failed << mismatch;
        QTest::newRow("no signature") << "unsigned" << failed << "signature: not fetched: ";
        // Signed by the right key but for version Local, while update.ini offers Newer. The
        // expected mismatch shows that the signature covers the version too.
        QTest::newRow("older package replayed") << "replayed" << failed << mismatch;
        // The notice appears only after the signature has passed, so this row sees all three boxes
        // and a refusal of another kind.
        QTest::newRow("file swapped while the notice is open") << "swapped" << QStringList{Question, Notice, Failure}
                                                               << "changed: ";
    }

    void offeredUpdate()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, boxes);
        QFETCH(QString, refusal);

        Installation home;
        QVERIFY(m_site.writePlatformIni(home.ini(), m_site.publicKeyFile()));
        const QByteArray stub = UpdateSite::stubPackage(home.marker());
        const QString name = QStringLiteral("program-%1.run").arg(QTest::currentDataTag()).replace(' ', '-');
        // Publishes a matching package and signature; the cases below then spoil one of the two,
        // so they have to come after it.
        const QString address = m_site.publishPackage(
            name, stub, kind == "replayed" ? Local : Newer,
            kind == "stranger" ? m_site.strangerPrivateKey() : m_site.privateKey());
        if (kind == "tampered")
            m_site.http().putFile("pkg/" + name, QByteArray(stub).replace("printf", "printf "));
        if (kind == "unsigned")
            QFile::remove(m_site.http().root() + "/pkg/" + name + ".sig");
        if (kind == "random") {
            QByteArray noise(stub.size(), '\0');
            for (char &c : noise)
                c = char(QRandomGenerator::global()->bounded(256));
            m_site.http().putFile("pkg/" + name, noise);
        }
        if (kind == "foreign") {
            // Signed by the right key for the right version, but another package.
            m_site.publishPackage("other-" + name, UpdateSite::stubPackage(home.marker() + "-other"), Newer);
            m_site.http().putFile("pkg/" + name + ".sig", [&] {
                QFile sig(m_site.http().root() + "/pkg/other-" + name + ".sig");
                return sig.open(QIODevice::ReadOnly) ? sig.readAll() : QByteArray();
            }());
        }
        m_site.publishUpdateIni(Newer, "0", address);

        Run run(home);
        for (const QString &box : boxes) {
            QVERIFY2(run.waitFor(box), qPrintable(run.log()));
            // Once the notice is logged the package has been checked and saved, and the program
            // waits for Return. The file closes with this block, so the added bytes are on disk
            // before the key is pressed.
            if (kind == "swapped" && box == Notice) {
                QFile saved(home.updateFolder() + "setup.run");
                QVERIFY(saved.open(QIODevice::Append));
                saved.write("\necho swapped\n");
            }
            QVERIFY(run.pressReturnInBox());
        }
        QVERIFY2(run.finished(), qPrintable(run.log()));
        QCOMPARE(run.exitCode(), 0);

        // The loop above proves that the expected boxes came; this also catches an extra one or a
        // wrong order.
        QStringList shown;
        for (const QString &l : run.lines())
            if (l.startsWith("question:") || l.startsWith("message:"))
                shown << l;
        QCOMPARE(shown, boxes);
        // The player's text is the one failure message; the log says why.
        QStringList refusals;
        for (const QString &l : run.lines())
            if (l.startsWith("refused: "))
                refusals << l.mid(9);
        if (refusal.isEmpty()) {
            QCOMPARE(refusals, QStringList());
        } else {
            QCOMPARE(refusals.size(), 1);
            QVERIFY2(refusals.first().startsWith(refusal), qPrintable(refusals.first()));
        }
        const bool started = kind == "valid";
        // Compares two truth values, so for a refused package it demands that the line is absent.
        QCOMPARE(run.lines().contains("started: " + home.updateFolder() + "setup.run /verysilent"), started);
        QVERIFY(run.lines().contains("answer: yes"));
        QVERIFY(run.lines().contains("tray: 0%"));
        if (started) {
            // The package may still be at work after the updater has exited, so its marker is
            // waited for; the content is the arguments it received.
            QCOMPARE(UpdateSite::waitForMarker(home.marker()), QStringList{"/verysilent"});
            QVERIFY(run.lines().contains("tray: 更新下载完成"));
        } else {
            QVERIFY(!QFile::exists(home.marker()));
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdateProgram)
#include "tst_updateprogram.moc"
