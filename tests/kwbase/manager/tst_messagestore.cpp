/*
 * Checks the message store on disk: layout, file rights, id counter, migration of an older layout,
 * and recovery when the file is damaged or is no plain file. Tests prepare or spoil the file from
 * outside, with sqlite() or plain file access, load it through the shared ZKMessageManager and
 * compare memory, signals and the file. init() resets the manager, and each test takes an unused
 * user name and so a store file of its own. Within a test, clear(true) and another
 * loadMessageSqlite() stand for a later login.
 */
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "fifotripwire.h"

#include "lvtestenv.h"
#include "storetesthelpers.h"
#include "zkmessagemanager.h"

using namespace storetest;

namespace {
// Gives an empty array for a missing or unreadable file as well as for an empty one, so a caller
// that must tell these apart has to check for the file itself.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Lets lists of ids be used as a column type in the data tables, where values travel as QVariant
// and are read back with QFETCH.
Q_DECLARE_METATYPE(QList<qint64>)

class TestMessageStore : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    ZKMessageManager *mm = nullptr;
    int m_userSeq = 0;

    // The number is not reset between tests, so the names run store1, store2 and so on, and a file
    // left by one test is not loaded by another.
    QString freshUser() { return QStringLiteral("store%1").arg(++m_userSeq); }

    // A store file of the current layout holding rows with these ids.
    void writeRows(const QString &user, const QList<qint64> &ids, int type = 1, const QString &isread = "1")
    {
        QString sql = QStringLiteral(
            "create table message(id int primary key,name varchar, type int, msgfrom varchar, msgto varchar, "
            "msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,fontfamily varchar,fontsize int,"
            "fontitalic bool,fontbold bool,filenames varchar,isread bool,color varchar);");
        // The id fills both places marked %1, so row 7 has the body "b7". The isread text goes in
        // without quotes: "0" and "1" become numbers in the column.
        for (qint64 id : ids)
            sql += QStringLiteral("insert into message values(%1,'peer',%2,'peer','me','b%1','','2026/01/01 00:00:00',"
                                  "'','',9,0,0,'',%3,'#000000');").arg(id).arg(type).arg(isread);
        bool ok = false;
        sqlite(storeFile(user), sql, &ok);
        QVERIFY(ok);
    }

private slots:
    void initTestCase() { mm = ZKMessageManager::mmInstance(); }
    void init() { resetManager(); }

