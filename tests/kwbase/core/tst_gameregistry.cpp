/*
 * Exercises the file in which open game windows are registered by process id, using real child
 * processes, since whether an entry counts depends on what runs under its id. Tests write entries
 * with kw::writeAlmanac(), look them up by game, account and sub-account, then read the INI file
 * directly through groups() to see what is left in it. That lookup also purges stale entries, so
 * it changes the file. The file is shared state: init() deletes it before each test function.
 */
#include <QProcess>
#include <QSettings>
#include <QTest>

#include "kwgameregistry.h"
#include "lvtestenv.h"

namespace {

QString stubPath() { return qEnvironmentVariable("LORVANET_BIN_DIR") + QStringLiteral("/lvgamestub"); }

// A running stand-in game window, ended when the test is done with it.
class GameStub
{
public:
    // Blocks until the stub has printed its "ready" line, waiting up to 10 seconds for output.
    // Failures only leave ready false, as a constructor cannot use QVERIFY to end the test; the
    // tests check the flag first.
    GameStub()
    {
        process.start(stubPath(), {QStringLiteral("serve")});
        ready = process.waitForStarted() && process.waitForReadyRead(10000)
            && process.readLine().trimmed() == "ready";
    }
    ~GameStub() { stop(); }
    void stop()
    {
        // Makes a second call harmless, which happens when a test stops the stub and the
        // destructor follows. Waiting after kill() lets QProcess collect the child, so that its id
        // no longer belongs to a process.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // QProcess reports 0 once the process has ended, so take the id before stop().
    int pid() const { return int(process.processId()); }

    QProcess process;
    bool ready = false;
};

kw::Game entry(int pid, const QString &id, const QString &uid, const QString &subuid = QString(),
               const QString &gid = QString(), const QString &sid = QString())
{
    kw::Game g;
    g.pid = pid;
    g.id = id;
    g.uid = uid;
    g.subuid = subuid;
    g.gid = gid;
    g.sid = sid;
    return g;
}

// Reads the group names, which are the process ids, straight from the file. Unlike a lookup it
// neither filters nor purges, so it also shows entries that a lookup would drop.
QStringList groups()
{
    QSettings ini(kw::openGameFilePath(), QSettings::IniFormat);
    return ini.childGroups();
}

} // namespace

class TestGameRegistry : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;

private slots:
    void init() { QFile::remove(kw::openGameFilePath()); }

    void liveEntriesOfOneGameAndAccount()
    {
        GameStub a, b, c, d;
        QVERIFY(a.ready && b.ready && c.ready && d.ready);
        // Only a and b match the lookup below: c has a sub-account, while d spells the game's name
        // with another character (國, not 国).
        kw::writeAlmanac(entry(a.pid(), QStringLiteral("三国"), QStringLiteral("100")));
        kw::writeAlmanac(entry(b.pid(), QStringLiteral("三国"), QStringLiteral("100"), QString(), QStringLiteral("g1"), QStringLiteral("s1")));
        kw::writeAlmanac(entry(c.pid(), QStringLiteral("三国"), QStringLiteral("100"), QStringLiteral("555")));
        kw::writeAlmanac(entry(d.pid(), QStringLiteral("三國"), QStringLiteral("100")));

        const QList<kw::Game> live = kw::getAlmanacByUidAndSubUid(QStringLiteral("三国"), QStringLiteral("100"), QString());
        QCOMPARE(live.size(), 2);
        // Ascending text order of the process ids.
        QStringList expected = {QString::number(a.pid()), QString::number(b.pid())};
        // Sorting strings, not numbers: "1000" comes before "999".
        expected.sort();
        QCOMPARE(QString::number(live.at(0).pid), expected.at(0));
        QCOMPARE(QString::number(live.at(1).pid), expected.at(1));
        // Which of the two comes first depends on the ids the system gave out, so the one with a
        // server is found by its id.
        const kw::Game &withServer = live.at(0).pid == b.pid() ? live.at(0) : live.at(1);
        QCOMPARE(withServer.gid, QStringLiteral("g1"));
        QCOMPARE(withServer.sid, QStringLiteral("s1"));
        // Entries that did not match are still there: their windows run, and a lookup removes only
        // stale ones.
        QCOMPARE(groups().size(), 4);
    }

