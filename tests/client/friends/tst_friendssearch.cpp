/*
 * Drives a logged-in friends window with simulated keys, input method commits, mouse events and
 * directly raised signals, and checks what its search tree, pages, screenshot handling, first
 * position and main menu do in response. A search test fills the shared roster, creates the window
 * through loggedIn(), enters the search with a press into the find field, and then reads the rows
 * and entries back from the search tree. The roster lives in a process-wide object, so it is
 * cleared before being filled, while the window is new for each test that needs one. cleanup()
 * closes that window and waits for its deletion, so two of them do not overlap.
 */
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include "friendtreehelpers.h"
#include "kwchatpictures.h"
#include "kwglobal.h"
#include "lvtestenv.h"
#include "widgetshot.h"
#include "zkalmanac.h"
#include "zkchatframe.h"
#include "zkfrienditemwidget.h"
#include "zkgameitemwidget.h"
#include "zkfriendrowitem.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkfriendssession.h"
#include "zkmessagemanager.h"
#include "zkscreenshotlabel.h"
#include "zksearchtree.h"
#include "zkuimanager.h"

using friendtest::record;

namespace {

const QString Friends = QStringLiteral("我的好友");

// Name and id are the same string, so an expected list of names matches whichever of the two is
// reported. It also means that two games with one name would share an id.
ZKAlmanac game(const QString &name)
{
    ZKAlmanac g;
    g.name = name;
    g.id = name;
    return g;
}

// The roster the search looks through: nicks in Chinese and Latin letters,
// one without a nick, one with a blank, and accounts that are never listed.
void fillRoster()
{
    // The roster outlives a single test. Without this, the 500 users of the large roster test
    // would still be counted by the tests after it.
    friendtest::clearRoster();
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    datas->insertOneUser(record("zhangsan", {Friends}, "我在线上", "张三"));
    datas->insertOneUser(record("tom", {Friends}, "Unavailable", "Tom"));
    datas->insertOneUser(record("zeng", {Friends}, "Unavailable", "曾小贤"));
    // Left without a nick on purpose: this contact can only be found by its roster name, as the
    // "bo" row expects.
    datas->insertOneUser(record("bob", {Friends}, "Unavailable"));
    datas->insertOneUser(record("ann", {Friends}, "Unavailable", "A nn"));
    datas->insertOneUser(record("helper", {kw::LORVA_NORMAL_SERVICE}, "我在线上", "客服"));
    datas->insertOneUser(record("broadcast", {kw::BroadcastUser}, "我在线上", "广播"));
    datas->insertOneUser(record("me", {Friends}, "我在线上", "本人"));
}

// Keys for Latin-1 characters, an input method's commit for the others
// (Chinese comes through one).
void type(QLineEdit *field, const QString &text)
{
    // Each character is sent as an event of its own, so the filter sees every intermediate text as
    // it does with a person typing. "曾x" becomes one commit and then one key click; an empty text
    // sends nothing. The split is by UTF-16 unit, so a character outside the basic plane would
    // arrive as two broken halves.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(field, &commit);
        }
    }
}

// The frame hands out no pointer to the surface it opens, so it is looked up among the top-level
// widgets. The first match wins and null means none is open, which is why a test has to get rid of
// its surface before another one asks.
QWidget *screenshotSurface()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ZKScreenshotLabel *>(w))
            return w;
    }
    return nullptr;
}

} // namespace

// The search page of the friends window: what it lists, how typing filters
// it by text and pinyin initials, that a keypress makes no entries anew, and
// how the page is left; the screenshot hot key's picture; where the window
// first shows; the main menu's owner.
class TestFriendsSearch : public QObject
{
    Q_OBJECT

    QPointer<zkFriendsFrame> m_frame;

    // The frame has no parent and is held only by the guarded pointer; closing it is what leads to
    // its deletion. Callers fill the roster first, and the previous frame must already be gone,
    // because its pointer is overwritten here.
    zkFriendsFrame *loggedIn()
    {
        m_frame = new zkFriendsFrame();
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(QStringLiteral("me"), QStringLiteral("secret"));
        return m_frame;
    }
    QLineEdit *findField() const { return m_frame->findChild<QLineEdit *>(QStringLiteral("leFind")); }
    QStackedWidget *pages() const { return m_frame->findChild<QStackedWidget *>(QStringLiteral("stackedWidget")); }

