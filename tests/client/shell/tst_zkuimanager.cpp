#include <QLocalServer>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "fakepeerdirectory.h"
#include "kwgameregistry.h"
#include "lvtestenv.h"
#include "routedmessage.h"
#include "unreadstore.h"
#include "zkchatframe.h"
#include "zkmessagemanager.h"
#include "zktrayicon.h"
#include "zkuimanager.h"


namespace {

ZKMessage message(int type, const QString &from, const std::string &body = "hi")
{
    return routedMessage(type, from, body);
}

enum FrameState { Missing, Hidden, Active, Inactive, Minimised };

} // namespace

Q_DECLARE_METATYPE(FrameState)

// Routing of released messages, the unread list, game-window processes and
// tokens.
class TestZKUIManager : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    FakePeerDirectory *m_peers = nullptr;
    QList<QWidget *> m_alerts;
    QList<QProcess *> m_stubs;

    static QString binDir() { return QString::fromLocal8Bit(qgetenv("LORVANET_BIN_DIR")); }

    // A stand-in game window, listening on the local server named by its pid.
    QProcess *startGameStub(const QString &record)
    {
        QProcess *p = new QProcess();
        p->start(binDir() + QStringLiteral("/lvgamestub"), { QStringLiteral("serve"), record });
        if (!p->waitForStarted() || !p->waitForReadyRead(20000)) {
            delete p;
            return nullptr;
        }
        p->readAll();
        m_stubs << p;
        return p;
    }

