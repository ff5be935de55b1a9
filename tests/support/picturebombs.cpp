#include "picturebombs.h"

#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

namespace lvtest {

namespace {

void appendBigEndian(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    appendBigEndian(out, quint32(data.size()));
    QByteArray typed(type, 4);
    typed += data;
    out += typed;
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

void appendLittle16(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

} // namespace

QByteArray bombPng(int width, int height, bool oneBitGrey)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(oneBitGrey ? 1 : 8));
    header.append(char(oneBitGrey ? 0 : 2));
    header.append(3, '\0');
    appendChunk(png, "IHDR", header);

    // Every row: filter byte 0 and zero pixels, deflated as it is made.
    const qint64 rowBytes = 1 + (oneBitGrey ? (qint64(width) + 7) / 8 : qint64(width) * 3);
    const QByteArray row(rowBytes, '\0');
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray deflated;
    QByteArray chunk(1 << 16, '\0');
    for (int y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, flush);
            deflated.append(chunk.constData(), chunk.size() - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", deflated);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray bombJpeg(int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // The baseline frame header: marker, length, precision, height, width.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        return QByteArray();
    qToBigEndian(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian(quint16(width), jpeg.data() + sof + 7);
    return jpeg;
}

QByteArray gifBytes(int width, int height, int frames)
{
    QByteArray gif("GIF89a");
    appendLittle16(gif, width);
    appendLittle16(gif, height);
    gif.append(char(0x80)); // a global table of two colours
    gif.append(2, '\0');
    gif.append("\x00\x00\x00\xff\x00\x00", 6);
    if (frames > 1)
        gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        gif.append("\x21\xf9\x04\x00\x01\x00\x00\x00", 8); // 10 ms
        gif.append(char(0x2c));
        appendLittle16(gif, 0);
        appendLittle16(gif, 0);
        appendLittle16(gif, 1);
        appendLittle16(gif, 1);
        gif.append('\0');
        gif.append("\x02\x02\x44\x01\x00", 5);
    }
    gif.append(char(0x3b));
    return gif;
}

} // namespace lvtest
