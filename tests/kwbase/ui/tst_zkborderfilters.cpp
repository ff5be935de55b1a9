/*
 * Drives the two window filters with synthetic mouse events and compares the resulting geometry,
 * cursor, mask and painted pixels with exact values. main() first describes an offscreen screen
 * with a shifted origin, and the expected rectangles rest on that screen. Tests of the resizable
 * filter mostly start from a shown 300 x 200 window, hover to choose a zone, press, then move in
 * global coordinates. Tests of the backgrounds paint a picture of flat colours and read single
 * pixels to learn which source piece landed where.
 */
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "kwwidget.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "zksizeablewidgetfilter.h"
#include "zkunsizeablewidgetfilter.h"

// A resizable frameless window as the chat window builds it: the filter, a
// nine-patch background and a slot that toggles maximised and normal.
class SizeableWindow : public KWWidget
{
    Q_OBJECT
public:
    explicit SizeableWindow(const QString &image)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setMinimumSize(200, 150);
        filter = new ZKSizeableWidgetFilter(this);
        installEventFilter(filter);
        filter->setNinePara(30, 2, 2, 2, image);
        ZKSizeableWidgetFilter::setWidgetBorder(this);
    }
    // Counts runs of the slot, so a test can tell one toggle from none or from two.
    int toggles = 0;
    // Holds a useful value only while maximised is true; the slot fills it on the way up and reads
    // it on the way back.
    QRect normalRect;
    bool maximised = false;
    ZKSizeableWidgetFilter *filter;

public Q_SLOTS:
    // No connect call in this class leads here; the double click tests expect the filter's request
    // to arrive exactly once per toggle.
    void slotMaxOrNormal()
    {
        ++toggles;
        // Placing the window on the work area clears Qt's maximised flag, so
        // the window keeps its own.
        if (maximised) {
            maximised = false;
            showNormal();
            setGeometry(normalRect);
        } else {
            maximised = true;
            // The geometry has to be read before showMaximized(), which replaces it with the work
            // area; otherwise there would be nothing to restore.
            normalRect = geometry();
            showMaximized();
        }
    }
};

// The work area of the test screen does not start at (0, 0), so that window
// and screen coordinates differ.
static const QRect ScreenRect(100, 50, 1024, 700);

// Ten pieces of distinct colours, so that every pixel of the composed
// background tells which piece of the source it came from.
struct Pieces {
    // Border widths of the source picture. Tests pass them to the filters in the order top, left,
    // right, bottom, which differs from the order here.
    int t = 10, l = 5, r = 6, b = 7;
    int W = 200, H = 120;
    QColor tl{"#ff0000"}, fixedTop{"#00ff00"}, top{"#0000ff"}, tr{"#ffff00"}, left{"#00ffff"},
        centre{"#ff00ff"}, right{"#808080"}, bl{"#800000"}, bottom{"#008000"}, br{"#000080"};

    // Paints the pieces edge to edge and returns the path of the file. The top band is split in
    // three between the corners: 77 fixed columns at x = 5 to 81, then 200 - 5 - 6 - 77 = 112
    // columns at x = 82 to 193. PNG keeps the colours exact, so tests can compare without a
    // tolerance. Each call overwrites the same file in the given directory.
    QString write(const QString &dir) const
    {
        QImage img(W, H, QImage::Format_RGB32);
        QPainter p(&img);
        p.fillRect(0, 0, l, t, tl);
        p.fillRect(l, 0, 77, t, fixedTop);
        p.fillRect(l + 77, 0, W - l - r - 77, t, top);
        p.fillRect(W - r, 0, r, t, tr);
        p.fillRect(0, t, l, H - t - b, left);
        p.fillRect(l, t, W - l - r, H - t - b, centre);
        p.fillRect(W - r, t, r, H - t - b, right);
        p.fillRect(0, H - b, l, b, bl);
        p.fillRect(l, H - b, W - l - r, b, bottom);
        p.fillRect(W - r, H - b, r, b, br);
        // The painter has to finish before the image it paints on is saved.
        p.end();
        const QString path = dir + "/pieces.png";
        img.save(path);
        return path;
    }
};