    // The rows of the games list carry their games.
    void listGames(const QStringList &names)
    {
        auto *list = m_frame->findChild<QListWidget *>(QStringLiteral("lwGame"));
        list->clear();
        for (const QString &name : names) {
            // Passing the list to the constructor both appends the row and gives the list
            // ownership of it, so clear() above deletes the rows of an earlier call.
            auto *item = new QListWidgetItem(list);
            item->setData(Qt::UserRole, QVariant::fromValue(game(name)));
        }
    }
    void pressIntoFindField()
    {
        QTest::mousePress(findField(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QTest::mouseRelease(findField(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    }

private slots:
    void initTestCase()
    {
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::instance();
        // The same name that loggedIn() logs in with and that fillRoster() lists, so the own
        // account is among the contacts the search is expected to show.
        zkVCard self;
        self.username = "me";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
    }

    // Runs after every test function and every data row, also after a failed one. Deletion follows
    // the close only once events are processed, hence the retrying check on the guarded pointer. A
    // test that has closed its window itself, or never made one, passes straight through.
    void cleanup()
    {
        if (m_frame)
            m_frame->close();
        QTRY_VERIFY(!m_frame);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("firstRunNotice"))
                w->close();
        }
    }

    // Contacts are expected by account name, not by nick, and the comparison is position by
    // position, so the order of each list counts as well.
    void typedTextFiltersByTextAndInitials_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<QStringList>("games");
        const QStringList everyone = {"ann", "bob", "me", "tom", "zeng", "zhangsan"};
        const QStringList allGames = {"天龙八部", "Poker"};
        QTest::newRow("empty text: everything") << "" << everyone << allGames;
        QTest::newRow("Chinese text") << "张" << QStringList{"zhangsan"} << QStringList{};
        QTest::newRow("initials") << "zs" << QStringList{"zhangsan"} << QStringList{};
        QTest::newRow("initials in capitals") << "ZS" << QStringList{"zhangsan"} << QStringList{};
        QTest::newRow("text keeps its case") << "To" << QStringList{"tom"} << QStringList{};
        // The account itself is called "tom", so the empty result also shows that a contact with a
        // nick is not found by its account name.
        QTest::newRow("lower case misses Tom") << "tom" << QStringList{} << QStringList{};
        // The table reads 曾 as ceng.
        QTest::newRow("曾 by text") << "曾" << QStringList{"zeng"} << QStringList{};
        // One letter per character: 曾 gives c, 小 gives x and 贤 gives x. The account name "zeng"
        // plays no part in the match.
        QTest::newRow("曾 by its initial") << "cxx" << QStringList{"zeng"} << QStringList{};
        // Text and initials may alternate within one search: 曾 matches as itself, then x matches
        // the initial of 小.
        QTest::newRow("mixed Chinese and initials") << "曾x" << QStringList{"zeng"} << QStringList{};
        QTest::newRow("no nick: the roster name") << "bo" << QStringList{"bob"} << QStringList{};
        // Typed blanks are not trimmed away. Only the nick "A nn" contains one, so it is the only
        // hit.
        QTest::newRow("a blank is text") << " " << QStringList{"ann"} << QStringList{};
        QTest::newRow("game by initials") << "tlbb" << QStringList{} << QStringList{"天龙八部"};
        QTest::newRow("game by text") << "Pok" << QStringList{} << QStringList{"Poker"};
        QTest::newRow("no match") << "xyz" << QStringList{} << QStringList{};
    }
    void typedTextFiltersByTextAndInitials()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, contacts);
        QFETCH(QStringList, games);
        fillRoster();
        loggedIn();
        listGames({"天龙八部", "Poker"});
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        pressIntoFindField();
        QVERIFY(m_frame->searchMode());
        // Service and broadcast accounts are never listed; the own account,
        // which the roster lists, is.
        ZKSearchTree *search = m_frame->searchTree();
        // Taken before typing, so that a shorter list afterwards can only come from the filter.
        QCOMPARE(search->shownContacts(), (QStringList{"ann", "bob", "me", "tom", "zeng", "zhangsan"}));
        QCOMPARE(search->shownGames(), (QStringList{"天龙八部", "Poker"}));
        type(findField(), typed);
        QCOMPARE(findField()->text(), typed);
        QCOMPARE(search->shownContacts(), contacts);
        QCOMPARE(search->shownGames(), games);
        // Every row shown has its entry; the groups stay.
        for (int i = 0; i < search->contactGroup()->childCount(); ++i) {
            QTreeWidgetItem *row = search->contactGroup()->child(i);
            // Compares both ways: a shown row without an entry fails, and so does a hidden row
            // that kept one. This holds for all rows only because the roster is small enough to
            // fit into the view.
            QCOMPARE(bool(search->entry(row)), !row->isHidden());
        }
        QVERIFY(!search->contactGroup()->isHidden() && !search->gameGroup()->isHidden());

