#include "zkunsizeablewidgetfilter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kwwidget.h"

ZKunsizeableWidgetFilter::ZKunsizeableWidgetFilter(KWWidget *window, bool mouseTracking)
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
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragOffset = me->position().toPoint();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_pressed) {
            m_window->move(me->globalPosition().toPoint() - m_dragOffset);
            me->accept();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            m_pressed = false;
        return true;
    }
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
    const QPixmap source(imagePath);
    const int ww = w->width();
    const int wh = w->height();
    QPixmap target(ww, wh);
    if (target.isNull())
        return QPixmap();
    target.fill(Qt::transparent);
    if (source.isNull())
        return target;

    const int W = source.width();
    const int H = source.height();
    const int t = top, l = left, r = right, b = bottom;
    // QPixmap::copy of an empty rectangle copies the whole picture: guard it.
    auto piece = [&](int x, int y, int pw, int ph) {
        return (pw <= 0 || ph <= 0) ? QPixmap() : source.copy(x, y, pw, ph);
    };
    auto stretch = [&](const QPixmap &p, int sw, int sh) {
        if (p.isNull() || sw <= 0 || sh <= 0)
            return QPixmap();
        return p.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };

    QPainter painter(&target);
    auto draw = [&](int x, int y, const QPixmap &p) {
        if (!p.isNull())
            painter.drawPixmap(x, y, p);
    };
    draw(0, 0, piece(0, 0, l, t));
    draw(l, 0, stretch(piece(l, 0, W - l - r, t), ww - l - r, t));
    draw(ww - r, 0, piece(W - r, 0, r, t));
    draw(0, t, stretch(piece(0, t, l, H - t - b), l, wh - t - b));
    draw(l, t, stretch(piece(l, t, W - l - r, H - t - b), ww - l - r, wh - t - b));
    draw(ww - r, t, stretch(piece(W - r, t, r, H - t - b), r, wh - t - b));
    draw(0, wh - b, piece(0, H - b, l, b));
    draw(l, wh - b, stretch(piece(l, H - b, W - l - r, b), ww - l - r, b));
    draw(ww - r, wh - b, piece(W - r, H - b, r, b));
    painter.end();
    return target.copy();
}