class TestBorderFilters : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Takes a position inside the widget and derives the global one from where the widget is now.
    // That suits hovering and pressing, when the window is still at rest.
    static void send(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButton button = Qt::NoButton,
                     Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent ev(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
    // Takes a fixed screen position and derives the local one. Drags use this, because the
    // pointer's place on the screen is what counts once the window itself moves or grows.
    static void sendGlobal(QWidget *w, QEvent::Type type, const QPoint &global,
                           Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent ev(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
    // Puts a 300 x 200 window at (200, 150) on the screen, the base of the expected numbers in the
    // tests. The caller owns the result. A window that is not exposed in time only gives a
    // warning, and the test goes on with it.
    SizeableWindow *makeWindow()
    {
        auto *w = new SizeableWindow(QStringLiteral(":/img/game/game_back.png"));
        w->setGeometry(ScreenRect.x() + 100, ScreenRect.y() + 100, 300, 200);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("window not exposed");
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        lvtest::silencePlatformNotices();
        // Proves that the screen described in main() is in force; without it the expected
        // rectangles in the other tests would mean nothing.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), ScreenRect);
    }

    // The direction numbers read from the rows: 1 bottom, 2 left, 3 right, 4 bottom-left, 5
    // bottom-right, 6 no zone. With a width of 300 the right zone is x = 294 to 299, so 293 is
    // already outside. The top edge has no zone, which is why the two top corners count as plain
    // left and right edges.
    void borderZonesSetCursorShapes_data()
    {
        QTest::addColumn<QPoint>("local");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("shape");
        // 300 x 200 window: BR = (299, 199); each zone is six pixels wide.
        QTest::newRow("right edge, sixth column") << QPoint(294, 100) << 3 << int(Qt::SizeHorCursor);
        QTest::newRow("right edge, outer column") << QPoint(299, 100) << 3 << int(Qt::SizeHorCursor);
        QTest::newRow("seventh column from right") << QPoint(293, 100) << 6 << int(Qt::ArrowCursor);
        QTest::newRow("left edge, outer column") << QPoint(0, 100) << 2 << int(Qt::SizeHorCursor);
        QTest::newRow("left edge, sixth column") << QPoint(5, 100) << 2 << int(Qt::SizeHorCursor);
        QTest::newRow("seventh column from left") << QPoint(6, 100) << 6 << int(Qt::ArrowCursor);
        QTest::newRow("bottom edge, sixth row") << QPoint(150, 194) << 1 << int(Qt::SizeVerCursor);
        QTest::newRow("seventh row from bottom") << QPoint(150, 193) << 6 << int(Qt::ArrowCursor);
        QTest::newRow("bottom-right corner") << QPoint(299, 199) << 5 << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-right zone inner") << QPoint(294, 194) << 5 << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-left corner") << QPoint(0, 199) << 4 << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left zone inner") << QPoint(5, 194) << 4 << int(Qt::SizeBDiagCursor);
        QTest::newRow("top-left corner is left edge") << QPoint(0, 0) << 2 << int(Qt::SizeHorCursor);
        QTest::newRow("top-right corner is right edge") << QPoint(299, 0) << 3 << int(Qt::SizeHorCursor);
        QTest::newRow("top edge is no zone") << QPoint(150, 0) << 6 << int(Qt::ArrowCursor);
        QTest::newRow("inside") << QPoint(150, 100) << 6 << int(Qt::ArrowCursor);
    }
    void borderZonesSetCursorShapes()
    {
        QFETCH(QPoint, local);
        QFETCH(int, direction);
        QFETCH(int, shape);
        QScopedPointer<SizeableWindow> w(makeWindow());
        // A move with no button held is enough to choose the zone and set the cursor.
        send(w.data(), QEvent::MouseMove, local);
        QCOMPARE(int(w->filter->direction()), direction);
        QCOMPARE(int(w->cursor().shape()), shape);
    }

    // The dragged edge jumps to the pointer instead of keeping the distance at which it was
    // grabbed. Pressing at x = 297 and moving by 50 puts the pointer at 347, so the width becomes
    // 347, not 350. On the left, 2 - 40 = -38 becomes the new x and the width grows to 338, which
    // keeps the right edge in place.
    void resizingFollowsTheZoneAndMinimumSize_data()
    {
        QTest::addColumn<QPoint>("pressLocal");
        QTest::addColumn<QPoint>("moveBy");
        QTest::addColumn<QRect>("expected"); // relative to the window's start (200, 150 on screen)
        QTest::newRow("right edge wider") << QPoint(297, 100) << QPoint(50, 0) << QRect(0, 0, 347, 200);
        // The pointer ends at 297 - 250 = 47, so the width is held at the minimum of 200.
        QTest::newRow("right edge below minimum") << QPoint(297, 100) << QPoint(-250, 0) << QRect(0, 0, 200, 200);
        QTest::newRow("bottom edge taller") << QPoint(150, 197) << QPoint(0, 30) << QRect(0, 0, 300, 227);
        QTest::newRow("left edge wider") << QPoint(2, 100) << QPoint(-40, 0) << QRect(-38, 0, 338, 200);
        // The pointer ends at x = 152, which would leave a width of 148. The move is refused as a
        // whole, so neither the position nor the width changes.
        QTest::newRow("left edge stops at minimum width")
            << QPoint(2, 100) << QPoint(150, 0) << QRect(0, 0, 300, 200);
        QTest::newRow("bottom-right corner") << QPoint(297, 197) << QPoint(103, 153) << QRect(0, 0, 400, 350);
        QTest::newRow("bottom-left corner wider") << QPoint(2, 197) << QPoint(-20, 10) << QRect(-18, 0, 318, 207);
        // Unlike the plain left edge, the corner still follows the pointer: x becomes 2 + 198 =
        // 200 while the width is held at 200, so the right edge travels from 300 to 400. The
        // height follows as usual, 197 + 50 = 247.
        QTest::newRow("bottom-left corner past minimum shifts window")
            << QPoint(2, 197) << QPoint(198, 50) << QRect(200, 0, 200, 247);
    }
    void resizingFollowsTheZoneAndMinimumSize()
    {
        QFETCH(QPoint, pressLocal);
        QFETCH(QPoint, moveBy);
        QFETCH(QRect, expected);
        QScopedPointer<SizeableWindow> w(makeWindow());
        const QPoint origin = w->pos();
        // Fixed before anything moves, so that moveBy is measured from the press on the screen and
        // not from a window that has already changed.
        const QPoint pressGlobal = w->mapToGlobal(pressLocal);
        // The hover comes first because it chooses the zone that the following press and drag act
        // on.
        send(w.data(), QEvent::MouseMove, pressLocal);
        send(w.data(), QEvent::MouseButtonPress, pressLocal, Qt::LeftButton, Qt::LeftButton);
        sendGlobal(w.data(), QEvent::MouseMove, pressGlobal + moveBy, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w->geometry(), expected.translated(origin));
        sendGlobal(w.data(), QEvent::MouseButtonRelease, pressGlobal + moveBy, Qt::LeftButton, Qt::NoButton);
        // Releasing the button ends the zone at once, even though the pointer still lies on the
        // edge it dragged.
        QCOMPARE(int(w->cursor().shape()), int(Qt::ArrowCursor));
        QCOMPARE(int(w->filter->direction()), 6);
    }

    void dragInsideMovesTheWindow()
    {
        QScopedPointer<SizeableWindow> w(makeWindow());
        const QPoint start = w->pos();
        send(w.data(), QEvent::MouseMove, QPoint(50, 10));
        send(w.data(), QEvent::MouseButtonPress, QPoint(50, 10), Qt::LeftButton, Qt::LeftButton);
        // The global target is worked out before the event is sent, so it is the pressed point
        // plus (33, 21), and the window must shift by just that much.
        sendGlobal(w.data(), QEvent::MouseMove, w->mapToGlobal(QPoint(50, 10)) + QPoint(33, 21), Qt::NoButton,
                   Qt::LeftButton);
        QCOMPARE(w->pos(), start + QPoint(33, 21));
        QCOMPARE(w->size(), QSize(300, 200));
    }

    void maximiseAndRestoreThroughDoubleClick()
    {
        QScopedPointer<SizeableWindow> w(makeWindow());
        const QRect normal = w->geometry();
        send(w.data(), QEvent::MouseButtonDblClick, QPoint(100, 30), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->toggles, 1);
        // Polled, since the change of window state need not be complete when the double click
        // returns.
        QTRY_COMPARE(w->geometry(), ScreenRect);

        // Lying on the work area it is not dragged, but still resized.
        send(w.data(), QEvent::MouseMove, QPoint(400, 300));
        send(w.data(), QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton, Qt::LeftButton);
        // A pointer movement of (30, 20), which would move a normal window by as much.
        sendGlobal(w.data(), QEvent::MouseMove, w->mapToGlobal(QPoint(430, 320)), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w->geometry(), ScreenRect);
        send(w.data(), QEvent::MouseButtonRelease, QPoint(430, 320), Qt::LeftButton);

        // Row 0 belongs to the strip that accepts double clicks, so this toggles back and the slot
        // restores the saved rectangle.
        send(w.data(), QEvent::MouseButtonDblClick, QPoint(100, 0), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(w->toggles, 2);
        QTRY_COMPARE(w->geometry(), normal);
    }

    void windowOfWorkAreaSizeElsewhereStillMoves()
    {
        // Same size as the work area but not on it: not maximised, so it drags.
        QScopedPointer<SizeableWindow> w(makeWindow());
        w->setGeometry(QRect(ScreenRect.topLeft() + QPoint(20, 10), ScreenRect.size()));
        const QPoint start = w->pos();
        send(w.data(), QEvent::MouseMove, QPoint(400, 300));
        send(w.data(), QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton, Qt::LeftButton);
        sendGlobal(w.data(), QEvent::MouseMove, w->mapToGlobal(QPoint(410, 305)), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w->pos(), start + QPoint(10, 5));
    }

    void fullScreenCoversTheScreen()
    {
        QScopedPointer<SizeableWindow> w(makeWindow());
        w->showFullScreen();
        QTRY_COMPARE(w->geometry(), QGuiApplication::primaryScreen()->geometry());
    }

    // The strip covers rows 0 to 30 inclusive; -1 and 31 lie just outside it. The value 1
    // suppresses the toggle even inside the strip, while 0 does not, and 7 behaves like -1.
    void doubleClickDependsOnStripAndCanModify_data()
    {
        QTest::addColumn<int>("canModify");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("toggles");
        QTest::newRow("free, top row") << -1 << 0 << 1;
        QTest::newRow("free, last strip row") << -1 << 30 << 1;
        QTest::newRow("free, below strip") << -1 << 31 << 0;
        QTest::newRow("free, negative y") << -1 << -1 << 0;
        QTest::newRow("locked still toggles") << 0 << 30 << 1;
        QTest::newRow("fixed size swallows") << 1 << 30 << 0;
        QTest::newRow("unknown value acts free") << 7 << 10 << 1;
    }
    void doubleClickDependsOnStripAndCanModify()
    {
        QFETCH(int, canModify);
        QFETCH(int, y);
        QFETCH(int, toggles);
        QScopedPointer<SizeableWindow> w(makeWindow());
        w->filter->setCanModify(canModify);
        QSignalSpy spy(w->filter, &ZKSizeableWidgetFilter::signalMaxOrNormal);
        send(w.data(), QEvent::MouseButtonDblClick, QPoint(100, y), Qt::LeftButton, Qt::LeftButton);
        // Counting the signal and the slot separately shows both that the filter asked and that
        // the request reached the window once.
        QCOMPARE(spy.count(), toggles);
        QCOMPARE(w->toggles, toggles);
    }

    // The flag moves covers two effects at once: whether the right edge shows its resize cursor
    // and whether a drag inside shifts the window. With 0 neither happens, with 1 both do.
    void lockedWindowIgnoresPointer_data()
    {
        QTest::addColumn<int>("canModify");
        QTest::addColumn<bool>("moves");
        QTest::newRow("locked") << 0 << false;
        QTest::newRow("fixed size still drags") << 1 << true;
    }
    void lockedWindowIgnoresPointer()
    {
        QFETCH(int, canModify);
        QFETCH(bool, moves);
        QScopedPointer<SizeableWindow> w(makeWindow());
        w->filter->setCanModify(canModify);
        const QPoint start = w->pos();
        send(w.data(), QEvent::MouseMove, QPoint(298, 100));
        QCOMPARE(w->cursor().shape() == Qt::SizeHorCursor, moves);
        // Leaves the edge zone again, so that the press below starts a drag of the window and not
        // a resize.
        send(w.data(), QEvent::MouseMove, QPoint(100, 100));
        send(w.data(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        sendGlobal(w.data(), QEvent::MouseMove, w->mapToGlobal(QPoint(140, 120)), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w->pos() != start, moves);
    }

    void ninePatchKeepsCornersAndFixedTopPiece()
    {
        Pieces pc;
        const QString path = pc.write(m_dir.path());
        QWidget target;
        target.resize(400, 300);
        // The target widget supplies the size of the result, 400 x 300, which is why it is resized
        // first and never shown.
        const QImage img = ZKSizeableWidgetFilter::ninePatch(path, pc.t, pc.l, pc.r, pc.b, &target).toImage();
        QCOMPARE(img.size(), QSize(400, 300));
        auto at = [&](int x, int y) { return img.pixelColor(x, y); };
        QCOMPARE(at(0, 0), pc.tl);
        QCOMPARE(at(pc.l - 1, pc.t - 1), pc.tl);
        // On the 400 pixel wide target the top band runs: corner 0 to 4, fixed piece 5 to 81,
        // stretched piece 82 to 393, corner 394 to 399. The pixels on both sides of each seam pin
        // these limits down.
        QCOMPARE(at(pc.l, 0), pc.fixedTop);
        QCOMPARE(at(pc.l + 76, pc.t - 1), pc.fixedTop); // 77 pixels, unstretched
        QCOMPARE(at(pc.l + 77, 0), pc.top);
        QCOMPARE(at(400 - pc.r - 1, 0), pc.top);
        QCOMPARE(at(400 - pc.r, 0), pc.tr);
        QCOMPARE(at(399, pc.t - 1), pc.tr);
        QCOMPARE(at(0, pc.t), pc.left);
        QCOMPARE(at(pc.l - 1, 300 - pc.b - 1), pc.left);
        QCOMPARE(at(200, 150), pc.centre);
        QCOMPARE(at(399, 150), pc.right);
        QCOMPARE(at(400 - pc.r, pc.t), pc.right);
        QCOMPARE(at(0, 300 - pc.b), pc.bl);
        QCOMPARE(at(200, 299), pc.bottom);
        QCOMPARE(at(399, 299), pc.br);
        QCOMPARE(at(400 - pc.r, 300 - pc.b), pc.br);
    }

    void plainNinePatchStretchesWholeTopBand()
    {
        Pieces pc;
        const QString path = pc.write(m_dir.path());
        KWWidget w;
        w.resize(300, 160);
        auto *filter = new ZKunsizeableWidgetFilter(&w, false);
        filter->setBackgroundPath(path, pc.t, pc.l, pc.r, pc.b, true);
        const QImage img = lvtest::renderWidget(&w);
        auto at = [&](int x, int y) { return img.pixelColor(x, y); };
        QCOMPARE(at(0, 0), pc.tl);
        // The top band is one stretched piece: the green part spreads over it.
        QCOMPARE(at(pc.l, 0), pc.fixedTop);
        // The source band of 200 - 5 - 6 = 189 columns is stretched to 300 - 5 - 6 = 289, so its
        // 77 green columns cover about 118. Column 105 is therefore still green, whereas an
        // unstretched piece would have ended at column 81.
        QCOMPARE(at(pc.l + 100, 0), pc.fixedTop);
        QCOMPARE(at(299 - pc.r, 0), pc.top);
        QCOMPARE(at(300 - pc.r, 0), pc.tr);
        QCOMPARE(at(150, 80), pc.centre);
        QCOMPARE(at(299, 159), pc.br);
    }

    // The nine-patch waits for the first paint (a window never shown keeps
    // no picture), but is still made for the size the window had when asked.
    void ninePatchIsMadeAtTheFirstPaintForTheSizeAskedFor()
    {
        Pieces pc;
        const QString path = pc.write(m_dir.path());
        KWWidget w;
        w.resize(300, 160);
        auto *filter = new ZKunsizeableWidgetFilter(&w, false);
        filter->setBackgroundPath(path, pc.t, pc.l, pc.r, pc.b, true);
        // Comes after the background is set and before the first paint, which is the gap this test
        // is about.
        w.resize(400, 300);
        const QImage img = lvtest::renderWidget(&w);
        // At 300 x 160 this pixel is the bottom-right corner piece; in a picture made for 400 x
        // 300 it would lie in the centre.
        QCOMPARE(img.pixelColor(299, 159), pc.br);
        QCOMPARE(img.pixelColor(300 - pc.r, 0), pc.tr);
        QCOMPARE(img.pixelColor(150, 80), pc.centre);
    }

    void unscaledBackgroundIsDrawnAtTopLeft()
    {
        Pieces pc;
        const QString path = pc.write(m_dir.path());
        KWWidget w;
        w.resize(400, 300);
        auto *filter = new ZKunsizeableWidgetFilter(&w, true);
        filter->setBackgroundPath(path, -1, -1, -1, -1, false);
        // The test never turns tracking on itself. It has to come from building the filter with
        // true.
        QVERIFY(w.hasMouseTracking());
        const QImage img = lvtest::renderWidget(&w);
        // The last pixel of the 200 x 120 source shows up at (199, 119) of a larger widget, so
        // nothing was scaled or shifted.
        QCOMPARE(img.pixelColor(pc.W - 1, pc.H - 1), pc.br);
        QCOMPARE(img.pixelColor(pc.l + 77, 0), pc.top);
        QCOMPARE(img.pixelColor(pc.W - pc.r, 0), pc.tr);
    }

    void fixedSizeWindowShowsItsPictureUnscaled()
    {
        // As the message centre builds itself: its picture, unscaled, no nine-patch.
        KWWidget w;
        w.setWindowFlags(Qt::FramelessWindowHint);
        w.resize(560, 500);
        auto *filter = new ZKunsizeableWidgetFilter(&w, true);
        filter->setBackgroundPath(QStringLiteral(":/img/msgbox/msgbox_back.png"), -1, -1, -1, -1, false);
        const QImage img = lvtest::renderWidget(&w);
        // Loaded a second time as the reference: equal colours at equal coordinates mean the
        // picture was drawn one to one. It has to be at least 560 x 500 for the corner sample to
        // lie inside it.
        const QImage source(QStringLiteral(":/img/msgbox/msgbox_back.png"));
        QCOMPARE(img.pixelColor(280, 10), source.pixelColor(280, 10));
        QCOMPARE(img.pixelColor(559, 499), source.pixelColor(559, 499));
        QVERIFY(!lvtest::saveWidgetShot(&w, "fixed-size-window").isEmpty());
    }

    void fixedSizeFilterDragsAndPassesDoubleClicks()
    {
        KWWidget w;
        w.setWindowFlags(Qt::FramelessWindowHint);
        w.setGeometry(ScreenRect.x() + 10, ScreenRect.y() + 10, 200, 100);
        // No installEventFilter call here, unlike in SizeableWindow; the drags below depend on the
        // constructor alone attaching the filter to the widget.
        new ZKunsizeableWidgetFilter(&w, true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint start = w.pos();
        // A drag with the right button must leave the window where it is.
        send(&w, QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton, Qt::RightButton);
        sendGlobal(&w, QEvent::MouseMove, w.mapToGlobal(QPoint(40, 40)), Qt::NoButton, Qt::RightButton);
        QCOMPARE(w.pos(), start);
        send(&w, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
        sendGlobal(&w, QEvent::MouseMove, w.mapToGlobal(QPoint(45, 27)), Qt::NoButton, Qt::LeftButton);
        // From the press at (20, 20) to (45, 27) is a step of (25, 7).
        QCOMPARE(w.pos(), start + QPoint(25, 7));
        send(&w, QEvent::MouseButtonRelease, QPoint(45, 27), Qt::LeftButton);
        // After the release a plain move must no longer pull the window along.
        sendGlobal(&w, QEvent::MouseMove, w.mapToGlobal(QPoint(90, 90)));
        QCOMPARE(w.pos(), start + QPoint(25, 7));
    }

    void paintDrawsBackgroundAndRoundsOutline()
    {
        QScopedPointer<SizeableWindow> w(makeWindow());
        const QImage img = lvtest::renderWidget(w.data());
        // The corner pixels are cut out of the mask, yet in the top row the outline already
        // includes x = 3.
        QVERIFY(!w->mask().contains(QPoint(0, 0)));
        QVERIFY(!w->mask().contains(QPoint(299, 199)));
        QVERIFY(w->mask().contains(QPoint(3, 0)));
        QVERIFY(w->mask().contains(QPoint(150, 100)));
        // The title band of the picture sits on top, the white body below.
        QVERIFY(img.pixelColor(150, 10).blue() > 180 && img.pixelColor(150, 10).red() < 120);
        QCOMPARE(img.pixelColor(150, 120), QColor(Qt::white));
        QVERIFY(!lvtest::saveWidgetShot(w.data(), "sizeable-window").isEmpty());
    }

    void missingPictureStillRoundsOutline()
    {
        SizeableWindow w(QStringLiteral(":/img/none.png"));
        w.resize(120, 80);
        // Clears any mask set so far, so that the one found afterwards can only come from the
        // paint, which has to set it even without a picture.
        w.setMask(QRegion());
        lvtest::renderWidget(&w);
        QVERIFY(!w.mask().isEmpty());
        QVERIFY(!w.mask().contains(QPoint(0, 0)));
    }
};

// Written by hand instead of using QTEST_MAIN because the platform plugin reads its settings while
// QApplication is constructed: the file has to be complete and the variable set before that. The
// temporary directory is declared first and so outlives the application.
int main(int argc, char **argv)
{
    // A screen whose origin is not (0, 0): window and screen coordinates differ.
    QTemporaryDir config;
    const QString file = config.path() + "/screens.json";
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "work", "x": %1, "y": %2,
        "width": %3, "height": %4, "logicalDpi": 96}]})")
                .arg(ScreenRect.x())
                .arg(ScreenRect.y())
                .arg(ScreenRect.width())
                .arg(ScreenRect.height())
                .toUtf8());
    // Closing writes out buffered data; the plugin opens the file by name and would otherwise find
    // it incomplete.
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toLocal8Bit());
    QApplication app(argc, argv);
    TestBorderFilters t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_zkborderfilters.moc"
