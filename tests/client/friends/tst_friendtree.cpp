#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGraphicsColorizeEffect>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "friendtreehelpers.h"
#include "kwfonts.h"
#include "lvtestenv.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "zkfriendsframe.h"
#include "zkheaditem.h"
#include "zkmessagemanager.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

using namespace friendtest;

namespace {
const QString Friends = QStringLiteral("我的好友");
const QString Blacklist = QStringLiteral("黑名单");
const QString Zoo = QStringLiteral("动物园");
const QString Colleagues = QStringLiteral("同事");
const QString Service = QStringLiteral("LORVA_NORMAL_SERVICE");
const QString Offline = QStringLiteral("Unavailable");
} // namespace

// The friend tree of the friends window over a roster seeded straight into
// the friend store: its rows and headers, presence, additions, and the
// entries' menu. The XMPP connection is not running; what the window asks of
// it goes nowhere.
class TestFriendTree : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    QPointer<zkFriendsFrame> m_frame;

    QTreeWidget *tree() const { return m_frame->findChild<QTreeWidget *>(QStringLiteral("twFriends")); }
    ZKFriendTree *logic() const { return m_frame->friendTree(); }
    QStringList rows() const { return describe(tree(), logic()); }

    // The XMPP thread's part of a presence report: the store first, then the signal.
    void presence(const QString &user, const QString &status)
    {
        zkFriendsDatas::datasInstance()->updateUserDataStatus(user.toStdString(), status.toStdString());
        m_frame->slotUserStatus(user.toStdString(), status.toStdString());
    }

    void openGroup(const QString &name)
    {
        QTreeWidgetItem *group = logic()->groupItem(name);
        QVERIFY(group);
        group->setExpanded(true);
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        kw::substituteWindowFonts();
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::setAlertForTesting([](QWidget *) {});
    }

    void init()
    {
        clearRoster();
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        zkVCard self;
        self.username = "me";
        self.nick_name = "我自己";
        self.signature = "今天天气不错，一起来玩游戏吧！今天天气不错，一起来玩游戏吧！";
        datas->setSelfcard(self);
        // The own account, listed in its own roster, and a record of every kind.
        datas->insertOneUser(record("me", {Friends}, "我在线上"));
        datas->insertOneUser(record("svc1", {Service}, Offline, "客服一号"));
        datas->insertOneUser(record("svc2", {Service}, "我在线上", "客服二号"));
        datas->insertOneUser(record("bcast", {QStringLiteral("BROADCAST")}, Offline));
        datas->insertOneUser(record("zoo1", {Zoo}, Offline, "园长"));
        datas->insertOneUser(record("boss", {Colleagues}, Offline, "老板"));
        datas->insertOneUser(record("colleague", {Colleagues}, Offline, "同事甲"));
        datas->insertOneUser(record("blocked", {Blacklist}, "我在线上", "坏人"));
        datas->insertOneUser(record("a", {Friends}, Offline, "阿一", "first line\nsecond line"));
        datas->insertOneUser(record("b", {Friends}, QStringLiteral("隐身"), "阿二"));
        datas->insertOneUser(record("c", {Friends}, QStringLiteral("游戏中"), "阿三"));
        datas->insertOneUser(record("xkwzaldiay.com", {Friends}, QString()));
        datas->insertOneUser(record("html", {Friends}, Offline, "<b>bold</b>", "<i>签名</i><img src=x>"));
        datas->insertStrangerUser(record("passer", {Friends}, QString(), "路人"));

        m_frame = new zkFriendsFrame();
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        // Typed at login in another letter case than the roster has it.
        m_frame->initAfterLogin(QStringLiteral("Me"), QStringLiteral("secret"));
    }

    void cleanup()
    {
        if (m_frame)
            m_frame->close();
        QTRY_VERIFY(!m_frame);
    }

    void rowsAndHeadersOfSeededRoster()
    {
        // Service accounts on top, online first; groups in code-unit order; the
        // broadcast group and the own account nowhere; strangers only if added.
        QCOMPARE(rows(), (QStringList {
                             "service:svc2", "service:svc1",
                             "动物园[0/1]: zoo1",
                             "同事[0/2]: boss colleague",
                             "我的好友[2/5]: a b c html xkwzaldiay.com",
                             "黑名单[1/1]: blocked",
                         }));
        QVERIFY(m_frame->findChild<QPushButton *>(QStringLiteral("pbOA"))->isVisibleTo(m_frame));
        QCOMPARE(m_frame->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(), 1);
        for (QTreeWidgetItem *group : logic()->groupItems())
            QVERIFY(!group->isExpanded());
        QVERIFY(!m_frame->isInFriendTree(QStringLiteral("passer")));
        QVERIFY(!m_frame->isInFriendTree(QStringLiteral("ME")));
        QVERIFY(m_frame->isInFriendTree(QStringLiteral("x@y.com")));
        // Service entries exist at once; friends' entries wait for their group.
        QVERIFY(entryOf(logic(), QStringLiteral("svc1")));
        QVERIFY(!entryOf(logic(), QStringLiteral("a"), Friends));
    }

    void emptyRosterShowsTheTwoFixedGroups()
    {
        clearRoster();
        m_frame->buildFriendTree();
        QCOMPARE(rows(), (QStringList { "我的好友[0/0]: ", "黑名单[0/0]: " }));
    }

    void openedGroupShowsOnlineFirstWithLooks()
    {
        openGroup(Friends);
        QCOMPARE(rows().at(4), QStringLiteral("我的好友[2/5]: c xkwzaldiay.com a b html"));

        zkFriendItemWidget *x = entryOf(logic(), QStringLiteral("xkwzaldiay.com"), Friends);
        QVERIFY(x);
        QCOMPARE(x->nameText(), QStringLiteral("x@y.com"));
        QVERIFY(!x->headItem()->graphicsEffect()); // empty status: online, no overlay

        zkFriendItemWidget *a = entryOf(logic(), QStringLiteral("a"), Friends);
        QCOMPARE(a->moodText(), QStringLiteral("first linesecond line"));
        QVERIFY(qobject_cast<QGraphicsColorizeEffect *>(a->headItem()->graphicsEffect()));

        // Other users' texts are shown as they are, never as markup.
        zkFriendItemWidget *html = entryOf(logic(), QStringLiteral("html"), Friends);
        QCOMPARE(html->nameText(), QStringLiteral("<b>bold</b>"));
        QCOMPARE(html->moodText(), QStringLiteral("<i>签名</i><img src=x>"));
        for (QLabel *label : html->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label != html->headItem())
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY(!lvtest::saveWidgetShot(m_frame, QStringLiteral("friendsframe_roster")).isEmpty());
    }

    void presenceChangesOrderCountsAndLooks_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("grey");
        QTest::newRow("offline friend comes online")
            << "a" << "离开" << "我的好友[3/5]: a c xkwzaldiay.com b html" << false;
        QTest::newRow("online friend leaves")
            << "c" << "Unavailable" << "我的好友[1/5]: xkwzaldiay.com a b c html" << true;
        QTest::newRow("invisible counts as offline")
            << "xkwzaldiay.com" << "隐身" << "我的好友[1/5]: c a b html xkwzaldiay.com" << true;
        QTest::newRow("empty status counts as online")
            << "html" << "" << "我的好友[3/5]: c html xkwzaldiay.com a b" << false;
        QTest::newRow("spelling of the report does not matter")
            << "X@Y.com" << "Unavailable" << "我的好友[1/5]: c a b html xkwzaldiay.com" << true;
    }

    void presenceChangesOrderCountsAndLooks()
    {
        QFETCH(QString, user);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        QFETCH(bool, grey);
        openGroup(Friends);
        presence(zkFriendsDatas::rosterKey(user), status);
        QTRY_COMPARE(rows().at(4), expected);
        zkHeadItem *head = entryOf(logic(), user, Friends)->headItem();
        QCOMPARE(head->status(), status);
        QCOMPARE(bool(qobject_cast<QGraphicsColorizeEffect *>(head->graphicsEffect())), grey);
    }

    // A report after a quiet spell shows at the next turn; the reports of a
    // burst come together at most every FlushSpacingMs, and the last one is
    // never left out.
    void reportsShowAtTheNextTurnAndBurstsTogether()
    {
        openGroup(Friends);
        QTRY_VERIFY(!logic()->hasPendingChanges());
        QTest::qWait(ZKFriendTree::FlushSpacingMs + 20);
        presence(QStringLiteral("a"), QStringLiteral("离开"));
        QCOMPARE(rows().at(4), QStringLiteral("我的好友[2/5]: c xkwzaldiay.com a b html"));
        QCoreApplication::processEvents();
        QCOMPARE(rows().at(4), QStringLiteral("我的好友[3/5]: a c xkwzaldiay.com b html"));

        // Right after that update the next reports wait for the spacing ...
        QElapsedTimer burst;
        burst.start();
        presence(QStringLiteral("b"), QStringLiteral("忙碌"));
        presence(QStringLiteral("c"), Offline);
        QCoreApplication::processEvents();
        if (burst.elapsed() < ZKFriendTree::FlushSpacingMs / 2) {
            QVERIFY(logic()->hasPendingChanges());
            QCOMPARE(rows().at(4), QStringLiteral("我的好友[3/5]: a c xkwzaldiay.com b html"));
        }
        // ... and then show together, in the exact order.
        QTRY_VERIFY(!logic()->hasPendingChanges());
        QVERIFY(burst.elapsed() >= ZKFriendTree::FlushSpacingMs - 20);
        QCOMPARE(rows().at(4), QStringLiteral("我的好友[3/5]: a b xkwzaldiay.com c html"));
    }

    void closedGroupKeepsOrderUntilOpened()
    {
        presence(QStringLiteral("colleague"), QStringLiteral("忙碌"));
        QTRY_COMPARE(rows().at(3), QStringLiteral("同事[1/2]: boss colleague"));
        openGroup(Colleagues);
        QCOMPARE(rows().at(3), QStringLiteral("同事[1/2]: colleague boss"));
        QCOMPARE(entryOf(logic(), QStringLiteral("colleague"), Colleagues)->headItem()->status(),
                 QStringLiteral("忙碌"));
    }

    void serviceAnswerReordersServiceRows()
    {
        m_frame->updateServiceStatus({{QStringLiteral("svc1"), QStringLiteral("我在线上")}});
        QCOMPARE(rows().mid(0, 2), (QStringList { "service:svc1", "service:svc2" }));
        QCOMPARE(entryOf(logic(), QStringLiteral("svc1"))->nameText(), QStringLiteral("客服一号"));
        QCOMPARE(entryOf(logic(), QStringLiteral("svc2"))->headItem()->status(), Offline);
        // A service row follows presence reports under its new user.
        presence(QStringLiteral("svc2"), QStringLiteral("忙碌"));
        QCOMPARE(entryOf(logic(), QStringLiteral("svc2"))->headItem()->status(), QStringLiteral("忙碌"));
    }

    // A service account logged in here keeps its row among the others and
    // follows the service answer like them; it is still left out of its
    // other groups.
    void ownServiceAccountHasItsServiceRow()
    {
        zkFriendsDatas::datasInstance()->insertOneUser(record("me", {Service, Friends}, "我在线上", "客服自己"));
        m_frame->buildFriendTree();
        QCOMPARE(rows().mid(0, 3), (QStringList { "service:me", "service:svc2", "service:svc1" }));
        QCOMPARE(rows().at(5), QStringLiteral("我的好友[2/5]: a b c html xkwzaldiay.com"));
        QCOMPARE(entryOf(logic(), QStringLiteral("me"))->nameText(), QStringLiteral("客服自己"));
        m_frame->updateServiceStatus({{QStringLiteral("svc1"), QStringLiteral("我在线上")}});
        QCOMPARE(rows().mid(0, 3), (QStringList { "service:svc1", "service:me", "service:svc2" }));
        QCOMPARE(entryOf(logic(), QStringLiteral("me"))->headItem()->status(), Offline);
    }

    void addingFriends_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("opens");
        QTest::newRow("stranger") << "passer" << "我的好友[3/6]: c passer xkwzaldiay.com a b html" << true;
        QTest::newRow("already shown") << "c" << "我的好友[2/5]: a b c html xkwzaldiay.com" << false;
        QTest::newRow("data already known") << "loner" << "我的好友[3/6]: c loner xkwzaldiay.com a b html" << true;
        QTest::newRow("unknown") << "newbie" << "我的好友[3/6]: c newbie xkwzaldiay.com a b html" << true;
    }

    void addingFriends()
    {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        QFETCH(bool, opens);
        // An accepted request whose data arrived first: in the roster, not in the tree.
        UserData loner = record(QStringLiteral("loner"), {Friends}, QStringLiteral("我在线上"), QStringLiteral("独行"));
        zkFriendsDatas::datasInstance()->insertOneUser(loner);
        m_frame->slotAddFriendItem(user);
        // The group opens, sorted; the header counts the rows it shows.
        QCOMPARE(logic()->groupItem(Friends)->isExpanded(), opens);
        QCOMPARE(rows().at(4), expected);
        QCOMPARE(bool(entryOf(logic(), user, Friends)), opens);
        QCOMPARE(logic()->index().rows(user).size(), 1);
    }

    // Without a connection a move or a deletion would show as done and be
    // undone by the next rebuild: refused with a message, nothing changed.
    void menuRefusesChangesWhileOffline_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("told");
        QTest::newRow("into the blacklist") << "a" << Friends << 0 << "移至黑名单";
        QTest::newRow("out of the blacklist") << "blocked" << Blacklist << 0 << "移出黑名单";
        QTest::newRow("delete") << "c" << Friends << 1 << "删除好友";
        QTest::newRow("delete from the blacklist") << "blocked" << Blacklist << 1 << "删除好友";
    }

    void menuRefusesChangesWhileOffline()
    {
        QFETCH(QString, user);
        QFETCH(QString, group);
        QFETCH(int, action);
        QFETCH(QString, told);
        QVERIFY(!ZKXmppThread::xmppInstance()->isOnline());
        QStringList messages;
        zkFriendsFrame::setMessageBoxForTesting([&messages](bool warning, QString title, QString text) {
            messages << QString::number(warning) + title + QLatin1Char(':') + text;
        });
        openGroup(group);
        const QStringList before = rows();
        const QStringList groups = zkFriendsDatas::datasInstance()->getGroupOfOneUser(user);
        QPointer<zkFriendItemWidget> entry = entryOf(logic(), user, group);
        QVERIFY(entry);
        QStringList texts;
        chooseFromMenu(entry, action, &texts);
        QTRY_COMPARE(messages.size(), 1);
        zkFriendsFrame::setMessageBoxForTesting(nullptr);
        QCOMPARE(messages.first(), QStringLiteral("1提示:未连接到服务器,") + told + QStringLiteral("没有完成,请稍后再试."));
        QVERIFY(entry);
        QCOMPARE(rows(), before);
        QCOMPARE(zkFriendsDatas::datasInstance()->getGroupOfOneUser(user), groups);
        QVERIFY(m_frame->isInFriendTree(user));
    }

    void serviceEntriesHaveNoMenu()
    {
        zkFriendItemWidget *svc = entryOf(logic(), QStringLiteral("svc1"));
        // The next menu that opens is the one a friend's entry shows.
        openGroup(Friends);
        zkFriendItemWidget *b = entryOf(logic(), QStringLiteral("b"), Friends);
        int menus = 0;
        QContextMenuEvent none(QContextMenuEvent::Mouse, QPoint(5, 5), svc->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(svc, &none);
        QTimer::singleShot(0, [&menus] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                ++menus;
                menu->close();
            }
        });
        QContextMenuEvent some(QContextMenuEvent::Mouse, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(b, &some);
        QCOMPARE(menus, 1);
    }

    void cardArrivingLaterRefreshesRows()
    {
        openGroup(Friends);
        zkVCard card;
        card.username = "c";
        card.nick_name = "新名字";
        card.signature = "new mood";
        zkFriendsDatas::datasInstance()->fileCard(QStringLiteral("c"), card);
        QTRY_COMPARE(entryOf(logic(), QStringLiteral("c"), Friends)->nameText(), QStringLiteral("新名字"));
        // Its presence is kept.
        QCOMPARE(entryOf(logic(), QStringLiteral("c"), Friends)->headItem()->status(), QStringLiteral("游戏中"));
    }

    void largeGroupKeepsEntriesOnlyNearTheView()
    {
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        const QString big = QStringLiteral("大群");
        for (int i = 0; i < 300; ++i)
            datas->insertOneUser(record(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), {big}, Offline));
        m_frame->buildFriendTree();
        m_frame->show();
        QTreeWidgetItem *group = logic()->groupItem(big);
        group->setExpanded(true);
        auto entries = [group, this] {
            int n = 0;
            for (int i = 0; i < group->childCount(); ++i)
                n += logic()->entry(group->child(i)) ? 1 : 0;
            return n;
        };
        QVERIFY(entries() >= 10);
        QVERIFY2(entries() < 60, qPrintable(QString::number(entries())));
        QTreeWidgetItem *last = group->child(299);
        QVERIFY(!logic()->entry(last));

        // A report about a row without entry still orders and counts it.
        presence(QStringLiteral("m299"), QStringLiteral("离开"));
        QTRY_COMPARE(logic()->header(group)->text(), QStringLiteral("大群[1/300]"));
        QCOMPARE(static_cast<ZKFriendRowItem *>(group->child(0))->key(), QStringLiteral("m299"));
        QVERIFY(logic()->entry(group->child(0)));
        QCOMPARE(logic()->entry(group->child(0))->headItem()->status(), QStringLiteral("离开"));

        // Scrolled to the end: those rows get entries before they are painted,
        // and those at the top are freed.
        QPointer<zkFriendItemWidget> top = logic()->entry(group->child(1));
        QVERIFY(top);
        tree()->scrollToItem(group->child(299));
        QVERIFY(logic()->entry(group->child(299)));
        QCOMPARE(logic()->entry(group->child(299))->nameText(), QStringLiteral("m298"));
        QTRY_VERIFY(!top);
        QVERIFY(entries() < 60);
        QVERIFY(!lvtest::saveWidgetShot(m_frame, QStringLiteral("friendsframe_large_group_end")).isEmpty());
    }

    void unreadMessageBlinksEntryMadeLater()
    {
        ZKMessage m;
        m.type = ZKMessage::Received;
        m.msgfrom = "c";
        m.msgto = "me";
        m.msgbody = "hi";
        ZKUIManager::instance()->slotForwardMessage(m);
        QVERIFY(ZKUIManager::instance()->unreadList().contains(QStringLiteral("c")));
        openGroup(Friends);
        QVERIFY(entryOf(logic(), QStringLiteral("c"), Friends)->isBlinking());
        QVERIFY(!entryOf(logic(), QStringLiteral("a"), Friends)->isBlinking());
        QVERIFY(logic()->header(logic()->groupItem(Friends))->isBlinking());
        ZKUIManager::instance()->removeUnread(QStringLiteral("c"), -1);
        const QList<QString> chats = ZKMessageManager::mmInstance()->chatFrameList();
        for (const QString &peer : chats)
            delete ZKMessageManager::mmInstance()->getChatFrame(peer);
    }
};

QTEST_MAIN(TestFriendTree)
#include "tst_friendtree.moc"
