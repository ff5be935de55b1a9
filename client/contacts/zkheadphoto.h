#pragma once

#include <QPixmap>
#include <QString>

// Head photos as the contact windows show them: always scaled to 60 pixels,
// never cropped, since a server photo may have any size.
class ZKHeadPhoto
{
public:
    static constexpr int Side = 60;
    static constexpr int FramedSide = 64;

    // A head photo read for showing at `side` × `side` (a downloaded file
    // through kw::outsidePicture, a default one of the resource file
    // directly), fitted inside that square with its aspect kept; null when it
    // does not load.
    static QPixmap load(const QString &path, int side = Side);
    // The photo scaled to Side × Side; null for a null photo.
    static QPixmap scaled(const QPixmap &photo, Qt::TransformationMode mode = Qt::SmoothTransformation);
    // The photo inside a two-pixel frame (grey outside, white inside), 64 ×
    // 64; a transparent 60 × 60 picture when the file does not load.
    static QPixmap framed(const QString &path);
};
