// A chat window's send queue without a window or a server: messages go out
// in the order they were sent even when the first waits for its pictures,
// each one is watched until its receipt, and closing the window still sends
// what was asked.
#include <algorithm>
#include <memory>

#include <QTest>

#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include "kwmessagepictures.h"
#include "lvtestenv.h"
#include "zkchatsendqueue.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

namespace {

const char *const Peer = "pal";

ZKMessage message(const char *body)
{
    ZKMessage m;
    m.id = ZKMessageManager::mmInstance()->produceMessageId();
    m.type = ZKMessage::Sent;
    m.msgfrom = "me";
    m.msgto = Peer;
    m.msgbody = body;
    m.msgformat = body;
    m.msgtime = "2026/05/04 03:02:01";
    return m;
}

ZKOutgoingMessage content(const char *body, const QStringList &pictures = {})
{
    ZKOutgoingMessage out;
    out.status = ZKOutgoingMessage::Ready;
    out.body = QString::fromUtf8(body);
    out.format = out.body;
    out.picturePaths = pictures;
    return out;
}

// The message the manager keeps for the peer under `id`, or one with id -1.
ZKMessage kept(int id)
{
    QList<ZKMessage> all;
    ZKMessageManager::mmInstance()->getMessageOfUser(QLatin1String(Peer), all);
    const auto it = std::find_if(all.cbegin(), all.cend(), [id](const ZKMessage &m) { return m.id == id; });
    if (it != all.cend())
        return *it;
    ZKMessage none;
    none.id = -1;
    return none;
}

bool sentOut(int id)
{
    return ZKMessageManager::mmInstance()->isSendedMsgPending(std::to_string(id));
}

} // namespace

class TestChatSendQueue : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    ZKMessageManager *mm = nullptr;
    QString m_picture;

private slots:
    void initTestCase()
    {
        mm = ZKMessageManager::mmInstance();
        m_picture = mm->tempDir() + QStringLiteral("{queued}.png");
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(m_picture));
    }

    void cleanup()
    {
        mm->clear(true);
    }

    void cleanupTestCase() { ZKXmppThread::clearInstance(); }

    void textAfterAPictureGoesOutAfterIt()
    {
        ZKChatSendQueue queue;
        QList<int> order;
        connect(&queue, &ZKChatSendQueue::signalSent, this, [&order](int id) { order << id; });
        const ZKMessage picture = message("{图片}");
        const ZKMessage text = message("second");
        queue.send(picture, content("{图片}", {m_picture}), "Me", false);
        queue.send(text, content("second"), "Me", false);
        // The picture is read off this thread: nothing has gone out yet.
        QVERIFY(order.isEmpty());
        QVERIFY(!sentOut(int(text.id)));
        QTRY_COMPARE(order, (QList<int>{int(picture.id), int(text.id)}));
        QVERIFY(sentOut(int(picture.id)));
        QVERIFY(sentOut(int(text.id)));
        const ZKMessage keptPicture = kept(int(picture.id));
        QCOMPARE(keptPicture.filenames.size(), 1);
        QCOMPARE(keptPicture.filenames.first().first, std::string("{queued}.png"));
        // Kept by name: the file holds the bytes, and a resend reads them there.
        QCOMPARE(kw::picturePaths(keptPicture, mm->tempDir()), QStringList{m_picture});
        QCOMPARE(kept(int(text.id)).msgbody, std::string("second"));
        QList<int> watched = queue.watchedIds();
        std::sort(watched.begin(), watched.end());
        QCOMPARE(watched, (QList<int>{int(picture.id), int(text.id)}));
    }

    void watchdogChecksUntilTheReceipt()
    {
        ZKChatSendQueue queue;
        queue.setCheckInterval(20);
        QSignalSpy unconfirmed(&queue, &ZKChatSendQueue::signalUnconfirmed);
        QSignalSpy confirmed(&queue, &ZKChatSendQueue::signalConfirmed);
        const ZKMessage msg = message("anyone there");
        queue.send(msg, content("anyone there"), "Me", false);
        const int id = int(msg.id);
        QCOMPARE(queue.watchedIds(), QList<int>{id});
        // No server: every check finds it unconfirmed, and checking goes on.
        QTRY_VERIFY(unconfirmed.count() >= 2);
        QCOMPARE(unconfirmed.first().first().toInt(), id);
        QCOMPARE(queue.watchedIds(), QList<int>{id});
        mm->setSendedMsgStatus(std::to_string(id), true);
        QTRY_COMPARE(confirmed.count(), 1);
        QCOMPARE(confirmed.first().first().toInt(), id);
        QVERIFY(queue.watchedIds().isEmpty());
        // The connection forgets the id once it is confirmed.
        QVERIFY(!mm->getSendedMsgStatusById(std::to_string(id)));
        const int checks = unconfirmed.count();
        queue.checkMessage(-1);
        QCOMPARE(unconfirmed.count() + confirmed.count(), checks + 1);
    }

    void pictureGrownPastTheLimitIsNotSent()
    {
        // Measured small when the send was asked for; past the limit when read.
        const QString grown = mm->tempDir() + QStringLiteral("{grown}.png");
        QFile file(grown);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(kw::MaxPictureBytes + 1));
        file.close();
        ZKChatSendQueue queue;
        QSignalSpy tooLarge(&queue, &ZKChatSendQueue::signalTooLarge);
        QSignalSpy sent(&queue, &ZKChatSendQueue::signalSent);
        const ZKMessage picture = message("{图片}");
        const ZKMessage text = message("after it");
        queue.send(picture, content("{图片}", {grown}), "Me", false);
        queue.send(text, content("after it"), "Me", false);
        QTRY_COMPARE(sent.count(), 1);
        QCOMPARE(sent.first().first().toInt(), int(text.id));
        QCOMPARE(tooLarge.count(), 1);
        QCOMPARE(tooLarge.first().first().toInt(), int(picture.id));
        QVERIFY(!sentOut(int(picture.id)));
        QCOMPARE(kept(int(picture.id)).id, qint64(-1));
        QCOMPARE(queue.watchedIds(), QList<int>{int(text.id)});
        QFile::remove(grown);
    }

    void closedWindowStillSendsWhatWasAsked()
    {
        auto queue = std::make_unique<ZKChatSendQueue>();
        const ZKMessage picture = message("{图片}");
        const ZKMessage text = message("behind it");
        queue->send(picture, content("{图片}", {m_picture}), "Me", false);
        queue->send(text, content("behind it"), "Me", false);
        queue.reset();
        // What was ready goes out as the window goes; the picture when it is read.
        QVERIFY(sentOut(int(text.id)));
        QCOMPARE(kept(int(text.id)).id, text.id);
        QTRY_VERIFY(sentOut(int(picture.id)));
        QCOMPARE(kept(int(picture.id)).filenames.size(), 1);
    }

    void surveyGoesOutWithoutBeingKept()
    {
        ZKChatSendQueue queue;
        QSignalSpy sent(&queue, &ZKChatSendQueue::signalSent);
        const ZKMessage survey = message("survey");
        queue.send(survey, content("survey"), "Staff", true);
        QCOMPARE(sent.count(), 1);
        QVERIFY(sentOut(int(survey.id)));
        QCOMPARE(queue.watchedIds(), QList<int>{int(survey.id)});
        QCOMPARE(kept(int(survey.id)).id, qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestChatSendQueue)
#include "tst_chatsendqueue.moc"
