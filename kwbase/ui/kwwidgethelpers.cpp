#include "kwwidgethelpers.h"

#include <QBitmap>
#include <QImageReader>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <QRegion>
#include <QTextDocument>
#include <QTransform>
#include <QWidget>
#include <QWindow>

#include "lvtaskbar.h"

namespace kw {

namespace {

// Marks the window's native window in the show event, which comes before the
// map; a window manager forgets the marks when the window is hidden.
class TaskbarSkipper : public QObject
{
public:
    explicit TaskbarSkipper(QWidget *window)
        : QObject(window)
    {
        setObjectName(QStringLiteral("kw-taskbar-skipper"));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched == parent()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow())
                lv::skipTaskbarBeforeMap(w->windowHandle());
        }
        return false;
    }
};

} // namespace

QPixmap ownPicture(const QString &file)
{
    QImageReader reader(file);
    return QPixmap::fromImage(reader.read());
}

QPixmap outsidePicture(const QString &file, const QSize &box, PictureFit fit)
{
    // A default picture of the resource file stands in for many a missing
    // one: ours, read as it is in any format Qt reads, never through the
    // reader of outside data.
    if (file.startsWith(QLatin1String(":/"))) {
        QImage own = QImageReader(file).read();
        if (!own.isNull() && box.width() > 0 && box.height() > 0
            && (own.width() > box.width() || own.height() > box.height()))
            own = own.scaled(box, fit == PictureFit::Fill ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
        return QPixmap::fromImage(own);
    }
    const DecodedPicture picture = readPictureFile(file, box, fit);
    return picture.ok() ? QPixmap::fromImage(picture.image) : QPixmap();
}

void setWidgetPalette(QWidget *widget, QString pictureFile)
{
    if (!widget || pictureFile.isEmpty())
        return;
    // The palette keeps the picture as long as the widget needs it.
    const QPixmap pixmap = ownPicture(pictureFile);
    QPalette palette;
    palette.setBrush(widget->backgroundRole(), QBrush(pixmap));
    widget->setPalette(palette);
    widget->setMask(pixmap.mask());
    widget->setAutoFillBackground(true);
}

void setWidgetPalette(QWidget *widget, QColor colour)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void decorate(QWidget *widget, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), radius, radius, Qt::AbsoluteSize);
    const QPolygon polygon = path.toFillPolygon(QTransform()).toPolygon();
    widget->setMask(QRegion(polygon, Qt::OddEvenFill));
}

void setTextColor(QColor colour, QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QString plainForRichSurface(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void keepOffTaskbar(QWidget *window)
{
    if (!window || window->findChild<QObject *>(QStringLiteral("kw-taskbar-skipper"), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new TaskbarSkipper(window));
}

} // namespace kw
