/*
 * Breaks the client's SQLite message store and watches from outside what becomes of it, through
 * the client's log, its notice box and the database files. One Prosody server serves both tests,
 * while each run prepares a home of its own, lets a second account send messages and counts the
 * lines the client shows. The client lives in an inner block of each test, so the final checks of
 * rows and files have to stay behind that block, where it has ended.
 */
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "chatpeer.h"
#include "clientdriver.h"

// The real client with a message store that goes wrong: damaged under the
// running program, or something else than a plain writable file at its name
// before the login. Whatever the friend sends shows, is in a store once the
// client has ended, and the player is told once; what stood at the store's
// name is kept as it was.
using namespace faults;

namespace {

// Lets a test make the store before the client's first login. received_keys has no rowid, so its
// keys sit in the primary key's own tree, ordered by value, and a new key can fall on any leaf
// page; the damage test builds on that.
const QString CreateTables = QStringLiteral(
    "create table message(id int primary key,name varchar, type int, msgfrom varchar, msgto varchar, "
    "msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,fontfamily varchar,fontsize int,"
    "fontitalic bool,fontbold bool,filenames varchar,isread bool,color varchar);"
    "create table received_keys(key blob primary key) without rowid;");

int storeNotices(Client &client)
{
    return client.count(QStringLiteral("store notice: "));
}

// The first notice, or an empty text if there is none yet; callers wait for the count to reach 1
// first.
QString storeNotice(Client &client)
{
    for (const QString &line : client.lines()) {
        if (line.startsWith(QStringLiteral("store notice: ")))
            return line;
    }
    return QString();
}

// The notice box the player sees, as a picture.
void shootNotice(Client &client, const QString &name)
{
    const QStringList boxes = lvtest::xWindowsOf(client.pid(), QStringLiteral("^提示$"));
    if (boxes.isEmpty())
        return;
    // Above the friends window, which would hide part of it in the picture.
    lvtest::xdotool({"windowraise", boxes.last()});
    QTest::qWait(300);
    shoot(boxes.last(), name);
}

} // namespace

