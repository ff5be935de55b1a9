#pragma once

#include <QColor>
#include <QString>

class QWidget;

// Widget helpers of the kw namespace. They belong to the window kit: the core
// library links no widget code.
namespace kw {

void setWidgetPalette(QWidget *widget, QString pictureFile);
void setWidgetPalette(QWidget *widget, QColor colour);
void decorate(QWidget *widget, double radius);
void setTextColor(QColor colour, QWidget *widget);

} // namespace kw