    void firstLoginCreatesTheMessageTable()
    {
        const QString user = freshUser();
        mm->loadMessageSqlite(user);
        QVERIFY(QFile::exists(storeFile(user)));
        // The exact text matters because the tests here write the same layout by hand with
        // writeRows(). A change of columns has to be made in both places.
        QCOMPARE(sqlite(storeFile(user), QStringLiteral(".schema message")),
                 QStringLiteral("CREATE TABLE message(id int primary key,name varchar, type int, msgfrom varchar, "
                                "msgto varchar, msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,"
                                "fontfamily varchar,fontsize int,fontitalic bool,fontbold bool,filenames varchar,"
                                "isread bool,color varchar);"));
        // The mark file belongs to migration. A store created with all its columns does not get
        // one.
        QVERIFY(!QFile::exists(markFile(user)));
        QCOMPARE(mm->produceMessageId(), 1);
        QList<ZKMessage> out;
        QVERIFY(!mm->getMessageOfUser(QStringLiteral("anyone"), out));
        // A crash of the program must not damage the file: write-ahead log.
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("pragma journal_mode")), QStringLiteral("wal"));
    }

    void storeFilesAreTheUsersAlone_data()
    {
        QTest::addColumn<bool>("existing"); // a store an older version left readable by others
        QTest::newRow("first login") << false;
        QTest::newRow("readable store of an older version") << true;
    }
    void storeFilesAreTheUsersAlone()
    {
        QFETCH(bool, existing);
        const QString user = freshUser();
        const QString file = storeFile(user);
        if (existing) {
            bool ok = false;
            // The file is created in write-ahead mode and holds a table other than the message
            // table, so the load meets an existing store and still has to create its own table in
            // it.
            sqlite(file, QStringLiteral("pragma journal_mode=wal; create table t(x); insert into t values(1);"), &ok);
            QVERIFY(ok);
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                    | QFile::ReadOther));
        }
        mm->loadMessageSqlite(user);
        // The insert makes SQLite write to its log, so that the -wal file exists and its rights
        // can be checked as well.
        mm->insertOneToSqlite(received(QStringLiteral("amy"), user, QStringLiteral("hello")));
        // For a file that belongs to the current user, Qt reports the rights twice, as Owner and
        // as User. Both pairs have to be in the expected value for an exact comparison.
        const auto privateOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        // The -wal file holds copies of message pages, so it needs the same rights as the store. A
        // companion file that does not exist is skipped, but the check after the loop makes sure
        // that -wal was among those looked at.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString one = file + QLatin1String(suffix);
            if (QFile::exists(one))
                QVERIFY2(QFile::permissions(one) == privateOnly, qPrintable(one));
        }
        QVERIFY(QFile::exists(file + QStringLiteral("-wal")));
    }

    void olderLayoutGainsColumnsOnceAndIsMarked()
    {
        const QString user = freshUser();
        const QString file = storeFile(user);
        bool ok = false;
        // This layout has 14 columns; isread and color are missing. The load has to add them
        // without losing the two rows.
        sqlite(file, QStringLiteral(
            "create table message(id int primary key,name varchar, type int, msgfrom varchar, msgto varchar, "
            "msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,fontfamily varchar,fontsize int,"
            "fontitalic bool,fontbold bool,filenames varchar);"
            "insert into message values(1,'ann',1,'ann','me','hello','','2025/05/05 10:00:00','Ann','Serif',12,1,0,'');"
            "insert into message values(2,'ann',0,'me','ann','hi back','','2025/05/05 10:01:00','','Serif',12,0,1,'');"),
            &ok);
        QVERIFY(ok);

        QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
        mm->loadMessageSqlite(user);
        QSettings mark(markFile(user), QSettings::IniFormat);
        QCOMPARE(mark.value("RevertSqlite").toBool(), true);
        // Migrated rows carry the word true in isread, whereas new rows carry 0 or 1. Whatever
        // reads the column has to accept both forms.
        QCOMPARE(sqlite(file, QStringLiteral("select id,isread,color from message order by id")),
                 QStringLiteral("1|true|#000000\n2|true|#000000"));
        QList<ZKMessage> out;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("ann"), out));
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).msgbody, std::string("hello"));
        QCOMPARE(out.at(0).font.pointSize(), 12);
        QVERIFY(out.at(0).font.italic());
        QVERIFY(out.at(1).font.bold());
        QVERIFY(out.at(0).isread);
        mm->setLogined();
        QCOMPARE(chat.count(), 0); // migrated rows count as read

        // A later login finds the mark and leaves the table alone.
        mm->setCanceled();
        mm->clear(true);
        mm->loadMessageSqlite(user);
        // The query gives one row per column: the 14 old ones and the two added make 16, and the
        // second load leaves it at that.
        QCOMPARE(sqlite(file, QStringLiteral("select count(*) from pragma_table_info('message')")), QStringLiteral("16"));
        QVERIFY(mm->getMessageOfUser(QStringLiteral("ann"), out));
        QCOMPARE(out.size(), 2);
    }

    void currentLayoutWithoutMarkIsNeverMarked()
    {
        const QString user = freshUser();
        // The file already has all its columns, so neither the first load nor the second has
        // anything to add, and no mark is written.
        writeRows(user, {1, 2});
        mm->loadMessageSqlite(user);
        mm->clear(true);
        mm->loadMessageSqlite(user);
        QVERIFY(!QFile::exists(markFile(user)));
    }

    void nextIdLiesAboveStoredRows_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<int>("next");
        // The largest id counts, not that of the last row: 9 gives 10 although 7 was inserted
        // last.
        QTest::newRow("5 9 7") << QList<qint64>{5, 9, 7} << 10;
        QTest::newRow("1 2 1000000") << QList<qint64>{1, 2, 1000000} << 1000001;
        // The next id lies above both the largest id and the number of rows. Here the largest id
        // is 1 but there are three rows, so the next one is 4. An empty table has neither, which
        // gives 1.
        QTest::newRow("all below the row count") << QList<qint64>{-5, 0, 1} << 4;
        QTest::newRow("empty table") << QList<qint64>{} << 1;
    }
    void nextIdLiesAboveStoredRows()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(int, next);
        const QString user = freshUser();
        writeRows(user, ids);
        mm->loadMessageSqlite(user);
        QCOMPARE(mm->produceMessageId(), next);
        QCOMPARE(mm->produceMessageId(), next + 1);
    }

    void idsAreNeverGivenTwiceAcrossSessions()
    {
        const QString user = freshUser();
        mm->loadMessageSqlite(user);
        // Ids used by sends that never got a receipt are not in the table.
        QList<int> first;
        // The ids are taken without storing any message, so the table stays empty. The next
        // session can only stay above them if the counter itself is kept in some other form than
        // rows.
        for (int i = 0; i < 100; ++i)
            first.append(mm->produceMessageId());
        mm->clear(true);
        mm->loadMessageSqlite(user);
        const int next = mm->produceMessageId();
        QVERIFY2(next > first.last(), qPrintable(QStringLiteral("%1 after %2").arg(next).arg(first.last())));
    }

    void idsPast2To31AreStoredWhole()
    {
        const QString user = freshUser();
        // This is 4294967303. The received message gets 4294967304, which would become 8 if it
        // were cut to 32 bits, so comparing the whole number shows whether any step narrowed it.
        const qint64 last = (qint64(1) << 32) + 7; // past what 32 bits hold
        writeRows(user, {last});
        mm->loadMessageSqlite(user);
        // A received message takes the next id, and the row keeps all of it.
        mm->setMessageStazan(received(QStringLiteral("ann"), user, QStringLiteral("counted")), -1);
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select id from message where msgbody='counted'")),
                 QString::number(last + 1));

        // A sent message under such an id is stored when its receipt comes.
        const std::string sentId = std::to_string(last + 2);
        // The id is entered as waiting and given its peer before the message is recorded. The
        // receipt then has to find the message by the text of an id that does not fit into 32
        // bits.
        mm->setSendedMsgStatus(sentId, false);
        mm->setSendedMsgPeer(sentId, QStringLiteral("ann@") + kw::server);
        mm->setMessageStazan(sent(last + 2, user, QStringLiteral("ann"), QStringLiteral("out")), -1);
        QVERIFY(mm->acceptReceipt(sentId, QStringLiteral("ann@") + kw::server));
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select id from message where msgbody='out'")),
                 QString::number(last + 2));
        // A large number forced into a signed 32-bit value can come out negative, so no such row
        // may exist.
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select count(*) from message where id<0")),
                 QStringLiteral("0"));
    }

    void unreadReceivedRowsWaitForLoginSentRowsNever()
    {
        const QString user = freshUser();
        const QString file = storeFile(user);
        writeRows(user, {});
        bool ok = false;
        // Row 1 is sent and unread, row 2 received and unread, row 3 read with the word true, and
        // row 4 a request unread with the word false. Only rows 2 and 4 may be released at login.
        sqlite(file, QStringLiteral(
            "insert into message values(1,'bob',0,'me','bob','mine','','2026/01/01 00:00:01','','',9,0,0,'',0,'#000000');"
            "insert into message values(2,'bob',1,'bob','me','unread','','2026/01/01 00:00:02','','',9,0,0,'',0,'#000000');"
            "insert into message values(3,'bob',1,'bob','me','seen','','2026/01/01 00:00:03','','',9,0,0,'','true','#000000');"
            "insert into message values(4,'carl',2,'carl','me','add me','','2026/01/01 00:00:04','','',9,0,0,'','false','#000000');"),
            &ok);
        QVERIFY(ok);
        QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
        mm->loadMessageSqlite(user);
        QCOMPARE(chat.count(), 0);
        mm->setLogined();
        QCOMPARE(chat.count(), 2);
        QCOMPARE(chat.at(0).at(0).value<ZKMessage>().msgbody, std::string("unread"));
        QCOMPARE(chat.at(1).at(0).value<ZKMessage>().msgbody, std::string("add me"));
        QList<ZKMessage> bob;
        mm->getMessageOfUser(QStringLiteral("bob"), bob);
        // All three rows of this partner are in memory, whether they were released at login or
        // not: waiting for the login concerns the signals, not the history.
        QCOMPARE(bob.size(), 3);
        QCOMPARE(bob.at(2).isread, true); // the word true reads as read
    }

    void insertedRowsCarryEveryColumn()
    {
        const QString user = freshUser();
        mm->loadMessageSqlite(user);
        // Quotes and a statement inside the text would break an insert put together from strings.
        // The row must come back with exactly this text, and the table must still be there.
        ZKMessage m = received(QStringLiteral("dora"), user, QStringLiteral("x'); drop table message; --"));
        m.id = 77;
        m.nick = "Do'ra";
        m.msgformat = "<b>\"fmt\"</b>";
        m.font.setFamily(QStringLiteral("DejaVu Sans"));
        m.font.setPointSize(14);
        m.font.setItalic(true);
        m.color = "#123456";
        // Each pair is a file name and its content. The column takes only the names, and each name
        // is followed by the character U+FFFC, the last one too.
        m.filenames = {{"a.png", "AAAA"}, {"b.jpg", "BBBB"}};
        mm->insertOneToSqlite(m);
        QCOMPARE(sqlite(storeFile(user), QStringLiteral(
                     "select id,name,type,msgfrom,msgto,msgbody,msgformat,msgtime,nick,fontfamily,fontsize,"
                     "fontitalic,fontbold,isread,color from message")),
                 QStringLiteral("77|dora|1|dora|%1|x'); drop table message; --|<b>\"fmt\"</b>|2026/01/02 03:04:05|"
                                "Do'ra|DejaVu Sans|14|1|0|0|#123456").arg(user));
        // Compared as hex because the separator is three bytes in UTF-8 (EF BF BC), which a text
        // output might show differently. SQLite's hex() writes capital letters, hence toUpper().
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select hex(filenames) from message")),
                 QString::fromLatin1(QStringLiteral("a.png\uFFFCb.jpg\uFFFC").toUtf8().toHex().toUpper()));
    }

    void broadcastAndSentRowsAreStoredRead_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("isread");
        // Only an ordinary received message is stored unread. Broadcasts and sent messages are
        // stored read, so a later login does not release them as waiting messages.
        QTest::newRow("received") << 1 << "eve" << "0";
        QTest::newRow("broadcast") << 1 << "BROADCAST" << "1";
        QTest::newRow("sent") << 0 << "me" << "1";
    }
    void broadcastAndSentRowsAreStoredRead()
    {
        QFETCH(int, type);
        QFETCH(QString, from);
        QFETCH(QString, isread);
        const QString user = freshUser();
        mm->loadMessageSqlite(user);
        ZKMessage m = received(from, QStringLiteral("peer"), QStringLiteral("x"));
        m.type = type;
        m.id = 5;
        mm->insertOneToSqlite(m);
        // The name column holds the other side of the conversation: the recipient for a sent
        // message (type 0) and the sender otherwise.
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select name,isread from message")),
                 (type == 0 ? QStringLiteral("peer|") : from + QLatin1Char('|')) + isread);
    }

    void duplicateIdLeavesTheStoredRow()
    {
        const QString user = freshUser();
        mm->loadMessageSqlite(user);
        ZKMessage m = received(QStringLiteral("fay"), user, QStringLiteral("first"));
        m.id = 3;
        mm->insertOneToSqlite(m);
        m.msgbody = "second";
        // The id is the primary key, so the second insert under id 3 is refused and the first text
        // stays. Storing a message again can therefore not overwrite it.
        mm->insertOneToSqlite(m);
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select msgbody from message")), QStringLiteral("first"));
    }

    // Rows in store order, "family,size,italic,bold" each; every row must
    // come back with its own font, whatever the rows before it had.
    void eachRowLoadsItsOwnFont_data()
    {
        QTest::addColumn<QStringList>("fonts");
        QTest::newRow("same font repeated") << QStringList{"Serif,12,1,0", "Serif,12,1,0", "Serif,12,1,0"};
        QTest::newRow("size changes") << QStringList{"Serif,12,0,0", "Serif,14,0,0", "Serif,12,0,0"};
        QTest::newRow("family changes") << QStringList{"Serif,12,0,0", "Sans,12,0,0", "Serif,12,0,0"};
        QTest::newRow("style changes") << QStringList{"Serif,12,1,0", "Serif,12,0,1", "Serif,12,1,1", "Serif,12,0,0"};
        QTest::newRow("flags as words") << QStringList{"Serif,12,true,false", "Serif,12,false,true", "Serif,12,true,false"};
        // The order A, B, C, B, A returns to fonts seen before. It would show a load that carries
        // over the font of the previous row or mixes up fonts it has met already.
        QTest::newRow("earlier font comes back") << QStringList{"A,9,0,0", "B,10,1,0", "C,11,0,1", "B,10,1,0", "A,9,0,0"};
    }

    void eachRowLoadsItsOwnFont()
    {
        QFETCH(QStringList, fonts);
        const QString user = freshUser();
        writeRows(user, {});
        QString sql;
        for (int i = 0; i < fonts.size(); ++i) {
            const QStringList f = fonts.at(i).split(QLatin1Char(','));
            // The flags are written in quotes. The column type turns '1' into a number, while
            // 'true' stays a word, so the rows with words really test the text form.
            sql += QStringLiteral("insert into message values(%1,'hal',1,'hal','me','m%1','','t','','%2',%3,'%4','%5','',1,"
                                  "'#000000');").arg(i + 1).arg(f.at(0), f.at(1), f.at(2), f.at(3));
        }
        bool ok = false;
        sqlite(storeFile(user), sql, &ok);
        QVERIFY(ok);
        mm->loadMessageSqlite(user);
        QList<ZKMessage> out;
        mm->getMessageOfUser(QStringLiteral("hal"), out);
        QCOMPARE(out.size(), fonts.size());
        for (int i = 0; i < fonts.size(); ++i) {
            const QStringList f = fonts.at(i).split(QLatin1Char(','));
            // Expects what the load has to do: both 1 and true mean set, and anything else means
            // not set.
            const auto flag = [](const QString &v) { return v == QLatin1String("1") || v == QLatin1String("true"); };
            const QFont &font = out.at(i).font;
            // The body carries the row's number, which makes sure that a font is compared with the
            // row it was written in and not with another one.
            QCOMPARE(QString::fromStdString(out.at(i).msgbody), QStringLiteral("m%1").arg(i + 1));
            QCOMPARE(font.family(), f.at(0));
            QCOMPARE(font.pointSize(), f.at(1).toInt());
            QCOMPARE(font.italic(), flag(f.at(2)));
            QCOMPARE(font.bold(), flag(f.at(3)));
        }
    }

    void pictureNamesLoadWithoutEmptyParts()
    {
        const QString user = freshUser();
        writeRows(user, {});
        bool ok = false;
        // 65532 is U+FFFC, the separator between names. Splitting the text at it gives one.png, an
        // empty part, two.jpg and another empty part; the two empty ones must not become pictures.
        sqlite(storeFile(user), QStringLiteral("insert into message values(1,'gil',1,'gil','me','p','','t','','',9,0,0,"
                                               "'one.png' || char(65532) || char(65532) || 'two.jpg' || char(65532),1,'#000000')"),
               &ok);
        QVERIFY(ok);
        mm->loadMessageSqlite(user);
        QList<ZKMessage> out;
        mm->getMessageOfUser(QStringLiteral("gil"), out);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).filenames.size(), 2);
        QCOMPARE(out.at(0).filenames.at(0).first, std::string("one.png"));
        QCOMPARE(out.at(0).filenames.at(1).first, std::string("two.jpg"));
        // Only names are kept in the row, so the content part of a loaded picture is empty.
        QVERIFY(out.at(0).filenames.at(1).second.empty());
    }

    void answeringARequestIsRecorded_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("row");
        // For a friend request the color column takes the answer, here "accept". For an add-friend
        // notice the answer is not stored and the color stays as it was. Both become read, written
        // as the word true.
        QTest::newRow("friend request") << 2 << "true|accept";
        QTest::newRow("add-friend notice") << 3 << "true|#000000";
    }
    void answeringARequestIsRecorded()
    {
        QFETCH(int, type);
        QFETCH(QString, row);
        const QString user = freshUser();
        mm->loadMessageSqlite(user);
        ZKMessage m = received(QStringLiteral("hal"), user, QStringLiteral("hi"));
        m.type = type;
        mm->setMessageStazan(m, -1);
        QList<ZKMessage> out;
        mm->getMessageOfUser(QStringLiteral("hal"), out);
        QCOMPARE(out.size(), 1);
        mm->setRequestOrResultMsgStatus(out.at(0), QStringLiteral("accept"));
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select isread,color from message")), row);
        mm->getMessageOfUser(QStringLiteral("hal"), out);
        QVERIFY(out.at(0).isread);
        // Takes everything after the first bar of the expected row, "accept" or "#000000", so the
        // copy in memory is held to the same value as the store.
        QCOMPARE(QString::fromStdString(out.at(0).color), row.section('|', 1));
    }

    void readFlagsChangeInOneBatch()
    {
        const QString user = freshUser();
        // Three unread rows, of which the first and the third are changed below. The one in the
        // middle must keep its 0, which shows that only the messages passed in are touched.
        writeRows(user, {1, 2, 3}, 1, "0");
        mm->loadMessageSqlite(user);
        QList<ZKMessage> out;
        mm->getMessageOfUser(QStringLiteral("peer"), out);
        mm->setReadStatusInSqlite({out.at(0), out.at(2)}, true);
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select isread from message order by id")),
                 QStringLiteral("true\n0\ntrue"));
        // A closed store is opened again on the file last set.
        mm->clear(false);
        mm->setReadStatusInSqlite({out.at(0)}, false);
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select isread from message where id=1")), QStringLiteral("false"));
    }

    void insertAfterClearDoesNotReopen()
    {
        const QString user = freshUser();
        mm->loadMessageSqlite(user);
        // clear(false) closes the store. Unlike setReadStatusInSqlite(), an insert does not open
        // it again, so this late message is dropped and the table stays empty.
        mm->clear(false);
        ZKMessage m = received(QStringLiteral("ivy"), user, QStringLiteral("late"));
        m.id = 9;
        mm->insertOneToSqlite(m);
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select count(*) from message")), QStringLiteral("0"));
    }

    // Loaded on a thread of its own: the rows arrive and the caller hears of
    // it once, on its own thread; a load that a clear or a later load made
    // stale neither fills memory nor calls back.
    void storeLoadsOffTheCallersThread()
    {
        const QString user = freshUser();
        writeRows(user, {1, 2, 3});
        // The callback runs on the thread this object belongs to, which is why the test compares
        // the running thread with the one of the context.
        QObject context;
        int calls = 0;
        bool onCallersThread = false;
        mm->loadMessageSqliteLater(user, &context, [&] {
            ++calls;
            onCallersThread = QThread::currentThread() == context.thread();
        });
        // Runs events while it waits. The callback is delivered through this thread's event loop
        // and could not arrive if the thread simply blocked.
        QTRY_COMPARE(calls, 1);
        QVERIFY(onCallersThread);
        QList<ZKMessage> rows;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("peer"), rows));
        QCOMPARE(rows.size(), 3);

        // Made stale by clear(true) at once, or by a later load; the last
        // load is taken, and shows that the stale ones never were.
        const QString other = freshUser();
        writeRows(other, {7});
        mm->clear(true);
        mm->loadMessageSqliteLater(user, &context, [&] { ++calls; });
        mm->clear(true);
        mm->loadMessageSqliteLater(user, &context, [&] { ++calls; });
        // Adds 10 where the stale loads would add 1. Starting from the 1 of the first part, only
        // 11 means that this callback ran once and none of the others did.
        mm->loadMessageSqliteLater(other, &context, [&] { calls += 10; });
        QTRY_COMPARE(calls, 11);
        // One more round of events gives a stale callback that is still queued the chance to show
        // itself before the count is compared again.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 11);
        QVERIFY(mm->getMessageOfUser(QStringLiteral("peer"), rows));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).id, qint64(7));
        // The store left open is the last load's own.
        mm->setMessageStazan(received(QStringLiteral("ivy"), other, QStringLiteral("new")), -1);
        mm->clear(true);
        // One row written at the start and the message just received make 2. The first user's file
        // still has its 3 rows, so the message did not go to the store of a stale load.
        QCOMPARE(sqlite(storeFile(other), QStringLiteral("select count(*) from message")), QStringLiteral("2"));
        QCOMPARE(sqlite(storeFile(user), QStringLiteral("select count(*) from message")), QStringLiteral("3"));
    }

    // Whatever stands at the store's name that is not a plain file taking
    // writes (a folder, a FIFO, a link to a device, a file that refuses
    // writes) is never opened nor changed: it goes aside as it is, or, when
    // it cannot be moved, the store lives beside it. Either way the next
    // message is stored where the next login finds it, and the player is
    // told once.
    void wrongKindOfStoreEndsInAWorkingStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("trouble");
        QTest::newRow("folder") << "folder" << int(ZKMessageStore::WrongKind);
        QTest::newRow("FIFO") << "fifo" << int(ZKMessageStore::WrongKind);
        QTest::newRow("link to /dev/zero") << "link" << int(ZKMessageStore::WrongKind);
        // An immutable file cannot be renamed, so this is the one kind that stays in place and is
        // reported with another code.
        QTest::newRow("immutable file") << "immutable" << int(ZKMessageStore::Unmovable);
    }
    void wrongKindOfStoreEndsInAWorkingStore()
    {
        QFETCH(QString, kind);
        QFETCH(int, trouble);
        const QString user = freshUser();
        const QString file = storeFile(user);
        const QByteArray path = QFile::encodeName(file);
        std::unique_ptr<FifoTripwire> tripwire;
        QByteArray bytesBefore;
        // Declared before the file is frozen and run however the test ends, because a file left
        // immutable could not be deleted afterwards.
        auto unfreeze = qScopeGuard([&] {
            if (kind == "immutable")
                QProcess::execute(QStringLiteral("chattr"), {"-i", file});
        });
        if (kind == "folder") {
            // A file is put inside so that the check further down can tell that the folder was
            // moved with its content and not replaced by an empty one.
            QVERIFY(QDir().mkpath(file));
            QFile inside(file + "/inside");
            QVERIFY(inside.open(QIODevice::WriteOnly));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            // Watched under a second name: the store's own name soon holds a file.
            QCOMPARE(::link(path.constData(), (path + ".watched").constData()), 0);
            // Both names belong to the same FIFO. An open through the store's name would therefore
            // be noticed even after that name has been given to a new file.
            tripwire = std::make_unique<FifoTripwire>(file + ".watched");
        } else if (kind == "link") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        } else {
            // (A file of the user's own that only lacks the rights is given
            // them back, 0600, as every file of the store: it is no case here.)
            writeRows(user, {1, 2, 3});
            bytesBefore = contentOf(file);
            // Setting this attribute needs special rights and a file system that supports it, so
            // the case is skipped where chattr fails.
            if (QProcess::execute(QStringLiteral("chattr"), {"+i", file}) != 0)
                QSKIP("this file system (or user) cannot make a file immutable");
        }

        mm->loadMessageSqlite(user);
        // Taking the notice also clears it, so it has to be kept in a variable for the checks
        // below; the second call already gets an empty one.
        const ZKMessageManager::StoreNotice notice = mm->takeStoreNotice();
        QCOMPARE(int(notice.trouble), trouble);
        QVERIFY(mm->takeStoreNotice().isEmpty()); // told once

        struct stat st;
        if (kind == "immutable") {
            // Left where it was, unchanged; its rows are in the store beside it.
            QCOMPARE(notice.path, file + ".new");
            QCOMPARE(contentOf(file), bytesBefore);
        } else {
            QVERIFY2(notice.path.startsWith(file + ".damaged-"), qPrintable(notice.path));
            const QByteArray aside = QFile::encodeName(notice.path);
            // lstat() looks at the entry itself. stat() would follow the link and describe
            // /dev/zero.
            QCOMPARE(::lstat(aside.constData(), &st), 0);
            if (kind == "folder")
                QVERIFY(QFileInfo::exists(notice.path + "/inside"));
            else if (kind == "fifo")
                QVERIFY(S_ISFIFO(st.st_mode));
            else
                QCOMPARE(QFileInfo(notice.path).symLinkTarget(), QStringLiteral("/dev/zero"));
        }
        if (tripwire)
            QVERIFY(!tripwire->tripped());
        // Only the immutable case fills bytesBefore, so a value here means that the old file could
        // be read. Its three rows must then have been carried into the store beside it.
        if (!bytesBefore.isEmpty()) {
            QList<ZKMessage> old;
            QVERIFY(mm->getMessageOfUser(QStringLiteral("peer"), old));
            QCOMPARE(old.size(), 3);
        }

        mm->setMessageStazan(received(QStringLiteral("ivy"), user, QStringLiteral("kept")), -1);
        mm->clear(true);
        mm->loadMessageSqlite(user);
        // The second login finds a working store and has nothing to report, also when that store
        // is the one beside the immutable file.
        QVERIFY(mm->takeStoreNotice().isEmpty());
        QList<ZKMessage> again;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("ivy"), again));
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.at(0).msgbody, std::string("kept"));
        mm->getMessageOfUser(QStringLiteral("peer"), again);
        // The three old rows come back only in the immutable case. The other kinds never held any
        // messages.
        QCOMPARE(again.size(), bytesBefore.isEmpty() ? 0 : 3);
        if (kind == "immutable")
            QCOMPARE(contentOf(file), bytesBefore);
        else
            QCOMPARE(sqlite(file, QStringLiteral("pragma quick_check")), QStringLiteral("ok"));
    }

    // Pages of the store are overwritten while the program runs, where the
    // keys of received messages lie and no read since the login went: the
    // next writes fail. Nothing is lost: the damaged file goes aside, every
    // message in memory (this session's and the loaded ones) is in the fresh
    // store, and the player is told once.
    void storeDamagedDuringTheSessionLosesNothing()
    {
        const QString user = freshUser();
        const QString file = storeFile(user);
        // The number makes the key table large: 12000 keys of 32 bytes are 384,000 bytes, at least
        // 94 pages of 4096 bytes. The check for more than 50 leaf pages below makes sure the
        // damage covers a good part of the file.
        constexpr int OldRows = 12000;
        bool ok = false;
        sqlite(file,
               QStringLiteral(
                   "create table message(id int primary key,name varchar, type int, msgfrom varchar, msgto varchar, "
                   "msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,fontfamily varchar,fontsize int,"
                   "fontitalic bool,fontbold bool,filenames varchar,isread bool,color varchar);"
                   "create table received_keys(key blob primary key) without rowid;"
                   "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                   "insert into received_keys select randomblob(32) from n;"
                   "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                   "insert into message select i,'peer',1,'peer','me',printf('old-%05d-%.280c',i,'x'),"
                   "'','2026/01/01 00:00:00','','',9,0,0,'',1,'#000000' from n;")
                   .arg(OldRows),
               &ok);
        QVERIFY(ok);
        // dbstat lists the pages of the database file with the table they belong to. The leaf
        // pages of the key table are where the keys are, and their numbers say which places to
        // overwrite.
        const QStringList keyLeaves =
            sqlite(file, QStringLiteral("select pageno from dbstat where name='received_keys' and pagetype='leaf'"))
                .split('\n');
        const int pageSize = sqlite(file, QStringLiteral("pragma page_size")).toInt();
        QVERIFY(keyLeaves.size() > 50);

        mm->loadMessageSqlite(user);
        QVERIFY(mm->takeStoreNotice().isEmpty());
        QSignalSpy told(mm, &ZKMessageManager::signalStoreNotice);
        int sent = 0;
        // The hash of the body gives a 32-byte key, the same size as the prepared ones and
        // different for each text, so no message is taken for a repeated delivery. The counter
        // goes up with each message and is what the later checks compare with.
        auto receive = [&](const QString &body) {
            mm->setMessageStazan(received(QStringLiteral("lily"), user, body), -1,
                                 QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256));
            ++sent;
        };
        receive(QStringLiteral("before 1"));
        receive(QStringLiteral("before 2"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            for (const QString &page : keyLeaves) {
                // SQLite counts pages from 1, so page n begins at (n - 1) times the page size:
                // page 3 of 4096 bytes begins at 8192. The manager has the store open while these
                // bytes change.
                f.seek(qint64(page.toInt() - 1) * pageSize);
                f.write(QByteArray(pageSize, '\xa5'));
            }
        }
        for (int i = 1; i <= 20; ++i)
            receive(QStringLiteral("after %1").arg(i));

        // Twenty messages follow the damage but there is one report: after the change to the fresh
        // store the remaining writes go through.
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(0).toInt(), int(ZKMessageStore::Damaged));
        const QString aside = told.at(0).at(1).toString();
        QVERIFY2(aside.startsWith(file + ".damaged-"), qPrintable(aside));
        QList<ZKMessage> shown;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("lily"), shown));
        // Two messages from before the damage and twenty from after it make 22, none missing and
        // none doubled in memory.
        QCOMPARE(shown.size(), sent);

        mm->clear(true);
        QCOMPARE(sqlite(file, QStringLiteral("select count(*) from message where msgfrom='lily'")).toInt(), sent);
        // 12000 loaded rows and 22 new ones make 12022. The old rows must be in the fresh store as
        // well, although they were not written in this session.
        QCOMPARE(sqlite(file, QStringLiteral("select count(*) from message")).toInt(), OldRows + sent);
        QCOMPARE(sqlite(file, QStringLiteral("pragma quick_check")), QStringLiteral("ok"));
        QVERIFY(QFileInfo::exists(aside));
        mm->loadMessageSqlite(user);
        QVERIFY(mm->takeStoreNotice().isEmpty());
        mm->getMessageOfUser(QStringLiteral("lily"), shown);
        QCOMPARE(shown.size(), sent);
        QCOMPARE(shown.last().msgbody, std::string("after 20"));
    }

    // A damaged store is set aside byte for byte under a name of its own, the
    // rows that still read are carried into a fresh store, and the next
    // message is stored where the next login finds it.
    void damagedStoreIsSetAsideAndWhatReadsIsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rowsBefore");
        // A lower limit, not an exact number, because the overwritten page takes the neighbours of
        // row 1000 with it. With 1200 rows and a limit of 1150, up to 50 may be lost.
        QTest::addColumn<int>("fewestKept");
        QTest::addColumn<QList<qint64>>("kept");
        QTest::addColumn<QList<qint64>>("lost");
        // 1,200 rows of some 300 bytes each: a dozen to a page.
        QTest::newRow("page in the middle overwritten")
            << "page" << 1200 << 1150 << QList<qint64>{1, 2, 500, 900, 1100, 1200} << QList<qint64>{1000};
        QTest::newRow("cut short") << "truncated" << 1200 << 300 << QList<qint64>{1, 2, 3} << QList<qint64>{1200};
        QTest::newRow("random bytes") << "random" << 0 << 0 << QList<qint64>{} << QList<qint64>{};
        QTest::newRow("damaged twice") << "twice" << 1200 << 1150 << QList<qint64>{1, 1200} << QList<qint64>{1000};
        // A log file beside it belongs to the damaged file: it goes aside too.
        QTest::newRow("log file beside it") << "wal" << 1200 << 1150 << QList<qint64>{1, 1200} << QList<qint64>{1000};
    }
    void damagedStoreIsSetAsideAndWhatReadsIsKept()
    {
        QFETCH(QString, kind);
        QFETCH(int, rowsBefore);
        QFETCH(int, fewestKept);
        QFETCH(QList<qint64>, kept);
        QFETCH(QList<qint64>, lost);
        const QString user = freshUser();
        const QString file = storeFile(user);

        // Builds a new store, spoils it and returns the bytes now on disk, or an empty array when
        // a step fails. It reports failure that way because QVERIFY returns without a value and
        // cannot be used in a lambda that has to return one.
        auto damage = [&]() -> QByteArray {
            // The companion files go too. A log left over from the previous store would otherwise
            // be found beside the new file.
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(file + suffix);
            if (kind == "random") {
                QFile f(file);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return {};
                QByteArray bytes(64 * 1024, Qt::Uninitialized);
                // The fixed seed gives the same bytes in each run. The generator fills 32-bit
                // words, so 64 KiB are 16384 of them.
                QRandomGenerator gen(45);
                gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
                f.write(bytes);
                return bytes;
            }
            // Without write-ahead mode all rows are in the main file, so the bytes read back below
            // are the whole store. user_version is set to 5000, far above the largest row id 1200,
            // for the check of the next id at the end.
            QStringList sql{QStringLiteral(
                "pragma journal_mode=delete;create table message(id int primary key,name varchar, type int, "
                "msgfrom varchar, msgto varchar, msgbody varchar,msgformat varchar,msgtime varchar,nick varchar,"
                "fontfamily varchar,fontsize int,fontitalic bool,fontbold bool,filenames varchar,isread bool,"
                "color varchar);pragma user_version=5000;"
                "with recursive n(i) as (select 1 union all select i+1 from n where i<")
                + QString::number(rowsBefore)
                + QStringLiteral(") insert into message select i,'peer',1,'peer','me',printf('body-%05d-%.280c',i,'x'),"
                                 "'','2026/01/01 00:00:00','','',9,0,0,'',1,'#000000' from n;")};
            bool ok = false;
            sqlite(file, sql.join(QString()), &ok);
            if (!ok)
                return {};
            QFile f(file);
            if (!f.open(QIODevice::ReadWrite))
                return {};
            QByteArray bytes = f.readAll();
            if (kind == "truncated") {
                bytes.truncate(bytes.size() / 3);
            } else {
                // The page that holds row 1000 becomes noise.
                const qsizetype at = bytes.indexOf("body-01000-");
                if (at < 0)
                    return {};
                // Rounds down to the start of the page by whole-number division: a text found at
                // 350000 lies in the page that begins at 85 * 4096 = 348160.
                const qsizetype page = at / 4096 * 4096;
                for (qsizetype i = page; i < page + 4096; ++i)
                    bytes[i] = char(0xA5 ^ (i * 7));
            }
            // Reading has left the position at the end of the file. The file is emptied and the
            // position set back before writing, so that a shorter content leaves no old tail and
            // begins at byte 0.
            f.resize(0);
            f.seek(0);
            f.write(bytes);
            return bytes;
        };

        QByteArray damaged = damage();
        QVERIFY(!damaged.isEmpty());
        const QByteArray log(512, '\x3c');
        // The log is written after damage() has run, because damage() removes any file of that
        // name. Its bytes form no valid log, and they are compared again once the store has been
        // set aside.
        if (kind == "wal") {
            QFile f(file + "-wal");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(log);
        }
        mm->loadMessageSqlite(user);
        const QString aside = mm->takeStoreDamage();
        QVERIFY2(aside.startsWith(file + ".damaged-"), qPrintable(aside));
        QVERIFY(mm->takeStoreDamage().isEmpty()); // told once
        QString lastAside = aside;
        if (kind == "twice") {
            // Damaged again (within the same second, as a rule): a second
            // name, and the first set-aside file stays as it was.
            mm->clear(true);
            // damage() is about to replace the bytes in damaged. The first version is kept to
            // prove later that the first set-aside file was not overwritten by the second.
            const QByteArray first = damaged;
            damaged = damage();
            QVERIFY(!damaged.isEmpty());
            mm->loadMessageSqlite(user);
            lastAside = mm->takeStoreDamage();
            QVERIFY(lastAside.startsWith(file + ".damaged-"));
            QVERIFY(lastAside != aside);
            QFile firstFile(aside);
            QVERIFY(firstFile.open(QIODevice::ReadOnly));
            QVERIFY(firstFile.readAll() == first);
        }
        if (kind == "wal") {
            // The log is set aside under the new name plus "-wal", so the pair still belongs
            // together. A log beside the fresh store may exist, but it must not be this one.
            QFile asideLog(lastAside + "-wal");
            QVERIFY(asideLog.open(QIODevice::ReadOnly));
            QVERIFY(asideLog.readAll() == log);
            QVERIFY(contentOf(file + "-wal") != log);
        }
        QFile asideFile(lastAside);
        QVERIFY(asideFile.open(QIODevice::ReadOnly));
        QVERIFY(asideFile.readAll() == damaged);
        // Only the read rights of group and others are looked at, and both must be missing: the
        // damaged file still contains messages.
        QCOMPARE(QFileInfo(lastAside).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        QList<ZKMessage> rows;
        mm->getMessageOfUser(QStringLiteral("peer"), rows);
        QSet<qint64> ids;
        for (const ZKMessage &m : std::as_const(rows))
            ids.insert(m.id);
        // Some rows must be gone, or the damage did not reach the data. For the random bytes no
        // rows are expected, and qMax() turns the upper limit into 1 so that 0 passes.
        QVERIFY2(ids.size() >= fewestKept && ids.size() < qMax(rowsBefore, 1),
                 qPrintable(QString::number(ids.size())));
        for (qint64 id : std::as_const(kept))
            QVERIFY2(ids.contains(id), qPrintable(QString::number(id)));
        for (qint64 id : std::as_const(lost))
            QVERIFY(!ids.contains(id));
        // Ids handed out before the damage are not given again.
        const int next = mm->produceMessageId();
        // The surviving rows end at 1200, so an id of 5000 or more shows that the mark in
        // user_version was carried over from the damaged file. Random bytes hold no such mark, and
        // counting starts from 1.
        QVERIFY(next >= (rowsBefore > 0 ? 5000 : 1));

        ZKMessage m = received(QStringLiteral("newpeer"), user, QStringLiteral("after the damage"));
        m.id = next;
        // Uses the id just handed out, so the insert would fail if a recovered row already had it.
        mm->insertOneToSqlite(m);
        mm->clear(true);
        mm->loadMessageSqlite(user);
        QVERIFY(mm->takeStoreDamage().isEmpty());
        QList<ZKMessage> again;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("newpeer"), again));
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.at(0).msgbody, std::string("after the damage"));
        mm->getMessageOfUser(QStringLiteral("peer"), again);
        // As many rows as right after the recovery: they were written to the fresh store and did
        // not only exist in memory.
        QCOMPARE(again.size(), rows.size());
        QCOMPARE(sqlite(file, QStringLiteral("pragma quick_check")), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(TestMessageStore)
#include "tst_messagestore.moc"
