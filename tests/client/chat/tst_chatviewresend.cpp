// The resend link of the message view against a local Prosody: a message the
// server did not confirm goes out once more under its id with its pictures,
// one confirmed meanwhile does not, and a peer's address never resends.
#include <QTest>

#include "../../kwbase/xmpp/xmpptesthelpers.h"
#include "chattesthelpers.h"
#include "kwchatelements.h"
#include "kwglobal.h"
#include "lvweb.h"
#include "quietplatform.h"
#include "xmpppeer.h"
#include "zkmessagedisplaytextedit.h"
#include "zkmessagemanager.h"

namespace {

const QString Pass = QStringLiteral("secret");
const std::string Stamp = "2026/09/10 11:12:13";

} // namespace

// Both tests share one connection as alice, one peer bob and one message view, set up once in
// initTestCase(). What bob has received and what the web opener has recorded therefore carry over
// from test to test, and a test clears them just before the click it wants to judge.
class TestChatViewResend : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    ZKMessageManager *mm = nullptr;
    std::unique_ptr<XmppRecorder> m_rec;
    ZKXmppThread *m_xmpp = nullptr;
    std::unique_ptr<XmppPeer> m_bob;
    std::unique_ptr<ZKMessageDisplayTextEdit> m_view;
    QStringList m_opened;
    int m_marks = 0;

    // Sends bob a message as the chat window does and shows it; its id.
    int sendToBob(const std::string &body, const QByteArray &picture = QByteArray())
    {
        // The message takes the three steps of a real send in order: out through the XMPP thread,
        // into the message manager under the same id, then into the view. A resend starts from the
        // id alone, so the stored record has to hold everything the second stanza needs.
        ZKMessage msg;
        msg.id = mm->produceMessageId();
        msg.type = ZKMessage::Sent;
        msg.msgfrom = "alice";
        msg.msgto = "bob";
        msg.msgbody = body;
        msg.msgformat = body;
        msg.msgtime = Stamp;
        msg.color = "#336699";
        QStringList files;
        if (!picture.isEmpty()) {
            // A picture leaves two marks: the readable {图片} in the body and U+FFFC, written here
            // as its three UTF-8 bytes, in the format. With "look" as body, the texts become "look
            // {图片}" and "look " followed by the one placeholder character, which belongs to the
            // one entry in filenames.
            msg.msgbody += " {图片}";
            msg.msgformat += " \xEF\xBF\xBC";
            msg.filenames.append(qMakePair(std::string("cat.png"), picture.toBase64().toStdString()));
            files << mm->tempDir() + QStringLiteral("cat.png");
        }
        std::list<gloox::Tag *> tags = kw::chatMessageElements(msg, "爱丽丝");
        m_xmpp->sendMsg(&tags, msg.msgto, msg.msgbody, msg.msgtime, std::to_string(msg.id));
        mm->setMessageStazan(msg, -1);
        m_view->appendMsgHeader(QStringLiteral("alice-%1").arg(msg.id), QString::fromStdString(Stamp), 0, int(msg.id));
        m_view->appendMsgBody(msg, files);
        return int(msg.id);
    }

    // Waits until bob has a later message of alice's: whatever alice sent
    // before it has reached bob by then.
    bool settle()
    {
        // The counter gives each mark a text of its own, so waitFor() cannot be satisfied by the
        // mark of an earlier call that bob still holds.
        const std::string mark = "mark " + std::to_string(++m_marks);
        std::list<gloox::Tag *> none;
        m_xmpp->sendMsg(&none, "bob", mark, Stamp, std::string());
        return !m_bob->waitFor({QString::fromStdString(mark)}).isEmpty();
    }

    // The body is asked for as well as the id, so only stanzas that carry the message text count
    // as a delivery of it.
    int stanzasWithId(int id) const { return m_bob->count({QStringLiteral("id='%1'").arg(id), QStringLiteral("<body>")}); }

    // The header line of the message with `id` as the view shows it.
    QString headerOf(int id) const
    {
        // The space after the id belongs to the match: without it, looking for id 1 would also
        // find the header of id 12.
        const QString start = QStringLiteral("alice-%1 ").arg(id);
        const QStringList lines = describeView(m_view.get()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(start))
                return line;
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        for (const char *user : {"alice", "bob"})
            m_server.addAccount(QLatin1String(user), Pass);
        m_server.setCard(QStringLiteral("alice"), cardFields(QStringLiteral("alice"), QStringLiteral("爱丽丝")));
        m_server.setRoster(QStringLiteral("alice"),
                           {{QStringLiteral("bob"), QStringLiteral("both"), false, {QStringLiteral("我的好友")}, {}}});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // The server has to be running before the environment is pointed at it, and both come
        // before startConnection(), which logs alice in.
        QVERIFY(m_env.apply(m_server));
        mm = ZKMessageManager::mmInstance();
        mm->clear(true);
        mm->loadMessageSqlite(QStringLiteral("alice"));
        m_rec = std::make_unique<XmppRecorder>();
        m_xmpp = startConnection(*m_rec, QStringLiteral("alice"), Pass);
        QTRY_COMPARE_WITH_TIMEOUT(m_rec->cardsFinished, 1, ServerWaitMs);
        mm->setLogined();
        m_bob = std::make_unique<XmppPeer>(m_server, QStringLiteral("bob"), Pass);
        QVERIFY(m_bob->login());

        m_view = std::make_unique<ZKMessageDisplayTextEdit>();
        m_view->resize(460, 500);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // Links the view opens end up in m_opened instead of a browser. The function captures
        // this, so cleanupTestCase() takes it away again before anything else.
        lv::setWebOpenerForTesting([this](const QUrl &url) {
            m_opened << url.toString();
            return true;
        });
    }

    void cleanupTestCase()
    {
        lv::setWebOpenerForTesting({});
        m_view.reset();
        m_bob.reset();
        ZKXmppThread::clearInstance();
    }

    void resendGoesOutOnceWithItsPicturesAndNotAfterTheReceipt()
    {
        QVERIFY(m_server.setReceipts(QStringLiteral("off")));
        // The length counts the whole literal without its terminator: one byte for \x89 and 24 for
        // the text after it. The bytes need not form a picture, since the test only compares their
        // base64 form.
        const QByteArray picture("\x89PNG not really a picture", 25);
        QFile file(mm->tempDir() + QStringLiteral("cat.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(picture);
        file.close();
        const int id = sendToBob("look", picture);
        QVERIFY(!m_bob->waitFor({QStringLiteral("id='%1'").arg(id)}).isEmpty());
        m_view->showSendFailedTip(id); // as the send watchdog does when no receipt came
        QCOMPARE(headerOf(id), QStringLiteral("alice-%1 2026/09/10 11:12:13  发送失败,<kwzaldia%1|重新发送>").arg(id));

        // Receipts are back on before the click, so the resent message can be confirmed. Bob's
        // list is emptied at the same point, because the first delivery has the same id and would
        // satisfy the next waitFor() by itself.
        QVERIFY(m_server.setReceipts(QStringLiteral("on")));
        m_bob->clearReceived();
        QVERIFY(clickLink(m_view.get(), QStringLiteral("kwzaldia%1").arg(id)));
        const QString again = m_bob->waitFor({QStringLiteral("id='%1'").arg(id)});
        QVERIFY(!again.isEmpty());
        QVERIFY2(again.contains(QStringLiteral("<MessagePicture><FileName>cat.png</FileName><data>%1</data></MessagePicture>")
                                    .arg(QString::fromLatin1(picture.toBase64()))),
                 qPrintable(again));
        QVERIFY(again.contains(QStringLiteral("<body>look {图片}</body>")));
        QVERIFY(again.contains(QString::fromStdString(Stamp)));
        QVERIFY(again.contains(QStringLiteral("<nick xmlns='http://jabber.org/protocol/nick'>爱丽丝</nick>")));
        QVERIFY(again.contains(QStringLiteral("color='#336699'")));
        // The click takes the failure notice off the header at once; the confirmation is waited
        // for only after this check.
        QCOMPARE(headerOf(id), QStringLiteral("alice-%1 2026/09/10 11:12:13").arg(id));
        // Now the server confirms it.
        QTRY_VERIFY_WITH_TIMEOUT(mm->getSendedMsgStatusById(std::to_string(id)), ServerWaitMs);

        // A notice put up before the receipt came: the click only takes it away.
        m_view->showSendFailedTip(id);
        QVERIFY(clickLink(m_view.get(), QStringLiteral("kwzaldia%1").arg(id)));
        QCOMPARE(headerOf(id), QStringLiteral("alice-%1 2026/09/10 11:12:13").arg(id));
        QVERIFY(settle());
        // The one stanza is the resend from the first click, as the original delivery was cleared
        // before it. A second click that sent again would make it two, and settle() has made sure
        // that such a stanza would have arrived by now.
        QCOMPARE(stanzasWithId(id), 1);
    }

    void peerAddressesNeverResend_data()
    {
        // Both addresses hold a word that the client uses in links of its own. The first row even
        // gets the id of a message that is really waiting for a resend, so a view that merely
        // searched the link for the word would send that message again.
        QTest::addColumn<QString>("address");
        QTest::newRow("resend word") << "http://x.cn/kwzaldia%1";
        QTest::newRow("survey word") << "https://x.cn/general";
    }
    void peerAddressesNeverResend()
    {
        QFETCH(QString, address);
        // The earlier test leaves receipts on. They must be off here, or the message could be
        // confirmed and a resend would be refused for that reason instead of for the address.
        QVERIFY(m_server.setReceipts(QStringLiteral("off")));
        const int id = sendToBob("unanswered");
        QVERIFY(!m_bob->waitFor({QStringLiteral("id='%1'").arg(id)}).isEmpty());
        m_view->showSendFailedTip(id);
        // arg() is used only where there is a %1 to fill; on a string without one Qt prints a
        // warning.
        const QString link = address.contains(QLatin1String("%1")) ? address.arg(id) : address;
        ZKMessage peer;
        peer.type = ZKMessage::Received;
        peer.msgfrom = "bob";
        peer.msgto = "alice";
        peer.msgformat = ("see " + link).toStdString();
        m_view->appendMsgHeader(QStringLiteral("bob"), QString::fromStdString(Stamp), 1, -1);
        m_view->appendMsgBody(peer, {});
        m_opened.clear();
        m_bob->clearReceived();
        ModalAnswerer answers;
        QVERIFY(clickLink(m_view.get(), link));
        // The click has to do exactly one thing, open the address as it was written. No dialog
        // came up, nothing went to bob under the id, and the failure notice with its own link
        // still stands at the end of the header.
        QCOMPARE(m_opened, QStringList{link});
        QVERIFY(answers.seen.isEmpty());
        QVERIFY(settle());
        QCOMPARE(stanzasWithId(id), 0);
        QVERIFY(headerOf(id).endsWith(QStringLiteral("发送失败,<kwzaldia%1|重新发送>").arg(id)));
    }
};

QTEST_MAIN(TestChatViewResend)
#include "tst_chatviewresend.moc"
