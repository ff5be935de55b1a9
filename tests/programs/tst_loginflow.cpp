#include <memory>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "heldport.h"
#include "lvclientprocess.h"
#include "lvuserhome.h"
#include "lvxdotool.h"
#include "pngbytes.h"
#include "prosodyfixture.h"
#include "xmpppeer.h"

// The real client program on a real X display against a private Prosody:
// what the user sees is read from the client's "lorvanet.ui" log lines and
// from the X server's window titles.
using namespace lvclient;

class TestLoginFlow : public QObject
{
    Q_OBJECT

private:
    ProsodyFixture m_server;

    void pointAtServer(const Home &home) { QVERIFY(m_server.writePlatformIni(home.ini())); }

    void expectHandOver(Client &client, const Home &home, const QString &account)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("handover: " + account) || !client.running(),
                                  qPrintable(client.log()), LoginWaitMs);
        QVERIFY2(client.saw("handover: " + account), qPrintable(client.log()));
        // The friends window carries the account's title; the login window is gone.
        QTRY_VERIFY_WITH_TIMEOUT(windows("^" + QRegularExpression::escape(account) + "lorvanet$").size() == 1,
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(loginWindows(client).isEmpty(), 20000);
        QSettings photos(home.loginFolder() + "/lastphoto.ini", QSettings::IniFormat);
        QCOMPARE(photos.value(account).toString(), QStringLiteral(":/img/headphoto/1_60.png"));
        QCOMPARE(client.count("tip:"), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = notReady();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QList<QPair<QString, QString>> users = {
            {"alice", "alice-pass"}, {"bobkwzaldiacorp.example", "bob-pass"}, {"carol", "carol-pass"},
            {"dave", "dave-pass"},   {"erin", "erin-pass"}};
        for (const auto &[user, password] : users) {
            m_server.addAccount(user, password);
            QString shown = user;
            shown.replace("kwzaldia", "@");
            m_server.setCard(user, {{"uid", "1001"}, {"nick_name", "玩家" + user}, {"username", shown}});
        }
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void correctLoginHandsOver_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain account") << "alice" << "alice-pass";
        QTest::newRow("account with at sign") << "bob@corp.example" << "bob-pass";
    }
    void correctLoginHandsOver()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        Home home;
        pointAtServer(home);
        QVERIFY(home.writeRecord(account, password, 2, 0));
        Client client(home);
        QVERIFY(pressReturnInLoginWindow(client));
        expectHandOver(client, home, account);

        // The history, the login record and its key are the user's alone.
        const QString work = QFileInfo(home.loginFolder()).absolutePath();
        const auto folderOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
            | QFile::WriteUser | QFile::ExeUser;
        const auto fileOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFile::permissions(work), folderOnly);
        QCOMPARE(QFile::permissions(work + "/.secret.key"), fileOnly);
        const QString store = work + "/message/" + account.toLower() + "/msginfo1_60.db";
        QVERIFY2(QFile::exists(store), qPrintable(store));
        QCOMPARE(QFile::permissions(store), fileOnly);
        QCOMPARE(QFile::permissions(home.loginFolder() + "/lastlogininfo.info"), fileOnly);
    }

    void wrongPasswordIsShown()
    {
        Home home;
        pointAtServer(home);
        QVERIFY(home.writeRecord("alice", "not-her-pass", 2, 0));
        Client client(home);
        QVERIFY(pressReturnInLoginWindow(client));
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("tip: 用户名或密码错误"), qPrintable(client.log()), LoginWaitMs);
        QCOMPARE(client.count("handover:"), 0);
        QCOMPARE(client.count("restart:"), 0);
        // Back on the fields, with the usual title.
        QTRY_VERIFY_WITH_TIMEOUT(!loginWindows(client).isEmpty(), 20000);
    }

    void refusedServerRestartsThriceThenFails()
    {
        // The server's address, but a port that refuses every connection.
        const lvtest::HeldPort refusing;
        QVERIFY(refusing.port());
        Home home;
        pointAtServer(home);
        QSettings ini(home.ini(), QSettings::IniFormat);
        ini.setValue("xmpp/port", refusing.port());
        ini.sync();
        QVERIFY(home.writeRecord("alice", "alice-pass", 2, 0));
        Client client(home);
        QVERIFY(pressReturnInLoginWindow(client));
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw("tip: 错误:用户已断开连接"), qPrintable(client.log()), 90000);
        QCOMPARE(client.count("restart:"), 3);
        QCOMPARE(client.count("tip:"), 1);
        QCOMPARE(client.count("handover:"), 0);
    }

    // Two clients of one desktop user: the account that one has logged in is
    // refused to the other, whatever its letter case; another account is not.
    void secondClientOfSameAccountIsRefused()
    {
        Home home;
        pointAtServer(home);
        QVERIFY(home.writeRecord("carol", "carol-pass", 2, 2));
        Client first(home);
        expectHandOver(first, home, "carol");
        if (QTest::currentTestFailed())
            return;

        QVERIFY(home.writeRecord("Carol", "carol-pass", 2, 2));
        Client second(home);
        QTRY_VERIFY2_WITH_TIMEOUT(second.saw("tip: 禁止使用相同用户名登录"), qPrintable(second.log()), LoginWaitMs);
        QCOMPARE(second.count("handover:"), 0);
        QCOMPARE(windows("^carollorvanet$").size(), 1);

        QVERIFY(home.writeRecord("dave", "dave-pass", 2, 2));
        Client third(home);
        expectHandOver(third, home, "dave");
    }

    // The updater's schedule decides the picture of the next start: inside its
    // period the scheduled picture, once the end has passed the default one.
    void backgroundFollowsSchedule_data()
    {
        QTest::addColumn<qint64>("endFromNow");
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("period still running") << qint64(3600) << true;
        QTest::newRow("period over") << qint64(-1) << false;
    }
    void backgroundFollowsSchedule()
    {
        QFETCH(qint64, endFromNow);
        QFETCH(bool, scheduled);
        Home home;
        pointAtServer(home);
        const QString updateDir = QFileInfo(home.loginFolder()).absolutePath() + "/update";
        QDir().mkpath(updateDir);
        const QString picture = updateDir + "/loginbk.png";
        QImage img(800, 440, QImage::Format_RGB32);
        img.fill(QColor("#803020"));
        QVERIFY(img.save(picture));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QSettings ini(updateDir + "/login.ini", QSettings::IniFormat);
        ini.setValue("loginBK/beginTime", QString::number(now - 7200));
        ini.setValue("loginBK/endTime", QString::number(now + endFromNow));
        ini.setValue("loginBK/file", picture);
        ini.sync();
        Client client(home);
        const QString expected = "background: " + (scheduled ? picture : QStringLiteral(":/img/login/background.png"));
        QTRY_VERIFY2_WITH_TIMEOUT(client.saw(expected), qPrintable(client.log()), LoginWaitMs);
    }

    void savedAutomaticLoginLogsInByItself()
    {
        Home home;
        pointAtServer(home);
        QVERIFY(home.writeRecord("erin", "erin-pass", 2, 2));
        {
            Client client(home);
            expectHandOver(client, home, "erin");
        }
        if (QTest::currentTestFailed())
            return;
        // The client ended without logging out; its next start logs in again
        // from what the login saved.
        QTRY_VERIFY_WITH_TIMEOUT(windows("^erinlorvanet$").isEmpty(), 20000);
        Client again(home);
        expectHandOver(again, home, "erin");
    }
    // A friend's entry double-clicked in the friends window opens the chat
    // window with the conversation so far; a picture of it is kept.
    void doubleClickOnAFriendOpensTheChatWindow()
    {
        m_server.addAccount("frank", "frank-pass");
        m_server.addAccount("gina", "gina-pass");
        m_server.setCard("frank", {{"uid", "1006"}, {"nick_name", "Frank"}, {"username", "frank"}});
        m_server.setCard("gina", {{"uid", "1007"}, {"nick_name", "吉娜"}, {"username", "gina"},
                                  {"signature", "<b>不是粗体</b>"}});
        m_server.setRoster("frank", {{"gina", "both", false, {"我的好友"}, "gina"}});
        m_server.setRoster("gina", {{"frank", "both", false, {"我的好友"}, "frank"}});
        XmppPeer gina(m_server, "gina", "gina-pass");
        QVERIFY(gina.login());
        gina.sendPresence(QStringLiteral("离开"));

        Home home;
        pointAtServer(home);
        QVERIFY(home.writeRecord("frank", "frank-pass", 2, 2));
        Client client(home);
        expectHandOver(client, home, "frank");
        QTRY_VERIFY_WITH_TIMEOUT(!lvtest::xWindowsOf(client.pid(), "^frank").isEmpty(), 20000);
        const QString friends = lvtest::xWindowsOf(client.pid(), "^frank").last();
        // A message with a picture, before the window exists: the routing keeps it for the window.
        const QByteArray png = lvtest::pngBytes(48, 32, "#e05a2a");
        gina.sendXml(QStringLiteral("<message to='%1' type='chat'><body>你好 frank {图片}</body>"
                                    "<custom_msg xmlns='jabber:msgcustom'><format>你好 frank \ufffc</format>"
                                    "<MessagePicture><FileName>{4c1d}.png</FileName><data>%2</data></MessagePicture>"
                                    "</custom_msg></message>")
                         .arg(m_server.jid("frank"), QString::fromLatin1(png.toBase64())));

        // The friends page, then the friend's entry under its group.
        const auto clickAt = [&](int x, int y, int repeat) {
            lvtest::xdotool({"mousemove", "--window", friends, QString::number(x), QString::number(y)});
            lvtest::xdotool({"click", "--repeat", QString::number(repeat), "--delay", "80", "1"});
        };
        // No window manager here: put the window fully on the screen first.
        // It starts docked (hidden) at the top edge and slides; move it until it stays.
        for (int i = 0; i < 10; ++i) {
            lvtest::xdotool({"mousemove", "200", "2"});
            QTest::qWait(600);
            lvtest::xdotool({"windowmove", "--sync", friends, "40", "40"});
            lvtest::xdotool({"mousemove", "--window", friends, "140", "300"});
            QTest::qWait(600);
            const QStringList geometry = lvtest::xdotool({"getwindowgeometry", friends});
            if (geometry.join(' ').contains("Position: 40,40"))
                break;
        }
        clickAt(140, 143, 1);
        QTest::qWait(500);
        shoot("root", "loginflow-friends");
        // The group opens with a click on its header; the friend is its first entry.
        clickAt(100, 178, 1);
        QTest::qWait(700);
        shoot("root", "loginflow-friends-open");
        clickAt(120, 214, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!lvtest::xWindowsOf(client.pid(), "^吉娜$").isEmpty(), 10000);
        QTest::qWait(1000);
        shoot("root", "loginflow-chatwindow");

        // The history panel beside the conversation, then Alt+C closes the window.
        const QString chat = lvtest::xWindowsOf(client.pid(), "^吉娜$").last();
        // Typed into the input box and sent with Return: the friend receives it.
        lvtest::xdotool({"windowfocus", "--sync", chat});
        lvtest::xdotool({"type", "--delay", "30", "hello gina"});
        lvtest::xdotool({"key", "Return"});
        QVERIFY(!gina.waitFor({"<body>hello gina</body>", "<format>hello gina</format>", "<font "}).isEmpty());
        lvtest::xdotool({"mousemove", "--window", chat, "505", "360"});
        lvtest::xdotool({"click", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xdotool({"getwindowgeometry", chat}).join(' ').contains("Geometry: 848x"), 10000);
        QTest::qWait(500);
        shoot("root", "loginflow-chatwindow-history");
        QVERIFY(lvtest::pressKeyInWindow(client.pid(), "^吉娜$", "alt+c", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(lvtest::xWindowsOf(client.pid(), "^吉娜$").isEmpty(), 10000);
        QVERIFY(client.running());
    }
};

QTEST_GUILESS_MAIN(TestLoginFlow)
#include "tst_loginflow.moc"
