#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include "fakepeerdirectory.h"
#include "lvtestenv.h"
#include "routedmessage.h"
#include <QLabel>
#include <QPushButton>
#include "unreadstore.h"
#include "widgetshot.h"
#include "zkchatframe.h"
#include "zkfriendsframe.h"
#include "zkmessagemanager.h"
#include "zkmsgboxfriendwidget.h"
#include "zkmsgboxwidget.h"
#include "zktrayicon.h"
#include "zkuimanager.h"

namespace {

ZKMessage message(int type, const QString &from)
{
    return routedMessage(type, from, "hi", true);
}

} // namespace

// The message box above the tray icon: its rows, title count, ignore and
// view-all actions, and its place on the screen.
class TestZKMsgboxWidget : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    FakePeerDirectory *m_peers = nullptr;
    QPointer<zkFriendsFrame> m_frame;

    ZKTrayIcon *tray() { return ZKUIManager::instance()->trayIcon(); }
    ZKMsgboxWidget *box() { return tray()->msgbox(); }
    void arrive(const ZKMessage &m) { ZKUIManager::instance()->slotForwardMessage(m); }
    ZKChatFrame *chat(const QString &peer)
    {
        return qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(peer));
    }
    QListWidget *boxList() { return box()->findChild<QListWidget *>(QStringLiteral("lwMsg")); }
    QLabel *boxLabel(const char *name) { return box()->findChild<QLabel *>(QLatin1String(name)); }
    QLabel *rowName(int i) { return row(i)->findChild<QLabel *>(QStringLiteral("lbName")); }
    QPushButton *rowCount(int i) { return row(i)->findChild<QPushButton *>(QStringLiteral("pbMsgNum")); }
    ZKMsgboxFriendWidget *row(int i)
    {
        QListWidget *list = boxList();
        return qobject_cast<ZKMsgboxFriendWidget *>(list->itemWidget(list->item(i)));
    }
    // `count` messages from each of `senders`, in turn.
    void fill(const QStringList &senders, const QList<int> &counts)
    {
        for (int i = 0; i < senders.size(); ++i)
            for (int n = 0; n < counts.value(i, 1); ++n)
                arrive(message(ZKMessage::Received, senders.at(i)));
    }

