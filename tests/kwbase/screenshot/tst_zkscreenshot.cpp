/*
 * Drives a screenshot surface through a whole capture with synthetic mouse and key events, then
 * checks its geometry, pixels, undo steps, signals, clipboard and written files. A fixed picture,
 * a settable cursor position and a counter stand in for the real screen, pointer and clock, so
 * results depend only on the events sent. Most tests build a surface with start() or selected(),
 * work its tool bar buttons by object name and read the state back through accessors. Mouse
 * positions are in screen coordinates, while the pixmap and the text editor use frame coordinates,
 * which start one pixel outside the selection.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "quietplatform.h"
#include "widgetshot.h"
#include "zkmessagemanager.h"
#include "zkscreenshotlabel.h"
#include "zkscreenshottoolwidget.h"

// Every capture sees this 800 x 600 "screen": the login background over a
// soft gradient, so that JPEG output stays close to the source.
static QPixmap fakeScreen()
{
    // RGB32 has no alpha, so pixels read back later can be compared exactly with the source.
    QImage img(800, 600, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 800, 600);
    g.setColorAt(0, QColor("#dfe9f3"));
    g.setColorAt(1, QColor("#9fc3e6"));
    p.fillRect(img.rect(), g);
    p.drawImage(QRect(60, 60, 680, 374), QImage(":/img/login/background.png"));
    // The painter must let go of the image before it is converted; the picture is drawn into 680 x
    // 374 whatever the size of its source.
    p.end();
    return QPixmap::fromImage(img);
}

// Used for exact comparison: a smoothed or blended edge pixel does not count as this colour. It
// equals the tool bar's starting colour.
static const QColor Red("#fe0000");

// One instance serves all the tests, so the members below outlive each surface and keep their
// values from one test to the next unless init() resets them. A failed check returns from the test
// function at once, which is why the surfaces are held in scoped pointers.
class TestScreenshot : public QObject
{
    Q_OBJECT
private:
    // Removed with its contents when the fixture is destroyed; it also holds the target of the
    // save test.
    QTemporaryDir m_home;
    QPoint m_cursor{400, 300};
    // Only ever rises, and is not reset between tests, so two reads never give the same time.
    qint64 m_tick = 0;
    QPixmap m_screen;

    // Returns a surface that the caller owns. The three sources are installed before begin(), so
    // that the capture already sees the fake screen and cursor. Their lambdas read the members at
    // call time: a test can change m_cursor later and the surface will see it.
    ZKScreenshotLabel *start()
    {
        auto *s = new ZKScreenshotLabel(nullptr);
        s->setScreenGrabber([this] { return m_screen; });
        s->setCursorSourceForTesting([this] { return m_cursor; });
        // Every handled move is a new millisecond.
        s->setTickSourceForTesting([this] { return ++m_tick; });
        s->begin();
        return s;
    }
    // Delivers the event synchronously, so the result can be checked on return. The same point
    // serves as local and global position, which holds because the surface's top-left corner is at
    // (0, 0). For moves, button is NoButton and the held buttons go in buttons; for a release,
    // buttons no longer contains the released one.
    static void mouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent ev(type, QPointF(pos), QPointF(pos), button, buttons, mods);
        QApplication::sendEvent(w, &ev);
    }
    // The stop at the midpoint gives two moves while the button is down, as a real drag would,
    // rather than one jump to the end.
    static void drag(ZKScreenshotLabel *s, const QPoint &from, const QPoint &to)
    {
        mouse(s, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(s, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(s, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(s, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // A move with no button held. Tests send it before a press so that edge() and the cursor shape
    // match the spot about to be grabbed.
    static void hover(ZKScreenshotLabel *s, const QPoint &pos)
    {
        mouse(s, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    }
    // Gives null for an unknown name, and callers use the result unchecked, so a renamed button in
    // the tool bar crashes the test instead of failing a comparison.
    static QToolButton *button(ZKScreenshotLabel *s, const char *name)
    {
        return s->toolWidget()->findChild<QToolButton *>(name);
    }
    // A selection from (100, 100) to (299, 199): frame L 99, T 99, R 300, B 200.
    ZKScreenshotLabel *selected()
    {
        ZKScreenshotLabel *s = start();
        drag(s, QPoint(100, 100), QPoint(299, 199));
        return s;
    }
    // Returns bare file names, not paths; init() joins them to tempDir(), which ends in a slash.
    static QStringList tempJpegs()
    {
        return QDir(ZKMessageManager::mmInstance()->tempDir()).entryList({"*.jpg"}, QDir::Files);
    }
    // Both y0 and y1 are included. The comparison yields 0 or 1, which is added up as the count.
    static int redPixelsInColumn(const QImage &img, int x, int y0, int y1)
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += img.pixelColor(x, y) == Red;
        return n;
    }
    // Composes the surface and its tool bar window as a person sees them.
    static void shoot(ZKScreenshotLabel *s, const QString &name)
    {
        // The tool bar is a window of its own and would be missing from a rendering of the surface
        // alone. Its pos() can be used directly as image coordinates because the surface starts at
        // the screen origin.
        QImage img = lvtest::renderWidget(s);
        if (s->toolWidget()->isVisible()) {
            QPainter p(&img);
            p.drawImage(s->toolWidget()->pos(), lvtest::renderWidget(s->toolWidget()));
        }
        img.save(lvtest::shotFolder() + "/" + name + ".png");
    }

private Q_SLOTS:
    // Runs once before all tests. The environment variable has to be set before the first
    // tempDir() call, which comes from init(). If the temporary folder is invalid, the failed
    // check stops the whole run.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        lvtest::silencePlatformNotices();
        m_screen = fakeScreen();
    }
    // Runs before each test and before each data row. Leftover JPEGs are deleted because several
    // tests prove that nothing was written by finding the folder empty.
    void init()
    {
        m_cursor = QPoint(400, 300);
        for (const QString &f : tempJpegs())
            QFile::remove(ZKMessageManager::mmInstance()->tempDir() + f);
    }

    void beginShowsDarkenedScreenAndResetTools()
    {
        QScopedPointer<ZKScreenshotLabel> s(start());
        QCOMPARE(s->geometry(), QRect(0, 0, 800, 600));
        QVERIFY(s->maskLabel()->isVisible());
        QCOMPARE(s->maskLabel()->geometry(), QRect(0, 0, 800, 600));
        QCOMPARE(s->maskLabel()->pixmap().toImage().pixelColor(5, 5).rgba(), QColor(27, 27, 27, 125).rgba());
        QVERIFY(!s->frameLabel()->isVisible());
        // The value for "no selection": empty, and placed off the screen.
        QCOMPARE(s->selectRect(), QRect(-1, -1, 0, 0));
        QVERIFY(!s->isSelected());
        QVERIFY(!s->isEditMode());
        // The tool bar's init(): no tool, pen 1, "#fe0000", font 12, one row.
        ZKScreenshotToolWidget *bar = s->toolWidget();
        for (const char *name : {"tbRect", "tbEllipse", "tbArrow", "tbBrush", "tbChar"})
            QVERIFY(!button(s.data(), name)->isChecked());
        QVERIFY(button(s.data(), "tbSmall")->isChecked());
        QVERIFY(button(s.data(), "tbSelect")->styleSheet().contains("#fe0000"));
        // Entry 4 of the font list is size 12, matching para().fontSize below; entry 0 is 20.
        QCOMPARE(bar->findChild<QComboBox *>("cbChar")->currentIndex(), 4);
        QCOMPARE(bar->height(), 28);
        QVERIFY(!bar->isVisible());
        const Para p = s->para();
        // Tool 5 means that none is chosen. The numbers seen in other tests are 0 for tbRect, 2
        // for tbArrow and 4 for tbChar.
        QCOMPARE(p.tool, 5);
        QCOMPARE(p.penWidth, 1);
        QCOMPARE(p.color, Red);
        QCOMPARE(p.fontSize, 12);
        shoot(s.data(), "screenshot-capturing");
    }

    void magnifierShowsPixelUnderCursor()
    {
        QScopedPointer<ZKScreenshotLabel> s(start());
        m_cursor = QPoint(123, 45);
        // Called directly, since the position comes from m_cursor and no mouse event is needed.
        s->slotUpdateAutoSelectRect();
        QVERIFY(s->magnifierLabel()->isVisible());
        // The label's corner lies 10 right of and 20 below the cursor: 123 + 10 = 133 and 45 + 20
        // = 65.
        QCOMPARE(s->magnifierLabel()->geometry(), QRect(133, 65, 122, 122));
        const QImage mag = s->magnifierLabel()->pixmap().toImage();
        // Fourfold: the cursor's pixel fills (63..66, 43..46), clear of the cross.
        QCOMPARE(mag.pixelColor(64, 43), m_screen.toImage().pixelColor(123, 45));
        QCOMPARE(mag.pixelColor(66, 46), m_screen.toImage().pixelColor(123, 45));
        shoot(s.data(), "screenshot-magnifier");
        // Once a selection exists the next moved cursor hides it.
        drag(s.data(), QPoint(100, 100), QPoint(200, 150));
        // The cursor has to change here, because the label is hidden on the next update that sees
        // a new position, not by the drag itself.
        m_cursor = QPoint(130, 50);
        s->slotUpdateAutoSelectRect();
        QVERIFY(!s->magnifierLabel()->isVisible());
    }

    // The three rows span the same two corners, so they share one expected rectangle whichever
    // corner the drag starts from.
    void dragInEitherDirectionSelectsBothCorners_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("down right") << QPoint(100, 80) << QPoint(300, 200);
        QTest::newRow("up left") << QPoint(300, 200) << QPoint(100, 80);
        QTest::newRow("down left") << QPoint(300, 80) << QPoint(100, 200);
    }
    void dragInEitherDirectionSelectsBothCorners()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QScopedPointer<ZKScreenshotLabel> s(start());
        drag(s.data(), from, to);
        // Both end pixels belong to the selection: 300 - 100 + 1 = 201 wide and 200 - 80 + 1 = 121
        // high.
        QCOMPARE(s->selectRect(), QRect(100, 80, 201, 121));
        QVERIFY(s->isSelected());
        // The frame is one pixel larger on each side, so its corner is (99, 79) and it measures
        // 203 x 123.
        QCOMPARE(s->frameLabel()->geometry(), QRect(99, 79, 203, 123));
        const QImage frame = s->frameLabel()->pixmap().toImage();
        QCOMPARE(frame.pixelColor(10, 0), ZKScreenshotLabel::FrameColor);
        QCOMPARE(frame.pixelColor(0, 0), ZKScreenshotLabel::FrameColor); // handle
        // Inside the border the frame shows the undarkened screen, offset by its own corner: (99 +
        // 10, 79 + 10) is screen pixel (109, 89).
        QCOMPARE(frame.pixelColor(10, 10), m_screen.toImage().pixelColor(109, 89));
        QCOMPARE(s->selectPixmap().size(), QSize(203, 123));
    }

    // Edge numbers are 0 top, 1 bottom, 2 left, 3 right, 4 top-left, 5 bottom-left, 6
    // bottom-right, 7 top-right and 8 for the inside. "Outer" is a pixel on the frame line and
    // "inner" the selection pixel next to it; both count as the edge, except along the top.
    void hoverTableFindsEdges_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("shape");
        const int fd = Qt::SizeFDiagCursor, bd = Qt::SizeBDiagCursor, hor = Qt::SizeHorCursor,
                  ver = Qt::SizeVerCursor, all = Qt::SizeAllCursor;
        QTest::newRow("bottom-right outer") << QPoint(300, 200) << 6 << fd;
        QTest::newRow("bottom-right inner") << QPoint(299, 199) << 6 << fd;
        QTest::newRow("bottom-left outer") << QPoint(99, 200) << 5 << bd;
        QTest::newRow("bottom-left inner") << QPoint(100, 199) << 5 << bd;
        QTest::newRow("top-left outer") << QPoint(99, 99) << 4 << fd;
        QTest::newRow("top-left inner") << QPoint(100, 100) << 4 << fd;
        QTest::newRow("top-right outer") << QPoint(300, 99) << 7 << bd;
        QTest::newRow("top-right inner") << QPoint(299, 100) << 7 << bd;
        QTest::newRow("left outer") << QPoint(99, 150) << 2 << hor;
        QTest::newRow("left inner") << QPoint(100, 150) << 2 << hor;
        QTest::newRow("right outer") << QPoint(300, 150) << 3 << hor;
        QTest::newRow("right inner") << QPoint(299, 150) << 3 << hor;
        QTest::newRow("bottom outer") << QPoint(200, 200) << 1 << ver;
        QTest::newRow("bottom inner") << QPoint(200, 199) << 1 << ver;
        // The top differs from the other sides: the frame row 99 and the row above it count, while
        // the selection's own first row, 100, reads as inside.
        QTest::newRow("top row") << QPoint(200, 99) << 0 << ver;
        QTest::newRow("above top row") << QPoint(200, 98) << 0 << ver;
        QTest::newRow("second row is no edge") << QPoint(200, 100) << 8 << all;
        QTest::newRow("inside") << QPoint(200, 150) << 8 << all;
    }
    void hoverTableFindsEdges()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, edge);
        QFETCH(int, shape);
        QScopedPointer<ZKScreenshotLabel> s(selected());
        hover(s.data(), pos);
        QCOMPARE(s->edge(), edge);
        QCOMPARE(int(s->frameLabel()->cursor().shape()), shape);
    }

    // The expected rectangles built from two points include both points. A side dragged onto or
    // past the opposite one leaves the selection as it was, neither flipping nor shrinking it to
    // nothing.
    void resizeTableMovesOneSide_data()
    {
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("expected");
        // The side lands on the cursor's own row and is not shifted by the distance moved:
        // grabbing at 99 and moving 49 up gives top 50, where a shift of the old top 100 would
        // give 51.
        QTest::newRow("top up") << QPoint(200, 99) << QPoint(200, 50) << QRect(QPoint(100, 50), QPoint(299, 199));
        QTest::newRow("top past bottom stays") << QPoint(200, 99) << QPoint(200, 250) << QRect(100, 100, 200, 100);
        QTest::newRow("top onto frame bottom stays") << QPoint(200, 99) << QPoint(200, 200) << QRect(100, 100, 200, 100);
        QTest::newRow("bottom down") << QPoint(200, 200) << QPoint(200, 260) << QRect(QPoint(100, 100), QPoint(299, 260));
        QTest::newRow("bottom past top stays") << QPoint(200, 200) << QPoint(200, 40) << QRect(100, 100, 200, 100);
        QTest::newRow("left out") << QPoint(99, 150) << QPoint(40, 150) << QRect(QPoint(40, 100), QPoint(299, 199));
        QTest::newRow("left past right stays") << QPoint(99, 150) << QPoint(350, 150) << QRect(100, 100, 200, 100);
        QTest::newRow("right out") << QPoint(300, 150) << QPoint(400, 150) << QRect(QPoint(100, 100), QPoint(400, 199));
        QTest::newRow("right past left stays") << QPoint(300, 150) << QPoint(20, 150) << QRect(100, 100, 200, 100);
        QTest::newRow("top-left") << QPoint(99, 99) << QPoint(50, 60) << QRect(QPoint(50, 60), QPoint(299, 199));
        QTest::newRow("bottom-left") << QPoint(99, 200) << QPoint(50, 250) << QRect(QPoint(50, 100), QPoint(299, 250));
        QTest::newRow("bottom-right") << QPoint(300, 200) << QPoint(350, 260) << QRect(QPoint(100, 100), QPoint(350, 260));
        QTest::newRow("top-right") << QPoint(300, 99) << QPoint(350, 60) << QRect(QPoint(100, 60), QPoint(350, 199));
    }
    void resizeTableMovesOneSide()
    {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, to);
        QFETCH(QRect, expected);
        QScopedPointer<ZKScreenshotLabel> s(selected());
        // The hover picks the edge that the following press will grab.
        hover(s.data(), grab);
        mouse(s.data(), QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(s->selectRect(), expected);
        // The pixmap is rebuilt with its one-pixel border on each side. For "left out" the
        // selection is 260 x 100 and the pixmap 262 x 102.
        QCOMPARE(s->selectPixmap().size(), expected.size() + QSize(2, 2));
    }

    // A move is clamped so that the 200 x 100 selection stays whole on the 800 x 600 screen. The
    // largest corner is therefore (800 - 200, 600 - 100) = (600, 500), and the smallest is (0, 0).
    void moveStaysOnScreenAndKeepsSize_data()
    {
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("inside") << QPoint(30, -20) << QPoint(130, 80);
        QTest::newRow("past top-left") << QPoint(-500, -500) << QPoint(0, 0);
        QTest::newRow("past bottom-right") << QPoint(900, 900) << QPoint(600, 500);
    }
    void moveStaysOnScreenAndKeepsSize()
    {
        QFETCH(QPoint, by);
        QFETCH(QPoint, topLeft);
        QScopedPointer<ZKScreenshotLabel> s(selected());
        hover(s.data(), QPoint(200, 150));
        mouse(s.data(), QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseMove, QPoint(200, 150) + by, Qt::NoButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, QPoint(200, 150) + by, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(s->selectRect(), QRect(topLeft, QSize(200, 100)));
    }

    // Row 100 is inside according to the hover table, yet a press there starts neither a resize
    // nor a move: dragging by (60, 60) leaves the rectangle alone.
    void pressOnSecondRowDoesNothing()
    {
        QScopedPointer<ZKScreenshotLabel> s(selected());
        hover(s.data(), QPoint(200, 100));
        mouse(s.data(), QEvent::MouseButtonPress, QPoint(200, 100), Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseMove, QPoint(260, 160), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(s->selectRect(), QRect(100, 100, 200, 100));
    }

    // The readout is 22 high and sits on the frame's top row, which is one above the selection.
    // For row 23 the frame starts at 22, and 22 - 22 = 0 just fits. For row 22 it would start at
    // -1, so it is placed on the frame's corner (49, 21) instead.
    void sizeReadoutSitsAboveWhenThereIsRoom_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("row 23: above") << 23 << QPoint(49, 0);
        QTest::newRow("row 22: over the corner") << 22 << QPoint(49, 21);
    }
    void sizeReadoutSitsAboveWhenThereIsRoom()
    {
        QFETCH(int, top);
        QFETCH(QPoint, pos);
        QScopedPointer<ZKScreenshotLabel> s(start());
        drag(s.data(), QPoint(50, top), QPoint(150, top + 50));
        QVERIFY(s->sizeLabel()->isVisible());
        QCOMPARE(s->sizeLabel()->pos(), pos);
        QCOMPARE(s->sizeLabel()->size(), QSize(80, 22));
    }

    // The 280-pixel bar is right-aligned with the frame: its last column is 221 + 279 = 500.
    // Below, it starts right under the frame, so bottom row 570 gives 572, and 572 + 28 = 600 just
    // fits. Bottom row 571 would need 601, so the bar goes above.
    void toolBarGoesBelowOrAbove_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("below") << QRect(QPoint(300, 100), QPoint(499, 299)) << QPoint(221, 301);
        QTest::newRow("last row that fits below") << QRect(QPoint(300, 400), QPoint(499, 570)) << QPoint(221, 572);
        // Placed above, the bar starts 60 over the selection's top. Rows 340 to 398 are then free
        // before the frame at 399, which is exactly the 59 pixels the bar takes once its second
        // row opens.
        QTest::newRow("above") << QRect(QPoint(300, 400), QPoint(499, 571)) << QPoint(221, 340);
    }
    void toolBarGoesBelowOrAbove()
    {
        QFETCH(QRect, selection);
        QFETCH(QPoint, pos);
        QScopedPointer<ZKScreenshotLabel> s(start());
        drag(s.data(), selection.topLeft(), selection.bottomRight());
        QCOMPARE(s->selectRect(), selection);
        ZKScreenshotToolWidget *bar = s->toolWidget();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->geometry(), QRect(pos, QSize(280, 28)));
    }

    // Calls the static drawing function on a plain white image, so no surface or selection is
    // involved. The lambda matches pure black only, so a smoothed grey pixel would count as not
    // drawn.
    void arrowHeadIsFilledTriangleAtEnd()
    {
        QImage img(60, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QPen(Qt::black, 1));
        ZKScreenshotLabel::drawArrow(&p, QPoint(5, 20), QPoint(50, 20));
        p.end();
        auto black = [&](int x, int y) { return img.pixelColor(x, y) == QColor(Qt::black); };
        QVERIFY(black(20, 20));
        QVERIFY(!black(20, 19) && !black(20, 21)); // the shaft is one pixel
        QVERIFY(black(50, 20));                     // tip on the end point
        // Column 40 is 10 behind the tip, where the head reaches at least 3 rows to either side of
        // the shaft.
        QVERIFY(black(40, 17) && black(40, 23));    // head 8 pixels wide near its base
        QVERIFY(!black(42, 15) && !black(42, 25));
        QVERIFY(!black(37, 17));                    // 11 pixels long
        QVERIFY(!black(52, 20));
    }

    // The three pen buttons give strokes of 1, 5 and 9 pixels. The arrow ignores the choice and
    // keeps its one-pixel outline.
    void penWidthSetsStrokeWidth_data()
    {
        QTest::addColumn<QString>("pen");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("redRows"); // red pixels across the stroke in one column
        QTest::newRow("rect, small") << "tbSmall" << "tbRect" << 1;
        QTest::newRow("rect, mid") << "tbMid" << "tbRect" << 5;
        QTest::newRow("rect, big") << "tbBig" << "tbRect" << 9;
        QTest::newRow("brush, mid") << "tbMid" << "tbBrush" << 5;
        QTest::newRow("arrow stays thin with big pen") << "tbBig" << "tbArrow" << 1;
    }
    void penWidthSetsStrokeWidth()
    {
        QFETCH(QString, pen);
        QFETCH(QString, tool);
        QFETCH(int, redRows);
        QScopedPointer<ZKScreenshotLabel> s(selected());
        // The tool comes first: choosing it switches the surface into edit mode, so the drag draws
        // instead of moving the selection.
        button(s.data(), qPrintable(tool))->click();
        button(s.data(), qPrintable(pen))->click();
        QVERIFY(s->isEditMode());
        // Frame coordinates (20, 40) to (180, 80): a horizontal stroke at y 40.
        const QPoint a(119, 139), b(279, tool == "tbRect" ? 179 : 139);
        // The events go to the surface in screen coordinates; subtracting the frame's corner (99,
        // 99) gives the pixmap position, for example 119 - 99 = 20.
        mouse(s.data(), QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        const QImage img = s->selectPixmap().toImage();
        // Column 100 lies between the stroke's ends at 20 and 180. Rows 30 to 50 hold the stroke
        // around row 40 but not the rectangle's lower side at 80.
        QCOMPARE(redPixelsInColumn(img, 100, 30, 50), redRows);
        QCOMPARE(s->undoCount(), 1);
        // Turns the row's tag into a file name: each run of other characters becomes one hyphen,
        // so "rect, small" gives "screenshot-rect-small".
        shoot(s.data(), "screenshot-" + QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-"));
    }

    // The undo history holds at most eight steps, and older ones fall out. states keeps 11
    // pictures: index 0 before any drawing and index n after the nth rectangle.
    void tenCommitsLeaveEightUndos()
    {
        QScopedPointer<ZKScreenshotLabel> s(selected());
        button(s.data(), "tbRect")->click();
        QList<QImage> states{s->selectPixmap().toImage()};
        for (int i = 0; i < 10; ++i) {
            // Each rectangle is 8 further right than the last, so no two states are alike and a
            // wrong undo step cannot pass unnoticed.
            const QPoint a(105 + 8 * i, 105), b(110 + 8 * i, 190);
            mouse(s.data(), QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
            mouse(s.data(), QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
            mouse(s.data(), QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
            states << s->selectPixmap().toImage();
        }
        QCOMPARE(s->undoCount(), 8);
        for (int i = 0; i < 8; ++i) {
            s->undo();
            // The first undo returns to state 9 and the eighth to state 2. States 0 and 1 can no
            // longer be reached.
            QCOMPARE(s->selectPixmap().toImage(), states.at(9 - i));
        }
        QCOMPARE(s->undoCount(), 0);
        // With the history empty, undo changes nothing.
        s->undo();
        QCOMPARE(s->selectPixmap().toImage(), states.at(2));
        // Ctrl+Z is the same undo.
        mouse(s.data(), QEvent::MouseButtonPress, QPoint(250, 110), Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseMove, QPoint(280, 180), Qt::NoButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, QPoint(280, 180), Qt::LeftButton, Qt::NoButton);
        QTest::keyClick(s.data(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(s->selectPixmap().toImage(), states.at(2));
    }

    void clickWithoutToolAddsUnchangedUndoStep()
    {
        QScopedPointer<ZKScreenshotLabel> s(selected());
        const QImage before = s->selectPixmap().toImage();
        // Enters edit mode without choosing a tool. The press and release still record a step,
        // although the picture is the same before and after.
        s->setLightLabelEdited(true);
        mouse(s.data(), QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, QPoint(150, 150), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(s->undoCount(), 1);
        s->undo();
        QCOMPARE(s->selectPixmap().toImage(), before);
    }

    void textToolOpensGrowsAndCommits()
    {
        QScopedPointer<ZKScreenshotLabel> s(selected());
        button(s.data(), "tbChar")->click();
        QCOMPARE(s->para().tool, 4);
        QTextEdit *edit = s->textEdit();
        // First click: an empty editor 3 left of and 15 above the click.
        mouse(s.data(), QEvent::MouseButtonPress, QPoint(150, 140), Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, QPoint(150, 140), Qt::LeftButton, Qt::NoButton);
        QVERIFY(edit->isVisible());
        QVERIFY(edit->toPlainText().isEmpty());
        // In frame coordinates the click is (150 - 99, 140 - 99) = (51, 41); 3 left and 15 up from
        // there is (48, 26).
        QCOMPARE(edit->geometry(), QRect(48, 26, 40, 22));
        QCOMPARE(edit->font().pixelSize(), 12);
        // Typing grows it line by line with one spare line.
        edit->insertPlainText("Hi");
        // The editor's height is counted in lines of the font's height plus 2. One typed line
        // gives two of them and two lines give three; the corner stays where it was.
        const int lh = QFontMetrics(edit->font()).height() + 2;
        QCOMPARE(edit->height(), 2 * lh);
        edit->insertPlainText("\nthere");
        QCOMPARE(edit->height(), 3 * lh);
        QCOMPARE(edit->pos(), QPoint(48, 26));
        lvtest::renderWidget(s.data());
        shoot(s.data(), "screenshot-text-editing");
        // Picking another colour restyles the whole text.
        button(s.data(), "tb14")->click();
        QCOMPARE(edit->toPlainText(), QStringLiteral("Hi\nthere"));
        QTextCursor c(edit->document());
        // At the end of the text charFormat() describes the last character typed before the colour
        // change, so this proves that existing text was recoloured too.
        c.movePosition(QTextCursor::End);
        QCOMPARE(c.charFormat().foreground().color(), QColor("#0000fe"));
        // Second click: commits, opens nothing.
        const QImage before = s->selectPixmap().toImage();
        mouse(s.data(), QEvent::MouseButtonPress, QPoint(250, 180), Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, QPoint(250, 180), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!edit->isVisible());
        QVERIFY(s->selectPixmap().toImage() != before);
        QCOMPARE(s->undoCount(), 1);
        int blue = 0;
        const QImage after = s->selectPixmap().toImage();
        // The editor and the pixmap share frame coordinates, so the editor's position and its
        // three line heights mark where the text was painted.
        for (int y = 26; y < 26 + 3 * lh; ++y)
            for (int x = 48; x < 120; ++x)
            {
                // Text is smoothed: count clearly blue pixels.
                const QColor c = after.pixelColor(x, y);
                blue += c.blue() > 150 && c.red() < 90 && c.green() < 90;
            }
        QVERIFY(blue > 10);
        // Third click: a new editor.
        mouse(s.data(), QEvent::MouseButtonPress, QPoint(200, 170), Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, QPoint(200, 170), Qt::LeftButton, Qt::NoButton);
        QVERIFY(edit->isVisible());
        // Same offsets as the first click: (200 - 99 - 3, 170 - 99 - 15) = (98, 56).
        QCOMPARE(edit->pos(), QPoint(98, 56));
    }

    // Once something has been drawn, switching the tool off does not leave edit mode. Compare
    // toolBarSwitchesToolsAndRows(), where nothing was drawn and the same click does leave it.
    void drawingFreezesSelection()
    {
        QScopedPointer<ZKScreenshotLabel> s(selected());
        button(s.data(), "tbEllipse")->click();
        drag(s.data(), QPoint(120, 120), QPoint(200, 180));
        button(s.data(), "tbEllipse")->click(); // every tool off
        QVERIFY(s->isEditMode());
        QCOMPARE(s->frameLabel()->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(s->toolWidget()->height(), 28);
        // Before any drawing, this drag would have moved the selection by (100, 40).
        drag(s.data(), QPoint(150, 150), QPoint(250, 190));
        QCOMPARE(s->selectRect(), QRect(100, 100, 200, 100));
    }

    // The bar is 28 high with one row and 59 with the options row open. Page 0 of the stack goes
    // with the shape tool and page 1 with the text tool; the arrow hides the stack but keeps the
    // palette.
    void toolBarSwitchesToolsAndRows()
    {
        QScopedPointer<ZKScreenshotLabel> s(selected());
        ZKScreenshotToolWidget *bar = s->toolWidget();
        auto *stack = bar->findChild<QStackedWidget *>("stackedWidget");
        button(s.data(), "tbRect")->click();
        QCOMPARE(bar->height(), 59);
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(s->para().tool, 0);
        button(s.data(), "tbChar")->click();
        // Choosing one tool releases the other, while clicking the active tool a second time turns
        // it off and gives tool 5.
        QVERIFY(!button(s.data(), "tbRect")->isChecked());
        QCOMPARE(stack->currentIndex(), 1);
        QCOMPARE(s->para().tool, 4);
        button(s.data(), "tbArrow")->click();
        QVERIFY(stack->isHidden());
        QVERIFY(!bar->findChild<QWidget *>("widget")->isHidden()); // palette stays
        QCOMPARE(s->para().tool, 2);
        shoot(s.data(), "screenshot-toolbar-arrow");
        button(s.data(), "tbArrow")->click();
        QCOMPARE(bar->height(), 28);
        QCOMPARE(s->para().tool, 5);
        QVERIFY(!s->isEditMode());
        // Clicking the checked pen size unchecks it and keeps the width.
        button(s.data(), "tbMid")->click();
        button(s.data(), "tbMid")->click();
        QVERIFY(!button(s.data(), "tbMid")->isChecked());
        QCOMPARE(s->para().penWidth, 5);
        bar->findChild<QComboBox *>("cbChar")->setCurrentIndex(0);
        QCOMPARE(s->para().fontSize, 20);
    }

    // Needs no selection, since click() also works on a button that is not visible. Some of the
    // colours are one step away from the pure ones, so the comparison must be exact.
    void paletteSendsExactColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("tb1") << "tb1" << QColor(Qt::black);
        QTest::newRow("tb9") << "tb9" << QColor(Qt::white);
        QTest::newRow("tb11") << "tb11" << QColor("#fe0000");
        QTest::newRow("tb13") << "tb13" << QColor("#00ff01");
        QTest::newRow("tb16") << "tb16" << QColor("#01ffff");
    }
    void paletteSendsExactColours()
    {
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QScopedPointer<ZKScreenshotLabel> s(start());
        button(s.data(), qPrintable(name))->click();
        QCOMPARE(s->para().color, colour);
    }

    // The lambdas refer to locals of this test; their connections end with the surface. The file
    // must be announced before the end, because a receiver may stop listening once the capture is
    // over.
    void doubleClickWritesFileAndClipboard()
    {
        QScopedPointer<ZKScreenshotLabel> s(start());
        QPointer<ZKScreenshotLabel> alive(s.data());
        QStringList order;
        QString file;
        connect(s.data(), &ZKScreenshotLabel::signalPixFile, this, [&](const QString &f) {
            order << "file";
            file = f;
        });
        connect(s.data(), &ZKScreenshotLabel::signalEnd, this, [&] { order << "end"; });
        drag(s.data(), QPoint(100, 80), QPoint(300, 200));
        mouse(s.data(), QEvent::MouseButtonDblClick, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(order, (QStringList{"file", "end"}));
        // The name is a UUID in braces, so two captures do not overwrite each other.
        QVERIFY(QRegularExpression("^\\{[0-9a-f-]{36}\\}\\.jpg$").match(QFileInfo(file).fileName()).hasMatch());
        QCOMPARE(QFileInfo(file).absolutePath() + "/", ZKMessageManager::mmInstance()->tempDir());
        // The user's alone, as every per-user file.
        QCOMPARE(QFileInfo(file).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QImage written(file);
        // The file holds the selection without the frame: 201 x 121, where selectPixmap() would be
        // 203 x 123.
        QCOMPARE(written.size(), QSize(201, 121));
        const QImage clip = QApplication::clipboard()->image();
        QCOMPARE(clip.size(), written.size());
        // JPEG is lossy: the same picture within a small difference.
        qint64 diff = 0;
        // Compares every third pixel both ways and adds up the three channel differences. The
        // limit of 12 per sample is thus about 4 per channel.
        for (int y = 0; y < clip.height(); y += 3)
            for (int x = 0; x < clip.width(); x += 3) {
                const QColor a = clip.pixelColor(x, y), b = written.pixelColor(x, y);
                diff += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
            }
        QVERIFY2(diff / ((clip.width() / 3) * (clip.height() / 3)) < 12, "clipboard and file differ");
        // The clipboard picture has not been through JPEG, so its first pixel matches the screen
        // exactly.
        QCOMPARE(clip.pixelColor(0, 0), m_screen.toImage().pixelColor(100, 80));
        // The surface goes away once the event loop runs.
        QVERIFY(!s->isVisible());
        // The surface deletes itself from the event loop, so the scoped pointer must give it up
        // before the loop runs or it would be deleted twice.
        s.take();
        QTRY_VERIFY(alive.isNull());
    }

    // Pressing and releasing on one spot selects nothing. The double click then still ends the
    // capture, but writes no file and leaves the clipboard alone; the text put there beforehand
    // would be gone otherwise.
    void clickWithoutDragFinishesNothing()
    {
        QScopedPointer<ZKScreenshotLabel> s(start());
        QSignalSpy files(s.data(), &ZKScreenshotLabel::signalPixFile);
        QSignalSpy ends(s.data(), &ZKScreenshotLabel::signalEnd);
        QApplication::clipboard()->setText("kept");
        mouse(s.data(), QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
        mouse(s.data(), QEvent::MouseButtonRelease, QPoint(200, 150), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!s->isSelected());
        QVERIFY(!s->toolWidget()->isVisible());
        mouse(s.data(), QEvent::MouseButtonDblClick, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(files.count(), 0);
        QCOMPARE(ends.count(), 1);
        QVERIFY(tempJpegs().isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
        s.take();
    }

    void unwritableFileIsNotAnnounced()
    {
        QScopedPointer<ZKScreenshotLabel> s(selected());
        QSignalSpy files(s.data(), &ZKScreenshotLabel::signalPixFile);
        QApplication::clipboard()->setText("kept");
        // A plain file where the temporary folder should be: nothing can be written.
        const QString temp = ZKMessageManager::mmInstance()->tempDir();
        // The folder has to go before a file can take its name; chopped(1) drops the trailing
        // slash from the path.
        QVERIFY(QDir(temp).removeRecursively());
        QFile blocker(temp.chopped(1));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString written = s->finish();
        // The folder is put back before anything is checked, since a failed check returns at once
        // and would leave the later tests without it.
        QVERIFY(QFile::remove(temp.chopped(1)));
        QVERIFY(QDir().mkpath(temp));
        // An empty path is how finish() reports that nothing was written. The signal and the
        // clipboard must then stay untouched as well.
        QVERIFY(written.isEmpty());
        QCOMPARE(files.count(), 0);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    // Both ways of giving up send exactly one end signal and no file, even though a selection
    // exists.
    void rightPressAndEscapeEndWithoutFile_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("right press") << false;
        QTest::newRow("escape") << true;
    }
    void rightPressAndEscapeEndWithoutFile()
    {
        QFETCH(bool, escape);
        QScopedPointer<ZKScreenshotLabel> s(selected());
        QSignalSpy files(s.data(), &ZKScreenshotLabel::signalPixFile);
        QSignalSpy ends(s.data(), &ZKScreenshotLabel::signalEnd);
        if (escape)
            QTest::keyClick(s.data(), Qt::Key_Escape);
        else
            mouse(s.data(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
        QCOMPARE(files.count(), 0);
        QCOMPARE(ends.count(), 1);
        QVERIFY(!s->toolWidget()->isVisible());
        QVERIFY(tempJpegs().isEmpty());
        s.take();
    }

    void saveWritesChosenFileWithoutClipboard_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("saved") << false;
        QTest::newRow("cancelled") << true;
    }
    void saveWritesChosenFileWithoutClipboard()
    {
        QFETCH(bool, cancel);
        const QString target = m_home.path() + "/saved.jpg";
        // Both rows use the same path, so a file from the first would make the cancelled row look
        // as if it had saved.
        QFile::remove(target);
        // The provider is static, shared by all tool bars, and refers to this test's locals. An
        // empty path means that the dialog was cancelled.
        ZKScreenshotToolWidget::setSaveFileNameProviderForTesting([&] { return cancel ? QString() : target; });
        QScopedPointer<ZKScreenshotLabel> s(selected());
        QSignalSpy files(s.data(), &ZKScreenshotLabel::signalPixFile);
        QSignalSpy ends(s.data(), &ZKScreenshotLabel::signalEnd);
        QApplication::clipboard()->setText("kept");
        button(s.data(), "tbSave")->click();
        // Cleared straight after the click and before any check, so that no later save can call a
        // lambda whose locals are gone.
        ZKScreenshotToolWidget::setSaveFileNameProviderForTesting({});
        QCOMPARE(QFile::exists(target), !cancel);
        // Saving ends the capture without announcing a file; cancelling leaves it running, with
        // the surface still visible and still owned by the scoped pointer.
        QCOMPARE(ends.count(), cancel ? 0 : 1);
        QCOMPARE(files.count(), 0);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
        if (!cancel) {
            QCOMPARE(QImage(target).size(), QSize(200, 100));
            s.take();
        } else {
            QVERIFY(s->isVisible());
        }
    }

    // The button does what a double click does: one file signal, then the end. The path is the
    // first argument of the first signal, and the picture is again without the frame.
    void finishButtonFinishesAndEnds()
    {
        QScopedPointer<ZKScreenshotLabel> s(selected());
        QSignalSpy files(s.data(), &ZKScreenshotLabel::signalPixFile);
        QSignalSpy ends(s.data(), &ZKScreenshotLabel::signalEnd);
        button(s.data(), "tbFinish")->click();
        QCOMPARE(files.count(), 1);
        QCOMPARE(ends.count(), 1);
        QCOMPARE(QImage(files.at(0).at(0).toString()).size(), QSize(200, 100));
        s.take();
    }
};

// Supplies main() and the application object that pixmaps and widgets need. The moc output is
// included below because the test class is declared in a source file, not a header.
QTEST_MAIN(TestScreenshot)
#include "tst_zkscreenshot.moc"
