/*
 * Paints a friend's photo with a status picture over it. The setters store what to show and ask
 * for a repaint; paintEvent then takes both pictures from a pixmap cache shared by the entries.
 * The grey look is not painted there but laid over the label as a graphics effect, so a change of
 * status has to go through applyGreyLook.
 */
#include "zkheaditem.h"

#include <QGraphicsColorizeEffect>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include "kwpresence.h"
#include "kwwidgethelpers.h"

namespace {

// Many entries show the same few pictures: each is read and scaled once.
QPixmap scaledPicture(const QString &path, int size)
{
    // Size and path together make the key, so one file can be held at 22 and at 10 pixels. A file
    // replaced under the same path keeps its old picture while that is cached.
    const QString key = QStringLiteral("zkHeadItem:%1:%2").arg(size).arg(path);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = kw::outsidePicture(path, QSize(size, size));
    // The proportions are kept: a 100x50 picture becomes 22x11.
    if (!pixmap.isNull())
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QString overlayOf(const QString &status)
{
    if (status == QStringLiteral("游戏中"))
        return QStringLiteral(":/img/main/status_game.png");
    if (status == QStringLiteral("忙碌"))
        return QStringLiteral(":/img/main/status_busy.png");
    if (status == QStringLiteral("离开"))
        return QStringLiteral(":/img/main/status_leave.png");
    return QString();
}

} // namespace

zkHeadItem::zkHeadItem(QWidget *parent)
    : QLabel(parent)
{
}

void zkHeadItem::setData(QString photoPath, QString status)
{
    m_photoPath = photoPath;
    m_status = status;
    applyGreyLook();
    update();
}

void zkHeadItem::setStatus(QString status)
{
    m_status = status;
    applyGreyLook();
    update();
}

void zkHeadItem::setPhotoVisible(bool visible)
{
    m_photoVisible = visible;
    update();
}

void zkHeadItem::applyGreyLook()
{
    if (kw::isOfflineStatus(m_status)) {
        // Already grey: the effect is kept instead of being built anew at each status change.
        if (qobject_cast<QGraphicsColorizeEffect *>(graphicsEffect()))
            return;
        auto *grey = new QGraphicsColorizeEffect(this);
        grey->setColor(Qt::darkGray);
        grey->setStrength(1.0);
        setGraphicsEffect(grey); // the label owns it
    } else if (graphicsEffect()) {
        // Qt deletes the old effect when another, or null, is set.
        setGraphicsEffect(nullptr);
    }
}

void zkHeadItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_photoVisible) {
        painter.fillRect(QRect(0, 0, PhotoSize, PhotoSize), Qt::transparent);
        return;
    }
    painter.drawPixmap(0, 0, scaledPicture(m_photoPath, PhotoSize));
    const QString overlay = overlayOf(m_status);
    if (!overlay.isEmpty()) {
        // 22 - 10 = 12: the overlay covers pixels 12 to 21 both ways and ends flush with the
        // photo.
        const int corner = PhotoSize - OverlaySize;
        painter.drawPixmap(corner, corner, scaledPicture(overlay, OverlaySize));
    }
}
