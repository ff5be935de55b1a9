/*
 * Builds friend-list widgets one at a time, feeds them records, messages or mouse events, and
 * reads the outcome from their accessors, their child widgets or a rendered image. The roster, the
 * UI manager and the message manager are single instances shared by all the tests, so init()
 * resets the roster and the own card before each test and each data row, while tests that bring up
 * a tray icon or a chat window remove it themselves. Blinking runs on timers, so those tests
 * shorten the interval and poll with the QTRY macros instead of checking at once.
 */
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "friendtreehelpers.h"
#include "lvtestenv.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "zkchatframe.h"
#include "zkheaditem.h"
#include "zkmessagemanager.h"
#include "zknickwidget.h"
#include "zktrayicon.h"
#include "zkuimanager.h"

using namespace friendtest;

namespace {
const QString Friends = QStringLiteral("我的好友");

// The receiver "me" is the user name that init() puts on the own card, so the message counts as
// one sent to this account. Only the type and the sender vary between tests.
ZKMessage message(int type, const QString &from)
{
    ZKMessage m;
    m.type = type;
    m.msgfrom = from.toStdString();
    m.msgto = "me";
    m.msgbody = "hi";
    return m;
}
} // namespace

// The small widgets of the friend list on their own: the nick and presence
// strip, the group header, the friend entry and its head picture.
class TestFriendWidgets : public QObject
{
    Q_OBJECT

private:
    // A member, so that it is built before initTestCase() runs and lives until the last test is
    // over.
    LvTestEnv m_env;

