/*
 * Starts the curtain program as a child process, then compares the requests the local server
 * logged and the bytes left on disk with what is expected. A test notes how many requests are
 * logged, runs the program with one report word or query text, and looks only at the entries added
 * since. init() resets the hosts and removes the state folder before each data row, so a test that
 * needs the folder or a kept answer makes it itself. The last test drives TForm1 inside the test
 * process instead, because it has to shorten the timeout.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "heldport.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "tform1.h"

// The install reporter against the local HTTP server: what reaches the
// statistics and install pages, and what stays in "tuiguang.ini".
class TestCurtain : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    // One server lives through all the tests, so its request log and the files put on it carry
    // over from one test to the next.
    lvtest::HttpServer m_server;

    QString zenkit() const { return m_env.root + QStringLiteral("/data/zenkit"); }
    QString stateFile() const { return zenkit() + QStringLiteral("/tuiguang.ini"); }

    void setHosts(const QString &stats, const QString &api)
    {
        // The local QSettings writes its values out when it is destroyed, so the file is complete
        // before the caller starts the program that reads it.
        QSettings ini(qEnvironmentVariable("LORVANET_PLATFORM_INI"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("stats/host"), stats);
        ini.setValue(QStringLiteral("web/api"), api);
    }

    // Empty bytes still leave a file behind, which is not the same as no file: an empty answer is
    // sent as "p=", a missing one sends nothing.
    void writeState(const QByteArray &bytes)
    {
        QDir().mkpath(zenkit());
        QFile f(stateFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray state() const
    {
        QFile f(stateFile());
        // The marker tells a file that is not there from one that is empty; both would otherwise
        // compare as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Runs the real program; its end is the sign that every request it would
    // make has been made. The exit code is always 0.
    static void runCurtain(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/curtain"), args);
        // This blocks without running the test's event loop, so the server has to answer without
        // help from that loop. A failed check here returns from this helper only, and the calling
        // test goes on to its own comparisons.
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    // Requests logged since the server started, without the control ones.
    QStringList newRequests(int before) const { return m_server.requests().mid(before); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        // The answer holds "&", "=" and a blank on purpose: sent back later as the value of p, it
        // must arrive as "uid%3D7%26k%3Da%20b".
        m_server.putFile(QStringLiteral("ZkCol.aspx"), "uid=7&k=a b");
        m_server.putFile(QStringLiteral("client/clientInstall.html"), "ok");
    }

    void init()
    {
        setHosts(m_server.url(QString()), m_server.url(QString()));
        // An install report does not create this folder, so with it gone nothing can be kept.
        QDir(zenkit()).removeRecursively();
    }

    void queryTextReachesTheInstallPageEncoded_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("path");
        // The argument is taken as a whole query, so "&" and "=" stay as separators. What would
        // end or break the request line is escaped: a blank, a line break, and "#", which would
        // otherwise start a fragment.
        const QString page = QStringLiteral("/client/clientInstall.html?");
        QTest::newRow("pairs stay") << "a=1&b=2" << page + "a=1&b=2";
        QTest::newRow("blank") << "a b&c=d" << page + "a%20b&c=d";
        QTest::newRow("chinese") << "中" << page + "%E4%B8%AD";
        // The report words are matched with their case; in lower case the text is an ordinary
        // query for the install page.
        QTest::newRow("report word in lower case") << "tuiguanginstall" << page + "tuiguanginstall";
        QTest::newRow("line break cannot split the request") << "a\r\nHost: x" << page + "a%0D%0AHost:%20x";
        QTest::newRow("fragment mark") << "x=1#y" << page + "x=1%23y";
        // No two hexadecimal digits follow this percent sign, so it is no escape and becomes "%25"
        // itself.
        QTest::newRow("stray percent") << "p=100%" << page + "p=100%25";
    }

    void queryTextReachesTheInstallPageEncoded()
    {
        QFETCH(QString, argument);
        QFETCH(QString, path);
        const int before = m_server.requests().size();
        runCurtain({argument});
        QCOMPARE(newRequests(before), QStringList{path});
    }

    void installKeepsTheAnswer()
    {
        QDir().mkpath(zenkit());
        const int before = m_server.requests().size();
        runCurtain({QStringLiteral("TuiGuangInstall")});
        QCOMPARE(newRequests(before), QStringList{QStringLiteral("/ZkCol.aspx?t=2")});
        QCOMPARE(state(), QByteArray("uid=7&k=a b"));
        QCOMPARE(m_server.lastRequestField(QStringLiteral("accept")), QStringLiteral("text/html, */*"));
        QCOMPARE(m_server.lastRequestField(QStringLiteral("user-agent")), QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));

        // A second report replaces the answer.
        m_server.putFile(QStringLiteral("ZkCol.aspx"), "second");
        runCurtain({QStringLiteral("TuiGuangInstall")});
        QCOMPARE(state(), QByteArray("second"));
        // The later host tests expect the first answer again, and the server keeps whatever was
        // put last.
        m_server.putFile(QStringLiteral("ZkCol.aspx"), "uid=7&k=a b");
    }

    // Hosts are read as the updater reads its own: a bare host name gets
    // "http://", a trailing slash gives no empty path segment.
    void hostsAreReadLikeTheUpdaters_data()
    {
        QTest::addColumn<QString>("stats");
        QTest::addColumn<QString>("api");
        const QString bare = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
        QTest::newRow("no scheme") << bare << bare;
        QTest::newRow("trailing slash") << m_server.url(QStringLiteral("/")) << m_server.url(QStringLiteral("/"));
        QTest::newRow("blanks around") << QStringLiteral(" %1 ").arg(m_server.url(QString())) << " " + bare;
    }

    void hostsAreReadLikeTheUpdaters()
    {
        QFETCH(QString, stats);
        QFETCH(QString, api);
        setHosts(stats, api);
        QDir().mkpath(zenkit());
        const int before = m_server.requests().size();
        // The order matters: the install keeps the answer, the removal sends it back encoded and
        // deletes the file, and the plain query goes to the other host. That is why the state is
        // missing at the end.
        runCurtain({QStringLiteral("TuiGuangInstall")});
        runCurtain({QStringLiteral("TuiGuangUninstall")});
        runCurtain({QStringLiteral("a=1")});
        QCOMPARE(newRequests(before), QStringList({QStringLiteral("/ZkCol.aspx?t=2"),
                                                   QStringLiteral("/ZkCol.aspx?t=3&p=uid%3D7%26k%3Da%20b"),
                                                   QStringLiteral("/client/clientInstall.html?a=1")}));
        QCOMPARE(state(), QByteArray("<missing>"));
    }

    void longAnswerIsKeptAndSentBack()
    {
        // Longer than a short identifier, well within what the cap allows.
        const QByteArray answer = "id=" + QByteArray(6000, 'z');
        m_server.putFile(QStringLiteral("long/ZkCol.aspx"), answer);
        setHosts(m_server.url(QStringLiteral("/long")), m_server.url(QString()));
        QDir().mkpath(zenkit());
        runCurtain({QStringLiteral("TuiGuangInstall")});
        QCOMPARE(state(), answer);
        const int before = m_server.requests().size();
        runCurtain({QStringLiteral("TuiGuangUninstall")});
        QCOMPARE(newRequests(before), QStringList{"/long/ZkCol.aspx?t=3&p=id%3D" + QString(6000, QLatin1Char('z'))});
        QCOMPARE(state(), QByteArray("<missing>"));
    }

    void installWithoutFolderKeepsNothing()
    {
        const int before = m_server.requests().size();
        runCurtain({QStringLiteral("TuiGuangInstall")});
        QCOMPARE(newRequests(before), QStringList{QStringLiteral("/ZkCol.aspx?t=2")});
        QVERIFY(!QFileInfo::exists(zenkit()));
    }

    void failedInstallWritesNothing_data()
    {
        QTest::addColumn<QString>("statsPath");
        QTest::addColumn<QString>("requested");
        QTest::newRow("404") << "/fault/404" << "/fault/404/ZkCol.aspx?t=2";
        // A redirect that was followed would show up as a second request in the compared list.
        QTest::newRow("redirect not followed") << "/fault/redirect" << "/fault/redirect/ZkCol.aspx?t=2";
        QTest::newRow("answer over the cap") << "/big" << "/big/ZkCol.aspx?t=2";
    }

    void failedInstallWritesNothing()
    {
        QFETCH(QString, statsPath);
        QFETCH(QString, requested);
        // One byte above the limit, the smallest answer that must be refused. It has a path of its
        // own, so the usual answer stays in place.
        m_server.putFile(QStringLiteral("big/ZkCol.aspx"), QByteArray(TForm1::MaxAnswerBytes + 1, 'x'));
        setHosts(m_server.url(statsPath), m_server.url(QString()));
        // An older answer is there first, to show that a failed report neither empties nor
        // replaces it.
        writeState("older");
        const int before = m_server.requests().size();
        runCurtain({QStringLiteral("TuiGuangInstall")});
        QCOMPARE(newRequests(before), QStringList{requested});
        QCOMPARE(state(), QByteArray("older"));
    }

    void removalSendsTheKeptAnswer_data()
    {
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("path");
        // Here the whole kept answer is one value, so unlike in a query argument "&" and "=" are
        // escaped too. Escaping goes byte by byte: "中" is three bytes in UTF-8 and gives
        // "%E4%B8%AD".
        const QString page = QStringLiteral("/ZkCol.aspx?t=3&p=");
        QTest::newRow("separators and blank") << QByteArray("a&b=c d") << page + "a%26b%3Dc%20d";
        QTest::newRow("unreserved unchanged") << QByteArray("Az09-._~") << page + "Az09-._~";
        QTest::newRow("utf-8 and line end") << QByteArray("中\r\n") << page + "%E4%B8%AD%0D%0A";
        QTest::newRow("empty") << QByteArray() << page;
    }

    void removalSendsTheKeptAnswer()
    {
        QFETCH(QByteArray, kept);
        QFETCH(QString, path);
        writeState(kept);
        const int before = m_server.requests().size();
        runCurtain({QStringLiteral("TuiGuangUninstall")});
        QCOMPARE(newRequests(before), QStringList{path});
        // The file goes once the server has accepted the report; failedRemovalKeepsTheFile()
        // covers the other outcome.
        QVERIFY(!QFileInfo::exists(stateFile()));
    }

    void failedRemovalKeepsTheFile()
    {
        writeState("id=9");
        int before = m_server.requests().size();
        setHosts(m_server.url(QStringLiteral("/fault/404")), m_server.url(QString()));
        runCurtain({QStringLiteral("TuiGuangUninstall")});
        QCOMPARE(newRequests(before), QStringList{QStringLiteral("/fault/404/ZkCol.aspx?t=3&p=id%3D9")});
        QCOMPARE(state(), QByteArray("id=9"));

        lvtest::HeldPort dead;
        setHosts(QStringLiteral("http://127.0.0.1:%1").arg(dead.port()), m_server.url(QString()));
        // Counted again, since the first half of the test added an entry of its own. The second
        // report goes to another port, so this log must not grow.
        before = m_server.requests().size();
        runCurtain({QStringLiteral("TuiGuangUninstall")});
        QCOMPARE(state(), QByteArray("id=9"));
        QCOMPARE(newRequests(before), QStringList());
    }

    void nothingToReportSendsNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no argument") << QStringList();
        // init() has removed the folder, so there is no file to read and no request is made.
        QTest::newRow("removal without a kept answer") << QStringList{QStringLiteral("TuiGuangUninstall")};
    }

    void nothingToReportSendsNothing()
    {
        QFETCH(QStringList, args);
        const int before = m_server.requests().size();
        runCurtain(args);
        QCOMPARE(newRequests(before), QStringList());
    }

    void unansweredReportIsGivenUp()
    {
        writeState("id=5");
        setHosts(m_server.url(QStringLiteral("/fault/never")), m_server.url(QString()));
        TForm1 form(QByteArray("TuiGuangUninstall"));
        form.setTimeoutForTesting(500);
        // The spy is set up before FormShow() so that the signal cannot be missed, however early
        // it comes.
        QSignalSpy finished(&form, &TForm1::finished);
        form.FormShow();
        QVERIFY(finished.wait(10000));
        // Shows that the report did reach the server, so it was given up for want of an answer and
        // not for want of a connection. The answer stays kept for a later removal.
        QVERIFY(m_server.requests().contains(QStringLiteral("/fault/never/ZkCol.aspx?t=3&p=id%3D5")));
        QCOMPARE(state(), QByteArray("id=5"));
    }
};

// A core application without a GUI is enough: it supplies the event loop for the in-process form
// and needs no display.
QTEST_GUILESS_MAIN(TestCurtain)
#include "tst_curtain.moc"
