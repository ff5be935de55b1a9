#include "widgetshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QWidget>

namespace lvtest {

QString shotFolder()
{
    const QString dir = QStringLiteral(LORVANET_BINARY_DIR "/shots");
    QDir().mkpath(dir);
    return dir;
}

QImage renderWidget(QWidget *widget)
{
    if (!widget)
        return QImage();
    // Layouts and polish settle only when the widget has seen its events.
    widget->ensurePolished();
    QCoreApplication::processEvents();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A widget shaped by a mask shows nothing outside it; render() honours the
    // mask through its region argument.
    const QRegion region = widget->mask().isEmpty() ? QRegion(widget->rect()) : widget->mask();
    widget->render(&image, QPoint(), region,
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

QString saveWidgetShot(QWidget *widget, const QString &name)
{
    const QImage image = renderWidget(widget);
    if (image.isNull())
        return QString();
    const QString path = shotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

} // namespace lvtest
