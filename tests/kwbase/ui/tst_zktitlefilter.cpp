/*
 * Checks a filter that drags its window by the left button and, when docking is allowed, slides it
 * above the top screen edge and back. makeWindow() gives the filter a fake cursor and short times,
 * so a test steers the poll by assigning m_cursor, while drags and hovers are sent to the widget
 * as synthetic mouse events. Expected slides are awaited with QTRY_COMPARE; where a window must
 * stay put, settle() first gives the poll time to act. init() puts the cursor back before each
 * test and data row.
 */
#include <QApplication>
#include <QPropertyAnimation>
#include <QTest>

#include "quietplatform.h"

#include "zktitlefilter.h"

// The docking poll and the slide run on short test times, the poll longer than
// the slide as in the program; the cursor is ours.
static const int Poll = 25;
static const int Slide = 10;

class TestTitleFilter : public QObject
{
    Q_OBJECT
private:
    // Outside every window made here: they start at x = 100 and are 200 wide, so they end at
    // column 299.
    QPoint m_cursor{700, 500};
    int m_cursorReads = 0; // one per poll

    struct Window {
        QWidget widget;
        ZKTitleFilter *filter = nullptr;
    };

    Window *makeWindow(const QPoint &pos, bool dockable, TestTitleFilter *test)
    {
        auto *w = new Window;
        w->widget.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        w->widget.setGeometry(QRect(pos, QSize(200, 150)));
        w->filter = new ZKTitleFilter(&w->widget, dockable);
        // The lambda reads m_cursor anew on each call, so a later assignment in a test takes
        // effect at the next poll.
        w->filter->setCursorSourceForTesting([test] {
            ++test->m_cursorReads;
            return test->m_cursor;
        });
        w->filter->setTimingForTesting(Poll, Slide);
        w->widget.show();
        return w;
    }
    static void send(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
                     Qt::MouseButtons buttons)
    {
        QMouseEvent ev(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
    static void sendGlobal(QWidget *w, QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons)
    {
        // Starts from the screen point because the window moves during a drag; the local point
        // follows from where the window is now. A move event carries NoButton as its button, with
        // the held ones in buttons.
        QMouseEvent ev(type, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::NoButton, buttons,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
    // The filter has polled a few more times (when it polls at all) and no
    // slide is under way: whatever a poll would do has been done.
    bool settle(Window *w)
    {
        // Without a running poll the read count would stand still and the wait would run out. The
        // same happens if the window collapses here, since that stops the poll, so use settle()
        // where no collapse is expected.
        if (w->filter->isPolling()) {
            const int until = m_cursorReads + 3;
            if (!QTest::qWaitFor([&] { return m_cursorReads >= until; }, 10000))
                return false;
        }
        return QTest::qWaitFor([&] { return w->filter->findChildren<QPropertyAnimation *>().isEmpty(); }, 10000);
    }

private Q_SLOTS:
    void initTestCase() { lvtest::silencePlatformNotices(); }
    void init() { m_cursor = QPoint(700, 500); }

    void leftDragMovesTheWindow()
    {
        QScopedPointer<Window> w(makeWindow(QPoint(100, 200), false, this));
        send(&w->widget, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
        sendGlobal(&w->widget, QEvent::MouseMove, QPoint(140, 250), Qt::LeftButton);
        // The press at local (10, 10) is screen point (110, 210). The move to (140, 250) adds (30,
        // 40), which takes the window from (100, 200) to (130, 240).
        QCOMPARE(w->widget.pos(), QPoint(130, 240));
        send(&w->widget, QEvent::MouseButtonRelease, QPoint(40, 40), Qt::LeftButton, Qt::NoButton);
        sendGlobal(&w->widget, QEvent::MouseMove, QPoint(300, 300), Qt::NoButton);
        QCOMPARE(w->widget.pos(), QPoint(130, 240));
    }

    void rightButtonDoesNotDrag()
    {
        QScopedPointer<Window> w(makeWindow(QPoint(100, 200), false, this));
        send(&w->widget, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
        sendGlobal(&w->widget, QEvent::MouseMove, QPoint(140, 250), Qt::RightButton);
        QCOMPARE(w->widget.pos(), QPoint(100, 200));
    }

    void nonDockingWindowNeverSlides()
    {
        // On row 0 with the cursor away a docking window would collapse, so only the false flag
        // keeps this one in place.
        QScopedPointer<Window> w(makeWindow(QPoint(100, 0), false, this));
        QVERIFY(!w->filter->isPolling());
        QVERIFY(settle(w.data()));
        w->filter->moveExpandOrCollapse();
        QVERIFY(settle(w.data()));
        QCOMPARE(w->widget.pos(), QPoint(100, 0));
        QCOMPARE(w->filter->state(), QStringLiteral("null"));
    }

    void pollCollapsesOnlyAtTheTopEdge_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<bool>("collapses");
        QTest::newRow("row 1, cursor away") << 1 << QPoint(700, 500) << true;
        QTest::newRow("row 0, cursor away") << 0 << QPoint(700, 500) << true;
        QTest::newRow("row 2, cursor away") << 2 << QPoint(700, 500) << false;
        QTest::newRow("row 1, cursor over window") << 1 << QPoint(150, 80) << false;
        // The window covers columns 100 to 299 and rows 1 to 150. (300, 151) is one past both, yet
        // still counts as over the window, so the tested area includes x + width and y + height.
        QTest::newRow("row 1, cursor on bottom-right point") << 1 << QPoint(300, 151) << false;
    }
    void pollCollapsesOnlyAtTheTopEdge()
    {
        QFETCH(int, top);
        QFETCH(QPoint, cursor);
        QFETCH(bool, collapses);
        m_cursor = cursor;
        QScopedPointer<Window> w(makeWindow(QPoint(100, top), true, this));
        QVERIFY(w->filter->isPolling());
        if (collapses) {
            // Collapsed, only the last row is left on screen row 0.
            QTRY_COMPARE(w->widget.geometry(), QRect(100, 1 - 150, 200, 150));
            QCOMPARE(w->filter->state(), QStringLiteral("collapse"));
            QVERIFY(!w->filter->isPolling());
        } else {
            QVERIFY(settle(w.data()));
            QCOMPARE(w->widget.pos(), QPoint(100, top));
            QCOMPARE(w->filter->state(), QStringLiteral("null"));
        }
    }

    void cursorInTaskBarBandKeepsWindowOpen_data()
    {
        QTest::addColumn<int>("cursorY");
        QTest::addColumn<bool>("collapses");
        // Work area 800 x 560 on an 800 x 600 screen: the task bar is rows 561 to 599.
        QTest::newRow("in the band") << 580 << false;
        QTest::newRow("row equal to the work-area height") << 560 << true;
        QTest::newRow("row equal to the screen height") << 600 << true;
    }
    void cursorInTaskBarBandKeepsWindowOpen()
    {
        QFETCH(int, cursorY);
        QFETCH(bool, collapses);
        m_cursor = QPoint(700, cursorY);
        QScopedPointer<Window> w(makeWindow(QPoint(100, 1), true, this));
        // Set before the first wait below, so the polls that run there judge the cursor by these
        // areas and not by the real screen.
        w->filter->setScreenAreasForTesting(QRect(0, 0, 800, 560), QRect(0, 0, 800, 600));
        if (collapses) {
            QTRY_COMPARE(w->widget.y(), 1 - 150);
        } else {
            QVERIFY(settle(w.data()));
            QCOMPARE(w->widget.y(), 1);
            // Row 300 is above the band and column 700 is still off the window, so the collapse
            // that follows shows that the band alone had held it open.
            m_cursor = QPoint(700, 300);
            QTRY_COMPARE(w->widget.y(), 1 - 150);
        }
    }

    void hoverOnVisibleRowExpandsAndPollResumes()
    {
        QScopedPointer<Window> w(makeWindow(QPoint(100, 1), true, this));
        QTRY_COMPARE(w->widget.y(), 1 - 150);
        m_cursor = QPoint(150, 0);
        // The collapsed window sits at (100, -149), so screen point (150, 0) is local (50, 149),
        // on its one visible row.
        sendGlobal(&w->widget, QEvent::MouseMove, m_cursor, Qt::NoButton);
        // The user then moves onto the window that slid down.
        m_cursor = QPoint(150, 60);
        // The cursor was moved onto the window before this wait, otherwise the resumed poll could
        // slide it up again at once: row 1 is itself a docking row.
        QTRY_COMPARE(w->widget.geometry(), QRect(100, 1, 200, 150));
        QCOMPARE(w->filter->state(), QStringLiteral("expand"));
        QVERIFY(w->filter->isPolling());
        // Leaving it again slides it up once more.
        m_cursor = QPoint(700, 500);
        QTRY_COMPARE(w->widget.y(), 1 - 150);
    }

    void trayClickSlidesDockedWindow()
    {
        QScopedPointer<Window> w(makeWindow(QPoint(100, 1), true, this));
        QTRY_COMPARE(w->widget.y(), 1 - 150);
        // Keep the poll from collapsing it on its own while we look.
        m_cursor = QPoint(150, 60);
        w->filter->moveExpandOrCollapse();
        // The state changes as soon as the call returns, while the position is reached only when
        // the slide ends, hence the plain compare here and the retrying one below.
        QCOMPARE(w->filter->state(), QStringLiteral("expand"));
        QTRY_COMPARE(w->widget.y(), 1);
        // Collapses although the cursor is over the window: unlike the poll, this call does not
        // heed the cursor.
        w->filter->moveExpandOrCollapse();
        QCOMPARE(w->filter->state(), QStringLiteral("collapse"));
        QTRY_COMPARE(w->widget.y(), 1 - 150);
    }

    void trayClickLeavesDraggedWindowAlone()
    {
        m_cursor = QPoint(150, 60);
        QScopedPointer<Window> w(makeWindow(QPoint(100, 300), true, this));
        send(&w->widget, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
        sendGlobal(&w->widget, QEvent::MouseMove, QPoint(110, 11), Qt::LeftButton);
        send(&w->widget, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
        // The pointer went from (110, 310) to (110, 11), 299 rows up, which puts the window on
        // docking row 1. It has never slid, so its state is still "null" and the call below must
        // not move it.
        QCOMPARE(w->widget.pos(), QPoint(100, 1));
        w->filter->moveExpandOrCollapse();
        QVERIFY(settle(w.data()));
        QCOMPARE(w->widget.pos(), QPoint(100, 1));
        QCOMPARE(w->filter->state(), QStringLiteral("null"));
    }

    void dockingKeepsTheSizeFromConstruction()
    {
        QScopedPointer<Window> w(makeWindow(QPoint(100, 1), true, this));
        // Done before the first wait, so the slide starts from a window 300 high. Using that
        // height would end at y = 1 - 300 = -299; the stored 150 gives -149.
        w->widget.resize(200, 300);
        // The slide animates the stored size, 200 x 150.
        QTRY_COMPARE(w->widget.geometry(), QRect(100, 1 - 150, 200, 150));
    }
};

QTEST_MAIN(TestTitleFilter)
#include "tst_zktitlefilter.moc"