private slots:
    void initTestCase()
    {
        ZKUIManager::setAlertForTesting([this](QWidget *w) { m_alerts << w; });
        ZKUIManager::instance();
    }

    void init()
    {
        m_peers = new FakePeerDirectory();
        m_alerts.clear();
    }

    void cleanup()
    {
        ZKUIManager *ui = ZKUIManager::instance();
        ui->removeTrayIcon();
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        const QList<QString> peers = mm->chatFrameList();
        for (const QString &peer : peers)
            delete mm->getChatFrame(peer);
        for (QProcess *p : std::as_const(m_stubs)) {
            p->kill();
            p->waitForFinished(10000);
        }
        QTRY_VERIFY(ui->processes().isEmpty());
        qDeleteAll(m_stubs);
        m_stubs.clear();
        delete m_peers;
    }

    void routingTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<FrameState>("state");
        QTest::addColumn<QString>("unreadKey");   // empty: nothing recorded
        QTest::addColumn<bool>("signalled");
        QTest::addColumn<bool>("alerted");

        const struct { const char *name; int type; } chat[] = {
            { "received", ZKMessage::Received }, { "sent", ZKMessage::Sent }, { "unset", ZKMessage::Unset } };
        for (const auto &c : chat) {
            QTest::addRow("%s, no window", c.name) << c.type << Missing << "alice" << true << false;
            QTest::addRow("%s, hidden window", c.name) << c.type << Hidden << "alice" << true << false;
            QTest::addRow("%s, active window", c.name) << c.type << Active << "" << false << false;
            QTest::addRow("%s, window behind another", c.name) << c.type << Inactive << "" << false << true;
            QTest::addRow("%s, minimised window", c.name) << c.type << Minimised << "" << false << true;
        }
        const struct { const char *name; int type; } requests[] = {
            { "friend request", ZKMessage::FriendRequest }, { "add-friend answer", ZKMessage::AddFriendInfo },
            { "type 4", 4 } };
        for (const auto &r : requests) {
            QTest::addRow("%s, no window", r.name) << r.type << Missing << "addinfo" << true << false;
            QTest::addRow("%s, active window", r.name) << r.type << Active << "addinfo" << true << false;
        }
    }

    void routingTable()
    {
        QFETCH(int, type);
        QFETCH(FrameState, state);
        QFETCH(QString, unreadKey);
        QFETCH(bool, signalled);
        QFETCH(bool, alerted);

        ZKUIManager *ui = ZKUIManager::instance();
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        QWidget other;
        ZKChatFrame *frame = nullptr;
        if (state != Missing) {
            frame = new ZKChatFrame();
            mm->insertChatFrame(QStringLiteral("alice"), frame);
            if (state == Active || state == Inactive || state == Minimised) {
                frame->show();
                QApplication::setActiveWindow(frame);
                QVERIFY(QTest::qWaitForWindowActive(frame));
            }
            if (state == Inactive) {
                other.show();
                QApplication::setActiveWindow(&other);
                QVERIFY(QTest::qWaitForWindowActive(&other));
                QVERIFY(!frame->isActiveWindow());
            }
            if (state == Minimised)
                frame->showMinimized();
        }

        QSignalSpy spy(ui, &ZKUIManager::signalRecMessage);
        ui->slotForwardMessage(message(type, QStringLiteral("alice")));

        QCOMPARE(ui->unreadList(), unreadKey.isEmpty() ? QStringList() : QStringList { unreadKey });
        QCOMPARE(spy.count(), signalled ? 1 : 0);
        QCOMPARE(m_alerts.size(), alerted ? 1 : 0);
        if (alerted)
            QCOMPARE(m_alerts.first(), frame);

        ZKChatFrame *registered = qobject_cast<ZKChatFrame *>(mm->getChatFrame(QStringLiteral("alice")));
        if (type >= ZKMessage::FriendRequest) {
            // Requests never touch a chat window.
            QCOMPARE(registered, frame);
            if (frame)
                QCOMPARE(frame->shownMessageCount(), 0);
            return;
        }
        QVERIFY(registered);
        if (state == Missing)
            QVERIFY(!registered->isVisible());
        else
            QCOMPARE(registered, frame);
        QCOMPARE(registered->shownMessageCount(), 1);
        QCOMPARE(registered->lastMessage().msgbody, std::string("hi"));
    }

    void windowCreatedForUnknownSenderCarriesTheRosterRecord()
    {
        m_peers->addFriend(QStringLiteral("bob"), QString(), QStringLiteral("Bobby"));
        ZKUIManager::instance()->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("bob")));
        auto *frame = qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(QStringLiteral("bob")));
        QVERIFY(frame);
        QCOMPARE(frame->userData().card.nick_name, std::string("Bobby"));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Bobby"));
    }

    void closedChatWindowLeavesTheRegistry()
    {
        ZKUIManager *ui = ZKUIManager::instance();
        ui->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("alice")));
        QPointer<ZKChatFrame> first = ui->chatFrame(QStringLiteral("alice"));
        first->show();
        QVERIFY(first->close());
        QVERIFY(!ZKMessageManager::mmInstance()->getChatFrame(QStringLiteral("alice")));
        QTRY_VERIFY(!first);
        // The next message gets a window of its own.
        ui->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("alice")));
        QVERIFY(ZKMessageManager::mmInstance()->getChatFrame(QStringLiteral("alice")));
    }

    void picturesOfAMessageStayInTheTemporaryFolder()
    {
        // The XMPP thread kept the pictures when the message came; a record
        // handed on again (from the store, without picture data) leaves them
        // as they are and writes nothing anywhere.
        const QString temp = ZKMessageManager::mmInstance()->tempDir();
        QFile kept(temp + QStringLiteral("{a}.jpg"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("one");
        kept.close();
        ZKMessage m = message(ZKMessage::Received, QStringLiteral("alice"));
        m.filenames << qMakePair(std::string("{a}.jpg"), std::string())
                    << qMakePair(std::string("../../escape.jpg"), QByteArray("two").toBase64().toStdString())
                    << qMakePair(std::string(".."), QByteArray("three").toBase64().toStdString());
        ZKUIManager::instance()->slotForwardMessage(m);
        auto *frame = qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(QStringLiteral("alice")));
        QVERIFY(frame);
        QCOMPARE(frame->shownMessageCount(), 1);
        QFile a(temp + QStringLiteral("{a}.jpg"));
        QVERIFY(a.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("one"));
        QVERIFY(!QFile::exists(temp + QStringLiteral("escape.jpg")));
        QVERIFY(!QFile::exists(QDir(temp).absoluteFilePath(QStringLiteral("../../escape.jpg"))));
    }

    void repeatedSenderIsListedTwiceAndRemovedAtOnce()
    {
        ZKUIManager *ui = ZKUIManager::instance();
        ui->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("alice")));
        ui->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("carol")));
        ui->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("alice")));
        QCOMPARE(ui->unreadList(), (QStringList { "alice", "carol", "alice" }));
        ui->removeUnread(QStringLiteral("alice"), -1);
        QCOMPARE(ui->unreadList(), QStringList { "carol" });
        // Letter case tells keys apart.
        ui->removeUnread(QStringLiteral("Carol"), -1);
        QCOMPARE(ui->unreadList(), QStringList { "carol" });
    }

    void removeUnreadAsksTheTrayEvenForAnUnlistedKey()
    {
        ZKUIManager *ui = ZKUIManager::instance();
        ZKTrayIcon *tray = ui->trayIcon();
        tray->unreadStore().add(message(ZKMessage::Received, QStringLiteral("dave")));
        ui->removeUnread(QStringLiteral("dave"), -1);
        QVERIFY(tray->unreadStore().contains("dave"));
        ui->removeUnread(QStringLiteral("dave"), 0);
        QVERIFY(!tray->unreadStore().contains("dave"));
    }

    void logoutEndsTheUnreadList()
    {
        ZKUIManager *ui = ZKUIManager::instance();
        ui->trayIcon();
        ui->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("alice")));
        ui->slotForwardMessage(message(ZKMessage::FriendRequest, QStringLiteral("erin")));
        QCOMPARE(ui->unreadList().size(), 2);
        ui->removeTrayIcon();
        QVERIFY(ui->unreadList().isEmpty());
        // The next account's tray finds nothing to blink for.
        ZKTrayIcon *next = ui->trayIcon();
        next->init();
        next->unreadStore().add(message(ZKMessage::Received, QStringLiteral("alice")));
        next->slotTimeout();
        QVERIFY(!next->isBlinking());
    }

    void tokenReachesEveryGameWindowOverItsLocalSocket()
    {
        const QString record1 = m_env.root + QStringLiteral("/game1.txt");
        const QString record2 = m_env.root + QStringLiteral("/game2.txt");
        QProcess *g1 = startGameStub(record1);
        QProcess *g2 = startGameStub(record2);
        QVERIFY(g1 && g2);
        // Never started: it has no process id and is skipped.
        QProcess *never = new QProcess();
        ZKUIManager *ui = ZKUIManager::instance();
        for (QProcess *p : { g1, never, g2 }) {
            ui->addProcess(p);
            connect(p, &QProcess::finished, ui, &ZKUIManager::slotRemoveProcess);
            m_stubs.removeAll(p);
        }
        m_peers->token = QStringLiteral("tok-42");
        ui->sendToken();

        auto read = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTRY_COMPARE(read(record1), QByteArray("token:tok-42\n"));
        QTRY_COMPARE(read(record2), QByteArray("token:tok-42\n"));

        QTest::ignoreMessage(QtWarningMsg, "exitcode = 0");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^exitcode = ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^exitcode = ")));
        ui->killAll();
        QTRY_COMPARE(ui->processes(), QList<QProcess *> { never });
        emit never->finished(0, QProcess::NormalExit);
        QVERIFY(ui->processes().isEmpty());
    }

    void tokenForAWindowThatDoesNotListenIsDropped()
    {
        // A process of ours that serves no local socket.
        QProcess *sleeper = new QProcess();
        sleeper->start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(sleeper->waitForStarted());
        ZKUIManager *ui = ZKUIManager::instance();
        ui->addProcess(sleeper);
        connect(sleeper, &QProcess::finished, ui, &ZKUIManager::slotRemoveProcess);
        // Only the per-user socket folder counts: a server under the bare
        // process id (in the shared temporary folder) hears nothing.
        QLocalServer bare;
        const QString bareName = QString::number(sleeper->processId());
        QLocalServer::removeServer(bareName);
        QVERIFY(bare.listen(bareName));
        // A game window after it does get the token: by then the sleeper's
        // turn has passed.
        const QString record = m_env.root + QStringLiteral("/after-sleeper.txt");
        QProcess *game = startGameStub(record);
        QVERIFY(game);
        ui->addProcess(game);
        connect(game, &QProcess::finished, ui, &ZKUIManager::slotRemoveProcess);
        m_stubs.removeAll(game);
        m_peers->token = QStringLiteral("lost");
        ui->sendToken();
        QTRY_VERIFY([&record] {
            QFile f(record);
            return f.open(QIODevice::ReadOnly) && f.readAll() == "token:lost\n";
        }());
        QCoreApplication::processEvents();
        QVERIFY(!bare.hasPendingConnections());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^exitcode = ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^exitcode = ")));
        ui->killAll();
        QTRY_VERIFY(ui->processes().isEmpty());
    }

    void killAllEndsGameWindowsAndRemovesTheirEntries()
    {
        QProcess *game = startGameStub(QString());
        QProcess *keep = startGameStub(QString());
        QVERIFY(game && keep);
        kw::Game entry;
        entry.pid = game->processId();
        entry.id = QStringLiteral("game");
        entry.uid = QStringLiteral("7");
        kw::writeAlmanac(entry);
        kw::Game other = entry;
        other.pid = keep->processId();
        kw::writeAlmanac(other);

        ZKUIManager *ui = ZKUIManager::instance();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^exitcode = ")));
        ui->addProcess(game);
        connect(game, &QProcess::finished, ui, &ZKUIManager::slotRemoveProcess);
        m_stubs.removeAll(game);
        // The manager deletes the object once the process has ended.
        const QPointer<QProcess> ended(game);
        ui->killAll();

        QTRY_VERIFY(ended.isNull());
        QVERIFY(ui->processes().isEmpty());
        QCOMPARE(keep->state(), QProcess::Running);
        QSettings ini(kw::openGameFilePath(), QSettings::IniFormat);
        QCOMPARE(ini.childGroups(), QStringList { QString::number(keep->processId()) });
    }

    void processListIsEmptyWithNoGameWindow()
    {
        ZKUIManager *ui = ZKUIManager::instance();
        ui->sendToken();
        ui->killAll();
        QVERIFY(ui->processes().isEmpty());
        // Not sent by a process: nothing, and no warning.
        QMetaObject::invokeMethod(ui, "slotRemoveProcess");
        QVERIFY(ui->processes().isEmpty());
    }
};

QTEST_MAIN(TestZKUIManager)
#include "tst_zkuimanager.moc"
