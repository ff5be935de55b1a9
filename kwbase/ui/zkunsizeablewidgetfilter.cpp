/*
 * Drags a window of fixed size and paints its background in place of the window's own paint
 * handler. The constructor installs the filter; setBackgroundPath then stores the picture's path
 * and, for a nine-patch, the margins and the current size. The first paint after that builds the
 * patch, and later paints reuse it. Handled mouse events end here too.
 */
#include "zkunsizeablewidgetfilter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "kwninepatch.h"

ZKunsizeableWidgetFilter::ZKunsizeableWidgetFilter(QWidget *window, bool mouseTracking)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    window->setMouseTracking(mouseTracking);
}

// For a nine-patch, call this once the window has its final size, because that size is recorded
// here although the picture is built later.
void ZKunsizeableWidgetFilter::setBackgroundPath(QString imagePath, int top, int left, int right, int bottom,
                                                 bool ninePatch)
{
    m_imagePath = imagePath;
    if (ninePatch) {
        // For the size the window has now; later resizes are not followed.
        m_patch = NinePatch{top, left, right, bottom, m_window->size()};
        // The earlier picture is dropped, and the pending flag makes the next paint build the new
        // one.
        m_background = QPixmap();
        m_patchPending = true;
        m_useNinePatch = true;
    }
}

bool ZKunsizeableWidgetFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_drag.press(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        if (m_drag.follow(m_window, static_cast<QMouseEvent *>(event)))
            event->accept();
        return true;
    case QEvent::MouseButtonRelease:
        m_drag.release(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::Paint: {
        // The flag is cleared before building, so a picture that turns out empty is not tried
        // again at every paint.
        if (m_patchPending) {
            m_patchPending = false;
            m_background = kw::ninePatch(m_imagePath, m_patch.top, m_patch.left, m_patch.right, m_patch.bottom,
                                         m_patch.size);
        }
        QPainter painter(m_window);
        if (m_useNinePatch)
            painter.drawPixmap(0, 0, m_background);
        else
            painter.drawPixmap(0, 0, QPixmap(m_imagePath));
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Uses the widget's size at the time of the call and leaves the filter's own picture untouched.
QPixmap ZKunsizeableWidgetFilter::ninePatch(const QString &imagePath, int top, int left, int right, int bottom,
                                            QWidget *w)
{
    return kw::ninePatch(imagePath, top, left, right, bottom, w->size());
}
