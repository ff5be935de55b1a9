/*
 * Moves, resizes and paints a frameless window from the events it receives once it is installed as
 * the window's event filter. Mouse moves without a pressed button run region(), which stores the
 * border zone under the cursor; a press freezes that zone, the following moves drag or resize by
 * it, and the release resets it to None. Painting draws the nine-patch and then sets the rounded
 * mask, which resizing refreshes as well. Handled mouse and paint events end here and do not reach
 * the window's own handlers.
 */
#include "zksizeablewidgetfilter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include "kwninepatch.h"
#include "kwwidget.h"

ZKSizeableWidgetFilter::ZKSizeableWidgetFilter(KWWidget *window)
    : QObject(window)
    , m_window(window)
{
    // Without tracking, Qt reports moves only while a button is held, and the zone would still be
    // unknown when the press arrives.
    window->setMouseTracking(true);
    // Windows without the slot simply get no connection.
    if (window->metaObject()->indexOfSlot("slotMaxOrNormal()") >= 0)
        connect(this, SIGNAL(signalMaxOrNormal()), window, SLOT(slotMaxOrNormal()));
}

// The four values are the picture's fixed margins; top is also the height of the strip that takes
// the double click, so changing it changes both.
void ZKSizeableWidgetFilter::setNinePara(int top, int left, int right, int bottom, QString imagePath)
{
    m_top = top;
    m_left = left;
    m_right = right;
    m_bottom = bottom;
    m_imagePath = imagePath;
}

void ZKSizeableWidgetFilter::setCanModify(int value)
{
    m_canModify = value;
}

static Qt::CursorShape cursorFor(ZKSizeableWidgetFilter::Direction d)
{
    switch (d) {
    case ZKSizeableWidgetFilter::Bottom:
        return Qt::SizeVerCursor;
    case ZKSizeableWidgetFilter::Left:
    case ZKSizeableWidgetFilter::Right:
        return Qt::SizeHorCursor;
    case ZKSizeableWidgetFilter::LeftBottom:
        return Qt::SizeBDiagCursor;
    case ZKSizeableWidgetFilter::RightBottom:
        return Qt::SizeFDiagCursor;
    case ZKSizeableWidgetFilter::None:
        break;
    }
    return Qt::ArrowCursor;
}

// Besides returning the zone, this stores it in m_direction and sets the matching cursor. Zones
// are six pixels deep, both ends included: a window 400 wide at x 100 has its left zone at 100 to
// 105 and its right one at 494 to 499. There is no top zone, so a press up there starts a move.
ZKSizeableWidgetFilter::Direction ZKSizeableWidgetFilter::region(const QPoint &globalPos)
{
    const QPoint tl = m_window->mapToGlobal(QPoint(0, 0));
    const QPoint br = m_window->mapToGlobal(QPoint(m_window->width() - 1, m_window->height() - 1));
    const int x = globalPos.x();
    const int y = globalPos.y();
    const int zone = BorderZone - 1;
    const bool nearLeft = x >= tl.x() && x <= tl.x() + zone;
    const bool nearRight = x >= br.x() - zone && x <= br.x();
    const bool nearBottom = y >= br.y() - zone && y <= br.y();

    Direction d = None;
    // Corners are tested before edges, because a point in a corner also satisfies both edge tests
    // and would otherwise resize in one direction only.
    if (nearRight && nearBottom)
        d = RightBottom;
    else if (nearLeft && nearBottom)
        d = LeftBottom;
    else if (nearLeft)
        d = Left;
    else if (nearRight)
        d = Right;
    else if (nearBottom)
        d = Bottom;
    m_window->setCursor(cursorFor(d));
    m_direction = d;
    return d;
}

bool ZKSizeableWidgetFilter::isOnWorkArea() const
{
    // Both sides in global coordinates: a top-level window's geometry is
    // global, and so is the work area of its screen.
    const QScreen *screen = m_window->screen();
    return screen && m_window->geometry() == screen->availableGeometry();
}

