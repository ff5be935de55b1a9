#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include "kwpicturereader.h"

// Pictures on chat surfaces (message views, input box, sending). Every picture
// such a surface shows or sends goes through these few rules, so that a name in
// a document never reaches a file outside the two chat folders.
namespace kw {

// The image name under which a picture file stands in a chat document:
// QUrl::fromLocalFile(path) as text ("file:///…", reserved characters
// percent-encoded). Emoticons and received, pasted and picked pictures all use it.
QString chatImageName(const QString &path);

// The file an image name stands for (QUrl::toLocalFile); empty for a name that
// is no local file (http, qrc, relative names).
QString chatImagePath(const QString &imageName);

// The emoticon folder: "emo" beside the program, with a final "/".
QString emoticonFolder();
// Tests point the emoticon folder elsewhere (with a final "/"); an empty
// path restores the program's own.
void setEmoticonFolderForTesting(const QString &folder);

// The one rule for which pictures a chat surface may show or send: a regular
// file (not a link, FIFO or device) lying directly in the temporary folder or
// in the emoticon folder, of at most MaxPictureBytes. Looks at the entry
// only; opens nothing.
bool isChatPicture(const QString &path);

// The bytes of a picture allowed by isChatPicture, read without following a
// link and without blocking; empty when it is not allowed or cannot be read.
QByteArray readChatPicture(const QString &path);

// The box a chat picture is shown in when its view gives none: the most any
// picture file on a chat surface is decoded at.
QSize defaultChatPictureBox();

// What loadResource of every chat text view answers for names that are not
// picture files (loadChatPicture is for those): a ":/" resource as an image;
// an allowed picture file decoded through kw::decodePicture, scaled to fit
// `box`. Anything else (other files, FIFOs, network addresses, style sheets)
// and a refused picture give an empty value that is not null, so that Qt does
// not go and read the name itself.
QVariant loadChatResource(int type, const QUrl &name, const QSize &box = defaultChatPictureBox());

// A picture a chat view shows, as far as it can be had at once.
struct ChatPictureLoad
{
    // The picture, when it was decoded at once; null otherwise.
    QImage shown;
    // Why the picture is not shown; None when it is or will be.
    PictureRefusal refusal = PictureRefusal::NotAPicture;
    // The size it is laid out at: at most `box` (aspect kept, never
    // enlarged). Invalid when refused by its header.
    QSize size;
    // Too large to decode on the GUI thread: decode `bytes` to `size` on a
    // worker (kw::decodePictureLater) and show that.
    bool decodeLater = false;
    QByteArray bytes;
};

// Reads a picture file allowed by isChatPicture for a chat view and judges
// it by its header. With `decode`, a picture small enough for the GUI thread
// is decoded at once (into `shown`); a larger one is left to a worker. Refused
// (with the reason) when it is not allowed, not a picture or over the
// reader's budgets. The caller charges what it keeps to the client's
// PictureAccount.
ChatPictureLoad loadChatPicture(const QString &path, const QSize &box, bool decode = true);

// The image shown for anything a chat surface may not load: 1 × 1, transparent.
QImage refusedChatPicture();

// The size of a picture file that lies where isChatPicture looks (a regular
// file directly in one of the two chat folders), whatever its size; -1 for
// anything else. Lets a sender tell a picture too large from one it may not
// read at all.
qint64 chatPictureSize(const QString &path);

// Why a picture the user picked was not taken.
enum class PickedPicture { Copied, NotAPicture, TooLarge, Unreadable, NotWritten };

// Copies a picture file the user picked (in a file dialog) into the temporary
// folder as a new file named by a braced UUID with the picture's own suffix,
// so that it falls under isChatPicture. The file is checked before anything
// is copied: a regular file (a FIFO or device is never read), of a picture
// suffix the dialog offers (png, gif, jpg, bmp), not empty and of at most
// kw::MaxPictureBytes (what receivers keep). `copied` gets the new file's path.
PickedPicture copyPickedPicture(const QString &source, QString *copied);

} // namespace kw
