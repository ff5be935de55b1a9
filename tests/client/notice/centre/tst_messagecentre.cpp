/*
 * Drives the message centre from end to end: messages go into the message manager, and the checks
 * read the pop-ups, the centre's list, the server's request log and the stored answers. Before a
 * case runs, init() gives it a new owner and a new centre, because the manager is one instance
 * shared by the whole run. The point at which a case calls setLogined() is part of its scenario,
 * since notices that came earlier pop up only after it. Cases about timing hold a picture back
 * behind a named gate on the server, act while the download is pending, and then release it.
 */
#include <QTest>

#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTreeWidget>

#include <memory>

#include "centretesthelpers.h"
#include "kwmetatypes.h"
#include "kwpicturedownload.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "zkaddpersoninfowidget.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkloadimgfromurl.h"
#include "zkmessagemanager.h"
#include "zkuimanager.h"

using namespace centretest;
using lvtest::HttpServer;

// The message centre on the offscreen platform: notices arriving from the
// message manager, their pictures from the loopback HTTP server, the two
// tabs with their pages, and friend requests with their answers.
class TestMessageCentre : public QObject
{
    Q_OBJECT

    static constexpr int LongTimeoutMs = 30000;

    LvTestEnv m_env;
    HttpServer m_http;
    ZKMessageManager *mm = nullptr;
    // Held by pointer so that init() can build a new centre and a case can destroy it in the
    // middle of a download.
    std::unique_ptr<ZKPushMsgWidget> m_centre;
    // Counts up through the whole run and is not reset between cases, so paths, gates and owners
    // do not repeat. From 4, fresh("pic.png") gives "n5/pic.png" and a following gate() gives
    // "g6". Request counts filtered by such a name therefore see only their own case.
    int m_seq = 0;
    QString m_user;

    QString fresh(const QString &name) { return QStringLiteral("n%1/%2").arg(++m_seq).arg(name); }
    QString gate() { return QStringLiteral("g%1").arg(++m_seq); }

    // A picture on the server: a 120 x 80 block of `colour`.
    QString picture(const char *colour, const QString &prefix = QString())
    {
        // The file is stored under the plain path, while the address handed out carries the prefix
        // in front of it. With "fault/404/" the file n5/pic.png is asked for as
        // /fault/404/n5/pic.png, and the prefix decides how the server answers.
        const QString path = fresh(QStringLiteral("pic.png"));
        m_http.putFile(path, lvtest::pngBytes(120, 80, colour));
        return m_http.url(QLatin1Char('/') + prefix + path);
    }

    // Samples the middle pixel, away from any frame around the picture: (48, 55) for a pixmap of
    // 96 x 110. A null pixmap gives an invalid colour, so the comparison fails instead of passing
    // by chance.
    static QColor centreColour(const QPixmap &pixmap)
    {
        return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
    }

    // The status travels in the message's color field, where "#000000" marks a request not
    // answered yet. The sender is derived from n, so request(7, ...) comes from "asker7", and the
    // card filed for it carries the same name. Call it after init() has set m_user, which becomes
    // the recipient.
    ZKMessage request(int n, const std::string &status, const std::string &time, bool withCard = true)
    {
        ZKMessage m;
        m.type = ZKMessage::FriendRequest;
        m.msgfrom = QStringLiteral("asker%1").arg(n).toStdString();
        m.msgto = m_user.toStdString();
        m.msgbody = QStringLiteral("hello %1").arg(n).toStdString();
        m.msgtime = time;
        m.color = status;
        // Known people: an entry shows once it has its asker's card.
        if (withCard) {
            zkVCard card;
            card.username = m.msgfrom;
            card.nick_name = QStringLiteral("问者%1").arg(n).toStdString();
            zkFriendsDatas::datasInstance()->insertStrangerUser(card);
        }
        return m;
    }

    // Every picture request of the centre has been answered and handled:
    // whatever an answer could cause has happened by then.
    bool downloadsSettled()
    {
        // Running replies are found as children of the centre, at any depth. Cases call this
        // before checking that a count has stayed the same, since an unexpected extra pop-up could
        // otherwise appear just after the check.
        if (!QTest::qWaitFor([this] { return m_centre->findChildren<QNetworkReply *>().isEmpty(); }, 10000))
            return false;
        // One more round lets events queued by the last reply run before the caller looks at the
        // result.
        QCoreApplication::processEvents();
        return true;
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        kw::registerMetaTypes();
        // Generous, so that a busy machine never cuts off a picture that comes;
        // the row whose server stays silent sets its own short one.
        kw::setPictureTimeoutForTesting(LongTimeoutMs);
        QVERIFY(m_http.start());
        mm = ZKMessageManager::mmInstance();
        // The clock stands at the moment that notice() stamps by default, so the outcome does not
        // depend on the day the tests run.
        ZKMessageManager::setClockForTesting([] { return QDateTime(QDate(2030, 6, 7), QTime(8, 9, 10)); });
    }