    // Counts the menus that a press on `widget` opens (each closed at once).
    // `throughWindow`: the press goes to the window and reaches the child
    // under the pointer, as a real one does.
    static int menusOpenedBy(QWidget *widget, Qt::MouseButton button, QPoint at = QPoint(3, 3),
                             bool throughWindow = false)
    {
        int menus = 0;
        QTimer closer;
        // The timer needs a running event loop. If a menu runs its own loop inside the press, that
        // loop fires the timer, which closes the menu and lets the press return; without it the
        // test would hang there.
        QObject::connect(&closer, &QTimer::timeout, [&menus] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                ++menus;
                menu->close();
            }
        });
        closer.start(0);
        // The window handle exists only once the window is shown, so callers must show the widget
        // first. `at` is in the coordinates of `widget` and is mapped to those of the window,
        // where the child under that point is then looked up.
        if (throughWindow)
            QTest::mouseClick(widget->window()->windowHandle(), button, {}, widget->mapTo(widget->window(), at));
        else
            QTest::mousePress(widget, button, {}, at);
        // Catches a menu that opened without blocking the press: the zero timer gets a turn here,
        // before it is destroyed on return.
        QCoreApplication::processEvents();
        return menus;
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        // An empty function takes the place of the alert, so messages forwarded by the tests do
        // not call for the desktop's attention.
        ZKUIManager::setAlertForTesting([](QWidget *) {});
    }

    void init()
    {
        // Also undoes what a test did to the own card, such as groupHeaderText(), which changes
        // its user name to "ME".
        clearRoster();
        zkVCard self;
        self.username = "me";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
    }

    void nickWidgetBeforeAnyIcon()
    {
        zkNickWidget nick;
        // Before the first setStatusIcon() the label still holds its placeholder, while
        // statusText() already answers as for an offline user.
        QCOMPARE(nick.findChild<QLabel *>(QStringLiteral("lbStatus"))->text(), QStringLiteral("TextLabel"));
        QCOMPARE(nick.statusText(), QStringLiteral("Unavailable"));
        auto *edit = nick.findChild<QLineEdit *>(QStringLiteral("leNick"));
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
        QCOMPARE(edit->font().family(), QStringLiteral("微软雅黑"));
        QCOMPARE(edit->font().pointSize(), 11);
        QVERIFY(edit->font().bold());
        QCOMPARE(nick.objectName(), QStringLiteral("zkNickWidget"));
    }

    // Each row ties an icon name to the text and the tray picture that must go with it. The rows
    // are in the order of the menu.
    void nickWidgetPresences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("iconName");
        QTest::addColumn<QString>("trayPicture");
        QTest::newRow("online") << "我在线上" << "status_online.png" << ":/img/zkicon/icon-online.ico";
        QTest::newRow("game") << "游戏中" << "status_game.png" << ":/img/zkicon/icon-game.ico";
        QTest::newRow("away") << "离开" << "status_leave.png" << ":/img/zkicon/icon-leave.ico";
        QTest::newRow("busy") << "忙碌" << "status_busy.png" << ":/img/zkicon/icon-busy.ico";
        QTest::newRow("invisible") << "隐身" << "status_stealth.png" << ":/img/zkicon/icon-stealth.ico";
    }

    void nickWidgetPresences()
    {
        QFETCH(QString, text);
        QFETCH(QString, iconName);
        QFETCH(QString, trayPicture);
        zkNickWidget nick;
        const QList<QAction *> actions = nick.presenceMenu()->actions();
        QCOMPARE(actions.size(), 5);
        QStringList texts;
        for (QAction *a : actions)
            texts << a->text();
        QCOMPARE(texts, (QStringList { "我在线上", "游戏中", "离开", "忙碌", "隐身" }));
        QVERIFY(!actions.first()->icon().isNull());

        // First direction: an icon name alone must give the right text and a picture on the label.
        nick.setStatusIcon(iconName);
        QCOMPARE(nick.statusText(), text);
        QVERIFY(!nick.findChild<QLabel *>(QStringLiteral("lbStatus"))->pixmap().isNull());

        // Second direction: back to online first, so that for the other four rows the checks below
        // can pass only if the menu entry changes the presence.
        nick.setStatusIcon(QStringLiteral("status_online.png"));
        // The texts were gathered in menu order, so an index in one list fits the other: "离开" is
        // at 2 and picks the third action.
        QAction *chosen = actions.at(int(texts.indexOf(text)));
        chosen->trigger();
        QCOMPARE(nick.statusIcon(), iconName);
        QCOMPARE(nick.statusText(), text);
        ZKTrayIcon *tray = ZKUIManager::instance()->trayIcon();
        QCOMPARE(tray->shownPicture(), trayPicture);
        // The tray icon belongs to the shared manager and would otherwise stay for the next row.
        ZKUIManager::instance()->removeTrayIcon();
    }

    void nickWidgetMenuOpensOnLeftButtonOnly()
    {
        zkNickWidget nick;
        // Markup in a nick must come back from the line edit as typed, not interpreted.
        nick.setNick(QStringLiteral("<b>我</b>"));
        nick.show();
        // One menu in total over the three presses, whatever order the operands are evaluated in.
        // The next test looks at the right and the left button separately.
        QCOMPARE(menusOpenedBy(&nick, Qt::RightButton) + menusOpenedBy(&nick, Qt::MiddleButton)
                     + menusOpenedBy(&nick, Qt::LeftButton),
                 1);
        QCOMPARE(nick.findChild<QLineEdit *>(QStringLiteral("leNick"))->text(), QStringLiteral("<b>我</b>"));
    }

    // A left press anywhere on the strip, the nick included, offers the presences.
    void nickStripOpensTheMenuAnywhere_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("presence icon") << "lbStatus";
        QTest::newRow("nick") << "leNick";
    }

    void nickStripOpensTheMenuAnywhere()
    {
        QFETCH(QString, part);
        zkNickWidget nick;
        nick.setNick(QStringLiteral("新玩家"));
        nick.setStatusIcon(QStringLiteral("status_online.png"));
        nick.resize(316, 25);
        nick.show();
        // The clicks below go through the native window, which has to be on screen to receive
        // them.
        QVERIFY(QTest::qWaitForWindowExposed(&nick));
        const QWidget *child = nick.findChild<QWidget *>(part);
        QVERIFY(child);
        // The centre of the child's geometry is in its parent's coordinates, which is what
        // menusOpenedBy() expects for a child placed directly on the strip.
        QCOMPARE(menusOpenedBy(&nick, Qt::RightButton, child->geometry().center(), true), 0);
        QCOMPARE(menusOpenedBy(&nick, Qt::LeftButton, child->geometry().center(), true), 1);
    }

    void groupHeaderText_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // Ten members f0 to f9 give the 10. Four of them are not "Unavailable", yet only three
        // count as present. Counting the own record as well would give a total of 11.
        QTest::newRow("friend tree: counts without the own account") << -1 << "我的好友[3/10]";
        QTest::newRow("search tree: the name") << 1 << "我的好友";
    }

    void groupHeaderText()
    {
        QFETCH(int, mode);
        QFETCH(QString, expected);
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        const QStringList statuses = {"我在线上", "游戏中", "", "Unavailable", "隐身", "Unavailable",
                                      "Unavailable", "Unavailable", "Unavailable", "Unavailable"};
        for (int i = 0; i < statuses.size(); ++i)
            datas->insertOneUser(record(QStringLiteral("f%1").arg(i), {Friends}, statuses.at(i)));
        // The own record, spelled as the card has it; online, yet not counted.
        datas->insertOneUser(record(QStringLiteral("me"), {Friends}, QStringLiteral("我在线上")));
        // The card now says "ME" while the record says "me", so the own account must be recognised
        // in spite of the different case.
        zkVCard self;
        self.username = "ME";
        datas->setSelfcard(self);
        zkFriendGroupWidget header(mode);
        header.setGroupName(Friends);
        QCOMPARE(header.text(), expected);
        QCOMPARE(header.groupName(), Friends);
    }

    void groupHeaderBlinksWhileAMemberIsUnread()
    {
        zkFriendsDatas::datasInstance()->insertOneUser(record(QStringLiteral("f1"), {Friends}, QString()));
        zkFriendGroupWidget header(-1);
        header.setGroupName(Friends);
        // With steps of 5 ms, several fit easily into the time a QTRY macro waits.
        header.setBlinkIntervalForTesting(5);
        auto *label = header.findChild<QLabel *>(QStringLiteral("lbGroup"));
        header.show();

        // Requests and answers never start it; a chat message from anyone does,
        // and it stops at its first step when no member is unread.
        header.slotRecMessage(message(ZKMessage::FriendRequest, QStringLiteral("f1")));
        QVERIFY(!header.isBlinking());
        header.slotRecMessage(message(ZKMessage::Received, QStringLiteral("stranger")));
        QVERIFY(header.isBlinking());
        QTRY_VERIFY(!header.isBlinking());
        QVERIFY(label->isVisible());

        // The header is not called directly here: the message goes to the manager, which records
        // it as unread and from which the header must learn of it. As "f1" is a member, the
        // blinking now outlasts its first step, and the label is seen hidden and then shown again.
        ZKUIManager::instance()->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("f1")));
        QTRY_VERIFY(header.isBlinking());
        QTRY_VERIFY(!label->isVisible());
        QTRY_VERIFY(label->isVisible());
        // The header notices at a later step that nothing is unread. It may stop while the label
        // is hidden, so the label must be made visible again.
        ZKUIManager::instance()->removeUnread(QStringLiteral("f1"), -1);
        QTRY_VERIFY(!header.isBlinking());
        QVERIFY(label->isVisible());
        // The chat frame is held outside this test, so it is deleted here and does not reach later
        // ones.
        delete ZKMessageManager::mmInstance()->getChatFrame(QStringLiteral("f1"));
    }

    void entryShowsNameMoodAndPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownMood");
        // Ten characters three times make 30. The expected mood keeps 27 of them, so it ends with
        // "七" of the third round, and no dots are added.
        const QString thirty = QStringLiteral("一二三四五六七八九十").repeated(3);
        QTest::newRow("nick") << "a" << "阿一" << "" << "阿一" << "";
        QTest::newRow("no nick: escaped name undone") << "bobkwzaldiaexample.com" << "" << ""
                                                      << "bob@example.com" << "";
        QTest::newRow("30 characters: first 27") << "c" << "c" << thirty << "c" << thirty.left(27);
        QTest::newRow("line breaks: one line") << "d" << "d" << "a\nb\nc" << "d" << "abc";
    }

    void entryShowsNameMoodAndPicture()
    {
        QFETCH(QString, name);
        QFETCH(QString, nick);
        QFETCH(QString, signature);
        QFETCH(QString, shownName);
        QFETCH(QString, shownMood);
        zkFriendItemWidget entry(-1);
        entry.setUserData(record(name, {Friends}, QStringLiteral("忙碌"), nick, signature));
        QCOMPARE(entry.nameText(), shownName);
        QCOMPARE(entry.moodText(), shownMood);
        QCOMPARE(entry.headItem()->photoPath(), QStringLiteral(":/img/headphoto/1_22.png"));
        QCOMPARE(entry.size(), QSize(326, 34));
        // Reports about others change nothing.
        entry.slotUserStatus("someone else", "Unavailable");
        QCOMPARE(entry.headItem()->status(), QStringLiteral("忙碌"));
        // The new status has to reach two places, the head picture and the record the entry holds;
        // both are checked.
        entry.setOffline();
        QCOMPARE(entry.headItem()->status(), QStringLiteral("Unavailable"));
        QCOMPARE(entry.userData().status, std::string("Unavailable"));
    }

    void headPictureGreyAndOverlay_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("overlay");
        QTest::newRow("online") << "我在线上" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("game") << "游戏中" << false << true;
        QTest::newRow("busy") << "忙碌" << false << true;
        QTest::newRow("away") << "离开" << false << true;
        QTest::newRow("invisible") << "隐身" << true << false;
        QTest::newRow("offline") << "Unavailable" << true << false;
    }

    void headPictureGreyAndOverlay()
    {
        QFETCH(QString, status);
        QFETCH(bool, grey);
        QFETCH(bool, overlay);
        zkHeadItem head;
        head.resize(22, 22);
        head.setData(QStringLiteral(":/img/headphoto/3_22.png"), QStringLiteral("我在线上"));
        // The reference image is taken while online, a status with neither grey nor overlay, so
        // later differences come from the status under test.
        const QImage plain = lvtest::renderWidget(&head);
        head.setStatus(status);
        // The grey look is a graphics effect on the widget, so its presence can be tested without
        // comparing colours.
        QCOMPARE(bool(qobject_cast<QGraphicsColorizeEffect *>(head.graphicsEffect())), grey);
        head.setGraphicsEffect(nullptr); // the picture itself, without the grey look
        const QImage shown = lvtest::renderWidget(&head);
        // The overlay sits in the lower right 10 x 10 corner; the rest is the photo.
        QCOMPARE(shown.copy(0, 0, 12, 12), plain.copy(0, 0, 12, 12));
        // The picture is 22 pixels wide and high, so the corner starts at 22 - 10 = 12. It must
        // differ from the reference exactly when the row expects an overlay.
        QCOMPARE(shown.copy(12, 12, 10, 10) != plain.copy(12, 12, 10, 10), overlay);

        // Hidden, it draws nothing at all (no window background either).
        head.setPhotoVisible(false);
        // Starting from a transparent image, alpha 0 proves that a pixel was not painted. Empty
        // render flags keep Qt from filling in the background. The two points lie in the photo
        // area and in the overlay corner.
        QImage hidden(head.size(), QImage::Format_ARGB32_Premultiplied);
        hidden.fill(Qt::transparent);
        head.render(&hidden, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(hidden.pixelColor(5, 5).alpha(), 0);
        QCOMPARE(hidden.pixelColor(17, 17).alpha(), 0);
    }

    void entryBlinksWhileUnreadAndOpensChatOnNameDoubleClick()
    {
        zkFriendsDatas::datasInstance()->insertOneUser(record(QStringLiteral("pal"), {Friends}, QString(), QStringLiteral("伙伴")));
        QPointer<zkFriendItemWidget> entry = new zkFriendItemWidget(-1);
        // Taken from the roster, so the entry and the chat window opened later show the same
        // friend, nick included.
        entry->setUserData(zkFriendsDatas::datasInstance()->getUserData(QStringLiteral("pal")));
        entry->setBlinkIntervalForTesting(5);
        entry->show();

        // Blinking without an unread message ends at its first step, photo shown.
        entry->startBlink();
        QTRY_VERIFY(!entry->isBlinking());
        QVERIFY(entry->headItem()->photoVisible());

        // Both calls are needed: the manager records the unread message, and the entry is told to
        // blink. With the second alone the blinking would end at its first step, as above.
        ZKUIManager::instance()->slotForwardMessage(message(ZKMessage::Received, QStringLiteral("pal")));
        entry->slotRecMessage(message(ZKMessage::Received, QStringLiteral("pal")));
        QTRY_VERIFY(!entry->headItem()->photoVisible());
        QTRY_VERIFY(entry->headItem()->photoVisible());

        // The double click lands on the name label, a child, and must still act for the whole
        // entry: stop the blinking even in its hidden phase, clear the unread mark and open the
        // chat.
        QTest::mouseDClick(entry->findChild<QLabel *>(QStringLiteral("lbName")), Qt::LeftButton);
        QVERIFY(!entry->isBlinking());
        QVERIFY(entry->headItem()->photoVisible());
        QVERIFY(!ZKUIManager::instance()->unreadList().contains(QStringLiteral("pal")));
        auto *chat = qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(QStringLiteral("pal")));
        QVERIFY(chat);
        QVERIFY(chat->isVisible());
        QCOMPARE(chat->userData().card.nick_name, std::string("伙伴"));
        // Neither the chat nor the entry is deleted by a parent in this test, so both go by hand.
        delete chat;
        delete entry;
    }
};

QTEST_MAIN(TestFriendWidgets)
#include "tst_friendwidgets.moc"
