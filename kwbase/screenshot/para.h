#pragma once

#include <QColor>

// Drawing parameters the screenshot tool bar hands to the capture surface.
struct Para {
    enum Tool { Rect = 0, Ellipse = 1, Arrow = 2, Brush = 3, Text = 4, None = 5 };

    int tool = None;
    int penWidth = 1;
    QColor color = Qt::black;
    int fontSize = 8;
};
