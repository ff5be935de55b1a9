#include "kwanimation.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImageReader>

namespace kw {

namespace {

// Bytes in memory that stop answering once the time is spent or decoding is
// called off. The GIF reader asks for its data a few KiB at a time, so even
// data that spells millions of pixels per KiB is cut off soon after.
class DeadlineBuffer : public QBuffer
{
public:
    DeadlineBuffer(const QByteArray &bytes, QDeadlineTimer deadline, const std::atomic_bool *cancel)
        : m_deadline(deadline)
        , m_cancel(cancel)
    {
        setData(bytes);
    }

    bool spent() const { return m_deadline.hasExpired() || (m_cancel && m_cancel->load()); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (spent())
            return -1;
        return QBuffer::readData(data, maxSize);
    }

private:
    QDeadlineTimer m_deadline;
    const std::atomic_bool *m_cancel;
};

// What browsers do with the delays of old GIFs: "as fast as you can" is a
// tenth of a second.
int frameDelay(int delay)
{
    return delay <= 10 ? 100 : delay;
}

} // namespace

qint64 AnimationFrames::pixels() const
{
    qint64 sum = 0;
    for (const QImage &frame : frames)
        sum += qint64(frame.width()) * frame.height();
    return sum;
}

AnimationFrames decodeAnimation(const QByteArray &bytes, int budgetMs, const std::atomic_bool *cancel)
{
    AnimationFrames out;
    const PictureHeader header = readPictureHeader(bytes);
    if (!header.ok() || header.format != "gif") {
        out.refusal = header.ok() ? PictureRefusal::NotAPicture : header.refusal;
        return out;
    }
    // Too large or too long to play: the still picture is the reader's, as
    // for any other picture.
    if (!mayAnimate(bytes)) {
        out.refusal = PictureRefusal::TooLargeWhole;
        return out;
    }
    DeadlineBuffer device(bytes, QDeadlineTimer(budgetMs), cancel);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&device, "gif");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    out.loopCount = reader.loopCount();
    qint64 pixels = 0;
    for (;;) {
        if (device.spent()) {
            out.stoppedByBudget = true;
            break;
        }
        QImage frame;
        if (!reader.read(&frame) || frame.isNull()) {
            // Cut off in the middle of a frame: that frame is lost, and so is
            // the motion.
            if (device.spent())
                out.stoppedByBudget = true;
            break;
        }
        const qint64 framePixels = qint64(frame.width()) * frame.height();
        if (!out.frames.isEmpty() && pixels + framePixels > MaxAnimationPixels) {
            out.stoppedByBudget = true;
            break;
        }
        pixels += framePixels;
        out.frames.append(frame);
        out.delays.append(frameDelay(reader.nextImageDelay()));
        if (out.frames.size() >= MaxAnimationFrames)
            break;
        if (!reader.canRead()) {
            out.stoppedByBudget = device.spent();
            break;
        }
    }
    if (out.frames.isEmpty()) {
        out.refusal = out.stoppedByBudget ? PictureRefusal::OverBudget : PictureRefusal::Undecodable;
        out.delays.clear();
        return out;
    }
    if (out.stoppedByBudget) {
        out.frames.resize(1);
        out.delays.resize(1);
    }
    out.refusal = PictureRefusal::None;
    return out;
}

AnimationFrames decodeAnimationFile(const QString &path, int budgetMs, const std::atomic_bool *cancel)
{
    const QByteArray bytes = readPictureFileBytes(path);
    if (bytes.isEmpty() || bytes.size() > MaxPictureBytes) {
        AnimationFrames out;
        out.refusal = PictureRefusal::NotAPicture;
        return out;
    }
    return decodeAnimation(bytes, budgetMs, cancel);
}

} // namespace kw
