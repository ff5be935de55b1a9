/*
 * Pins down what the plain data records hold when freshly made, and how they behave when copied or
 * sent to another thread. The defaults matter because they are not uniform: some texts start
 * empty, others null, and a status or colour starts with a real value. The last test needs
 * kw::registerMetaTypes() to run before it looks types up by name.
 */
#include <QTest>

#include "kwgame.h"
#include "kwmetatypes.h"
#include "stpushdata.h"
#include "userdata.h"
#include "zkalmanac.h"
#include "zkmessage.h"

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaultMessageIsUnsetAndUnread()
    {
        const ZKMessage m;
        QCOMPARE(m.id, qint64(-1));
        QCOMPARE(m.type, -1);
        QVERIFY(m.msgbody.empty() && m.nick.empty() && m.msgformat.empty() && m.msgtime.empty());
        QCOMPARE(m.color, std::string("#000000"));
        QVERIFY(m.filenames.isEmpty());
        QCOMPARE(m.font, QFont());
        QVERIFY(m.msgfrom.empty() && m.msgto.empty());
        QVERIFY(!m.isread);
    }

    void defaultUserIsOfflineWithEmptyValidCard()
    {
        const UserData u;
        QCOMPARE(u.status, std::string("Unavailable"));
        QVERIFY(u.card.isValid());
        QVERIFY(u.card.uid.empty() && u.card.nick_name.empty() && u.card.push_message_num.empty());
    }

    // The copy is made by assignment, then changed both by appending and by editing an existing
    // element. Either change showing up in the first message would mean that the two share their
    // file list.
    void copiedMessageChangesAlone()
    {
        ZKMessage a;
        a.filenames.append(qMakePair(std::string("a.png"), std::string("AAAA")));
        ZKMessage b;
        b = a;
        b.isread = true;
        b.filenames.append(qMakePair(std::string("b.png"), std::string("")));
        b.filenames[0].first = "changed.png";
        QVERIFY(!a.isread);
        QCOMPARE(a.filenames.size(), 1);
        QCOMPARE(a.filenames.at(0).first, std::string("a.png"));
    }

    // kw::Game starts with texts that are empty but not null, while ZKAlmanac and STPushData start
    // with null ones, so isNull() tells them apart where isEmpty() does not.
    void gameTextsAreEmptyNotNull()
    {
        const kw::Game g;
        QCOMPARE(g.pid, 0);
        for (const QString *s : {&g.id, &g.uid, &g.subuid, &g.gid, &g.sid}) {
            QVERIFY(s->isEmpty());
            QVERIFY(!s->isNull());
        }
        const ZKAlmanac a;
        QVERIFY(a.name.isNull() && a.ico.isNull());
        QVERIFY(!a.recommend && !a.played);
        const STPushData p;
        QVERIFY(p.type.isNull() && p.content.isNull() && p.time.isNull());
    }

    void recordsCrossThreadsInQueuedSignals()
    {
        kw::registerMetaTypes();
        // The lookup is by exact name, so "std::string" and "string" are checked separately.
        for (const char *name : {"zkVCard", "ConnectionError", "UserData", "std::string", "string", "MapStrToStr", "ZKMessage"})
            QVERIFY2(QMetaType::fromName(name).isValid(), name);

        // A message carried through a queued call arrives whole on the other thread.
        QThread thread;
        QObject receiver;
        receiver.moveToThread(&thread);
        thread.start();
        ZKMessage sent;
        sent.id = 42;
        sent.msgbody = "你好";
        sent.filenames.append(qMakePair(std::string("p.png"), std::string("data")));
        ZKMessage got;
        // The call blocks until the other thread has run the lambda, so got can be read afterwards
        // without a lock. It would deadlock if receiver still lived in the calling thread.
        QMetaObject::invokeMethod(&receiver, [&got, sent] { got = sent; }, Qt::BlockingQueuedConnection);
        thread.quit();
        // The thread has to be finished before the QThread object is destroyed at the end of the
        // test.
        thread.wait();
        QCOMPARE(got.id, qint64(42));
        QCOMPARE(got.msgbody, std::string("你好"));
        QCOMPARE(got.filenames.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
