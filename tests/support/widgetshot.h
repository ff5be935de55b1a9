#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace lvtest {

// Renders `widget` (with its children, style sheets and any filter that paints
// it) into an image of its own size, as a person would see it on screen.
QImage renderWidget(QWidget *widget);

// Renders `widget` and writes it as "<build>/shots/<name>.png" so that a person
// can look at what a window shows; returns the file's path (empty on failure).
QString saveWidgetShot(QWidget *widget, const QString &name);

// Folder that receives the pictures: "<build>/shots".
QString shotFolder();

} // namespace lvtest
