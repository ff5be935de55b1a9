#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

// Pictures for tests as the bytes of a PNG file: served, sent in a message,
// written where a program looks for one.
namespace lvtest {

QByteArray pngBytes(const QImage &image);
// `width` x `height` pixels of one colour.
QByteArray pngBytes(int width, int height, const QColor &colour = QColor(0x38, 0xbe, 0xfc));

} // namespace lvtest
