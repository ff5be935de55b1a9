/*
 * Cuts a picture into ten tiles and lays them out on a transparent pixmap of the wanted size. The
 * corners and the fixed part of the top edge are copied, the others scaled. piece() and stretch()
 * give a null pixmap for an empty area and draw() skips it, so a zero border just drops its tiles.
 */
#include "kwninepatch.h"

#include <QPainter>

#include "kwwidgethelpers.h"

QPixmap kw::ninePatch(const QString &imagePath, int top, int left, int right, int bottom, QSize size, int fixedTop)
{
    // The source is needed only here: it stays out of the pixmap cache.
    const QPixmap source = kw::ownPicture(imagePath);
    const int ww = size.width();
    const int wh = size.height();
    QPixmap target(ww, wh);
    if (target.isNull())
        return QPixmap();
    target.fill(Qt::transparent);
    if (source.isNull())
        return target;

    const int W = source.width();
    const int H = source.height();
    const int t = top, l = left, r = right, b = bottom;
    const int fixed = fixedTop;
    // QPixmap::copy of an empty rectangle copies the whole picture: guard it.
    auto piece = [&](int x, int y, int pw, int ph) {
        return (pw <= 0 || ph <= 0) ? QPixmap() : source.copy(x, y, pw, ph);
    };
    auto stretch = [&](const QPixmap &p, int sw, int sh) {
        if (p.isNull() || sw <= 0 || sh <= 0)
            return QPixmap();
        // Nearest-neighbour scaling repeats pixels without blending them.
        return p.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };

    QPainter painter(&target);
    auto draw = [&](int x, int y, const QPixmap &p) {
        if (!p.isNull())
            painter.drawPixmap(x, y, p);
    };
    draw(0, 0, piece(0, 0, l, t));
    draw(l, 0, piece(l, 0, fixed, t));
    // With W 100, l and r 10 and fixed 20, the 60 source pixels left over stretch to 260 when ww
    // is 300.
    draw(l + fixed, 0, stretch(piece(l + fixed, 0, W - l - r - fixed, t), ww - l - r - fixed, t));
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
