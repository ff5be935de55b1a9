#include "kwpicturereader.h"

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QThread>
#include <QtEndian>

#include "kwworkqueue.h"
#include "lvatomicfile.h"

namespace kw {

namespace {

// Vector formats declare a size that says nothing of what drawing them costs.
bool isVectorFormat(const QByteArray &format)
{
    return format == "svg" || format == "svgz" || format == "svg+xml";
}

// A reader over `buffer` that decides the format by content only: a name's
// suffix says nothing about a peer's bytes.
void prepare(QImageReader &reader)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
}

int be16(const QByteArray &bytes, qint64 at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

int le16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

qint64 be32(const QByteArray &bytes, qint64 at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

qint64 le32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

// The logical screen of a GIF: Qt reports the first frame's size, but decodes
// every frame into a picture of the screen's size.
QSize gifScreen(const QByteArray &bytes)
{
    if (bytes.size() < 10)
        return QSize();
    return QSize(le16(bytes, 6), le16(bytes, 8));
}

// What an icon's first image (the one read) really is: its directory entry
// may say 16 × 16 while the PNG or bitmap it points at is far larger, and
// that is what the decoder makes.
QSize iconSize(const QByteArray &bytes)
{
    if (bytes.size() < 22 || le16(bytes, 0) != 0 || le16(bytes, 4) < 1)
        return QSize();
    const int dirWidth = uchar(bytes.at(6)) ? uchar(bytes.at(6)) : 256;
    const int dirHeight = uchar(bytes.at(7)) ? uchar(bytes.at(7)) : 256;
    QSize size(dirWidth, dirHeight);
    const qint64 offset = qFromLittleEndian<quint32>(bytes.constData() + 18);
    if (offset < 0 || offset + 24 > bytes.size())
        return size;
    if (bytes.mid(offset, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
        const qint64 width = be32(bytes, offset + 16);
        const qint64 height = be32(bytes, offset + 20);
        return QSize(int(qMin<qint64>(width, INT_MAX)), int(qMin<qint64>(height, INT_MAX)))
            .expandedTo(size);
    }
    // A bitmap's info header holds the height of the picture and its mask.
    const qint64 width = qAbs(le32(bytes, offset + 4));
    const qint64 height = qAbs(le32(bytes, offset + 8)) / 2;
    return QSize(int(qMin<qint64>(width, INT_MAX)), int(qMin<qint64>(height, INT_MAX))).expandedTo(size);
}

// An interlaced PNG is decoded whole before it is scaled; a plain one row by
// row. 16-bit pictures are decoded at 8 bytes a pixel.
void judgePng(const QByteArray &bytes, PictureHeader &header)
{
    if (bytes.size() < 29)
        return;
    const int depth = uchar(bytes.at(24));
    header.decodesWhole = bytes.at(28) != 0;
    if (header.decodesWhole)
        header.wholeBytes = header.pixels() * (depth == 16 ? 8 : 4);
}

// A progressive JPEG, or one whose components come in scans of their own,
// keeps the coefficients of the whole picture (two bytes each) until its
// last scan, whatever size is asked for.
void judgeJpeg(const QByteArray &bytes, PictureHeader &header)
{
    bool progressive = false;
    int scans = 0;
    qint64 coefficientBytes = 0;
    qint64 at = 2;
    const qint64 end = bytes.size();
    while (at + 4 <= end && scans < 2) {
        if (uchar(bytes.at(at)) != 0xFF) {
            ++at;
            continue;
        }
        const uchar marker = uchar(bytes.at(at + 1));
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            break;
        const int length = be16(bytes, at + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && at + 4 + length <= end && length >= 8) {
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            const int components = uchar(bytes.at(at + 9));
            int hMax = 1;
            int vMax = 1;
            for (int c = 0; c < components && at + 11 + 3 * c < end; ++c) {
                const uchar sampling = uchar(bytes.at(at + 11 + 3 * c));
                hMax = qMax(hMax, sampling >> 4);
                vMax = qMax(vMax, sampling & 0x0F);
            }
            const qint64 width = header.size.width();
            const qint64 height = header.size.height();
            for (int c = 0; c < components && at + 11 + 3 * c < end; ++c) {
                const uchar sampling = uchar(bytes.at(at + 11 + 3 * c));
                const qint64 h = qMax(1, sampling >> 4);
                const qint64 v = qMax(1, sampling & 0x0F);
                const qint64 blocksWide = ((width * h + hMax - 1) / hMax + 7) / 8;
                const qint64 blocksHigh = ((height * v + vMax - 1) / vMax + 7) / 8;
                coefficientBytes += blocksWide * blocksHigh * 64 * 2;
            }
        }
        at += 2 + length;
        if (marker == 0xDA) {
            ++scans;
            // The scan's data runs to the next marker that is not a stuffed
            // byte or a restart.
            while (at + 1 < end) {
                if (uchar(bytes.at(at)) == 0xFF) {
                    const uchar next = uchar(bytes.at(at + 1));
                    if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                        break;
                }
                ++at;
            }
        }
    }
    header.decodesWhole = progressive || scans > 1;
    if (header.decodesWhole)
        header.wholeBytes = coefficientBytes;
}

PictureHeader headerOf(QImageReader &reader, const QByteArray &bytes)
{
    PictureHeader header;
    header.dataBytes = bytes.size();
    header.format = reader.format().toLower();
    if (header.format.isEmpty() || isVectorFormat(header.format)) {
        header.format.clear();
        header.refusal = PictureRefusal::NotAPicture;
        return header;
    }
    // Only formats whose header declares their size: for the others, the
    // cost is not known before decoding.
    header.size = reader.supportsOption(QImageIOHandler::Size) ? reader.size() : QSize();
    if (header.format == "gif")
        header.size = header.size.expandedTo(gifScreen(bytes));
    else if (header.format == "ico" || header.format == "cur")
        header.size = iconSize(bytes);
    if (!header.size.isValid() || header.size.isEmpty()) {
        header.refusal = PictureRefusal::NoSize;
        return header;
    }
    if (header.format == "png") {
        judgePng(bytes, header);
    } else if (header.format == "jpeg") {
        judgeJpeg(bytes, header);
    } else {
        // Qt's GIF reader keeps a second picture of the screen's size for
        // the frames that follow.
        header.decodesWhole = true;
        header.wholeBytes = header.pixels() * (header.format == "gif" ? 8 : 4);
    }
    if (header.pixels() > MaxPicturePixels)
        header.refusal = PictureRefusal::TooManyPixels;
    else if (header.decodesWhole && header.pixels() > MaxWholeDecodePixels)
        header.refusal = PictureRefusal::TooLargeWhole;
    else if (header.wholeBytes > MaxDecoderBytes)
        header.refusal = PictureRefusal::TooCostly;
    else
        header.refusal = PictureRefusal::None;
    return header;
}

// The bytes of a picture as the decoder sees them: once the time is spent or
// the decode is cancelled, every read fails, so the decoder ends at its next
// read instead of running on.
class BoundedDevice : public QIODevice
{
public:
    BoundedDevice(const QByteArray &bytes, int timeMs, const std::atomic<bool> *cancel)
        : m_bytes(bytes)
        , m_deadline(timeMs)
        , m_cancel(cancel)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    PictureRefusal stopped() const { return m_stopped; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancel && m_cancel->load()) {
            m_stopped = PictureRefusal::Cancelled;
            return -1;
        }
        if (m_deadline.hasExpired()) {
            m_stopped = PictureRefusal::TimedOut;
            return -1;
        }
        const qint64 count = qBound<qint64>(0, m_bytes.size() - pos(), maxSize);
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
    const QDeadlineTimer m_deadline;
    const std::atomic<bool> *m_cancel;
    PictureRefusal m_stopped = PictureRefusal::None;
};

std::atomic<int> g_workerTimeMs{0};

struct DecodeJob
{
    QByteArray bytes;
    QSize box;
    PictureFit fit = PictureFit::KeepAspect;
    qint64 cost = 0;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::function<void(DecodedPicture)> answer; // runs on the worker
};

// The decoding workers: a line of waiting decodes per context, the lines
// taking turns, and never more started than the threads and the bytes allow.
class DecodeLines
{
public:
    static DecodeLines &instance()
    {
        static DecodeLines *lines = new DecodeLines;
        return *lines;
    }

    void submit(const void *line, DecodeJob job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto &waiting = m_lines[line];
        if (waiting.empty())
            m_turns.push_back(line);
        waiting.push_back(std::move(job));
        startLocked();
    }

    qint64 held()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }

    qint64 most(bool reset)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 most = m_most;
        if (reset)
            m_most = m_held;
        return most;
    }

private:
    DecodeLines()
        : m_pool(new WorkQueue("kwPictureDecode", PictureDecodeThreads, QCoreApplication::instance()))
    {
    }

    // The next line in turn starts its first decode when a thread is free and
    // the decode fits in what the workers may hold; one that does not fit
    // waits for the running ones, so a large picture is not passed over for
    // good.
    void startLocked()
    {
        while (m_running < PictureDecodeThreads && !m_turns.empty()) {
            const void *line = m_turns.front();
            auto &waiting = m_lines[line];
            const qint64 cost = waiting.front().cost;
            if (m_running > 0 && m_held + cost > MaxDecoderBytes)
                return;
            DecodeJob job = std::move(waiting.front());
            waiting.pop_front();
            m_turns.pop_front();
            if (waiting.empty())
                m_lines.erase(line);
            else
                m_turns.push_back(line);
            ++m_running;
            m_held += cost;
            m_most = qMax(m_most, m_held);
            m_pool->post([this, job = std::move(job)]() mutable {
                DecodedPicture decoded;
                if (job.cancelled->load()) {
                    decoded.refusal = PictureRefusal::Cancelled;
                } else {
                    const int timeMs = g_workerTimeMs.load();
                    decoded = decodePicture(job.bytes, job.box, job.fit, timeMs > 0 ? timeMs : PictureDecodeTimeMs,
                                            job.cancelled.get());
                }
                job.bytes.clear();
                finished(job.cost);
                job.answer(std::move(decoded));
            });
        }
    }

    void finished(qint64 cost)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        m_held -= cost;
        startLocked();
    }

    std::mutex m_mutex;
    std::deque<const void *> m_turns;
    std::unordered_map<const void *, std::deque<DecodeJob>> m_lines;
    int m_running = 0;
    qint64 m_held = 0;
    qint64 m_most = 0;
    WorkQueue *m_pool = nullptr;
};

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
        return QStringLiteral("too large for a picture decoded whole");
    case PictureRefusal::Undecodable:
        return QStringLiteral("does not decode");
    case PictureRefusal::OverBudget:
        return QStringLiteral("no room among the pictures on screen");
    case PictureRefusal::TooCostly:
        return QStringLiteral("its decoding would hold too much");
    case PictureRefusal::TimedOut:
        return QStringLiteral("took too long to decode");
    case PictureRefusal::Cancelled:
        return QStringLiteral("its window went");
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
    return headerOf(reader, bytes);
}