    void init()
    {
        // Runs before each data row as well as each plain case. Login state and messages left by
        // the previous one are dropped first, then a new owner name is loaded, so earlier messages
        // cannot show up in the counts.
        mm->setCanceled();
        mm->clear(true);
        m_user = QStringLiteral("owner%1").arg(++m_seq);
        mm->loadMessageSqlite(m_user);
        m_centre = std::make_unique<ZKPushMsgWidget>(nullptr);
    }

    void cleanup()
    {
        // The centre goes before the pop-ups are closed, so it cannot open another one afterwards.
        // Resetting is harmless when a failed case left the pointer empty.
        m_centre.reset();
        closePopups();
    }

    void arrivingNoticePopsUpWithItsDownloadedPicture_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("pictured");
        // The prefix selects the server's behaviour for the row. In the three fault rows the
        // notice must still pop up, only without its picture.
        QTest::newRow("200") << "" << true;
        QTest::newRow("404") << "fault/404/" << false;
        QTest::newRow("not a picture") << "fault/notpicture/" << false;
        QTest::newRow("never answers") << "fault/never/" << false;
    }
    void arrivingNoticePopsUpWithItsDownloadedPicture()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, pictured);
        // The silent server would otherwise hold the pop-up back for 30000 ms, longer than the
        // 10000 ms this case waits for it. With 400 ms the download gives up in time.
        if (prefix.contains(QLatin1String("never")))
            kw::setPictureTimeoutForTesting(400);
        // A failing QCOMPARE returns from the function at once. The guard restores the long
        // timeout on that path too, so later rows do not inherit the short one.
        const auto restore = qScopeGuard([] { kw::setPictureTimeoutForTesting(LongTimeoutMs); });
        mm->setLogined();
        const QString url = picture("#ff0000", prefix);
        mm->setMessageStazan(notice(json({{"type", QStringLiteral("活动")},
                                          {"DisplayStyle", 1},
                                          {"imageUrl", url},
                                          {"openUrl", "http://127.0.0.1/x"}})),
                             1);
        // The same wait serves both outcomes: a failed download may delay the pop-up but must not
        // swallow it.
        QTRY_COMPARE_WITH_TIMEOUT(popups().size(), 1, 10000);
        ZKPushmsgTypeWidget *popup = popups().first();
        QCOMPARE(labelText(popup, "lbType"), QStringLiteral("活动"));
        QCOMPARE(popup->geometry(),
                 ZKPushmsgTypeWidget::popupGeometry(QGuiApplication::primaryScreen()->availableGeometry()));
        // A notice of DisplayStyle 1 has its picture in lbTextOrPix, whereas the cases using
        // DisplayStyle 2 read lbPix.
        const QPixmap shown = labelPixmap(popup, "lbTextOrPix");
        if (pictured) {
            QCOMPARE(shown.size(), QSize(96, 110));
            QCOMPARE(centreColour(shown), QColor(Qt::red));
            lvtest::saveWidgetShot(popup, QStringLiteral("messagecentre-popup"));
        } else {
            // Only the frame of an empty picture.
            QCOMPARE(shown.size(), QSize(4, 4));
        }
        // The centre itself stays hidden: a notice only pops up.
        QVERIFY(!m_centre->isVisible());
    }

    void offlineBatchOfFiveGivesThreePopupsAfterLogin()
    {
        // Five notices share one held picture address and arrive before login. This separates
        // three effects: nothing pops up before login, nothing pops up while the picture is
        // pending, and of the five only the first three pop up in the end.
        const QString held = gate();
        const QString url = picture("#0000ff", QStringLiteral("fault/hold/%1/").arg(held));
        for (int i = 1; i <= 5; ++i) {
            mm->setMessageStazan(notice(json({{"type", QStringLiteral("offline%1").arg(i)},
                                              {"DisplayStyle", 2},
                                              {"imageUrl", url},
                                              {"content", QStringLiteral("c%1").arg(i)}})),
                                 1);
        }
        QCOMPARE(popups().size(), 0);
        // The hand-over to the friends window is not held up by the downloads.
        mm->setLogined();
        // Checked straight after login without waiting: the gate is still closed, so no picture
        // can have arrived yet.
        QCOMPARE(popups().size(), 0);
        QVERIFY(m_http.release(held));
        QTRY_COMPARE_WITH_TIMEOUT(popups().size(), 3, 10000);
        QStringList types;
        for (ZKPushmsgTypeWidget *p : popups()) {
            types << labelText(p, "lbType");
            // The pop-ups lie exactly on top of one another; they are not cascaded or tiled.
            QCOMPARE(p->geometry(), popups().first()->geometry());
            QCOMPARE(centreColour(labelPixmap(p, "lbPix")), QColor(Qt::blue));
        }
        // Qt gives no useful order for top-level windows, so the types are sorted before they are
        // compared with the expected three.
        types.sort();
        QCOMPARE(types, (QStringList{"offline1", "offline2", "offline3"}));
        // One download for the one address of the batch.
        QCOMPARE(m_http.requests().filter(held).size(), 1);
        // A fourth pop-up could still follow the third, so the count is taken again once no
        // download is left.
        QVERIFY(downloadsSettled());
        QCOMPARE(popups().size(), 3);
    }

    void pagesOfTheNoticesTab_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("lastPage");
        // An empty tab reports page 0 of its list, not page 1.
        QTest::newRow("none") << 0 << 0 << QStringList();
        QTest::newRow("eight") << 8 << 1 << QStringList{"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8"};
        // A page holds eight entries, so nine notices need two pages and the second holds only t9.
        // The tab opens on its last page, which is why the expected list is not t1 to t8.
        QTest::newRow("nine") << 9 << 2 << QStringList{"t9"};
    }
    void pagesOfTheNoticesTab()
    {
        QFETCH(int, count);
        QFETCH(int, pages);
        QFETCH(QStringList, lastPage);
        for (int i = 1; i <= count; ++i)
            mm->setMessageStazan(notice(json({{"DisplayStyle", "3"},
                                              {"type", QStringLiteral("t%1").arg(i)},
                                              {"title", QStringLiteral("title%1").arg(i)},
                                              {"content", QStringLiteral("body%1").arg(i)}})),
                                 1);
        mm->setLogined();
        // Closes what the login has just popped up, so that the centre is the window under test.
        closePopups();
        m_centre->setCurrentTab(1);
        QCOMPARE(m_centre->findChild<QLineEdit *>(QStringLiteral("leCurrent"))->text(), QString::number(pages));
        // Without notices the centre is visible at once and its stack shows page 1 instead of the
        // list on page 0. The remaining checks need at least one row, hence the early return.
        if (count == 0) {
            QCOMPARE(shownPage(m_centre.get()), 1);
            QVERIFY(m_centre->isVisible());
            QVERIFY(rows(m_centre.get()).isEmpty());
            return;
        }
        // With notices the centre may appear later, so its visibility is polled here, unlike in
        // the empty case.
        QTRY_VERIFY(m_centre->isVisible());
        QCOMPARE(shownPage(m_centre.get()), 0);
        QStringList shown;
        for (QWidget *e : entries(m_centre.get())) {
            shown << labelText(e, "lbType");
            QCOMPARE(e->width(), ZKPushMsgWidget::EntryWidth);
        }
        QCOMPARE(shown, lastPage);
        QCOMPARE(rows(m_centre.get()).first().date, QStringLiteral("2030/06/07"));
        if (count == 8)
            lvtest::saveWidgetShot(m_centre.get(), QStringLiteral("messagecentre-notices"));
        if (count == 9) {
            // Page numbers start at 1: this goes back from the single entry t9 to the full page
            // beginning with t1.
            m_centre->slotCurrentPage(1);
            QTRY_COMPARE(entries(m_centre.get()).size(), 8);
            QCOMPARE(labelText(entries(m_centre.get()).first(), "lbType"), QStringLiteral("t1"));
        }
    }

    void pagesOfTheMessagesTab_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("eight") << 8 << 1;
        QTest::newRow("nine") << 9 << 2;
    }
    void pagesOfTheMessagesTab()
    {
        QFETCH(int, count);
        QFETCH(int, pages);
        mm->setLogined();
        // One request a day, oldest first.
        for (int i = 1; i <= count; ++i) {
            // The day is padded to two digits, so i = 3 gives "2030/05/03 10:00:00". Different
            // days put every request under a date of its own.
            ZKMessage m = request(i, "#000000", QStringLiteral("2030/05/%1 10:00:00").arg(i, 2, 10, QLatin1Char('0')).toStdString());
            mm->setMessageStazan(m, -1);
        }
        m_centre->setCurrentTab(2);
        QCOMPARE(m_centre->findChild<QLineEdit *>(QStringLiteral("leCurrent"))->text(), QString::number(pages));
        QVERIFY(m_centre->isVisible());
        if (count == 0) {
            QCOMPARE(shownPage(m_centre.get()), 1);
            return;
        }
        // Read without polling: opening this tab has to fill the list before setCurrentTab()
        // returns.
        const QList<QWidget *> shown = entries(m_centre.get());
        // The last page is the one shown, so nine requests leave one entry on it and eight fill it
        // exactly.
        QCOMPARE(shown.size(), count == 9 ? 1 : 8);
        for (QWidget *e : shown)
            QCOMPARE(e->size(), QSize(ZKPushMsgWidget::EntryWidth, ZKPushMsgWidget::RequestEntryHeight));
        if (count == 9) {
            m_centre->slotCurrentPage(1);
            QCOMPARE(entries(m_centre.get()).size(), 8);
        }
    }

    void requestsAreListedNewestFirstUnderDateRows()
    {
        mm->setLogined();
        // Fed in ascending order, with two requests on the same day. The case thus covers both the
        // reversal of the order and the grouping under one date.
        const char *times[] = {"2030/01/01 09:00:00", "2030/01/01 10:00:00", "2030/01/02 09:00:00"};
        for (int i = 0; i < 3; ++i)
            mm->setMessageStazan(request(i + 1, "#000000", times[i]), -1);
        m_centre->setCurrentTab(2);
        QStringList layout;
        // Date rows and entries become one list of strings, so a single comparison covers the
        // order of both.
        for (const Row &r : rows(m_centre.get()))
            layout << (r.entry ? labelText(r.entry, "lbExtraInfo") : QStringLiteral("date ") + r.date);
        // Request 3 stands alone under the later date. Requests 2 and 1 share the earlier one,
        // with 10:00 ahead of 09:00.
        QCOMPARE(layout, (QStringList{"date 2030/01/02", "附加消息:hello 3", "date 2030/01/01",
                                      "附加消息:hello 2", "附加消息:hello 1"}));
    }

    void noticeBodyKeys_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected"); // type, DisplayStyle, title, imageUrl, openUrl, content
        // The expected result when no key is recognised: all six fields keep their null string.
        const QStringList nothing(6, QStringLiteral("<null>"));
        QTest::newRow("all strings")
            << QByteArray("{\"type\":\"充值\",\"DisplayStyle\":\"2\",\"title\":\"T\",\"imageUrl\":\"http://h/p.png\",\"openUrl\":\"http://h/o\",\"content\":\"C\"}")
            << QStringList{"充值", "2", "T", "http://h/p.png", "http://h/o", "C"};
        // Numbers are turned into text, 7 into "7" and 2.5 into "2.5", so a sender may give
        // DisplayStyle as a number or as a string.
        QTest::newRow("number given as number")
            << QByteArray("{\"DisplayStyle\":2,\"type\":7,\"content\":2.5}")
            << QStringList{"7", "2", "<null>", "<null>", "<null>", "2.5"};
        QTest::newRow("unknown keys ignored")
            << QByteArray("{\"type\":\"a\",\"colour\":\"red\",\"extra\":{\"x\":1}}")
            << QStringList{"a", "<null>", "<null>", "<null>", "<null>", "<null>"};
        // Keys must match in case exactly; "displaystyle" does not set DisplayStyle.
        QTest::newRow("wrong case ignored")
            << QByteArray("{\"displaystyle\":\"1\",\"Type\":\"x\",\"TITLE\":\"y\",\"imageurl\":\"http://h/p.png\"}")
            << nothing;
        // A key that is present with an object or array gives an empty string, while an absent key
        // leaves the field null. The two results are kept apart on purpose in the expected lists.
        QTest::newRow("object and array values are empty")
            << QByteArray("{\"title\":{\"a\":1},\"content\":[1,2]}")
            << QStringList{"<null>", "<null>", "", "<null>", "<null>", ""};
        // Bodies whose top level is not an object set no field, even when they are valid JSON, as
        // in the array and single value rows.
        QTest::newRow("not JSON") << QByteArray("type=充值") << nothing;
        QTest::newRow("array body") << QByteArray("[{\"type\":\"a\"}]") << nothing;
        QTest::newRow("single value") << QByteArray("\"type\"") << nothing;
    }
    void noticeBodyKeys()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        STPushData out;
        // The parser is static and needs no centre, so these rows test the reading of the body
        // alone.
        ZKPushMsgWidget::parsePushData(body.toStdString(), out);
        // QString compares null and empty as equal, so null is spelled out as a marker to make the
        // difference count.
        auto shown = [](const QString &s) { return s.isNull() ? QStringLiteral("<null>") : s; };
        QCOMPARE((QStringList{shown(out.type), shown(out.DisplayStyle), shown(out.title), shown(out.imageUrl),
                              shown(out.openUrl), shown(out.content)}),
                 expected);
    }

    void laterNoticeWithoutTitleShowsNoTitle()
    {
        mm->setLogined();
        mm->setMessageStazan(notice(json({{"DisplayStyle", 3}, {"type", "a"}, {"title", "first title"}})), 1);
        // The first notice has to be fully shown before the second is sent; only then would a
        // title kept from it be able to reach the second.
        QTRY_COMPARE(popups().size(), 1);
        mm->setMessageStazan(notice(json({{"DisplayStyle", 3}, {"type", "b"}})), 1);
        QTRY_COMPARE(popups().size(), 2);
        for (ZKPushmsgTypeWidget *p : popups()) {
            // The order of the two pop-ups is not fixed, so the later one is recognised by its
            // type.
            if (labelText(p, "lbType") == QLatin1String("b"))
                QCOMPARE(labelText(p, "lbTitle"), QString());
        }
    }

    void overlappingNoticesEachPopUpOnceWithTheirOwnPicture()
    {
        mm->setLogined();
        const QString held = gate();
        // The red picture waits behind the gate while the green one is served directly, so the
        // second notice overtakes the first.
        const QString slowUrl = picture("#ff0000", QStringLiteral("fault/hold/%1/").arg(held));
        const QString quickUrl = picture("#00ff00");
        mm->setMessageStazan(notice(json({{"type", "slow"}, {"DisplayStyle", 1}, {"imageUrl", slowUrl}})), 1);
        mm->setMessageStazan(notice(json({{"type", "quick"}, {"DisplayStyle", 1}, {"imageUrl", quickUrl}})), 1);
        QTRY_COMPARE(popups().size(), 1);
        // The quick notice must show with its own type and colour while the earlier one is still
        // waiting for its picture.
        QCOMPARE(labelText(popups().first(), "lbType"), QStringLiteral("quick"));
        QCOMPARE(centreColour(labelPixmap(popups().first(), "lbTextOrPix")), QColor(Qt::green));
        QVERIFY(m_http.release(held));
        QTRY_COMPARE(popups().size(), 2);
        for (ZKPushmsgTypeWidget *p : popups()) {
            // The expected colour follows from the type shown in the same window, which exposes a
            // picture delivered to the wrong notice.
            const bool slow = labelText(p, "lbType") == QLatin1String("slow");
            QCOMPARE(centreColour(labelPixmap(p, "lbTextOrPix")), slow ? QColor(Qt::red) : QColor(Qt::green));
        }
        // Once no download is left, neither answer may have opened a second window for its notice.
        QVERIFY(downloadsSettled());
        QCOMPARE(popups().size(), 2);
    }

    void olderPageNeverReplacesTheTabOpenedSince()
    {
        const QString held = gate();
        const QString url = picture("#ff0000", QStringLiteral("fault/hold/%1/").arg(held));
        // The notice comes before login, so its picture is wanted twice: by the pop-up that login
        // triggers, and by the page of the notices tab.
        mm->setMessageStazan(notice(json({{"type", "n"}, {"DisplayStyle", 2}, {"imageUrl", url}})), 1);
        mm->setLogined();
        mm->setMessageStazan(request(1, "#000000", ""), -1);
        closePopups();
        m_centre->setCurrentTab(1);
        // Both requests must have reached the server before the tab changes. Otherwise the page's
        // download might not be under way, and nothing would be left to arrive late.
        QTRY_COMPARE(m_http.requests().filter(held).size(), 2); // the pop-up's and the page's
        m_centre->setCurrentTab(2);
        QCOMPARE(entries(m_centre.get()).size(), 1);
        QVERIFY(qobject_cast<ZKAddPersonInfoWidget *>(entries(m_centre.get()).first()));
        QVERIFY(m_http.release(held));
        // The release answers both requests. The pop-up is still wanted and appears, but the
        // page's answer belongs to a tab that is no longer open.
        QTRY_COMPARE(popups().size(), 1);
        QVERIFY(downloadsSettled());
        QCOMPARE(entries(m_centre.get()).size(), 1);
        // The type of the entry is checked again, as a count of 1 would also fit the single notice
        // of the older page.
        QVERIFY(qobject_cast<ZKAddPersonInfoWidget *>(entries(m_centre.get()).first()));
    }

    void samePictureOnOnePageDownloadsOnce()
    {
        const QString url = picture("#0000ff");
        for (int i = 0; i < 2; ++i)
            mm->setMessageStazan(notice(json({{"type", QStringLiteral("same%1").arg(i)},
                                              {"DisplayStyle", 2},
                                              {"imageUrl", url}})),
                                 1);
        // There is no setLogined() in this case. A pop-up would fetch the same address for itself,
        // as olderPageNeverReplacesTheTabOpenedSince() relies on, and the count of one request
        // would no longer hold.
        m_centre->setCurrentTab(1);
        QTRY_COMPARE(entries(m_centre.get()).size(), 2);
        for (QWidget *e : entries(m_centre.get()))
            QCOMPARE(centreColour(labelPixmap(e, "lbPix")), QColor(Qt::blue));
        QCOMPARE(m_http.requestCount(QUrl(url).path()), 1);
    }

    void closingOrDeletingDuringDownloadIsSafe()
    {
        const QString held = gate();
        const QString url = picture("#ff0000", QStringLiteral("fault/hold/%1/").arg(held));
        mm->setMessageStazan(notice(json({{"type", "n"}, {"DisplayStyle", 2}, {"imageUrl", url}})), 1);
        m_centre->setCurrentTab(1);
        // The request has to be at the server before the centre is closed, or the deletion would
        // not fall into a running download.
        QTRY_COMPARE(m_http.requests().filter(held).size(), 1);
        m_centre->close();
        QVERIFY(!m_centre->isVisible());
        m_centre.reset();
        QVERIFY(m_http.release(held));
        // The held answer has gone out once another request behind the same
        // gate is answered.
        ZKLoadImgFromUrl witness(nullptr, false);
        // The spy is attached before the download starts, so the finishing signal cannot be
        // missed.
        QSignalSpy answered(&witness, &ZKLoadImgFromUrl::signalFinished);
        witness.setImgList({url});
        QTRY_COMPARE(answered.count(), 1);
        // Gives anything still queued by the late answer a chance to run before the pop-ups are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(popups().size(), 0);
        m_centre = std::make_unique<ZKPushMsgWidget>(nullptr);
    }

    void friendRequestShowsButtonsOrItsStoredAnswer_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("chat");
        // Page 0 of the entry holds the answer buttons and page 1 the text of an answer. Rows of
        // type 2 take the answer from the status, rows of type 3 from the format.
        QTest::newRow("unanswered") << 2 << "#000000" << "" << 0 << "" << "附加消息:note" << false;
        QTest::newRow("accepted") << 2 << "accept" << "" << 1 << "已同意" << "附加消息:note" << false;
        QTest::newRow("rejected") << 2 << "reject" << "" << 1 << "已拒绝" << "附加消息:note" << false;
        QTest::newRow("ignored") << 2 << "ignore" << "" << 1 << "已忽略" << "附加消息:note" << false;
        // Only the positive answer offers the chat button, and it shows "无" in place of the note
        // that was sent.
        QTest::newRow("answer yes") << 3 << "#000000" << "yes" << 1 << "对方同意了您的添加好友请求" << "附加消息:无" << true;
        QTest::newRow("answer no") << 3 << "#000000" << "no" << 1 << "对方拒绝了您的添加好友请求" << "附加消息:note" << false;
        // An empty format reads as a refusal, just like "no".
        QTest::newRow("answer empty") << 3 << "#000000" << "" << 1 << "对方拒绝了您的添加好友请求" << "附加消息:note" << false;
    }
    void friendRequestShowsButtonsOrItsStoredAnswer()
    {
        QFETCH(int, type);
        QFETCH(QString, status);
        QFETCH(QString, format);
        QFETCH(int, page);
        QFETCH(QString, remote);
        QFETCH(QString, extra);
        QFETCH(bool, chat);
        mm->setLogined();
        // Starts from an ordinary request and overwrites the fields that vary. The card filed by
        // request() stays valid because the sender is not changed.
        ZKMessage m = request(1, status.toStdString(), "");
        m.type = type;
        m.msgformat = format.toStdString();
        m.msgbody = "note";
        mm->setMessageStazan(m, -1);
        m_centre->setCurrentTab(2);
        QCOMPARE(entries(m_centre.get()).size(), 1);
        QWidget *entry = entries(m_centre.get()).first();
        QCOMPARE(entry->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(), page);
        if (page == 1)
            QCOMPARE(labelText(entry, "lbRemoteInfo"), remote);
        QCOMPARE(labelText(entry, "lbExtraInfo"), extra);
        // isVisibleTo(entry) asks whether the button would show along with its entry, so the
        // result does not depend on the window being on screen.
        QCOMPARE(entry->findChild<QPushButton *>(QStringLiteral("pbChat"))->isVisibleTo(entry), chat);
        if (page == 0)
            QVERIFY(entry->findChild<QPushButton *>(QStringLiteral("pbAccept"))->isVisibleTo(entry));
        if (type == 2 && page == 0)
            lvtest::saveWidgetShot(m_centre.get(), QStringLiteral("messagecentre-request"));
    }

    // An entry shows at once, named by its sender (unescaped) with the
    // default photo and live buttons, whether or not a card ever comes; a
    // card filed later, among the strangers or on the roster entry of
    // someone the account already knows, fills it in.
    void requestEntryIsNamedBySenderUntilItsCardComes_data()
    {
        QTest::addColumn<bool>("friendCard");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stranger's card") << false << "asker31" << "asker31";
        QTest::newRow("card on the roster entry") << true << "asker32" << "asker32";
        // In the sender's name "kwzaldia" takes the place of "@"; the entry has to show the
        // readable form.
        QTest::newRow("escaped name") << false << "davekwzaldiaexample.com" << "dave@example.com";
    }
    void requestEntryIsNamedBySenderUntilItsCardComes()
    {
        QFETCH(bool, friendCard);
        QFETCH(QString, sender);
        QFETCH(QString, shown);
        mm->setLogined();
        // The last argument keeps request() from filing a card, and the sender it built from 0 is
        // replaced on the next line.
        ZKMessage m = request(0, "#000000", "2030/06/07 08:00:00", false);
        m.msgfrom = sender.toStdString();
        mm->setMessageStazan(m, -1);
        m_centre->setCurrentTab(2);
        QCOMPARE(shownPage(m_centre.get()), 0);
        auto *tree = m_centre->findChild<QTreeWidget *>(QStringLiteral("lwPushmsg"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        // The tree items are needed here besides the widgets, because an item can be hidden while
        // its widget exists.
        QTreeWidgetItem *date = tree->topLevelItem(0);
        QTreeWidgetItem *row = date->child(0);
        auto *entry = qobject_cast<ZKAddPersonInfoWidget *>(tree->itemWidget(row, 0));
        QVERIFY(entry);
        QVERIFY(!entry->hasCard());
        QVERIFY(!date->isHidden());
        QVERIFY(!row->isHidden());
        QTRY_VERIFY(entry->isVisible());
        QCOMPARE(labelText(entry, "lbName"), shown);
        QVERIFY(!entry->findChild<QLabel *>(QStringLiteral("lbPhoto"))->pixmap().isNull());
        QVERIFY(entry->findChild<QPushButton *>(QStringLiteral("pbAccept"))->isVisible());
        QVERIFY(entry->findChild<QPushButton *>(QStringLiteral("pbIgnore"))->isVisible());
        if (!friendCard && sender == QLatin1String("asker31"))
            lvtest::saveWidgetShot(m_centre.get(), QStringLiteral("messagecentre-request-nocard"));

        zkVCard card;
        // The card carries the readable name, whereas fileCard() is given the name as it came in
        // the message.
        card.username = shown.toStdString();
        card.nick_name = "迟到的卡片";
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        // The roster entry must exist before the card is filed: it makes fileCard() report
        // FiledAsFriend instead of FiledAsStranger.
        if (friendCard) {
            UserData known;
            known.name = sender.toStdString();
            known.groups << QStringLiteral("我的好友");
            datas->insertOneUser(known);
        }
        QCOMPARE(datas->fileCard(sender, card),
                 friendCard ? zkFriendsDatas::FiledAsFriend : zkFriendsDatas::FiledAsStranger);
        // Reads the same entry as before without opening the tab again, so the name has to change
        // in the widget already on display.
        QTRY_COMPARE(labelText(entry, "lbName"), QStringLiteral("迟到的卡片"));
        QVERIFY(entry->hasCard());
        // Opened again, the entry has its card at once.
        m_centre->setCurrentTab(2);
        // Opening the tab may build new widgets, so the entry is looked up afresh and the earlier
        // pointer is not used again.
        QCOMPARE(labelText(tree->itemWidget(tree->topLevelItem(0)->child(0), 0), "lbName"),
                 QStringLiteral("迟到的卡片"));
        // The friends data is shared by the whole run, so the sender is taken out again for the
        // cases that follow.
        datas->removeUser(sender);
    }

    void acceptedAnswerOpensAChatWithThePeer()
    {
        mm->setLogined();
        ZKMessage m = request(7, "#000000", "2030/06/07 08:00:00");
        // Turns the request into the peer's answer; together with the format "yes" this is what
        // makes the chat button available.
        m.type = ZKMessage::AddFriendInfo;
        m.msgformat = "yes";
        mm->setMessageStazan(m, -1);
        m_centre->setCurrentTab(2);
        QWidget *entry = entries(m_centre.get()).first();
        QTest::mouseClick(entry->findChild<QPushButton *>(QStringLiteral("pbChat")), Qt::LeftButton);
        QWidget *chat = qobject_cast<QWidget *>(mm->getChatFrame(QStringLiteral("asker7")));
        QVERIFY(chat);
        QVERIFY(chat->isVisible());
        // The manager has to forget the window before it is deleted, otherwise later lookups for
        // this peer would return a dangling pointer.
        mm->romoveChatFrame(QStringLiteral("asker7"));
        delete chat;
    }

    // "发起会话" shows a chat window the user left minimised in the state it
    // keeps (maximised or normal), as every opening of a chat window does.
    void chatFromAnAnswerComesBackInItsKeptState_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("kept maximised") << true;
        QTest::newRow("kept normal") << false;
    }
    void chatFromAnAnswerComesBackInItsKeptState()
    {
        QFETCH(bool, maximised);
        mm->setLogined();
        ZKMessage m = request(8, "#000000", "2030/06/07 08:00:00");
        m.type = ZKMessage::AddFriendInfo;
        m.msgformat = "yes";
        mm->setMessageStazan(m, -1);
        // The chat window is created before the button is used, so the click has to bring back an
        // existing window.
        ZKChatFrame *chat = ZKUIManager::instance()->chatFrame(QStringLiteral("asker8"));
        chat->show();
        // The slot toggles, and a new window starts as normal, so it is called only for the
        // maximised row.
        if (maximised)
            chat->slotMaxOrNormal();
        QCOMPARE(chat->maxOrNormal(), maximised ? QStringLiteral("max") : QStringLiteral("normal"));
        // Minimising comes last, after the kept state has been confirmed, so the click has both a
        // minimised window and a known state to return to.
        chat->showMinimized();
        m_centre->setCurrentTab(2);
        QWidget *entry = entries(m_centre.get()).first();
        QTest::mouseClick(entry->findChild<QPushButton *>(QStringLiteral("pbChat")), Qt::LeftButton);
        QVERIFY(chat->isVisible());
        QVERIFY(!chat->isMinimized());
        // Being visible again is not enough: a window kept maximised must not come back in normal
        // size, nor the other way round.
        QCOMPARE(chat->isMaximized(), maximised);
        mm->romoveChatFrame(QStringLiteral("asker8"));
        delete chat;
    }

    void answeringWhileDisconnectedIsNeitherShownNorStored()
    {
        // No connection runs in this test: the answer cannot leave.
        mm->setLogined();
        mm->setMessageStazan(request(1, "#000000", ""), -1);
        m_centre->setCurrentTab(2);
        QWidget *entry = entries(m_centre.get()).first();
        // The id is noted before the click, so the same message can be looked up in the database
        // at the end.
        const qint64 id = mm->getAddinfoMsgs().first().id;
        QTest::mouseClick(entry->findChild<QPushButton *>(QStringLiteral("pbIgnore")), Qt::LeftButton);
        // The unsent answer must leave no trace in three places: the entry keeps its buttons, the
        // manager's message keeps its colour, and the database row does too.
        QCOMPARE(entry->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(), 0);
        // Only the end is compared, because the hint may follow the note that the label already
        // shows.
        QVERIFY(labelText(entry, "lbExtraInfo").endsWith(QStringLiteral("未连接到服务器,回复没有发送.")));
        QCOMPARE(mm->getAddinfoMsgs().first().color, std::string("#000000"));
        m_centre->setCurrentTab(2);
        // The entry is fetched again after the tab is reopened, since the earlier widget may have
        // been replaced.
        entry = entries(m_centre.get()).first();
        QCOMPARE(entry->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(), 0);
        QCOMPARE(storedStatus(m_user, id), QStringLiteral("#000000"));
    }
};

// The class is declared in a .cpp file, so the moc output is included right after this line;
// without it the functions that Q_OBJECT declares would be undefined at link time.
QTEST_MAIN(TestMessageCentre)
#include "tst_messagecentre.moc"
