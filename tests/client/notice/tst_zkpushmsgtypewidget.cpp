/*
 * Tests the widget that shows one push notice, both as a pop-up and as a row in the message
 * centre. notice() builds the data, popup() and entry() put it into a widget in either mode, and
 * the tests look up child widgets by object name to check page, texts, picture and visibility.
 * Addresses are not opened in a browser: a replacement opener, installed for the whole run, notes
 * them in m_opened, which is emptied before each test. Pop-ups delete themselves on closing while
 * list entries belong to the caller, so the tests hold the two with different kinds of pointer.
 */
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "lvweb.h"
#include "quietplatform.h"
#include "stpushdata.h"
#include "widgetshot.h"
#include "zkpushmsgtypewidget.h"

class TestPushNotice : public QObject
{
    Q_OBJECT
private:
    // Holds the drawn picture for the whole run and removes it with the test object. A file name
    // that was never written there serves as the missing picture.
    QTemporaryDir m_dir;
    QString m_picture; // 200 x 100, red left half, blue right half
    // Addresses handed to the replacement opener since the last init().
    QList<QUrl> m_opened;

    // A complete notice with every field the tests look at. The style is a string, so tests can
    // also pass something that is not a number. The time has the form year/month/day and time of
    // day, from which a list entry shows only the last part.
    STPushData notice(const QString &style, const QString &type = QStringLiteral("活动"))
    {
        STPushData d;
        d.type = type;
        d.DisplayStyle = style;
        d.title = QStringLiteral("新服开启");
        d.imageUrl = m_picture;
        d.openUrl = QStringLiteral("https://games.example.com/news?id=7");
        d.content = QStringLiteral("《星海争霸》双线新服今晚八点开启，登录即送豪华礼包！");
        d.time = QStringLiteral("2026/12/16 14:03:09");
        return d;
    }
    static QLabel *label(QWidget *w, const char *name) { return w->findChild<QLabel *>(name); }
    static int page(QWidget *w) { return w->findChild<QStackedWidget *>("stackedWidget")->currentIndex(); }
    // Sends the press straight to the target, so it is handled before the call returns. No release
    // follows: the press alone must be enough to open the address.
    static void press(QWidget *target, Qt::MouseButton button)
    {
        QMouseEvent ev(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(target->mapToGlobal(QPoint(20, 20))),
                       button, button, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
    }
    // Makes a visible pop-up that deletes itself when closed. Callers watch it through a QPointer,
    // or turn WA_DeleteOnClose off if they want to own it.
    ZKPushmsgTypeWidget *popup(const STPushData &d)
    {
        auto *w = new ZKPushmsgTypeWidget(nullptr);
        w->setAttribute(Qt::WA_DeleteOnClose);
        // Set before show(), because changing the window flags hides a widget that is already
        // visible.
        w->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
        w->setPopupMode(true);
        w->setPushData(d);
        w->setGeometry(ZKPushmsgTypeWidget::popupGeometry(QGuiApplication::primaryScreen()->availableGeometry()));
        w->show();
        return w;
    }
    // Makes a list entry that is neither shown nor given a parent; the caller owns it and has to
    // delete it.
    ZKPushmsgTypeWidget *entry(const STPushData &d)
    {
        auto *w = new ZKPushmsgTypeWidget(nullptr);
        w->setFixedWidth(510);
        w->setPopupMode(false);
        w->setPushData(d);
        return w;
    }
    // A list entry as the message centre's row frames it.
    QString shootEntry(ZKPushmsgTypeWidget *w, const QString &name)
    {
        QWidget row;
        row.resize(510, 170);
        row.setObjectName("row");
        row.setStyleSheet("#row{background:white;border:1px solid #c2d6e6;border-radius:3px}");
        // The entry is only lent to the row for the picture.
        w->setParent(&row);
        w->move(0, 0);
        w->show();
        const QString path = lvtest::saveWidgetShot(&row, name);
        // Taken out again before the row goes out of scope. Otherwise the row would delete the
        // entry as its child, and the caller's pointer would delete it a second time.
        w->setParent(nullptr);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        lvtest::silencePlatformNotices();
        // A new QImage has undefined contents; the two fills together cover its full 200 x 100
        // pixels.
        QImage img(200, 100, QImage::Format_RGB32);
        QPainter p(&img);
        p.fillRect(0, 0, 100, 100, QColor("#e04040"));
        p.fillRect(100, 0, 100, 100, QColor("#2060e0"));
        // Painting has to be finished before the image is saved.
        p.end();
        m_picture = m_dir.path() + "/notice.png";
        QVERIFY(img.save(m_picture));
        // The opener captures this object, so cleanupTestCase() takes it out again before the
        // object is gone. Returning true reports the address as opened.
        lv::setWebOpenerForTesting([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }
    void cleanupTestCase() { lv::setWebOpenerForTesting({}); }
    void init() { m_opened.clear(); }

    void layoutFollowsDisplayStyleAndType_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("type");
        // Index in the stacked widget. In these rows style 1 leads to page 0, style 2 to page 1,
        // style 3 to page 2 and style 4 to page 3, unless the type turns the notice into plain
        // text on page 0.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("pictureLabel"); // label holding the framed picture, or empty
        QTest::addColumn<QSize>("framed");
        QTest::addColumn<QString>("textLabel");    // label holding the content, or empty
        QTest::newRow("1 picture only") << "1" << "活动" << 0 << "活动" << "lbTextOrPix" << QSize(96, 110) << "";
        // Style 1 wins over the type: a recharge notice still shows its picture, in the same label
        // that holds the text for style 4.
        QTest::newRow("1 overrides recharge text") << "1" << "充值" << 0 << "充值" << "lbTextOrPix" << QSize(96, 110) << "";
        QTest::newRow("2 picture and text") << "2" << "活动" << 1 << "活动" << "lbPix" << QSize(96, 110) << "lbData";
        QTest::newRow("3 title and text") << "3" << "公告" << 2 << "公告" << "" << QSize() << "lbData2";
        QTest::newRow("3 complaint") << "3" << "投诉" << 2 << "投诉" << "" << QSize() << "lbData2";
        QTest::newRow("4 small picture") << "4" << "活动" << 3 << "活动" << "lbPix_2" << QSize(60, 60) << "lbData_2";
        // Here the type wins: a recharge notice with style 4 goes to page 0 as text, not to page 3
        // with the small picture.
        QTest::newRow("4 recharge as text") << "4" << "充值" << 0 << "充值" << "" << QSize() << "lbTextOrPix";
        QTest::newRow("other, complaint as text") << "7" << "投诉" << 0 << "投诉" << "" << QSize() << "lbTextOrPix";
        // A style that is not a number leaves even the heading empty, although a type is given.
        QTest::newRow("no number, plain type") << "x" << "活动" << 0 << "" << "" << QSize() << "";
    }
    void layoutFollowsDisplayStyleAndType()
    {
        QFETCH(QString, style);
        QFETCH(QString, type);
        QFETCH(int, page);
        QFETCH(QString, heading);
        QFETCH(QString, pictureLabel);
        QFETCH(QSize, framed);
        QFETCH(QString, textLabel);
        const STPushData d = notice(style, type);
        for (bool isPopup : {true, false}) {
            QScopedPointer<ZKPushmsgTypeWidget> w(isPopup ? popup(d) : entry(d));
            // The scoped pointer deletes the widget, so a pop-up must not delete itself as well.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            // Qualified because the local variable "page" hides the function of that name.
            QCOMPARE(TestPushNotice::page(w.data()), page);
            QCOMPARE(label(w.data(), "lbType")->text(), heading);
            if (!pictureLabel.isEmpty()) {
                const QPixmap pix = label(w.data(), qPrintable(pictureLabel))->pixmap();
                // The size includes the frame: two lines of one pixel on each side leave 92 x 106
                // for the picture in a 96 x 110 label.
                QCOMPARE(pix.size(), framed);
                const QImage img = pix.toImage();
                // Outer line, inner white line, then the stretched picture.
                QCOMPARE(img.pixelColor(0, 0), QColor("#c2c8cc"));
                QCOMPARE(img.pixelColor(1, 1), QColor("#ffffff"));
                QCOMPARE(img.pixelColor(2, 2), QColor("#e04040"));
                // The last picture pixel inside the two lines, (93, 107) for a 96 x 110 frame.
                // Blue here and red at (2, 2) show that the whole picture was stretched to fit,
                // not cropped.
                QCOMPARE(img.pixelColor(framed.width() - 3, framed.height() - 3), QColor("#2060e0"));
                QVERIFY(label(w.data(), qPrintable(pictureLabel))->text().isEmpty());
            }
            if (!textLabel.isEmpty())
                QCOMPARE(label(w.data(), qPrintable(textLabel))->text(), d.content);
            if (style == "3")
                QCOMPARE(label(w.data(), "lbTitle")->text(), d.title);
            // Turns the row's name into a file name; a run of other characters becomes one dash,
            // so "other, complaint as text" gives "other-complaint-as-text".
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "-");
            const QString name = QString("push-%1-%2").arg(isPopup ? "popup" : "entry", tag);
            if (isPopup)
                QVERIFY(!lvtest::saveWidgetShot(w.data(), name).isEmpty());
            else
                QVERIFY(!shootEntry(w.data(), name).isEmpty());
        }
    }

    void listEntryShowsTimeOfDayPopupDoesNot()
    {
        QScopedPointer<ZKPushmsgTypeWidget> e(entry(notice("3")));
        QCOMPARE(label(e.data(), "lbTime")->text(), QStringLiteral("14:03:09"));
        // The entry has not been shown, so isVisible() would be false in any case; isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(!label(e.data(), "lbTime")->isHidden());
        QVERIFY(e->findChild<QToolButton *>("close")->isHidden());
        QVERIFY(e->findChild<QWidget *>("widget_2")->isHidden());

        QPointer<ZKPushmsgTypeWidget> p(popup(notice("3")));
        QVERIFY(label(p, "lbTime")->isHidden());
        QVERIFY(label(p, "lbTime")->text().isEmpty());
        QVERIFY(p->findChild<QToolButton *>("close")->isVisible());
        QVERIFY(p->findChild<QPushButton *>("pbUrl")->isVisible());
        QCOMPARE(p->size(), QSize(250, 170));
        QVERIFY(!p->mask().isEmpty()); // rounded corners
        // The corner pixel lies outside the mask, as rounded corners require.
        QVERIFY(!p->mask().contains(QPoint(0, 0)));
        p->close();
    }

    void badTimeLeavesTimeEmpty()
    {
        STPushData d = notice("3");
        // Day first and with dots: a form the widget does not read, so it shows no time instead of
        // a wrong one.
        d.time = QStringLiteral("16.12.2026 14:03");
        QScopedPointer<ZKPushmsgTypeWidget> e(entry(d));
        QVERIFY(label(e.data(), "lbTime")->text().isEmpty());
    }

    void nullNoticeShowsEmptyEntry()
    {
        // Type, style and texts are all empty; only the time is set, and it must still be shown.
        STPushData d;
        d.time = QStringLiteral("2026/12/16 08:00:01");
        QScopedPointer<ZKPushmsgTypeWidget> e(entry(d));
        QVERIFY(label(e.data(), "lbType")->text().isEmpty());
        QCOMPARE(page(e.data()), 0);
        QCOMPARE(label(e.data(), "lbTime")->text(), QStringLiteral("08:00:01"));
    }

    void missingPictureShowsFrameAlone()
    {
        STPushData d = notice("2");
        d.imageUrl = m_dir.path() + "/missing.png";
        QScopedPointer<ZKPushmsgTypeWidget> e(entry(d));
        // With no picture inside, the frame shrinks to its own lines: two pixels on each side make
        // 4 x 4.
        QCOMPARE(label(e.data(), "lbPix")->pixmap().size(), QSize(4, 4));
    }

    void noticeTextIsShownAsPlainText()
    {
        STPushData d = notice("3");
        d.title = QStringLiteral("<b>title</b>");
        d.content = QStringLiteral("<img src=\"https://evil.example/x.png\"><a href=\"file:///etc\">x</a>");
        QScopedPointer<ZKPushmsgTypeWidget> e(entry(d));
        // Covers the labels of the other pages too, since any of them may receive text from a
        // notice.
        for (const char *name : {"lbType", "lbTime", "lbTitle", "lbData2", "lbData", "lbData_2", "lbTextOrPix"})
            QCOMPARE(label(e.data(), name)->textFormat(), Qt::PlainText);
        QCOMPARE(label(e.data(), "lbData2")->text(), d.content);
    }

    void contentPressOpensAddress_data()
    {
        QTest::addColumn<bool>("isPopup");
        QTest::newRow("list entry stays") << false;
        QTest::newRow("pop-up closes") << true;
    }
    void contentPressOpensAddress()
    {
        QFETCH(bool, isPopup);
        QPointer<ZKPushmsgTypeWidget> w(isPopup ? popup(notice("2")) : entry(notice("2")));
        // A pop-up is already visible; this is for the list entry.
        w->show();
        auto *stack = w->findChild<QStackedWidget *>("stackedWidget");
        // The right button is tried first, while nothing has been opened, so the single address
        // noted afterwards must come from the left press.
        press(stack, Qt::RightButton);
        QVERIFY(m_opened.isEmpty());
        press(stack, Qt::LeftButton);
        QCOMPARE(m_opened, QList<QUrl>{QUrl("https://games.example.com/news?id=7")});
        if (isPopup) {
            // Deletion on close is deferred to the event loop, so the check has to keep it running
            // until the pointer turns null.
            QTRY_VERIFY(w.isNull()); // closed and deleted
        } else {
            QVERIFY(w->isVisible());
            // List entries do not delete themselves.
            delete w;
        }
    }

    void viewButtonOpensAddressAndClosesPopup()
    {
        QPointer<ZKPushmsgTypeWidget> w(popup(notice("1")));
        QTest::mouseClick(w->findChild<QPushButton *>("pbUrl"), Qt::LeftButton);
        QCOMPARE(m_opened.size(), 1);
        QTRY_VERIFY(w.isNull());
    }

    void closeButtonClosesWithoutOpening()
    {
        QPointer<ZKPushmsgTypeWidget> w(popup(notice("1")));
        QTest::mouseClick(w->findChild<QToolButton *>("close"), Qt::LeftButton);
        // Waits until the pop-up is gone, so that an address opened during closing would be
        // noticed too.
        QTRY_VERIFY(w.isNull());
        QVERIFY(m_opened.isEmpty());
    }

    void onlyWebAddressesAreOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://games.example.com/a" << true;
        QTest::newRow("http") << "http://games.example.com/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // A path without a scheme must be refused just like the file and javascript addresses.
        QTest::newRow("local program") << "/usr/bin/xterm" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAddressesAreOpened()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        STPushData d = notice("3");
        d.openUrl = address;
        QScopedPointer<ZKPushmsgTypeWidget> e(entry(d));
        press(e->findChild<QStackedWidget *>("stackedWidget"), Qt::LeftButton);
        QCOMPARE(m_opened.size(), opened ? 1 : 0);
    }

    void pointerOverContentShowsHand()
    {
        QScopedPointer<ZKPushmsgTypeWidget> e(entry(notice("3")));
        auto *stack = e->findChild<QStackedWidget *>("stackedWidget");
        // Made by hand and sent directly, so the test does not depend on where the real pointer
        // is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(stack, &enter);
        QCOMPARE(stack->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(stack, &leave);
        QCOMPARE(stack->cursor().shape(), Qt::ArrowCursor);
    }

    void popupSitsAtBottomRightOfWorkArea()
    {
        // Ten pixels stay free on the right and none below: 1280 - 250 - 10 = 1020 and 760 - 170 =
        // 590.
        QCOMPARE(ZKPushmsgTypeWidget::popupGeometry(QRect(0, 0, 1280, 760)), QRect(1020, 590, 250, 170));
        // A work area that does not start at the origin: 100 + 800 - 250 - 10 = 640 and 30 + 600 -
        // 170 = 460.
        QCOMPARE(ZKPushmsgTypeWidget::popupGeometry(QRect(100, 30, 800, 600)), QRect(640, 460, 250, 170));
    }
};

QTEST_MAIN(TestPushNotice)
#include "tst_zkpushmsgtypewidget.moc"
