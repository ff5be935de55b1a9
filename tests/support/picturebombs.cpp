/*
 * Builds picture files in memory whose headers, data and decoding cost can be set apart from each
 * other. PNG, icon and GIF files are put together byte by byte, PNG through appendChunk() and GIF
 * frames through CodeWriter, which packs the LZW codes. The JPEG functions let Qt encode a real
 * picture and then patch the size in its frame header or repeat its last scan. Each function
 * returns the finished bytes and keeps no state.
 */
#include "picturebombs.h"

#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

namespace lvtest {

namespace {

void appendBigEndian(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// `type` must have four characters. The length counts the data alone, while the checksum covers
// type and data, which is why the two are joined first. An empty IEND chunk takes 4 + 4 + 0 + 4 =
// 12 bytes.
void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    appendBigEndian(out, quint32(data.size()));
    QByteArray typed(type, 4);
    typed += data;
    out += typed;
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

// The low byte goes first: 300 is 0x012c and becomes 2c 01. Bits above the sixteenth are dropped.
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
    // Bit depth, then colour type: 1 and 0 for grey, 8 and 2 for RGB. The row length below has to
    // agree with this choice.
    header.append(char(oneBitGrey ? 1 : 8));
    header.append(char(oneBitGrey ? 0 : 2));
    header.append(3, '\0');
    appendChunk(png, "IHDR", header);

    // Every row: filter byte 0 and zero pixels, deflated as it is made.
    const qint64 rowBytes = 1 + (oneBitGrey ? (qint64(width) + 7) / 8 : qint64(width) * 3);
    // One row serves for the whole picture, so memory grows with the width and the compressed
    // size, not with the pixels. A width of 10 gives 1 + 2 bytes in 1-bit grey (10 bits round up
    // to 2 bytes) and 1 + 30 in RGB.
    const QByteArray row(rowBytes, '\0');
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray deflated;
    QByteArray chunk(1 << 16, '\0');
    for (int y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        // The last row is handed over with Z_FINISH, which writes out what zlib still holds and
        // closes the stream.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        // An output buffer filled to the end may mean that more is waiting, so deflate is called
        // again until it leaves room. By then the row's input is used up as well.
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
    // If the JPEG writer is not available, `jpeg` stays empty, the marker is not found and the
    // result is empty.
    image.save(&buffer, "JPEG");
    // The baseline frame header: marker, length, precision, height, width.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        return QByteArray();
    // Marker (2 bytes), length (2) and precision (1) put the height at offset 5 and the width at
    // 7. Both are 16-bit fields, so 65535 is the largest size that can be declared.
    qToBigEndian(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian(quint16(width), jpeg.data() + sof + 7);
    return jpeg;
}

namespace {

QByteArray deflated(const QByteArray &data)
{
    // compressBound() is the worst case for this input, so one call has room enough. compress2()
    // then sets `size` to the bytes really written, and the array is cut to that.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), Z_BEST_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

} // namespace

QByteArray interlacedPng(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8));
    header.append(char(2));
    header.append(2, '\0');
    header.append(char(1)); // Adam7
    appendChunk(png, "IHDR", header);
    // The seven passes: start and step of columns and rows.
    static const int passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                     {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    qint64 bytes = 0;
    for (const auto &pass : passes) {
        // Rounds up the columns from the pass's start in its steps. For 8 × 8 the seven passes
        // have 1, 1, 2, 2, 4, 4 and 8 columns in 1, 1, 1, 2, 2, 4 and 4 rows: 64 pixels of 3 bytes
        // and 15 filter bytes, 207 in all.
        const qint64 columns = width > pass[0] ? (width - pass[0] + pass[1] - 1) / pass[1] : 0;
        const qint64 rows = height > pass[2] ? (height - pass[2] + pass[3] - 1) / pass[3] : 0;
        // A pass without columns has no rows in the file, so it must not add filter bytes either.
        // At width 4 this drops the second pass, which starts at column 4.
        if (columns > 0)
            bytes += rows * (1 + columns * 3);
    }
    // Filter bytes and pixels are all zero, so the seven passes need no separate buffers.
    appendChunk(png, "IDAT", deflated(QByteArray(bytes, '\0')));
    appendChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray progressiveJpeg(int width, int height, int repeats, QSize declared)
{
    // Flat, so that a repeated scan is a few bytes: the decoder still visits
    // every block of the picture for it.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(90, 140, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    if (!writer.write(image))
        return QByteArray();
    // A progressive file has the frame marker ff c2 where a baseline one has ff c0; the fields
    // after it are laid out alike.
    if (declared.isValid()) {
        const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc2", 2));
        if (sof < 0)
            return QByteArray();
        qToBigEndian(quint16(declared.height()), jpeg.data() + sof + 5);
        qToBigEndian(quint16(declared.width()), jpeg.data() + sof + 7);
    }
    if (repeats > 0) {
        // The piece from the last scan's start marker up to the end marker is a complete scan.
        // Copies of it go in before the end marker, since a decoder stops reading there.
        const qsizetype last = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
        const qsizetype end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
        if (last < 0 || end < last)
            return QByteArray();
        const QByteArray scan = jpeg.mid(last, end - last);
        QByteArray more;
        more.reserve(scan.size() * repeats);
        for (int i = 0; i < repeats; ++i)
            more += scan;
        jpeg.insert(end, more);
    }
    return jpeg;
}

QByteArray iconWithPng(const QByteArray &png)
{
    QByteArray icon;
    // The header takes 6 bytes and the one directory entry 16, which gives the image offset of 22
    // written below. Adding a field or an entry moves that offset.
    appendLittle16(icon, 0);
    appendLittle16(icon, 1);
    appendLittle16(icon, 1);
    icon.append(char(16));
    icon.append(char(16));
    icon.append(2, '\0');
    appendLittle16(icon, 1);
    appendLittle16(icon, 32);
    char field[4];
    qToLittleEndian(quint32(png.size()), field);
    icon.append(field, 4);
    qToLittleEndian(quint32(22), field); // the image follows the one entry
    icon.append(field, 4);
    return icon + png;
}

QByteArray gifBytes(int width, int height, int frames)
{
    QByteArray gif("GIF89a");
    appendLittle16(gif, width);
    appendLittle16(gif, height);
    gif.append(char(0x80)); // a global table of two colours
    gif.append(2, '\0');
    gif.append("\x00\x00\x00\xff\x00\x00", 6);
    // The looping extension is written only when there is more than one frame to repeat.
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

namespace {

// LZW codes, least significant bit first, in sub-blocks of at most 255 bytes.
class CodeWriter
{
public:
    // New bits go above those still waiting, and whole bytes leave at once, so at most 7 bits wait
    // between calls. `code` must fit in `width` bits or it would spill into the next code.
    void put(int code, int width)
    {
        m_bits |= quint64(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_bytes.append(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // Pads the last byte with zero bits and cuts the bytes into length-prefixed blocks with an
    // empty one at the end: 600 bytes become blocks of 255, 255 and 90. The codes 4, 0 and 5 at 3
    // bits each make 4 + 5 × 64 = 0x144, so the result is 02 44 01 00. Meant to be called once,
    // after the end code.
    QByteArray blocks()
    {
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xff));
        m_bits = 0;
        m_count = 0;
        QByteArray out;
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const QByteArray block = m_bytes.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append('\0');
        return out;
    }

private:
    QByteArray m_bytes;
    quint64 m_bits = 0;
    int m_count = 0;
};

// Image data of colour 0 for a frame of `pixels` pixels (minimum code size 2).
QByteArray plainFrameData(int pixels)
{
    CodeWriter writer;
    writer.put(4, 3); // clear
    int width = 3;
    // Codes 0 to 3 are the colours, 4 clears the table and 5 ends the data, so 6 is the first free
    // entry.
    int next = 6;
    bool fresh = true; // the first code after a clear adds nothing
    for (int i = 0; i < pixels; ++i) {
        // One code a pixel, with a clear before the table would grow past 12 bits.
        if (next == 4095) {
            // The clear code is still written at the old width; the decoder goes back to 3 bits
            // only after reading it.
            writer.put(4, width);
            width = 3;
            next = 6;
            fresh = true;
        }
        writer.put(0, width);
        if (fresh) {
            fresh = false;
        } else {
            // Counts the entries the decoder adds, to widen the codes in step with it. After three
            // pixels `next` is 8, which no longer fits 3 bits, so the fourth code has 4.
            ++next;
            if (next >= (1 << width) && width < 12)
                ++width;
        }
    }
    writer.put(5, width); // end
    return writer.blocks();
}

// Codes 0, 6, 7, ... each one pixel longer than the last, then the longest
// string over and over.
QByteArray costlyFrameData(int dataBytes)
{
    CodeWriter writer;
    writer.put(4, 3);
    int width = 3;
    writer.put(0, width);
    int next = 6;
    // The clear code and the first 0, at 3 bits each.
    qint64 bits = 6;
    while (next < 4096) {
        // Each code is used just before the decoder has it, which LZW defines as the previous
        // string plus that string's first pixel. Code 6 thus spells 2 pixels, 7 spells 3, and 4095
        // spells 4091. Filling the table takes 45,052 bits, so a smaller `dataBytes` still yields
        // some 5.6 KB.
        writer.put(next, width);
        bits += width;
        ++next;
        if (next >= (1 << width) && width < 12)
            ++width;
    }
    // For `dataBytes` of 6000, 2,948 bits are left to fill: 246 codes, which spell about a million
    // pixels.
    while (bits < qint64(dataBytes) * 8) {
        writer.put(4095, 12);
        bits += 12;
    }
    writer.put(5, 12);
    return writer.blocks();
}

} // namespace

QByteArray costlyGif(int width, int height, int frames, int costlyFrame, int dataBytes)
{
    QByteArray gif("GIF89a");
    appendLittle16(gif, width);
    appendLittle16(gif, height);
    // The low three bits code the table size: 1 stands for 2 to the power of 2, four colours, the
    // 12 bytes appended below.
    gif.append(char(0x81)); // a global table of four colours
    gif.append(2, '\0');
    gif.append("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12);
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    // Built once and shared by the plain frames, as they are all alike.
    const QByteArray plain = plainFrameData(width * height);
    for (int i = 0; i < frames; ++i) {
        gif.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 100 ms
        gif.append(char(0x2c));
        appendLittle16(gif, 0);
        appendLittle16(gif, 0);
        appendLittle16(gif, width);
        appendLittle16(gif, height);
        gif.append('\0');
        // The minimum code size; it has to stay 2, because both frame data functions count on
        // clear being 4 and end being 5.
        gif.append(char(2));
        gif.append(i == costlyFrame ? costlyFrameData(dataBytes) : plain);
    }
    gif.append(char(0x3b));
    return gif;
}

} // namespace lvtest
