/*
 * Encodes an image as PNG into memory; the colour overload paints a plain image and passes it on
 * to the other one.
 */
#include "pngbytes.h"

#include <QBuffer>

namespace lvtest {

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pngBytes(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return pngBytes(image);
}

} // namespace lvtest
