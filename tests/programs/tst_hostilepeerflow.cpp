#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "lvclientprocess.h"
#include "fifotripwire.h"
#include "lvopenwatch.h"
#include "prosodyfixture.h"
#include "xmpppeer.h"

// The real client on a real X display against a private Prosody: a stranger
// (no friend, no request) sends one chat message whose nick is markup naming
// a FIFO and a picture of the user's. The client opens neither, stays
// connected, and still answers the user: its hot keys work and the
// stranger's chat window opens with the nick as its title, literally.
using namespace lvclient;

namespace {

const int ServerWaitMs = 30000;
const QString Account = QStringLiteral("hank");
const QString Password = QStringLiteral("hank-pass");
const QString FriendsLine = QStringLiteral("friends: hank groups:");
const QString ExtractKey = QStringLiteral("ctrl+alt+e");

} // namespace

class TestHostilePeerFlow : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = notReady();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        m_server.addAccount(Account, Password);
        m_server.addAccount("eve", "eve-pass");
        m_server.setCard(Account, {{"uid", "1101"}, {"nick_name", "汉克"}, {"username", Account}});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void strangersMarkupNickLeavesTheClientResponsiveAndConnected()
    {
        QTemporaryDir files;
        const QString fifo = files.filePath("fifo.png");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString picture = files.filePath("picture.png");
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        LvOpenWatch watch({files.path()});
        QVERIFY(watch.isValid());
        FifoTripwire tripwire(fifo);

        Home home;
        QVERIFY(m_server.writePlatformIni(home.ini()));
        QVERIFY(home.writeRecord(Account, Password, 2, 2));
        // The key that opens the newest unread message.
        QVERIFY(home.writeHotkeys(Account, "[General]\nExtractMsg=Ctrl+Alt+E\nScreenShot=\xe6\x97\xa0\nHideAll=Alt+X\n"));
        Client client(home);
        QTRY_VERIFY2_WITH_TIMEOUT(client.count(FriendsLine) == 1, qPrintable(client.log()), LoginWaitMs);

        XmppPeer eve(m_server, "eve", "eve-pass");
        QVERIFY(eve.login());
        const QString nick = QStringLiteral("<img src=\"%1\"><img src=\"%2\">eve").arg(fifo, picture);
        eve.sendXml(QStringLiteral("<message to='%1' type='chat' id='h1'><body>hello</body>"
                                   "<custom_msg xmlns='jabber:msgcustom'>"
                                   "<nick xmlns='http://jabber.org/protocol/nick'>%2</nick><format>hello</format>"
                                   "</custom_msg></message>")
                        .arg(m_server.jid(Account), nick.toHtmlEscaped()));

        // The key opens the stranger's chat window, titled with the nick as
        // it came; until the message is in, it opens nothing, so press again.
        const QString title = QStringLiteral("^<img src=\"[^\"]*fifo\\.png\"");
        QStringList chat;
        for (int i = 0; i < 20 && chat.isEmpty(); ++i) {
            lvtest::xdotool({"key", ExtractKey});
            QTest::qWaitFor([&] { return !(chat = lvtest::xWindowsOf(client.pid(), title)).isEmpty(); }, 1500);
        }
        QVERIFY2(!chat.isEmpty(), qPrintable(client.log()));
        QTest::qWait(300);
        shoot("root", "hostilepeer-chat");

        // Still answering the user: the hide-all key hides the friends
        // window. On a loaded machine a synthetic key press can go missing:
        // press again only while the client has logged no toggle since.
        for (int i = 0; i < 3 && client.count("hideall:") == 0; ++i) {
            lvtest::xdotool({"key", "alt+x"});
            QTest::qWaitFor([&] { return client.count("hideall:") > 0; }, 5000);
        }
        QVERIFY2(client.saw("hideall: hidden"), qPrintable(client.log()));
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(client.pid(), QStringLiteral("^hanklorvanet$")).isEmpty(), 10000);

        // Still connected: one session, no connection error since login.
        QCOMPARE(m_server.sessionCount(Account), 1);
        QCOMPARE(client.count("offline:"), 0);
        QVERIFY(client.running());

        // Opens are reported in order: once this one is seen, an open of the
        // picture would have been too.
        const QString sign = files.filePath("sign.txt");
        QFile signFile(sign);
        QVERIFY(signFile.open(QIODevice::WriteOnly));
        signFile.close();
        QVERIFY(signFile.open(QIODevice::ReadOnly));
        QVERIFY(watch.waitForOpen(sign));
        QVERIFY(!watch.wasOpened(picture));
        QVERIFY(!watch.wasOpened(fifo));
        QVERIFY(!tripwire.tripped());
    }
};

QTEST_GUILESS_MAIN(TestHostilePeerFlow)
#include "tst_hostilepeerflow.moc"
