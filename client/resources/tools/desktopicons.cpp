/*
 * Writes the program icon into one folder as PNGs of three sizes.
 */
#include "outputs.h"
#include "painting.h"

namespace drawing {

void drawDesktopIcons(const QString &dir)
{
    for (const int size : {48, 128, 256})
        writePicture(QStringLiteral("%1/lorvanet-%2.png").arg(dir).arg(size), programIcon(size));
}

} // namespace drawing
