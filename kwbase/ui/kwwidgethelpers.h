#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QWidget;

// Widget helpers of the kw namespace. They belong to the window kit: the core
// library links no widget code.
#include "kwpicturereader.h"

namespace kw {

// A picture one window keeps for itself (a background): read without a copy
// in the process-wide pixmap cache, so that it goes when the window does.
QPixmap ownPicture(const QString &file);

// A picture file that came from outside (a download, a head photo, a file a
// setting names), read through kw::readPictureFile: null when refused,
// decoded at most as large as `box`. A resource path (":/...", a default
// picture standing in for a missing one) is ours and read directly, brought
// to the box the same way.
QPixmap outsidePicture(const QString &file, const QSize &box, PictureFit fit = PictureFit::KeepAspect);

void setWidgetPalette(QWidget *widget, QString pictureFile);
void setWidgetPalette(QWidget *widget, QColor colour);
void decorate(QWidget *widget, double radius);
void setTextColor(QColor colour, QWidget *widget);
// Text from outside for a surface that has no plain-text mode and guesses
// rich text (tool tips, what's-this bubbles): a text that could read as
// markup is escaped, so it shows literally and names no file to open.
QString plainForRichSurface(const QString &text);
// A tool window the tray stands for (login, friends window, message box,
// notices): no taskbar entry and no pager entry, on every show.
void keepOffTaskbar(QWidget *window);

} // namespace kw
