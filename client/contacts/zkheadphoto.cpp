#include "zkheadphoto.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include "kwpicturedownload.h"
#include "kwwidgethelpers.h"

QPixmap ZKHeadPhoto::scaled(const QPixmap &photo, Qt::TransformationMode mode)
{
    return photo.isNull() ? QPixmap() : photo.scaled(Side, Side, Qt::IgnoreAspectRatio, mode);
}

QPixmap ZKHeadPhoto::load(const QString &path, int side)
{
    // The default head photos are ours, in the resource file; only a
    // downloaded photo came from outside.
    const QPixmap photo = path.startsWith(QLatin1String(":/"))
        ? kw::ownPicture(path)
        : kw::outsidePicture(path, QSize(side, side), kw::PictureFit::KeepAspect);
    // A photo that is not square keeps its shape, with clear bands beside it.
    if (photo.isNull() || photo.size() == QSize(side, side))
        return photo;
    return QPixmap::fromImage(kw::squareHeadPhoto(photo.toImage(), side, Qt::transparent));
}

QPixmap ZKHeadPhoto::framed(const QString &path)
{
    QPixmap blank(Side, Side);
    blank.fill(Qt::transparent);
    const QPixmap loaded = load(path);
    if (loaded.isNull())
        return blank;
    QPixmap out(FramedSide, FramedSide);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setPen(QPen(QColor(QStringLiteral("#c2c8cc")), 1));
    painter.drawRect(0, 0, 63, 63);
    painter.setPen(QPen(QColor(QStringLiteral("#ffffff")), 1));
    painter.drawRect(1, 1, 61, 61);
    painter.drawPixmap(2, 2, scaled(loaded));
    return out;
}
