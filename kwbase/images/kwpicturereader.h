#pragma once

#include <atomic>
#include <functional>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "kwpictureaccount.h"
#include "kwpicturebudget.h"

class QObject;

// The one reader of pictures that come from outside. It reads the header
// first, refuses what is over budget (kwpicturebudget.h) and decodes the rest
// scaled to the size it will be shown at.
namespace kw {

// Why a picture was not given; None when it was.
enum class PictureRefusal {
    None,
    NotAPicture,   // no header of a raster format we read (SVG and the like included)
    NoSize,        // the header declares no usable size
    TooManyPixels, // declares more than MaxPicturePixels
    TooLargeWhole, // decoded whole (decodesWhole), over MaxWholeDecodePixels
    Undecodable,   // the header was fine, the data was not (truncated, damaged)
    OverBudget,    // no room among the decoded pictures: all of them are on screen
    TooCostly,     // its decoding alone would hold more than MaxDecoderBytes
    TimedOut,      // decoding ran past PictureDecodeTimeMs
    Cancelled,     // decoding was stopped because its window went
};

// A short English reason for logs and tests.
QString pictureRefusalText(PictureRefusal refusal);

// What the header of a picture declares, read without decoding it.
struct PictureHeader
{
    QByteArray format; // Qt's name of the format ("png", "jpeg", "ico", …); empty when no picture
    QSize size;        // as declared (an icon: its first image, the one read)
    PictureRefusal refusal = PictureRefusal::NotAPicture;
    // The decoder holds the whole picture, whatever size is asked for: every
    // format but PNG and JPEG, and a progressive or multi-scan JPEG (its
    // coefficients) or an interlaced PNG.
    bool decodesWhole = false;
    // What the decoder holds whatever size is asked for: the whole picture,
    // or a JPEG's coefficients; 0 for a picture read row by row.
    qint64 wholeBytes = 0;
    // The bytes of the file: what a decoder works through, whatever the
    // pixels they spell.
    qint64 dataBytes = 0;

    bool ok() const { return refusal == PictureRefusal::None; }
    qint64 pixels() const { return qint64(size.width()) * size.height(); }
};

PictureHeader readPictureHeader(const QByteArray &bytes);

// Bytes the decoder holds while decoding a picture with `header` to `target`:
// wholeBytes, the JPEG's scaled rows and the picture given back.
qint64 decoderBytes(const PictureHeader &header, const QSize &target);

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
// size. A GIF gives its first frame. Runs on any thread. The decoder is
// starved of bytes (and the picture refused) once `timeMs` have passed or
// `cancel` is set.
DecodedPicture decodePicture(const QByteArray &bytes, const QSize &box = QSize(),
                             PictureFit fit = PictureFit::KeepAspect, int timeMs = PictureDecodeTimeMs,
                             const std::atomic<bool> *cancel = nullptr);

// Whether a picture with this header is too large, or its data too long, to
// decode on the GUI thread.
bool decodesOnWorker(const PictureHeader &header);

// Decodes on a worker thread and calls `done` with the result on the GUI
// thread, unless `context` is gone by then; a decode still waiting or running
// when `context` goes is stopped. At most PictureDecodeThreads decode at once,
// holding at most MaxDecoderBytes together; each context has a line of its
// own, and the lines take turns, so one sender's slow pictures never hold back
// the pictures of another. Call from the GUI thread.
void decodePictureLater(const QByteArray &bytes, const QSize &box, PictureFit fit, QObject *context,
                        std::function<void(DecodedPicture)> done);

// What the workers hold now, and the most they held since the last call with
// `reset`, as judged by decoderBytes.
qint64 decoderBytesHeld();
qint64 mostDecoderBytesHeld(bool reset = false);
// Decodes on the workers run at most `ms` from now on; 0 restores PictureDecodeTimeMs.
void setPictureDecodeTimeForTesting(int ms);

// decodePicture on the calling thread when the header is small enough
// (decodesOnWorker), else decodePictureLater; `done` runs either way, at once
// for a picture refused by its header.
void decodePictureSoon(const QByteArray &bytes, const QSize &box, PictureFit fit, QObject *context,
                       std::function<void(DecodedPicture)> done);

// The first MaxPictureBytes + 1 bytes of a regular file (a link is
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

} // namespace kw
