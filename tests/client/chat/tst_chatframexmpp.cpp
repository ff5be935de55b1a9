// A visible chat window while its peer's messages arrive through a local
// Prosody: the messages are stored read, and the window is only ever looked at
// on the GUI thread (the tests run with LORVANET_THREAD_CHECKS set, which makes
// any read of it from the XMPP thread stop the test).
#include <QPointer>
#include <QTest>

#include "../../kwbase/manager/storetesthelpers.h"
#include "../../kwbase/xmpp/xmpptesthelpers.h"
#include "chattesthelpers.h"
#include "kwglobal.h"
#include "pngbytes.h"
#include "quietplatform.h"
#include "ui_zkchatframe.h"
#include "widgetshot.h"
#include "xmpppeer.h"
#include "zkchatframe.h"
#include "zkmessagemanager.h"
#include "zkuimanager.h"

namespace {

const QString Pass = QStringLiteral("secret");

} // namespace

class TestChatFrameXmpp : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    AliceAndBob m_session;
    ZKMessageManager *mm = nullptr;
    XmppPeer *m_bob = nullptr;
    QPointer<ZKChatFrame> m_frame;

    QString store() const { return mm->msgInfoDir(QStringLiteral("alice")) + kw::MsgDbInfo; }

    void sendFromBob(const QString &body)
    {
        m_bob->sendXml(QStringLiteral("<message to='%1' type='chat'><body>%2</body>"
                                      "<custom_msg xmlns='jabber:msgcustom'/></message>")
                           .arg(m_server.jid(QStringLiteral("alice")), body));
    }

    // The read flags bob's rows were stored with, once `count` of them are there.
    QString storedFlags(int count)
    {
        const QString sql = QStringLiteral("select group_concat(isread, '') from (select isread from message "
                                           "where name='bob' order by id)");
        if (!QTest::qWaitFor([&] { return storetest::sqlite(store(), sql).size() >= count; }, ServerWaitMs))
            return QString();
        return storetest::sqlite(store(), sql);
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        QVERIFY(qEnvironmentVariableIsSet("LORVANET_THREAD_CHECKS"));
        QVERIFY2(m_session.start(m_server, m_env, Pass), qPrintable(m_server.errorString()));
        mm = ZKMessageManager::mmInstance();
        m_bob = m_session.bob.get();
    }

    void cleanupTestCase()
    {
        if (m_frame)
            m_frame->close();
        m_session.bob.reset();
        ZKXmppThread::clearInstance();
    }

    void messagesToAVisibleWindowAreStoredRead()
    {
        m_frame = new ZKChatFrame;
        UserData bob;
        bob.name = "bob";
        m_frame->setUserData(bob);
        mm->insertChatFrame(QStringLiteral("bob"), m_frame);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));

        const int burst = 20;
        for (int i = 0; i < burst; ++i)
            sendFromBob(QStringLiteral("seen %1").arg(i));
        QCOMPARE(storedFlags(burst), QString(burst, QLatin1Char('1')));

        // Hidden (and minimised, which still counts as visible) while more come.
        m_frame->showMinimized();
        sendFromBob(QStringLiteral("while minimised"));
        QCOMPARE(storedFlags(burst + 1), QString(burst + 1, QLatin1Char('1')));
        m_frame->hide();
        sendFromBob(QStringLiteral("while hidden"));
        QCOMPARE(storedFlags(burst + 2), QString(burst + 1, QLatin1Char('1')) + QLatin1Char('0'));

        // Closed: the window leaves the registry and the next one is unread too.
        m_frame->close();
        QTRY_VERIFY(!m_frame);
        QVERIFY(!mm->getChatFrame(QStringLiteral("bob")));
        sendFromBob(QStringLiteral("after close"));
        QCOMPARE(storedFlags(burst + 3), QString(burst + 1, QLatin1Char('1')) + QStringLiteral("00"));
    }

    // The second of three pictures cannot be read: it keeps its place, so the
    // window, the history panel and the store (read back after a new login)
    // show picture, placeholder, picture.
    void pictureLeftOutKeepsItsPlace()
    {
        const auto png = [](const char *colour) {
            return QString::fromLatin1(lvtest::pngBytes(40, 30, colour).toBase64());
        };
        const QString picture = QStringLiteral("<MessagePicture><FileName>%1</FileName><data>%2</data></MessagePicture>");
        const QString pictures = picture.arg(QStringLiteral("kept-first.png"), png("#d04020"))
            + picture.arg(QStringLiteral("unreadable.png"), QStringLiteral("@@@ not base64 @@@"))
            + picture.arg(QStringLiteral("kept-third.png"), png("#2060d0"));
        const QString expected = QStringLiteral("three: [kept-first.png] {图片} [kept-third.png]");

        // Received messages reach their chat window through it.
        ZKUIManager::instance();
        m_frame = new ZKChatFrame;
        UserData bob;
        bob.name = "bob";
        bob.card.username = "bob";
        m_frame->setUserData(bob);
        mm->insertChatFrame(QStringLiteral("bob"), m_frame);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        Ui::ZKChatFrame *ui = m_frame->formForTesting();
        m_bob->sendXml(QStringLiteral("<message to='%1' type='chat' id='pics3'><body>three: {图片} {图片} {图片}</body>"
                                      "<custom_msg xmlns='jabber:msgcustom'>%2<format>three: \ufffc \ufffc \ufffc</format>"
                                      "</custom_msg></message>")
                           .arg(m_server.jid(QStringLiteral("alice")), pictures));
        QTRY_VERIFY_WITH_TIMEOUT(describeView(ui->teMsg).contains(QStringLiteral("three:")), ServerWaitMs);
        const QString shown = describeView(ui->teMsg);
        QVERIFY2(shown.contains(expected), qPrintable(shown));

        ui->tbMsgHistory->setChecked(true);
        QTRY_VERIFY(describeView(ui->teMsgHistory).contains(expected));
        lvtest::saveWidgetShot(m_frame, QStringLiteral("chatframe-picture-left-out"));
        ui->tbMsgHistory->setChecked(false);

        // Stored so: the name with no file between the two.
        const QString names = QStringLiteral("kept-first.png\uFFFC.\uFFFCkept-third.png\uFFFC");
        QTRY_COMPARE_WITH_TIMEOUT(storetest::sqlite(store(), QStringLiteral("select filenames from message where "
                                                                            "msgbody like 'three:%'")),
                                  names, ServerWaitMs);
        m_frame->close();
        QTRY_VERIFY(!m_frame);

        // Read back from the store, as the next login does.
        mm->setCanceled();
        mm->clear(true);
        mm->loadMessageSqlite(QStringLiteral("alice"));
        m_frame = new ZKChatFrame;
        m_frame->setUserData(bob);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        ui = m_frame->formForTesting();
        ui->tbMsgHistory->setChecked(true);
        QTRY_VERIFY(describeView(ui->teMsgHistory).contains(expected));
        m_frame->close();
        QTRY_VERIFY(!m_frame);
    }
};

QTEST_MAIN(TestChatFrameXmpp)
#include "tst_chatframexmpp.moc"
