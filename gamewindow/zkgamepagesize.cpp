/*
 * Picks window settings out of a page address by plain text matching, and turns a page size into a
 * window size.
 */
#include "zkgamepagesize.h"

#include <QStringList>

#include <algorithm>

void ZKGamePageSize::parseWindowParams(const QString &address, int &width, int &height, bool &sizeable, bool &full)
{
    const QStringList pieces = address.split(QLatin1Char('&'), Qt::KeepEmptyParts);
    auto rest = [](QString piece, const QString &key) { return piece.remove(key); };
    for (const QString &piece : pieces) {
        const QString widthKey = QStringLiteral("width=");
        const QString heightKey = QStringLiteral("height=");
        const QString sizeableKey = QStringLiteral("sizeble=");
        const QString fullKey = QStringLiteral("full=");
        // A repeated parameter keeps its last value; text that is no number gives 0, which
        // fixedSize raises to the minimum.
        if (piece.contains(widthKey))
            width = rest(piece, widthKey).toInt(nullptr, 10);
        if (piece.contains(heightKey))
            height = rest(piece, heightKey).toInt(nullptr, 10);
        // Only the exact text "false" gives false: "0" or an empty value reads as true.
        if (piece.contains(sizeableKey))
            sizeable = rest(piece, sizeableKey) != QLatin1String("false");
        if (piece.contains(fullKey))
            full = rest(piece, fullKey) != QLatin1String("false");
    }
}

QSize ZKGamePageSize::fixedSize(int pageWidth, int pageHeight)
{
    // The strip is added after the minimum applies: 800 by 200 gives 800 by 333.
    return QSize(std::max(pageWidth, MinPageWidth), std::max(pageHeight, MinPageHeight) + StripAndMargin);
}
