/*
 * Builds a rounded shape from two crossing bands and four corner ellipses, then sets it as a
 * widget's mask.
 */
#include "cutwindow.h"

#include <QWidget>

QRegion roundedOutline(const QSize &size, int corner)
{
    // Exactly the window's pixels, so all four corners are cut alike.
    const int w = size.width();
    const int h = size.height();
    // Capped at the shorter side: corner 50 on 300 by 40 gives c 40 and r 20.
    const int c = qMax(0, qMin(corner, qMin(w, h)));
    const int r = c / 2;
    QRegion region(r, 0, w - 2 * r, h);
    region += QRegion(0, r, w, h - 2 * r);
    region += QRegion(0, 0, c, c, QRegion::Ellipse);
    region += QRegion(w - c, 0, c, c, QRegion::Ellipse);
    region += QRegion(0, h - c, c, c, QRegion::Ellipse);
    region += QRegion(w - c, h - c, c, c, QRegion::Ellipse);
    return region;
}

void cutWindow(QWidget *window, int corner)
{
    window->setMask(roundedOutline(window->size(), corner));
    window->update();
}
