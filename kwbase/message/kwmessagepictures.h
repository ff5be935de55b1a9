#pragma once

#include <string>

#include <QString>
#include <QStringList>

#include "kwpicturebudget.h"
#include "zkmessage.h"

namespace kw {

// A received message's pictures, decoded, are written up to MaxPictureBytes
// each and all together: the chat window sends no more.
// The most pictures one message carries: the chat window sends no more, and
// a receiver keeps no more (one peer's message could otherwise write
// thousands of files).
constexpr int MaxPicturesPerMessage = 20;

// The name that holds the place of a received picture that was left out: it
// never names a file (no picture is ever written under it), so the view
// shows the placeholder there, and it is stored like any other name.
inline const std::string MissingPictureName = ".";

// The file a peer's picture name may name in the picture folder: its last
// part, after "/" or "\"; empty for ".", "..", an empty name, one too long
// for a file system or one with control characters. Every name from a peer
// (received now or read back from the store) goes through here.
QString peerPictureName(const std::string &sent);

// Where the pictures of `msg` lie in `folder`, one path a picture, in order;
// an empty path where the name names no file (a picture that never came),
// so the view shows the placeholder there.
QStringList picturePaths(const ZKMessage &msg, const QString &folder);

// Writes the pictures of a received message into `folder` and leaves in the
// message those that were written, under the names they were written as; a
// picture left out keeps its place in the list as MissingPictureName (with
// no data), so every later picture keeps its position.
// A peer's name never leaves the folder (its base name only; ".", ".." and
// empty names refused), never replaces another picture (a different picture
// of the same name gets a new name), and a picture that is not Base64 or
// decodes to more than `maxBytes` is left out. Only the first `maxPictures`
// pictures of the message are looked at (the list ends after them), and
// those kept add up to at most `maxBytes`; the rest are left out with a
// warning in the log. The rest of the message stays as it came.
void keepIncomingPictures(ZKMessage &msg, const QString &folder, qint64 maxBytes = MaxPictureBytes,
                          int maxPictures = MaxPicturesPerMessage);

} // namespace kw
