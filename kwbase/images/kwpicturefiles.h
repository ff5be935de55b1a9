#pragma once

#include <QString>

namespace kw {

// The one mapping from a downloaded picture's address to its local file in the
// temporary folder. The file name carries a digest of the whole address, so two
// addresses that end in the same segment never share (and overwrite) a file,
// and keeps the address's own file name (query cut off) for its suffix.
QString localPictureFile(const QString &address);

// The same for head photos, in the head-photo folder. The digest covers the
// address up to its last "/", so an avatar and its 22-pixel variant from the
// same folder share a prefix and a "?v=" refresh replaces the earlier file.
// The name ends in the address's file name cut before "?".
QString localHeadPhotoFile(const QString &address);

// The local file of the `size`-pixel variant (22 or 60) of a card's avatar
// address "<folder>/<base>_60.<ext>[?query]": the file that localHeadPhotoFile
// gives for "<folder>/<base>_<size>.<ext>". Empty for an empty address.
QString localHeadPhotoVariant(const QString &avatar, int size);

// The side a head photo of `address` is shown and kept at: SmallHeadPhotoSide
// for the "_22" variant, HeadPhotoSide for any other.
int headPhotoSide(const QString &address);

} // namespace kw
