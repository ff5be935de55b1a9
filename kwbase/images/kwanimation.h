#pragma once

#include <atomic>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "kwpicturereader.h"

// The frames of a GIF animation, decoded all at once from bytes in memory so
// that playing costs no decoding and holds no file open. Runs on any thread;
// ZKMovieFactory runs it on a worker of its own.
namespace kw {

struct AnimationFrames
{
    QList<QImage> frames; // each the whole logical screen, as it shows
    QList<int> delays;    // milliseconds before the next frame, one per frame
    int loopCount = -1;   // as QImageReader::loopCount: -1 for ever, 0 once
    // None when at least the first frame was decoded. A GIF that may not play
    // (kw::mayAnimate), or whose decoding ran past its time or memory budget,
    // keeps only its first frame: it shows still.
    PictureRefusal refusal = PictureRefusal::NotAPicture;
    bool stoppedByBudget = false;

    bool ok() const { return refusal == PictureRefusal::None; }
    bool plays() const { return ok() && frames.size() > 1; }
    qint64 pixels() const;
};

// Decodes every frame of the GIF in `bytes` within `budgetMs` of work and
// kw::MaxAnimationPixels of frames. `cancel`, when given, is checked while
// the data is read and between frames: once set, decoding stops as if the
// budget were spent.
AnimationFrames decodeAnimation(const QByteArray &bytes, int budgetMs = AnimationDecodeMs,
                                const std::atomic_bool *cancel = nullptr);

// The same for a file, read whole first (kw::readPictureFileBytes) and closed
// before anything is decoded.
AnimationFrames decodeAnimationFile(const QString &path, int budgetMs = AnimationDecodeMs,
                                    const std::atomic_bool *cancel = nullptr);

} // namespace kw
