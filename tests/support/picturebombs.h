#pragma once

#include <QByteArray>
#include <QSize>

// Pictures whose bytes are few and whose declared pixels are many, made in
// the test: what a hostile peer or server sends.
namespace lvtest {

// A PNG declaring `width` × `height` pixels whose rows are all zero, so it
// deflates to almost nothing: 8-bit RGB (5,600 × 5,600 is about 90 KB), or
// 1-bit grey (far smaller still) for pictures only their header matters for.
QByteArray bombPng(int width, int height, bool oneBitGrey = false);

// A small JPEG whose frame header declares `width` × `height`; the data that
// follows is that of a 16 × 16 picture.
QByteArray bombJpeg(int width, int height);

// A PNG of `width` × `height` zero pixels (8-bit RGB) stored interlaced
// (Adam7): the decoder holds it whole, whatever size is asked for.
QByteArray interlacedPng(int width, int height);

// A progressive JPEG of `width` × `height` pixels (4:2:0) whose last scan
// is sent `repeats` more times before its end: each repeat costs the decoder
// a pass over the whole picture. With `declared` set, the frame header
// declares that size instead, over the data of the smaller picture.
QByteArray progressiveJpeg(int width, int height, int repeats = 0, QSize declared = QSize());

// An icon whose directory says 16 × 16 and whose one image is `png`.
QByteArray iconWithPng(const QByteArray &png);

// A GIF whose logical screen is `width` × `height`, with `frames` frames of
// 1 × 1 pixel, 10 ms apart.
QByteArray gifBytes(int width, int height, int frames = 1);

// A GIF of `frames` frames of `width` × `height` (100 ms apart, looping) in
// which frame `costlyFrame` (counted from 0) holds about `dataBytes` of image
// data that spell far more pixels than the frame has: each twelve bits name
// a string of some 4,000 pixels, all of which a decoder works through. The
// other frames are plain. -1 makes none costly.
QByteArray costlyGif(int width, int height, int frames, int costlyFrame, int dataBytes);

} // namespace lvtest