class TestStoreTrouble : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = startServer(m_server);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // A store larger than SQLite's page cache, whose keys of received
    // messages fill pages that no read since the login went to: those pages
    // are overwritten while the client runs, so the next writes fail.
    void storeDamagedUnderTheRunningClientLosesNothing()
    {
        Home home;
        QVERIFY(prepareHome(home, m_server, m_server.port()));
        const QString store = storePath(home);
        QVERIFY(QDir().mkpath(QFileInfo(store).path()));
        // Each body has 10 + 280 = 290 characters, so 12000 of them make about 3.5 MB, more than
        // SQLite's default cache of about 2 MB.
        constexpr int OldRows = 12000;
        // One arg() fills both %1, as it replaces every place with the lowest number. It would
        // read %05d as place 5, so a second arg() would spoil SQLite's printf format.
        sqlite(store, CreateTables
                          + QStringLiteral(
                              "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                              "insert into received_keys select randomblob(32) from n;"
                              "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                              "insert into message select i,'lily',1,'lily','demo',printf('old-%05d-%.280c',i,'x'),"
                              "'','2026/01/01 00:00:00','','',9,0,0,'',1,'#000000' from n;")
                                .arg(OldRows));
        const QStringList keyLeaves =
            sqlite(store, QStringLiteral("select pageno from dbstat where name='received_keys' and pagetype='leaf'"));
        const int pageSize = sqlite(store, QStringLiteral("pragma page_size")).value(0).toInt();
        // 12000 keys of 32 bytes are 384000 bytes, at least 94 pages of 4096, so far fewer leaves
        // would mean that the filling failed.
        QVERIFY(keyLeaves.size() > 50);
        auto count = [&](const QString &where) {
            return sqlite(store, QStringLiteral("select count(*) from message where ") + where).value(0).toInt();
        };

        int sent = 0;
        QString aside;
        {
            Client client(home);
            QTRY_VERIFY2_WITH_TIMEOUT(client.count(friendsLine()) == 1, qPrintable(client.log().right(900)), LoginWaitMs);
            ChatPeer peer(m_server, Friend, FriendPassword, Account);
            QVERIFY(peer.ensureOnline());
            peer.send(QStringLiteral("before"));
            ++sent;
            QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("msgbody='before'")), 1, 20000);
            // Stored before it is shown: the line follows.
            QTRY_COMPARE_WITH_TIMEOUT(shownIds(client.lines()).size(), 1, 10000);

            QFile f(store);
            QVERIFY(f.open(QIODevice::ReadWrite));
            for (const QString &page : keyLeaves) {
                // SQLite numbers pages from 1: with 4096 bytes a page, page 3 starts at 8192.
                f.seek(qint64(page.toInt() - 1) * pageSize);
                // The whole page goes, header included; 0xa5 is no valid page type, so SQLite
                // reports corruption when it reads such a page.
                f.write(QByteArray(pageSize, '\xa5'));
            }
            f.close();

            for (int i = 1; i <= 20; ++i) {
                peer.send(QStringLiteral("after %1").arg(i));
                ++sent;
            }
            QTRY_VERIFY2_WITH_TIMEOUT(shownIds(client.lines()).size() == 1 + 20, qPrintable(client.log().right(900)),
                                      30000);
            QTRY_VERIFY2_WITH_TIMEOUT(storeNotices(client) == 1, qPrintable(client.log().right(900)), 10000);
            const QString notice = storeNotice(client);
            // The line starts with its fixed prefix, so a hit is above 0 and -1 means no such
            // name. The name is taken up to the end of the line.
            const qsizetype at = notice.indexOf(store + QStringLiteral(".damaged-"));
            QVERIFY2(at > 0, qPrintable(notice));
            aside = notice.mid(at);
            QTest::qWait(500);
            shootNotice(client, QStringLiteral("storedamagedwhilerunning"));
            // Every message shown is in the fresh store already.
            QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("msgbody like 'after %'")), 20, 10000);
            QCOMPARE(storeNotices(client), 1);
            QVERIFY(client.running());
        }
        // The client has ended: every message, old and new, is in the store.
        QCOMPARE(count(QStringLiteral("msgbody='before' or msgbody like 'after %'")), sent);
        // 12000 old rows and 21 sent ones: the fresh store must have taken over the old messages
        // too, not just the new.
        QCOMPARE(count(QStringLiteral("1")), OldRows + sent);
        QCOMPARE(sqlite(store, QStringLiteral("pragma quick_check")), QStringList{QStringLiteral("ok")});
        QVERIFY2(QFileInfo(aside).isFile(), qPrintable(aside));
    }

    void storeOfTheWrongKindEndsInAWorkingStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "link";
        QTest::newRow("immutable file") << "immutable";
    }
    // Three kinds can be renamed, so they go aside and a new store takes the old name. An
    // immutable file cannot be, so the client has to work in a second file ending in .new and
    // leave the first in place.
    void storeOfTheWrongKindEndsInAWorkingStore()
    {
        QFETCH(QString, kind);
        Home home;
        QVERIFY(prepareHome(home, m_server, m_server.port()));
        const QString store = storePath(home);
        const QByteArray path = QFile::encodeName(store);
        QVERIFY(QDir().mkpath(QFileInfo(store).path()));
        // The flag would keep even root from deleting the file, so it is cleared on each way out,
        // a skip included. Declared after `home`, the guard runs before that object is destroyed.
        auto unfreeze = qScopeGuard([&] {
            if (kind == "immutable")
                QProcess::execute(QStringLiteral("chattr"), {"-i", store});
        });
        QStringList oldRows;
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(store));
        } else if (kind == "fifo") {
            // Opening a FIFO for reading normally blocks until a writer comes, so a careless open
            // would hang the client.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == "link") {
            // This device has no end: a client that read it through would not finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), store));
        } else {
            sqlite(store, CreateTables
                              + QStringLiteral("insert into message values(7,'lily',1,'lily','demo','old','',"
                                               "'2026/01/01 00:00:00','','',9,0,0,'',1,'#000000');"));
            oldRows = sqlite(store, QStringLiteral("select msgbody from message"));
            QCOMPARE(oldRows, QStringList{QStringLiteral("old")});
            if (QProcess::execute(QStringLiteral("chattr"), {"+i", store}) != 0)
                QSKIP("this file system (or user) cannot make a file immutable");
        }

        QString working;
        {
            Client client(home);
            QTRY_VERIFY2_WITH_TIMEOUT(client.count(friendsLine()) == 1, qPrintable(client.log().right(900)), LoginWaitMs);
            QTRY_VERIFY2_WITH_TIMEOUT(storeNotices(client) == 1, qPrintable(client.log().right(900)), 10000);
            const QString notice = storeNotice(client);
            working = kind == "immutable" ? store + QStringLiteral(".new") : store;
            QVERIFY2(notice.contains(kind == "immutable" ? working : store + QStringLiteral(".damaged-")),
                     qPrintable(notice));
            QTest::qWait(500);
            shootNotice(client, QStringLiteral("storewrongkind-") + kind);

            ChatPeer peer(m_server, Friend, FriendPassword, Account);
            QVERIFY(peer.ensureOnline());
            const int shownBefore = int(shownIds(client.lines()).size());
            peer.send(QStringLiteral("hello"));
            QTRY_VERIFY2_WITH_TIMEOUT(shownIds(client.lines()).size() == shownBefore + 1, qPrintable(client.log().right(900)),
                                      20000);
            QCOMPARE(storeNotices(client), 1);
        }
        // For the immutable file this is old, then hello, so its row was copied into the new
        // store; the other kinds had no rows and give just hello.
        QCOMPARE(sqlite(working, QStringLiteral("select msgbody from message order by id")),
                 oldRows + QStringList{QStringLiteral("hello")});
        // What stood at the store's name is as it was, aside or in place.
        const QStringList asides =
            QDir(QFileInfo(store).path()).entryList({QStringLiteral("msginfo1_60.db.damaged-*")},
                                                    QDir::AllEntries | QDir::System | QDir::Hidden);
        struct stat st;
        if (kind == "immutable") {
            QCOMPARE(asides, QStringList());
            QCOMPARE(::lstat(path.constData(), &st), 0);
            QVERIFY(S_ISREG(st.st_mode));
        } else {
            // QDir::System in the filter is needed for this count, since Qt leaves out FIFOs and
            // device files without it.
            QCOMPARE(asides.size(), 1);
            const QByteArray aside = QFile::encodeName(QFileInfo(store).path() + "/" + asides.at(0));
            // lstat looks at the entry itself; stat would follow the link and report the device
            // /dev/zero.
            QCOMPARE(::lstat(aside.constData(), &st), 0);
            QVERIFY(kind == "folder" ? S_ISDIR(st.st_mode) : kind == "fifo" ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
        }
    }
};

QTEST_MAIN(TestStoreTrouble)
#include "tst_storetrouble.moc"