        // Clearing the field brings every row back.
        findField()->clear();
        // The roster has eight records; without the service and broadcast accounts six remain.
        QCOMPARE(search->shownContacts().size(), 6);
        QCOMPARE(search->shownGames().size(), 2);
    }

    // A large roster: entering the search and typing make entries only for
    // what the view shows, and a row that stays shown keeps its entry.
    void keypressesReuseRowsAndEntries()
    {
        friendtest::clearRoster();
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        // Odd numbers get the nick 张1, 张3 and so on, even ones none, leaving names such as
        // "user002" that contain no z. Typing z therefore keeps exactly the 250 odd rows.
        for (int i = 0; i < 500; ++i)
            datas->insertOneUser(record(QStringLiteral("user%1").arg(i, 3, 10, QLatin1Char('0')), {Friends},
                                        "Unavailable", i % 2 ? QStringLiteral("张%1").arg(i) : QString()));
        loggedIn();
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        pressIntoFindField();
        ZKSearchTree *search = m_frame->searchTree();
        QCOMPARE(search->shownContacts().size(), 500);
        const int screenful = search->entryCount();
        QVERIFY2(screenful > 0 && screenful < 60, qPrintable(QString::number(screenful)));

        QTest::keyClick(findField(), Qt::Key_Z);
        QCOMPARE(search->shownContacts().size(), 250);
        QTreeWidgetItem *first = nullptr;
        for (int i = 0; i < search->contactGroup()->childCount() && !first; ++i) {
            if (!search->contactGroup()->child(i)->isHidden())
                first = search->contactGroup()->child(i);
        }
        // A guarded pointer turns null if the entry is deleted, so a new entry that happens to get
        // the same address cannot pass for the old one in the comparison below.
        QPointer<zkFriendItemWidget> kept = search->entry(first);
        QVERIFY(kept);
        // The text is now "z1", which still matches the first shown row, 张1, so its entry has no
        // reason to be replaced.
        QTest::keyClick(findField(), Qt::Key_1);
        QVERIFY(!first->isHidden());
        QCOMPARE(search->entry(first), kept.data());
        QVERIFY(search->entryCount() <= screenful);

        // Scrolling brings entries to the rows coming into view.
        auto *tree = m_frame->findChild<QTreeWidget *>(QStringLiteral("twSearch"));
        findField()->clear();
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
        QTreeWidgetItem *last = search->contactGroup()->child(499);
        QVERIFY(search->entry(last));
        // Entries made for the earlier scroll position may still exist, so the limit leaves room
        // for two screenfuls and a few rows. With 20 entries at first, up to 50 are accepted, far
        // from 500.
        QVERIFY(search->entryCount() <= 2 * screenful + 10);
    }

    // Thousands of games: their rows get the games list's entries only near
    // the view, and typing finds any of them.
    void manyGamesGetEntriesNearTheViewOnly()
    {
        fillRoster();
        loggedIn();
        QStringList names;
        // Padding to four digits makes the row index equal to the number in the name, and makes
        // "游戏1234" match a single game out of the 3000.
        for (int i = 0; i < 3000; ++i)
            names << QStringLiteral("游戏%1").arg(i, 4, 10, QLatin1Char('0'));
        listGames(names);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        pressIntoFindField();
        ZKSearchTree *search = m_frame->searchTree();
        auto *tree = m_frame->findChild<QTreeWidget *>(QStringLiteral("twSearch"));
        // Counts the widgets the tree really holds for the game rows, hidden rows included, so
        // entries left behind on filtered rows would show up in the number.
        auto gameEntries = [&] {
            int n = 0;
            for (int i = 0; i < search->gameGroup()->childCount(); ++i)
                n += tree->itemWidget(search->gameGroup()->child(i), 0) ? 1 : 0;
            return n;
        };
        auto entryOf = [&](int i) {
            return qobject_cast<zkGameItemWidget *>(tree->itemWidget(search->gameGroup()->child(i), 0));
        };
        QCOMPARE(search->shownGames().size(), 3000);
        QVERIFY(entryOf(0));
        QCOMPARE(entryOf(0)->game().name, names.at(0));
        const int screenful = gameEntries();
        QVERIFY2(screenful > 0 && screenful < 60, qPrintable(QString::number(screenful)));

        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
        QVERIFY(entryOf(2999));
        // Entries are not just added while scrolling: the first row has lost its own once it is
        // far from the view.
        QVERIFY(!entryOf(0));
        QVERIFY(gameEntries() <= 2 * screenful + 10);

        type(findField(), QStringLiteral("游戏1234"));
        QCOMPARE(search->shownGames(), QStringList{QStringLiteral("游戏1234")});
        QCOMPARE(entryOf(1234)->game().name, QStringLiteral("游戏1234"));
        QCOMPARE(gameEntries(), 1);
    }

    // Covers both ways out of the search, the button and opening a chat. Page 1 is the friend tree
    // and page 3 the search; the switcher is hidden only during the search.
    void leavingTheSearchReturnsToTheTree()
    {
        fillRoster();
        loggedIn();
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        auto *switcher = m_frame->findChild<QWidget *>(QStringLiteral("widgetSwitch"));
        auto *button = m_frame->findChild<QPushButton *>(QStringLiteral("pbSearch"));

        // The button does nothing outside the search.
        button->click();
        // The prompt is the field's real text, not a placeholder, so entering the search has to
        // remove it and leaving has to put it back; otherwise it would itself act as search text.
        QCOMPARE(findField()->text(), QStringLiteral("  搜索:联系人,游戏"));
        QCOMPARE(pages()->currentIndex(), 1);

        pressIntoFindField();
        QVERIFY(m_frame->searchMode());
        QCOMPARE(findField()->text(), QString());
        QCOMPARE(pages()->currentIndex(), 3);
        QVERIFY(switcher->isHidden());
        QVERIFY(!lvtest::saveWidgetShot(m_frame, QStringLiteral("friendsframe-search")).isEmpty());
        type(findField(), QStringLiteral("zs"));
        QVERIFY(!lvtest::saveWidgetShot(m_frame, QStringLiteral("friendsframe-search-zs")).isEmpty());
        // A second press starts nothing new: the typed text stays.
        pressIntoFindField();
        QCOMPARE(findField()->text(), QStringLiteral("zs"));

        button->click();
        QVERIFY(!m_frame->searchMode());
        QCOMPARE(findField()->text(), QStringLiteral("  搜索:联系人,游戏"));
        QCOMPARE(pages()->currentIndex(), 1);
        QVERIFY(!switcher->isHidden());

        // A double click on a found contact opens its chat and ends the search.
        pressIntoFindField();
        type(findField(), QStringLiteral("张"));
        ZKSearchTree *search = m_frame->searchTree();
        // value(0) gives null for an empty list instead of asserting, so a contact that was not
        // found fails in the check below.
        QTreeWidgetItem *row = search->index().rows(QStringLiteral("zhangsan")).value(0);
        QVERIFY(row && search->entry(row));
        QTest::mouseDClick(search->entry(row), Qt::LeftButton, Qt::NoModifier, QPoint(60, 15));
        QVERIFY(!m_frame->searchMode());
        QCOMPARE(pages()->currentIndex(), 1);
        QWidget *chat = qobject_cast<QWidget *>(ZKMessageManager::mmInstance()->getChatFrame(QStringLiteral("zhangsan")));
        QVERIFY(chat);
        // cleanup() closes the friends window and the first-run notice but no chat windows, so the
        // test closes the one it opened.
        chat->close();
    }

    // The search page goes with a lost connection and is made again.
    void connectionErrorEmptiesTheSearchPage()
    {
        fillRoster();
        loggedIn();
        pressIntoFindField();
        QCOMPARE(m_frame->searchTree()->shownContacts().size(), 6);
        m_frame->slotErrorNum(gloox::ConnectionError(9));
        QVERIFY(!m_frame->searchTree()->contactGroup());
        QCOMPARE(m_frame->searchTree()->shownContacts(), QStringList());
        // The error sets off the automatic reconnect. Stopping the timer keeps an attempt from
        // changing the page while the typing below checks that the filter copes with missing
        // groups.
        m_frame->session()->timer(ZKFriendsSession::ReconnectTimer)->stop();
        type(findField(), QStringLiteral("z"));
        QCOMPARE(m_frame->searchTree()->shownContacts(), QStringList());
    }

    // The screenshot hot key's picture goes into the showing chat window
    // whose input has the focus, and into no other.
    void screenshotGoesToTheChatBeingTypedIn()
    {
        fillRoster();
        loggedIn();
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        auto openChat = [mm](const QString &peer) {
            auto *chat = new ZKChatFrame();
            // Registered under the peer's name before it is shown, so the manager knows both chats
            // by the time the picture arrives.
            mm->insertChatFrame(peer, chat);
            chat->setUserData(zkFriendsDatas::datasInstance()->getUserData(peer));
            chat->show();
            return chat;
        };
        QPointer<ZKChatFrame> idle = openChat(QStringLiteral("tom"));
        QPointer<ZKChatFrame> typing = openChat(QStringLiteral("bob"));
        QVERIFY(QTest::qWaitForWindowExposed(typing));
        typing->activateWindow();
        // A widget gets the keyboard focus only in the active window, so the focus is set after
        // this wait. The other chat stays visible, which makes the focus the only thing that tells
        // the two apart.
        QVERIFY(QTest::qWaitForWindowActive(typing));
        typing->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setFocus();
        QTRY_VERIFY(typing->inputHasFocus());
        QVERIFY(!idle->inputHasFocus());

        m_frame->globalScreenshot();
        QVERIFY(!m_frame->screenshotShortcutEnabled());
        auto *surface = qobject_cast<ZKScreenshotLabel *>(screenshotSurface());
        QVERIFY(surface);
        // The surface's signals are raised by hand instead of selecting an area, so a small real
        // picture is written first for the path to refer to. The picture signal goes before the
        // end signal, and the hot key is enabled again after the latter.
        const QString file = mm->tempDir() + QStringLiteral("{shot}.jpg");
        QImage(8, 8, QImage::Format_RGB32).save(file, "JPG");
        emit surface->signalPixFile(file);
        emit surface->signalEnd();
        QVERIFY(m_frame->screenshotShortcutEnabled());
        const QString name = kw::chatImageName(file);
        QVERIFY2(typing->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toHtml().contains(name),
                 qPrintable(name));
        QVERIFY(!idle->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toHtml().contains(name));
        surface->close();
        surface->deleteLater();
        idle->close();
        typing->close();
    }

    // The window is centred in the area: for the desktop (1280-280)/2 = 500 and (800-620)/2 = 90,
    // and the panel row adds the area's top, 30+75 = 105. Where centring would give a negative
    // offset, a lower limit applies: -10 becomes 2 for the low screen and -40 becomes 0 for the
    // narrow one.
    void firstPlaceIsOnTheWorkAreaAndUndocked_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("desktop") << QRect(0, 0, 1280, 800) << QPoint(500, 90);
        QTest::newRow("panel above") << QRect(0, 30, 1280, 770) << QPoint(500, 105);
        QTest::newRow("second screen") << QRect(1280, 0, 1920, 1080) << QPoint(2100, 230);
        QTest::newRow("screen lower than the window") << QRect(0, 0, 1024, 600) << QPoint(372, 2);
        QTest::newRow("narrower than the window") << QRect(0, 0, 200, 900) << QPoint(0, 140);
    }
    void firstPlaceIsOnTheWorkAreaAndUndocked()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, expected);
        QCOMPARE(zkFriendsFrame::firstPosition(area, QSize(280, 620)), expected);
    }

    void shownWindowIsWhollyOnTheScreen()
    {
        loggedIn();
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Uses the size the window has once shown, as the layout may differ from the fixed 280 by
        // 620 of the table above.
        QCOMPARE(m_frame->pos(), zkFriendsFrame::firstPosition(area, m_frame->size()));
        QVERIFY(m_frame->y() >= zkFriendsFrame::UndockedTop);
    }

    // The main menu (also the tray's) is a top-level of its own, not a child
    // of the window, and goes with the window.
    void mainMenuHasNoParentAndGoesWithTheWindow()
    {
        loggedIn();
        // Without a parent the menu is not deleted along with a QObject tree, so the window has to
        // delete it itself. The last check does not wait: the menu must be gone by the time the
        // window is.
        QPointer<QMenu> menu = m_frame->mainMenu();
        QVERIFY(menu);
        QVERIFY(!menu->parent());
        QVERIFY(menu->isWindow());
        m_frame->close();
        QTRY_VERIFY(!m_frame);
        QVERIFY(!menu);
    }
};

// Written out instead of using QTEST_MAIN so that the environment exists before the application
// object. Locals are destroyed in reverse order, so it also outlasts the application and the test
// object.
int main(int argc, char **argv)
{
    LvTestEnv env;
    QApplication app(argc, argv);
    TestFriendsSearch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_friendssearch.moc"
