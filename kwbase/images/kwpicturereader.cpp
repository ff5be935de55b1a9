#include "kwpicturereader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include "lvatomicfile.h"

namespace kw {

namespace {

// The formats a picture from outside may have: those the chat offers, whose
// headers declare their size.
bool isReadFormat(const QByteArray &format)
{
    return format == "png" || format == "jpeg" || format == "gif" || format == "bmp";
}

// GIF and BMP decode the whole picture and scale afterwards; PNG reads row by
// row into the scaled picture and JPEG scales while it decodes.
bool scalesWhileDecoding(const QByteArray &format)
{
    return format == "png" || format == "jpeg";
}

// A reader over `buffer` that decides the format by content only: a name's
// suffix says nothing about a peer's bytes.
void prepare(QImageReader &reader)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
}

// The logical screen of a GIF: Qt reports the first frame's size, but decodes
// every frame into a picture of the screen's size.
QSize gifScreen(QIODevice *device)
{
    if (!device)
        return QSize();
    const QByteArray head = device->peek(10);
    if (head.size() < 10)
        return QSize();
    const auto le16 = [&head](int at) { return int(uchar(head.at(at))) | (int(uchar(head.at(at + 1))) << 8); };
    return QSize(le16(6), le16(8));
}

PictureHeader headerOf(QImageReader &reader)
{
    PictureHeader header;
    header.format = reader.format().toLower();
    if (!isReadFormat(header.format)) {
        header.format.clear();
        header.refusal = PictureRefusal::NotAPicture;
        return header;
    }
    header.size = reader.size();
    if (header.format == "gif")
        header.size = header.size.expandedTo(gifScreen(reader.device()));
    if (!header.size.isValid() || header.size.isEmpty())
        header.refusal = PictureRefusal::NoSize;
    else if (header.pixels() > MaxPicturePixels)
        header.refusal = PictureRefusal::TooManyPixels;
    else if (!scalesWhileDecoding(header.format) && header.pixels() > MaxWholeDecodePixels)
        header.refusal = PictureRefusal::TooLargeWhole;
    else
        header.refusal = PictureRefusal::None;
    return header;
}

QThreadPool *decodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(PictureDecodeThreads);
        p->setObjectName(QStringLiteral("kwPictureDecode"));
        return p;
    }();
    return pool;
}

} // namespace

QString pictureRefusalText(PictureRefusal refusal)
{
    switch (refusal) {
    case PictureRefusal::None:
        return QStringLiteral("shown");
    case PictureRefusal::NotAPicture:
        return QStringLiteral("not a picture");
    case PictureRefusal::NoSize:
        return QStringLiteral("declares no size");
    case PictureRefusal::TooManyPixels:
        return QStringLiteral("declares too many pixels");
    case PictureRefusal::TooLargeWhole:
        return QStringLiteral("too large for a format that cannot decode scaled");
    case PictureRefusal::Undecodable:
        return QStringLiteral("does not decode");
    case PictureRefusal::OverBudget:
        return QStringLiteral("the window holds its pictures' budget");
    }
    return QString();
}

PictureHeader readPictureHeader(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepare(reader);
    return headerOf(reader);
}

QSize pictureFitSize(const QSize &declared, const QSize &box)
{
    if (declared.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return declared;
    if (declared.width() <= box.width() && declared.height() <= box.height())
        return declared;
    QSize fitted = declared.scaled(box, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

DecodedPicture decodePicture(const QByteArray &bytes, const QSize &box, PictureFit fit)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepare(reader);
    const PictureHeader header = headerOf(reader);
    DecodedPicture decoded;
    decoded.declared = header.size;
    decoded.refusal = header.refusal;
    if (!header.ok())
        return decoded;
    QSize target = pictureFitSize(header.size, box);
    if (fit == PictureFit::Fill && target != header.size)
        target = box;
    if (target != header.size)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        decoded.refusal = PictureRefusal::Undecodable;
        return decoded;
    }
    decoded.image = std::move(image);
    decoded.refusal = PictureRefusal::None;
    return decoded;
}

bool decodesOnWorker(const PictureHeader &header)
{
    return header.pixels() > MaxGuiThreadDecodePixels;
}

void decodePictureLater(const QByteArray &bytes, const QSize &box, PictureFit fit, QObject *context,
                        std::function<void(DecodedPicture)> done)
{
    // Made on the GUI thread, read there only: the answer is dropped when the
    // context went meanwhile.
    QPointer<QObject> alive(context);
    QObject *home = QCoreApplication::instance();
    decodePool()->start([bytes, box, fit, alive, home, done = std::move(done)]() mutable {
        DecodedPicture decoded = decodePicture(bytes, box, fit);
        QMetaObject::invokeMethod(
            home,
            [alive, done = std::move(done), decoded = std::move(decoded)]() mutable {
                if (alive)
                    done(std::move(decoded));
            },
            Qt::QueuedConnection);
    });
}

void decodePictureSoon(const QByteArray &bytes, const QSize &box, PictureFit fit, QObject *context,
                       std::function<void(DecodedPicture)> done)
{
    const PictureHeader header = readPictureHeader(bytes);
    if (header.ok() && decodesOnWorker(header)) {
        decodePictureLater(bytes, box, fit, context, std::move(done));
        return;
    }
    done(decodePicture(bytes, box, fit));
}

QByteArray readPictureFileBytes(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    if (path.startsWith(QLatin1String(":/"))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            return QByteArray();
        return resource.read(MaxPictureFileBytes + 1).left(MaxPictureFileBytes);
    }
    // Judged on the open descriptor, before a byte is read: a FIFO or device
    // named as a picture is never read.
    QByteArray bytes;
    lv::readFile(path, MaxPictureFileBytes, &bytes);
    return bytes;
}

DecodedPicture readPictureFile(const QString &path, const QSize &box, PictureFit fit)
{
    return decodePicture(readPictureFileBytes(path), box, fit);
}

bool mayAnimate(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepare(reader);
    const PictureHeader header = headerOf(reader);
    if (!header.ok() || header.format != "gif" || header.pixels() > MaxAnimationFramePixels)
        return false;
    const int frames = reader.imageCount();
    return frames > 0 && frames <= MaxAnimationFrames;
}

bool PictureAccount::take(const QSize &size)
{
    const qint64 pixels = qint64(qMax(0, size.width())) * qMax(0, size.height());
    if (pixels > m_budget - m_used)
        return false;
    m_used += pixels;
    return true;
}

void PictureAccount::giveBack(const QSize &size)
{
    const qint64 pixels = qint64(qMax(0, size.width())) * qMax(0, size.height());
    m_used = qMax<qint64>(0, m_used - pixels);
}

} // namespace kw
