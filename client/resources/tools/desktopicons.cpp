#include <QDir>

#include "outputs.h"
#include "painting.h"

namespace drawing {

void drawDesktopIcons(const QString &dir)
{
    QDir().mkpath(dir);
    for (const int size : {48, 128, 256}) {
        const QString path = QStringLiteral("%1/lorvanet-%2.png").arg(dir).arg(size);
        if (!programIcon(size).save(path))
            qFatal("cannot write %s", qPrintable(path));
    }
}

} // namespace drawing
