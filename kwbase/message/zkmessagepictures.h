#pragma once

#include <QString>

#include "zkmessage.h"

namespace kw {

// Largest picture of a received message, decoded, that is written to disk.
constexpr qint64 MaxPictureBytes = 8 * 1024 * 1024;

// Writes the pictures of a received message into `folder` and leaves in the
// message only those that were written, under the names they were written as.
// A peer's name never leaves the folder (its base name only; ".", ".." and
// empty names refused), never replaces another picture (a different picture
// of the same name gets a new name), and a picture that is not Base64 or
// decodes to more than MaxPictureBytes is left out; the rest of the message
// stays as it came.
void keepIncomingPictures(ZKMessage &msg, const QString &folder, qint64 maxBytes = MaxPictureBytes);

} // namespace kw
