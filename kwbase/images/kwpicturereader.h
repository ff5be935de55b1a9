#pragma once

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "kwpicturebudget.h"

class QObject;

// The one reader of pictures that come from outside. It reads the header
// first, refuses what is over budget (kwpicturebudget.h) and decodes the rest
// scaled to the size it will be shown at.
namespace kw {

// Why a picture was not given; None when it was.
enum class PictureRefusal {
    None,
    NotAPicture,   // no header of a format we read (PNG, JPEG, GIF, BMP)
    NoSize,        // the header declares no usable size
    TooManyPixels, // declares more than MaxPicturePixels
    TooLargeWhole, // a format that cannot decode scaled, over MaxWholeDecodePixels
    Undecodable,   // the header was fine, the data was not (truncated, damaged)
    OverBudget,    // the window holds its MaxViewPicturePixels already
};

// A short English reason for logs and tests.
QString pictureRefusalText(PictureRefusal refusal);

// What the header of a picture declares, read without decoding it.
struct PictureHeader
{
    QByteArray format; // "png", "jpeg", "gif" or "bmp"; empty when refused as no picture
    QSize size;        // as declared
    PictureRefusal refusal = PictureRefusal::NotAPicture;

    bool ok() const { return refusal == PictureRefusal::None; }
    qint64 pixels() const { return qint64(size.width()) * size.height(); }
};

PictureHeader readPictureHeader(const QByteArray &bytes);

// A decoded picture, or a null image and the reason.
struct DecodedPicture
{
    QImage image;
    QSize declared;
    PictureRefusal refusal = PictureRefusal::NotAPicture;

    bool ok() const { return refusal == PictureRefusal::None; }
};

// The size a picture of `declared` size is shown at inside `box`: the aspect
// kept, never enlarged. An empty `box` (either side 0 or less) bounds nothing.
QSize pictureFitSize(const QSize &declared, const QSize &box);

// How a picture larger than its box is brought to it.
enum class PictureFit {
    KeepAspect, // pictureFitSize
    Fill,       // exactly the box, as the windows stretch head photos
};

// Decodes `bytes` scaled to fit `box`; a picture within the box keeps its
// size. A GIF gives its first frame. Runs on any thread.
DecodedPicture decodePicture(const QByteArray &bytes, const QSize &box = QSize(),
                             PictureFit fit = PictureFit::KeepAspect);

// Whether a picture with this header is too large to decode on the GUI thread.
bool decodesOnWorker(const PictureHeader &header);

// Decodes on a worker thread (at most PictureDecodeThreads at once) and calls
// `done` with the result on the GUI thread, unless `context` is gone by then.
// Call from the GUI thread.
void decodePictureLater(const QByteArray &bytes, const QSize &box, PictureFit fit, QObject *context,
                        std::function<void(DecodedPicture)> done);

// decodePicture on the calling thread when the header is small enough
// (decodesOnWorker), else decodePictureLater; `done` runs either way, at once
// for a picture refused by its header.
void decodePictureSoon(const QByteArray &bytes, const QSize &box, PictureFit fit, QObject *context,
                       std::function<void(DecodedPicture)> done);

// The first MaxPictureFileBytes + 1 bytes of a regular file (a link is
// followed, a FIFO or device never opened); empty when it cannot be read or
// is larger.
QByteArray readPictureFileBytes(const QString &path);

// A picture file read and decoded on the calling thread, scaled to fit `box`.
// For files that should already be small (pictures the downloaders saved,
// the login background): one declaring more than MaxGuiThreadDecodePixels is
// still decoded scaled, at a cost bounded by MaxPicturePixels.
DecodedPicture readPictureFile(const QString &path, const QSize &box, PictureFit fit = PictureFit::KeepAspect);

// Whether the GIF in `bytes` may play: frames within MaxAnimationFramePixels,
// at most MaxAnimationFrames of them.
bool mayAnimate(const QByteArray &bytes);

// Decoded pixels one window holds: pictures are charged as they are shown and
// refused once the budget would be passed. GUI thread only.
class PictureAccount
{
public:
    explicit PictureAccount(qint64 budget = MaxViewPicturePixels) : m_budget(budget) {}

    // Charges a picture of `size`; false (and nothing charged) when it does
    // not fit in what is left.
    bool take(const QSize &size);
    void giveBack(const QSize &size);
    void reset() { m_used = 0; }
    qint64 used() const { return m_used; }
    qint64 budget() const { return m_budget; }

private:
    qint64 m_budget;
    qint64 m_used = 0;
};

} // namespace kw
