#pragma once

#include <QtGlobal>

#include "lvfilelimits.h"

// What a picture from outside (a peer's chat picture, a head photo, a notice
// picture or icon, a game icon, the login background, a GIF's frames) may cost
// once decoded. A picture's bytes say little: a 122 KB PNG can declare
// 5,600 × 5,600 pixels, 125 MB decoded. Every such picture goes through
// kw::readPictureHeader / kw::decodePicture (kwpicturereader.h), which holds
// it to these budgets.
namespace kw {

// A picture that declares more pixels than this is refused outright: even
// decoded scaled it costs the decoder this many pixels of work (about a
// second at 50 million).
constexpr qint64 MaxPicturePixels = 50'000'000;

// Pictures the decoder holds whole before they are scaled (GIF, BMP, ICO and
// the other formats that cannot decode scaled, a progressive or multi-scan
// JPEG, an interlaced PNG): beyond this many pixels (64 MB) they are refused.
constexpr qint64 MaxWholeDecodePixels = 4096 * 4096;

// What the decoding workers together hold at a time, as judged from the
// headers (kw::decoderBytes): a decode waits until it fits, and a picture
// whose decoding alone would hold more is refused.
constexpr qint64 MaxDecoderBytes = 96 * 1024 * 1024;

// A decode stops (and its picture is refused) once it has run this long: a
// picture of a few hundred kilobytes can repeat its last JPEG scan a
// thousand times and keep a worker busy for minutes.
constexpr int PictureDecodeTimeMs = 5000;

// A picture declaring more pixels than this is decoded on a worker thread,
// never on the GUI thread; smaller ones (emoticons, head photos of the size
// shown) take well under a millisecond.
constexpr qint64 MaxGuiThreadDecodePixels = 512 * 512;

// Nor is a picture of more bytes than this: the work of a decoder follows
// its data, and a small GIF frame can spell millions of pixels (about 6 s of
// decoding a megabyte); this many bytes take well under the 200 ms a window
// may go unanswered.
constexpr qint64 MaxGuiThreadDecodeBytes = 16 * 1024;

// Worker threads that decode: few, so that the pictures being decoded at
// once stay few too.
constexpr int PictureDecodeThreads = 2;

// Decoded pixels the chat pictures of the whole client hold at a time (64 MB
// at four bytes a pixel). Past it the pictures shown least recently and off
// screen are let go, and decoded again when they come back into view.
constexpr qint64 MaxDecodedPicturePixels = 16'000'000;

// A chat picture is shown at most this high (and at most as wide as its view).
constexpr int MaxChatPictureHeight = 4096;

// A GIF plays only when its frames are at most this many pixels and it has at
// most MaxAnimationFrames frames; otherwise its first frame shows as a still.
constexpr qint64 MaxAnimationFramePixels = 400 * 400;
constexpr int MaxAnimationFrames = 500;

// An animation's frames are all decoded once, on a worker of their own
// (AnimationDecodeThreads), from bytes in memory. A GIF whose data takes longer
// than AnimationDecodeMs (its data can spell far more pixels than its frames
// hold), or whose frames add up to more than MaxAnimationPixels (16 MB),
// shows its first frame still; one whose first frame alone is past the time
// is not animated at all.
constexpr int AnimationDecodeThreads = 1;
constexpr int AnimationDecodeMs = 1000;
constexpr qint64 MaxAnimationPixels = 4'000'000;
// Frames held by all animations of the client together (96 MB); an
// animation decoded past it keeps only its first frame.
constexpr qint64 MaxHeldAnimationPixels = 24'000'000;
// Animations stepping at once in the whole client; each plays only while it
// is on screen in a shown window. Past it, the others stay on their frame
// until one stops.
constexpr int MaxPlayingAnimations = 24;

// Head photos are kept at the sizes the windows show them: the "_22" variant
// at 22 × 22, every other at 60 × 60.
constexpr int HeadPhotoSide = 60;
constexpr int SmallHeadPhotoSide = 22;

// Downloaded pictures other than head photos (notice pictures, game icons,
// the picture of a chat partner's card) are kept at most this wide and high.
constexpr int MaxKeptPictureSide = 1024;

// The login background is painted at its own size, clipped to the window's
// 800 × 440. One declaring more than MaxLoginBackgroundPixels (8 MB decoded)
// is decoded scaled, just covering the window, so that it never holds more.
constexpr int LoginBackgroundWidth = 800;
constexpr int LoginBackgroundHeight = 440;
constexpr qint64 MaxLoginBackgroundPixels = 1920 * 1080;

// The one cap on a picture's bytes, wherever they come from.
using lv::MaxPictureBytes;

} // namespace kw
