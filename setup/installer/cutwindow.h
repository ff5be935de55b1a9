#pragma once

#include <QRegion>
#include <QSize>

class QWidget;

// The window's rounded outline: the whole window but its four corners, each
// cut by an ellipse `corner` pixels wide and high.
QRegion roundedOutline(const QSize &size, int corner);
// Shapes `window` with that outline for its current size.
void cutWindow(QWidget *window, int corner);
