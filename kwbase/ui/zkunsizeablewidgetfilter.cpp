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

void ZKunsizeableWidgetFilter::setBackgroundPath(QString imagePath, int top, int left, int right, int bottom,
                                                 bool ninePatch)
{
    m_imagePath = imagePath;
    if (ninePatch) {
        // Built once for the size the window has now; later resizes are not followed.
        m_background = ZKunsizeableWidgetFilter::ninePatch(imagePath, top, left, right, bottom, m_window);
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

QPixmap ZKunsizeableWidgetFilter::ninePatch(const QString &imagePath, int top, int left, int right, int bottom,
                                            QWidget *w)
{
    return kw::ninePatch(imagePath, top, left, right, bottom, w->size());
}