qint64 decoderBytes(const PictureHeader &header, const QSize &target)
{
    const qint64 targetPixels = qint64(qMax(0, target.width())) * qMax(0, target.height());
    qint64 rows = 0;
    // libjpeg scales by 1/2, 1/4 or 1/8 at most, to no less than the target;
    // the rest is scaled afterwards from that picture.
    if (header.format == "jpeg" && target != header.size)
        rows = qBound(header.pixels() / 64, 4 * targetPixels, header.pixels());
    return header.wholeBytes + 4 * (rows + targetPixels);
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

namespace {

QSize decodeTarget(const PictureHeader &header, const QSize &box, PictureFit fit)
{
    QSize target = pictureFitSize(header.size, box);
    if (fit == PictureFit::Fill && target != header.size)
        target = box;
    return target;
}

} // namespace

DecodedPicture decodePicture(const QByteArray &bytes, const QSize &box, PictureFit fit, int timeMs,
                             const std::atomic<bool> *cancel)
{
    BoundedDevice device(bytes, timeMs, cancel);
    QImageReader reader(&device);
    prepare(reader);
    const PictureHeader header = headerOf(reader, bytes);
    DecodedPicture decoded;
    decoded.declared = header.size;
    decoded.refusal = device.stopped() != PictureRefusal::None ? device.stopped() : header.refusal;
    if (decoded.refusal != PictureRefusal::None)
        return decoded;
    const QSize target = decodeTarget(header, box, fit);
    if (target != header.size)
        reader.setScaledSize(target);
    QImage image;
    const bool read = reader.read(&image);
    // A decoder starved of its bytes may still give what it had.
    if (device.stopped() != PictureRefusal::None) {
        decoded.refusal = device.stopped();
        return decoded;
    }
    if (!read || image.isNull()) {
        decoded.refusal = PictureRefusal::Undecodable;
        return decoded;
    }
    // Formats that cannot decode scaled ignore the asked size.
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    decoded.image = std::move(image);
    decoded.refusal = PictureRefusal::None;
    return decoded;
}

bool decodesOnWorker(const PictureHeader &header)
{
    return header.pixels() > MaxGuiThreadDecodePixels || header.dataBytes > MaxGuiThreadDecodeBytes;
}

void decodePictureLater(const QByteArray &bytes, const QSize &box, PictureFit fit, QObject *context,
                        std::function<void(DecodedPicture)> done)
{
    const PictureHeader header = readPictureHeader(bytes);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Made on the GUI thread, read there only: the answer is dropped when the
    // context went meanwhile, and the decode stops at its next read.
    QPointer<QObject> alive(context);
    auto stop = std::make_shared<QMetaObject::Connection>();
    if (context)
        *stop = QObject::connect(context, &QObject::destroyed, [cancelled] { cancelled->store(true); });
    DecodeJob job;
    job.bytes = bytes;
    job.box = box;
    job.fit = fit;
    job.cost = header.ok() ? decoderBytes(header, decodeTarget(header, box, fit)) : 0;
    job.cancelled = cancelled;
    job.answer = [alive, stop, done = std::move(done)](DecodedPicture decoded) mutable {
        runOnGuiThread([alive, stop, done = std::move(done), decoded = std::move(decoded)]() mutable {
            QObject::disconnect(*stop);
            if (alive)
                done(std::move(decoded));
        });
    };
    DecodeLines::instance().submit(context, std::move(job));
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

qint64 decoderBytesHeld()
{
    return DecodeLines::instance().held();
}

qint64 mostDecoderBytesHeld(bool reset)
{
    return DecodeLines::instance().most(reset);
}

void setPictureDecodeTimeForTesting(int ms)
{
    g_workerTimeMs.store(ms);
}

QByteArray readPictureFileBytes(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    if (path.startsWith(QLatin1String(":/"))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            return QByteArray();
        return resource.read(MaxPictureBytes + 1).left(MaxPictureBytes);
    }
    // Judged on the open descriptor, before a byte is read: a FIFO or device
    // named as a picture is never read.
    QByteArray bytes;
    lv::readFile(path, MaxPictureBytes, &bytes);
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
    const PictureHeader header = headerOf(reader, bytes);
    if (!header.ok() || header.format != "gif" || header.pixels() > MaxAnimationFramePixels)
        return false;
    const int frames = reader.imageCount();
    return frames > 0 && frames <= MaxAnimationFrames;
}

} // namespace kw
