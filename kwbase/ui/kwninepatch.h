#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace kw {
// The picture at `imagePath` fitted to `size` as a bordered window
// background: corners unscaled, edges stretched along, the centre stretched
// both ways. `fixedTop` pixels of the top edge right of the top-left corner
// stay unstretched (0: the whole top edge stretches). Transparent where the
// picture is missing; null for an empty size.
QPixmap ninePatch(const QString &imagePath, int top, int left, int right, int bottom, QSize size,
                  int fixedTop = 0);
} // namespace kw