    void endedAndReusedIdsArePurged()
    {
        GameStub live, ended;
        QVERIFY(live.ready && ended.ready);
        const int endedPid = ended.pid();
        ended.stop();
        // A live process of ours that is no game window: an id reused after the window ended.
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(sleeper.waitForStarted());
        const int reusedPid = int(sleeper.processId());

        // One entry to keep and four to purge: an ended process, a reused id, a process that is
        // not ours, and a group that is no number. The reused id is filed under another game and
        // account, so it also shows that purging covers the whole file, not just the entries asked
        // for.
        kw::writeAlmanac(entry(live.pid(), QStringLiteral("g"), QStringLiteral("1")));
        kw::writeAlmanac(entry(endedPid, QStringLiteral("g"), QStringLiteral("1")));
        kw::writeAlmanac(entry(reusedPid, QStringLiteral("other"), QStringLiteral("2")));
        kw::writeAlmanac(entry(1, QStringLiteral("g"), QStringLiteral("1"))); // init: not ours
        {
            // The inner scope matters: QSettings writes its changes out when destroyed, so the
            // group is in the file before the lookup.
            QSettings ini(kw::openGameFilePath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("notanumber/id"), QStringLiteral("g"));
        }

        const QList<kw::Game> result = kw::getAlmanacByUidAndSubUid(QStringLiteral("g"), QStringLiteral("1"), QString());
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.at(0).pid, live.pid());
        QCOMPARE(groups(), QStringList{QString::number(live.pid())});
        sleeper.kill();
        sleeper.waitForFinished();
    }

    void rewritingAnEntryReplacesItsKeys()
    {
        GameStub a;
        QVERIFY(a.ready);
        kw::writeAlmanac(entry(a.pid(), QStringLiteral("g"), QStringLiteral("1")));
        {
            QSettings ini(kw::openGameFilePath(), QSettings::IniFormat);
            // A key that entry() does not set. The second write has to update its own keys without
            // clearing the group, while removeAlmanac() at the end has to take the group with this
            // key in it.
            ini.setValue(QString::number(a.pid()) + QStringLiteral("/extra"), QStringLiteral("kept"));
        }
        kw::writeAlmanac(entry(a.pid(), QStringLiteral("g"), QStringLiteral("1"), QString(), QStringLiteral("7"), QStringLiteral("8")));
        const QList<kw::Game> r = kw::getAlmanacByUidAndSubUid(QStringLiteral("g"), QStringLiteral("1"), QString());
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.at(0).gid, QStringLiteral("7"));
        QSettings ini(kw::openGameFilePath(), QSettings::IniFormat);
        QCOMPARE(ini.value(QString::number(a.pid()) + QStringLiteral("/extra")).toString(), QStringLiteral("kept"));
        kw::removeAlmanac(a.pid());
        QVERIFY(groups().isEmpty());
    }

    void twoWritersAtOnceLoseNothing()
    {
        constexpr int perWriter = 60;
        QProcess w1, w2;
        // The start numbers 100000, 200000 and, in the loop below, 300000 lie too far apart for
        // runs of 60 to overlap. A shortfall in the final count therefore means a lost write, not
        // one entry replacing another.
        w1.start(stubPath(), {QStringLiteral("write"), QStringLiteral("100000"), QString::number(perWriter)});
        w2.start(stubPath(), {QStringLiteral("write"), QStringLiteral("200000"), QString::number(perWriter)});
        // Every writer is started and waiting before any writes: one word sets
        // them all off, and this process writes too, at the same time.
        for (QProcess *w : {&w1, &w2}) {
            QVERIFY(w->waitForStarted(30000));
            // Output can arrive in pieces, so wait for a whole line and not just for some bytes.
            while (!w->canReadLine())
                QVERIFY(w->waitForReadyRead(30000));
            QCOMPARE(w->readLine(), QByteArray("ready\n"));
        }
        for (QProcess *w : {&w1, &w2}) {
            w->write("go\n");
            // No event loop runs here, so without this call the word could stay in QProcess's
            // buffer and the writer would go on waiting.
            w->waitForBytesWritten(5000);
        }
        for (int i = 0; i < perWriter; ++i)
            kw::writeAlmanac(entry(300000 + i, QStringLiteral("g"), QStringLiteral("1")));
        QVERIFY(w1.waitForFinished(60000) && w1.exitCode() == 0);
        QVERIFY(w2.waitForFinished(60000) && w2.exitCode() == 0);
        // 3 * 60 = 180 groups. They are counted in the file because a lookup would purge these
        // ids, which belong to no game windows.
        QCOMPARE(groups().size(), 3 * perWriter);
    }

    // Only a group named by a process id in its plain decimal form can
    // receive the game windows' messages.
    void groupNamesThatAreProcessIds_data()
    {
        QTest::addColumn<QString>("group");
        // 0 means that the name is no process id, which is why "0" itself gives 0 as well.
        QTest::addColumn<qint64>("pid");
        QTest::newRow("decimal") << "4242" << qint64(4242);
        // The largest 32-bit signed value, 2^31 - 1, is still accepted; one more must give 0 and
        // not wrap to a negative id.
        QTest::newRow("largest int") << "2147483647" << qint64(2147483647);
        QTest::newRow("past int") << "2147483648" << qint64(0);
        QTest::newRow("zero") << "0" << qint64(0);
        // Has the value 4242 but not its plain form. Accepting it would give one process two
        // possible group names.
        QTest::newRow("leading zero") << "04242" << qint64(0);
        QTest::newRow("sign") << "+4242" << qint64(0);
        QTest::newRow("negative") << "-4242" << qint64(0);
        QTest::newRow("blank in front") << " 4242" << qint64(0);
        QTest::newRow("trailing text") << "4242x" << qint64(0);
        QTest::newRow("name") << "planted" << qint64(0);
        QTest::newRow("path") << "../4242" << qint64(0);
        // Full-width digits: Unicode counts them as decimal digits, so a check by QChar::isDigit()
        // would let them through.
        QTest::newRow("other digits") << QString::fromUtf8("４２") << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
    }

    void groupNamesThatAreProcessIds()
    {
        QFETCH(QString, group);
        QFETCH(qint64, pid);
        QCOMPARE(kw::gamePidOfGroup(group), pid);
    }

    void missingFileReadsEmpty()
    {
        // init() has just removed the file, so this is a lookup without one: an empty result, no
        // failure.
        QVERIFY(kw::getAlmanacByUidAndSubUid(QStringLiteral("g"), QStringLiteral("1"), QString()).isEmpty());
        QCOMPARE(kw::getWindowHandleByPid(0), quintptr(0));
    }
};

QTEST_GUILESS_MAIN(TestGameRegistry)
#include "tst_gameregistry.moc"
