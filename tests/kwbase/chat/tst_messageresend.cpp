// The elements a chat message carries and when a failed message may go out
// again. What a resend puts on the wire is checked against a real server in
// the message view's XMPP test; here the rule itself, without a connection.
#include <memory>

#include <QTest>

#include <gloox/tag.h>

#include "kwchatelements.h"
#include "lvtestenv.h"
#include "zkmessagemanager.h"
#include "zkmessageresend.h"
#include "zkxmppthread.h"

namespace {

// Checks the XML elements built for a chat message and the rule that decides whether a message may
// be sent again. The element tests turn the built tags into one string with this helper, which
// deletes each tag once it is read, so the tags passed in must not be owned or used elsewhere. The
// other tests set up kept messages and receipt states in the shared ZKMessageManager, then ask for
// the outcome. Because that manager is one instance for all tests, they clear it before they
// begin.
QString xmlOf(std::list<gloox::Tag *> tags)
{
    QString out;
    for (gloox::Tag *t : tags) {
        out += QString::fromStdString(t->xml());
        delete t;
    }
    return out;
}

ZKMessage sentMessage(int id, const char *to)
{
    ZKMessage m;
    m.id = id;
    m.type = ZKMessage::Sent;
    m.msgfrom = "me";
    m.msgto = to;
    m.msgbody = "hi {图片}";
    // These three bytes are U+FFFC in UTF-8, the mark for a picture's place. The body has the
    // readable {图片} there instead, so a test can tell which of the two texts was used.
    m.msgformat = "hi \xEF\xBF\xBC";
    m.msgtime = "2026/05/04 03:02:01";
    return m;
}

} // namespace

class TestMessageResend : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Points to the shared manager, which this class does not own and must not delete.
    ZKMessageManager *mm = nullptr;

private slots:
    void initTestCase()
    {
        mm = ZKMessageManager::mmInstance();
    }
    void cleanupTestCase()
    {
        ZKXmppThread::clearInstance();
    }

    void elementsCarryPicturesNickFormatAndFont()
    {
        ZKMessage m = sentMessage(1, "bob");
        // Only entries with both a name and data become elements: the second has no name and the
        // third no data, so a.png and b.jpg remain, in their order. The data must appear unchanged
        // in the XML.
        m.filenames = {{"a.png", "QUJD"}, {"", "RUZH"}, {"no-data.png", ""}, {"b.jpg", "REVG"}};
        m.font = QFont(QStringLiteral("Noto Sans"));
        m.font.setPointSize(13);
        m.font.setItalic(true);
        m.font.setUnderline(true);
        m.color = "#ff0000";
        // The comparison is of plain strings, so it fixes the order of the elements and of the
        // font's attributes as well as their values.
        QCOMPARE(xmlOf(kw::chatMessageElements(m, "小明")),
                 QStringLiteral("<MessagePicture><FileName>a.png</FileName><data>QUJD</data></MessagePicture>"
                                "<MessagePicture><FileName>b.jpg</FileName><data>REVG</data></MessagePicture>"
                                "<nick xmlns='http://jabber.org/protocol/nick'>小明</nick>"
                                "<format>hi \uFFFC</format>"
                                "<font family='Noto Sans' size='13' italic='true' bold='false' underline='true' "
                                "color='#ff0000'/>"));
    }

    // With an empty nick the element is still written, only without content, and it comes first
    // because there are no pictures.
    void elementsOfATextMessageStartWithTheNick()
    {
        const QString xml = xmlOf(kw::chatMessageElements(sentMessage(2, "bob"), ""));
        QVERIFY2(xml.startsWith(QLatin1String("<nick xmlns='http://jabber.org/protocol/nick'/><format>")),
                 qPrintable(xml));
        QVERIFY(!xml.contains(QLatin1String("MessagePicture")));
    }

    void onlyPendingMessagesOfOursToThePeerGoOutAgain_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("outcome");
        // 100: sent to bob, pending; 101: sent to bob, confirmed; 102: sent to
        // bob, never recorded as sent; 103: received from bob, pending id;
        // 104: nothing kept, pending id.
        QTest::newRow("pending, to the peer") << 100 << "bob" << int(ZKMessageResend::Resent);
        // Only the peer differs from the row above, so a refusal here shows that the recipient is
        // checked and not just the pending state.
        QTest::newRow("pending, to another peer") << 100 << "eve" << int(ZKMessageResend::Refused);
        QTest::newRow("receipt already came") << 101 << "bob" << int(ZKMessageResend::AlreadyConfirmed);
        QTest::newRow("never recorded as sent") << 102 << "bob" << int(ZKMessageResend::Refused);
        QTest::newRow("a received message") << 103 << "bob" << int(ZKMessageResend::Refused);
        QTest::newRow("no kept message") << 104 << "bob" << int(ZKMessageResend::Refused);
        QTest::newRow("negative id") << -1 << "bob" << int(ZKMessageResend::Refused);
        QTest::newRow("no peer") << 100 << "" << int(ZKMessageResend::Refused);
    }
    void onlyPendingMessagesOfOursToThePeerGoOutAgain()
    {
        QFETCH(int, id);
        QFETCH(QString, peer);
        QFETCH(int, outcome);
        // The rows share the manager, so messages and states from the previous row must go first.
        // Otherwise an old receipt state could decide this row's outcome.
        mm->clear(true);
        for (int kept : {100, 101, 102})
            mm->setMessageStazan(sentMessage(kept, "bob"), -1);
        // A received message keeps the id the manager gives it.
        ZKMessage received = sentMessage(0, "me");
        received.type = ZKMessage::Received;
        received.msgfrom = "bob";
        mm->setMessageStazan(received, -1);
        QList<ZKMessage> bobs;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("bob"), bobs));
        // The received message was stored last, so it is expected at the end of bob's list; the
        // type check below confirms that the right entry was taken.
        const int receivedId = int(bobs.last().id);
        QCOMPARE(bobs.last().type, int(ZKMessage::Received));

        // False means sent and waiting for a receipt, true means the receipt came. 102 gets no
        // state, to test a kept message without a record, while 104 gets a state but has no
        // message.
        mm->setSendedMsgStatus("100", false);
        mm->setSendedMsgStatus("101", true);
        mm->setSendedMsgStatus(std::to_string(receivedId), false);
        mm->setSendedMsgStatus("104", false);
        if (id == 103)
            id = receivedId;
        // No server is connected, so Resent tells what the rule decided, not that anything was
        // delivered.
        QCOMPARE(int(ZKMessageResend::resend(id, peer)), outcome);
    }

    // An id is pending only while its recorded state is false. An id never recorded, one confirmed
    // and one removed all answer "not pending", so that answer alone does not prove that a receipt
    // came.
    void pendingLastsFromSendingUntilTheReceiptOrForgetting()
    {
        mm->clear(true);
        QVERIFY(!mm->isSendedMsgPending("7"));
        mm->setSendedMsgStatus("7", false);
        QVERIFY(mm->isSendedMsgPending("7"));
        mm->setSendedMsgStatus("7", true);
        QVERIFY(!mm->isSendedMsgPending("7"));
        mm->setSendedMsgStatus("8", false);
        mm->removeSendedMsgById("8");
        QVERIFY(!mm->isSendedMsgPending("8"));
    }
};

QTEST_GUILESS_MAIN(TestMessageResend)
#include "tst_messageresend.moc"