bool ZKSizeableWidgetFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (m_canModify == 0)
            return true;
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            m_pressed = true;
            // The offset is the press point inside the window. Pressed at (40, 10) and dragged to
            // screen point (540, 310), the window moves to (500, 300), so the same spot stays
            // under the cursor.
            if (m_direction == None)
                m_dragOffset = me->position().toPoint();
            me->accept();
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (m_canModify == 0)
            return true;
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint global = me->globalPosition().toPoint();
        if (!m_pressed) {
            region(global);
            return true;
        }
        if (m_direction == None) {
            // A window lying exactly on the work area is maximised: it stays.
            if (!isOnWorkArea())
                m_window->move(global - m_dragOffset);
            me->accept();
            return true;
        }
        const QPoint tl = m_window->mapToGlobal(QPoint(0, 0));
        const QPoint br = m_window->mapToGlobal(QPoint(m_window->width() - 1, m_window->height() - 1));
        QRect r(tl, br);
        const int x = global.x();
        const int y = global.y();
        switch (m_direction) {
        case Bottom:
            r.setHeight(y - tl.y());
            break;
        case Left:
            // The left edge follows only while enough width remains; otherwise the minimum width
            // would push the right edge along. With columns 100 to 499 and a minimum of 300, a
            // cursor at 150 leaves 349 and is followed, while one at 250 leaves 249 and the edge
            // stays at 100.
            if (br.x() - x > m_window->minimumWidth())
                r.setLeft(x);
            else
                r.setLeft(tl.x());
            break;
        case Right:
            r.setWidth(x - tl.x());
            break;
        case LeftBottom:
            r.setLeft(x);
            r.setHeight(y - tl.y());
            break;
        case RightBottom:
            r.setWidth(x - tl.x());
            r.setHeight(y - tl.y());
            break;
        case None:
            break;
        }
        m_window->setGeometry(r);
        me->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_canModify == 0)
            return true;
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            m_pressed = false;
            // The zone is forgotten with the button; the next move without a button works it out
            // again for the window's new geometry.
            if (m_direction != None) {
                m_window->setCursor(Qt::ArrowCursor);
                m_direction = None;
            }
            me->accept();
        }
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        if (m_canModify == 1)
            return true;
        auto *me = static_cast<QMouseEvent *>(event);
        const int y = me->position().toPoint().y();
        // The position is relative to the window and both ends count: with a top margin of 30,
        // rows 0 to 30 react.
        if (y >= 0 && y <= m_top)
            Q_EMIT signalMaxOrNormal();
        return true;
    }
    case QEvent::Paint: {
        // Composed for the current size at each paint, so the picture follows resizing without any
        // stored copy to refresh.
        const QPixmap back = ninePatch(m_imagePath, m_top, m_left, m_right, m_bottom, m_window);
        {
            // The inner block ends the painter before the mask is touched below.
            QPainter painter(m_window);
            if (!back.isNull())
                painter.drawPixmap(0, 0, back);
        }
        setWidgetBorder(m_window);
        return true;
    }
    case QEvent::Resize:
        // The outline follows the size also where no paint reaches the
        // window (a child covering all of it, as in full screen).
        setWidgetBorder(m_window);
        break;
    case QEvent::WindowStateChange: {
        QScreen *screen = m_window->screen();
        if (!screen)
            break;
        // Only the plain state matches; one combined with another flag, such as minimised, is left
        // to the window's own handling. Once the geometry is set here, isOnWorkArea() holds and
        // dragging no longer moves the window.
        if (m_window->windowState() == Qt::WindowMaximized) {
            m_window->setGeometry(screen->availableGeometry());
            return true;
        }
        if (m_window->windowState() == Qt::WindowFullScreen) {
            m_window->setGeometry(screen->geometry());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ZKSizeableWidgetFilter::setWidgetBorder(QWidget *w)
{
    // A window over its whole screen (full screen) shows all of itself, its
    // corners too. By its geometry: without a window manager the state
    // may not say so.
    const QScreen *screen = w->screen();
    if (w->isFullScreen() || (w->isWindow() && screen && w->geometry() == screen->geometry())) {
        // The mask is cleared only if there is one, so repeated calls from paint and resize change
        // nothing.
        if (!w->mask().isEmpty())
            w->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), BorderRadius, BorderRadius, Qt::AbsoluteSize);
    const QPolygon polygon = path.toFillPolygon(QTransform()).toPolygon();
    const QRegion mask(polygon, Qt::OddEvenFill);
    // This runs inside painting, and a new mask can cause another paint; setting it only when it
    // differs keeps that from repeating endlessly.
    if (w->mask() != mask)
        w->setMask(mask);
}

QPixmap ZKSizeableWidgetFilter::ninePatch(const QString &imagePath, int top, int left, int right, int bottom,
                                          QWidget *w)
{
    return kw::ninePatch(imagePath, top, left, right, bottom, w->size(), FixedTopPieceWidth);
}