private slots:
    void initTestCase()
    {
        ZKUIManager::setAlertForTesting([](QWidget *) {});
    }

    void init()
    {
        m_peers = new FakePeerDirectory();
        for (int i = 1; i <= 7; ++i)
            m_peers->addFriend(QStringLiteral("friend%1").arg(i), QString::number(i),
                               QStringLiteral("Friend %1").arg(i));
        m_frame = new zkFriendsFrame();
    }

    void cleanup() { closeFriendsWindow(m_frame, m_peers); }

    void sevenSendersGiveFiveRows()
    {
        const QStringList senders { "friend1", "friend2", "friend3", "friend4", "friend5", "friend6", "friend7" };
        fill(senders, { 1, 2, 1, 3, 1, 4, 5 });

        QCOMPARE(boxList()->count(), 5);
        QCOMPARE(box()->height(), 224);
        // Only the first five senders are counted: 1 + 2 + 1 + 3 + 1.
        QCOMPARE(boxLabel("lbMsgbox")->text(), QString::fromUtf8("消息盒子 (8)"));
        QCOMPARE(row(0)->userData().name, std::string("friend5"));
        QCOMPARE(row(4)->userData().name, std::string("friend1"));
        QCOMPARE(rowName(3)->text(), QStringLiteral("Friend 2"));
        QCOMPARE(rowCount(3)->text(), QStringLiteral("(2)"));
        QCOMPARE(boxLabel("lbIgnoreAll")->text(), QString::fromUtf8("忽略全部"));
        QCOMPARE(boxLabel("lbViewAll")->text(), QString::fromUtf8("查看全部"));
        // The pointer rests on the icon, so the tray's poll keeps the box open.
        const QRect icon(600, 700, 24, 24);
        tray()->setIconRectForTesting(icon);
        tray()->setCursorSourceForTesting([icon] { return icon.center(); });
        box()->show();
        QVERIFY(QTest::qWaitForWindowExposed(box()));
        QCOMPARE(row(0)->width(), boxList()->viewport()->width());
        QVERIFY(rowCount(0)->isVisible());
        QVERIFY(!lvtest::saveWidgetShot(box(), QStringLiteral("msgbox-seven-senders")).isEmpty());
    }

    void boxHeightFollowsTheRows_data()
    {
        QTest::addColumn<int>("senders");
        QTest::addColumn<int>("height");
        QTest::newRow("one: the form's least height") << 1 << 100;
        QTest::newRow("four") << 4 << 192;
        QTest::newRow("five") << 5 << 224;
        QTest::newRow("six") << 6 << 224;
    }

    void boxHeightFollowsTheRows()
    {
        QFETCH(int, senders);
        QFETCH(int, height);
        for (int i = 1; i <= senders; ++i)
            arrive(message(ZKMessage::Received, QStringLiteral("friend%1").arg(i)));
        QCOMPARE(box()->height(), height);
        tray()->trayiconDoubleClicked();
        QCOMPARE(boxList()->count(), qMin(5, senders - 1));
    }

    void requestsShareOneRow()
    {
        arrive(message(ZKMessage::FriendRequest, QStringLiteral("x")));
        arrive(message(ZKMessage::FriendRequest, QStringLiteral("y")));
        arrive(message(ZKMessage::AddFriendInfo, QStringLiteral("z")));
        QCOMPARE(boxList()->count(), 1);
        QCOMPARE(rowName(0)->text(), QString::fromUtf8("好友验证"));
        QCOMPARE(rowCount(0)->text(), QStringLiteral("(3)"));
        QCOMPARE(boxLabel("lbMsgbox")->text(), QString::fromUtf8("消息盒子 (3)"));
    }

    void ignoreAllLeavesTheRequests()
    {
        arrive(message(ZKMessage::FriendRequest, QStringLiteral("x")));
        QVERIFY(!boxLabel("lbIgnoreAll")->isEnabled());
        fill({ "friend1", "friend2" }, { 2, 1 });
        QVERIFY(boxLabel("lbIgnoreAll")->isEnabled());

        QTest::mouseClick(boxLabel("lbIgnoreAll"), Qt::LeftButton);
        QCOMPARE(tray()->unreadStore().senders, QStringList { "addinfo" });
        QCOMPARE(ZKUIManager::instance()->unreadList(), QStringList { "addinfo" });
        QCOMPARE(boxList()->count(), 1);
        QVERIFY(!boxLabel("lbIgnoreAll")->isEnabled());
        QVERIFY(!chat(QStringLiteral("friend1"))->isVisible());
    }

    void pressingAChatRowOpensItsWindow()
    {
        fill({ "friend1", "friend2" }, { 1, 2 });
        // The window went away after the message was listed: one is made.
        delete chat(QStringLiteral("friend2"));
        QListWidget *list = boxList();
        QCOMPARE(row(0)->userData().name, std::string("friend2"));
        box()->on_lwMsg_itemPressed(list->item(0));

        ZKChatFrame *frame = chat(QStringLiteral("friend2"));
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->userData().card.nick_name, std::string("Friend 2"));
        QCOMPARE(tray()->unreadStore().senders, QStringList { "friend1" });
        QCOMPARE(ZKUIManager::instance()->unreadList(), QStringList { "friend1" });
        QCOMPARE(list->count(), 1);
        QCOMPARE(box()->height(), 100); // the form's least height
    }

    // The record a chat opened from the box gets: a friend's own; a
    // stranger's card that came (its signature shows in the chat header);
    // else one made from the message.
    void chatOpenedFromTheBoxShowsTheSendersCard_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("mood");
        QTest::addColumn<bool>("stranger");
        QTest::newRow("friend") << "friend3" << "Friend 3" << "" << false;
        QTest::newRow("stranger whose card came") << "walker" << "路人甲" << "走走看看" << true;
        QTest::newRow("unknown stranger") << "nobody" << "消息里的昵称" << "" << true;
    }
    void chatOpenedFromTheBoxShowsTheSendersCard()
    {
        QFETCH(QString, sender);
        QFETCH(QString, nick);
        QFETCH(QString, mood);
        QFETCH(bool, stranger);
        UserData walker;
        walker.name = "walker";
        walker.card.username = "walker";
        walker.card.nick_name = "路人甲";
        walker.card.signature = "走走看看";
        walker.groups << QStringLiteral("我的好友");
        m_peers->strangers.insert(QStringLiteral("walker"), walker);

        ZKMessage m = message(ZKMessage::Received, sender);
        m.nick = sender == QLatin1String("nobody") ? "消息里的昵称" : "";
        const UserData record = ZKMsgboxWidget::senderRecord(m);
        QCOMPARE(QString::fromStdString(record.card.nick_name), nick);
        QCOMPARE(QString::fromStdString(record.card.signature), mood);
        QCOMPARE(record.groups.contains(QStringLiteral("stranger")), stranger);
        if (stranger)
            QVERIFY(record.status.empty());

        ZKChatFrame *frame = ZKMsgboxWidget::openChat(sender, m, false);
        QCOMPARE(frame->findChild<QLabel *>(QStringLiteral("lbMood"))->text(), mood);
        QCOMPARE(frame->windowTitle(), nick);
        frame->close();
    }

    void viewAllOpensEveryChat()
    {
        fill({ "friend1", "friend2", "friend3" }, { 1, 1, 1 });
        arrive(message(ZKMessage::FriendRequest, QStringLiteral("x")));
        QTest::mouseClick(boxLabel("lbViewAll"), Qt::LeftButton);
        QVERIFY(tray()->unreadStore().isEmpty());
        QVERIFY(ZKUIManager::instance()->unreadList().isEmpty());
        for (const char *peer : { "friend1", "friend2", "friend3" })
            QVERIFY(chat(QString::fromLatin1(peer))->isVisible());
    }

    void countButtonTurnsIntoIgnore()
    {
        fill({ "friend1", "friend2" }, { 2, 1 });
        QPushButton *count = rowCount(1);
        QCOMPARE(count->text(), QStringLiteral("(2)"));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(count, &enter);
        QCOMPARE(count->text(), QString());
        QVERIFY(count->styleSheet().contains(QStringLiteral("ignoresingle-default.png")));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(count, &leave);
        QCOMPARE(count->text(), QStringLiteral("(2)"));

        QTest::mouseClick(count, Qt::LeftButton);
        QCOMPARE(tray()->unreadStore().senders, QStringList { "friend2" });
        QCOMPARE(ZKUIManager::instance()->unreadList(), QStringList { "friend2" });
        QVERIFY(!chat(QStringLiteral("friend1"))->isVisible());
        QTRY_COMPARE(boxList()->count(), 1);
    }

    // The box follows each message at once, also in a burst; a row still
    // showing its sender changes where its sender or count changed, and a
    // row that turns from a sender into the requests (or back) is made anew.
    void rowsFollowEveryChange()
    {
        for (int n = 1; n <= 300; ++n)
            arrive(message(ZKMessage::Received, QStringLiteral("friend%1").arg(1 + n % 7)));
        QCOMPARE(boxList()->count(), 5);
        // Senders entered in the order 2, 3, 4, 5, 6: the sixth at the top.
        QCOMPARE(row(0)->userData().name, std::string("friend6"));
        QCOMPARE(rowCount(0)->text(), QStringLiteral("(43)"));
        QCOMPARE(boxLabel("lbMsgbox")->text(), QString::fromUtf8("消息盒子 (215)"));

        // The sender's card changed: its row shows the new nick at the next message.
        m_peers->addFriend(QStringLiteral("friend6"), QStringLiteral("6"), QStringLiteral("Renamed"));
        arrive(message(ZKMessage::Received, QStringLiteral("friend6")));
        QCOMPARE(rowName(0)->text(), QStringLiteral("Renamed"));
        QCOMPARE(rowCount(0)->text(), QStringLiteral("(44)"));
        QCOMPARE(rowName(1)->text(), QStringLiteral("Friend 5"));

        // Reading senders moves every row; the requests come into the first
        // five and take the top row, which has no single ignore.
        const auto names = [this] {
            QStringList shown;
            for (int i = 0; i < boxList()->count(); ++i)
                shown << rowName(i)->text();
            return shown;
        };
        for (const char *read : {"friend2", "friend3", "friend4"}) {
            tray()->markRead(read);
            ZKUIManager::instance()->removeUnread(QString::fromLatin1(read), -1);
        }
        QCOMPARE(names(), (QStringList{"Friend 1", "Friend 7", "Renamed", "Friend 5"}));
        arrive(message(ZKMessage::FriendRequest, QStringLiteral("x")));
        QCOMPARE(names(), (QStringList{QString::fromUtf8("好友验证"), "Friend 1", "Friend 7", "Renamed", "Friend 5"}));
        QCOMPARE(rowCount(0)->text(), QStringLiteral("(1)"));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(rowCount(0), &enter);
        QCOMPARE(rowCount(0)->text(), QStringLiteral("(1)"));
        QCOMPARE(boxLabel("lbMsgbox")->text(), QString::fromUtf8("消息盒子 (%1)").arg(1 + 42 + 43 + 44 + 43));
    }

    void boxSitsOnTheWorkAreaNearTheIcon_data()
    {
        QTest::addColumn<int>("iconOffsetFromRight");
        QTest::addColumn<bool>("flushRight");
        QTest::newRow("icon at the right edge") << 10 << true;
        QTest::newRow("icon further in") << 400 << false;
    }

    void boxSitsOnTheWorkAreaNearTheIcon()
    {
        QFETCH(int, iconOffsetFromRight);
        QFETCH(bool, flushRight);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect icon(work.x() + work.width() - iconOffsetFromRight, work.y() + work.height() - 20, 20, 20);
        tray()->setIconRectForTesting(icon);
        arrive(message(ZKMessage::Received, QStringLiteral("friend1")));
        box()->moveNearTray();
        QCOMPARE(box()->y() + box()->height(), work.y() + work.height());
        if (flushRight)
            QCOMPARE(box()->x() + box()->width(), work.x() + work.width());
        else
            QCOMPARE(box()->x(), icon.x() + icon.width() / 2 - box()->width() / 2);
    }
};

QTEST_MAIN(TestZKMsgboxWidget)
#include "tst_zkmsgboxwidget.moc"
