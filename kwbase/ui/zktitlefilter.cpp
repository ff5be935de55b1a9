/*
 * Drags a window by its mouse events and, if dockable, hides it at the top screen edge. A timer
 * polls the cursor: once it has left a window resting at the top, slotTimeout stops the timer and
 * slides the window up. A mouse move on the row still visible slides it down again and restarts
 * the timer. m_state holds "null", "collapse" or "expand"; it is set when a slide begins, not when
 * it ends, and a drag puts it back to "null".
 */
#include "zktitlefilter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWidget>

ZKTitleFilter::ZKTitleFilter(QWidget *window, bool dockable)
    : QObject(window)
    , m_window(window)
    , m_width(window->width())
    , m_height(window->height())
    , m_dockable(dockable)
    , m_state(QStringLiteral("null"))
{
    window->installEventFilter(this);
    // Needed for the docking: the move that opens a collapsed window comes without a pressed
    // button.
    window->setMouseTracking(true);
    if (dockable) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &ZKTitleFilter::slotTimeout);
        m_timer->start(m_pollInterval);
    }
}

bool ZKTitleFilter::isPolling() const
{
    return m_timer && m_timer->isActive();
}

void ZKTitleFilter::setCursorSourceForTesting(std::function<QPoint()> source)
{
    m_cursorSource = std::move(source);
}

void ZKTitleFilter::setTimingForTesting(int pollInterval, int slideDuration)
{
    m_pollInterval = pollInterval;
    m_slideDuration = slideDuration;
    // Restarting applies the new interval at once; a stopped timer stays stopped and takes it up
    // at the next expansion.
    if (m_timer && m_timer->isActive())
        m_timer->start(m_pollInterval);
}

void ZKTitleFilter::setScreenAreasForTesting(const QRect &available, const QRect &full)
{
    m_testAvailable = available;
    m_testFull = full;
}

QPoint ZKTitleFilter::cursorPos() const
{
    return m_cursorSource ? m_cursorSource() : QCursor::pos();
}

// The docking geometry keeps the size the window had when the filter was made.
QPoint ZKTitleFilter::topPoint() const
{
    return m_window->mapToGlobal(QPoint(0, 0));
}

// This is the point just past the last pixel, so its y equals the top plus the height.
QPoint ZKTitleFilter::bottomPoint() const
{
    return m_window->mapToGlobal(QPoint(m_width, m_height));
}

bool ZKTitleFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_drag.press(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease:
        m_drag.release(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        // Collapsed, a window 300 high has its top at -299 and its bottom point at 1, which leaves
        // row 0 on screen. The exact comparison also keeps moves during a slide from starting
        // another one.
        if (m_drag.follow(m_window, static_cast<QMouseEvent *>(event)))
            m_state = QStringLiteral("null");
        else if (m_dockable && bottomPoint().y() == 1 && topPoint().y() == 1 - m_height)
            expandAnimation();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ZKTitleFilter::animateTo(const QRect &end)
{
    const QPoint top = topPoint();
    auto *animation = new QPropertyAnimation(m_window, "geometry", this);
    animation->setDuration(m_slideDuration);
    // The slide starts wherever the window is now, so one begun halfway through another does not
    // jump.
    animation->setStartValue(QRect(top.x(), top.y(), m_width, m_height));
    animation->setEndValue(end);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZKTitleFilter::collapseAnimation()
{
    // Collapsed, the window's last row lies on screen row 0, the only one visible.
    animateTo(QRect(topPoint().x(), 1 - m_height, m_width, m_height));
    m_state = QStringLiteral("collapse");
}

void ZKTitleFilter::expandAnimation()
{
    animateTo(QRect(topPoint().x(), 1, m_width, m_height));
    m_state = QStringLiteral("expand");
    if (m_timer)
        m_timer->start(m_pollInterval);
}

void ZKTitleFilter::slotTimeout()
{
    const QPoint c = cursorPos();
    const QPoint top = topPoint();
    const QPoint bottom = bottomPoint();
    if (c.x() >= top.x() && c.x() <= bottom.x() && c.y() >= top.y() && c.y() <= bottom.y())
        return;
    // The band between the work area and the screen's bottom holds a task bar:
    // resting there does not count as leaving.
    QRect available = m_testAvailable;
    QRect full = m_testFull;
    // Null means no test areas were set; the primary screen is then asked at every tick, so a
    // changed work area is noticed.
    if (full.isNull()) {
        if (const QScreen *primary = QGuiApplication::primaryScreen()) {
            available = primary->availableGeometry();
            full = primary->geometry();
        }
    }
    if (c.y() > available.height() && c.y() < full.height())
        return;
    // An expanded window rests at row 1, so 1 still counts as docked and anything lower on the
    // screen does not.
    if (!m_dockable || top.y() > 1)
        return;
    if (bottom.y() <= m_height + 1) {
        // Nothing is left to poll while the window is hidden; expandAnimation starts the timer
        // again.
        m_timer->stop();
        collapseAnimation();
    }
}

// Acts only after a first slide, since the state "null" matches neither branch. While the window
// is still sliding up its edges do not match yet, so a call then does nothing; while it slides
// down, a call sends it back up.
void ZKTitleFilter::moveExpandOrCollapse()
{
    const QPoint top = topPoint();
    const QPoint bottom = bottomPoint();
    if (m_state == QLatin1String("expand") && m_dockable && top.y() <= 1 && bottom.y() <= m_height + 1) {
        collapseAnimation();
        return;
    }
    if (m_state == QLatin1String("collapse") && m_dockable && bottom.y() == 1 && top.y() == 1 - m_height)
        expandAnimation();
}
