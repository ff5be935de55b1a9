#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include "kwpicturereader.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kw {

// A picture download that has not finished after this long is abandoned, so
// that a silent or trickling server never leaves a window waiting.
constexpr int PictureTransferTimeoutMs = 30000;

// Tests shorten the time-out; 0 or less restores PictureTransferTimeoutMs.
void setPictureTimeoutForTesting(int ms);
int pictureTransferTimeout();

// Only http and https pictures are fetched.
bool isWebAddress(const QUrl &url);

// A plain GET for `url` with the time-out and without following redirects.
QNetworkRequest pictureRequest(const QUrl &url);

// What every picture download in flight holds together (head photos,
// message-centre pictures, game icons, the card photo, chat pictures),
// counted from the first byte received until the picture has been decoded
// and written. A download whose next bytes would pass it is cut, unless
// another holds more: then that one is cut first, so one endless body cannot
// starve small pictures. A cut download fails like any other (placeholder,
// head photo asked for again next round).
constexpr qint64 MaxDownloadBytesInFlight = 32 * 1024 * 1024;

// Tests shrink the budget; 0 or less restores MaxDownloadBytesInFlight.
void setDownloadBudgetForTesting(qint64 bytes);
qint64 downloadBudget();
// Bytes held by all downloads now, and the most they held at once since the
// last resetDownloadPeakForTesting.
qint64 downloadBytesHeld();
qint64 downloadBytesPeak();
void resetDownloadPeakForTesting();
// Called on the GUI thread each time the memory freed by downloads goes back
// to the system: a second after they gave their bytes back, and again after
// one that still held bytes then has given them back.
void setMemoryReturnHookForTesting(std::function<void()> hook);

// The one manager every picture download goes through, a child of the
// application object: its one network thread serves every window, however
// many ask. It is deleted when the application object goes (before Qt's
// network statics, which a connection started later would crash on); null
// from then on and before there is an application object. GUI thread only.
QNetworkAccessManager *pictureManager();

// Starts the GET of pictureRequest on pictureManager() (lv::BoundedGet),
// aborted once its body passes MaxPictureBytes (declared or arrived), when
// the budget of downloads in flight cuts it, or when it runs longer than the
// time-out in all; an aborted reply finishes with an error. Null when there is no
// manager. Whoever asks connects to the reply's finished() and deletes the
// reply (deleteLater) once it is handled or no longer wanted.
QNetworkReply *getPicture(const QUrl &url);

// The body of a finished reply and its charge on the budget of downloads in
// flight: the bytes count until the last copy of `charge` goes, so keep it
// beside the bytes while they are decoded.
struct PictureBody
{
    QByteArray bytes; // empty when the reply failed or did not answer 2xx
    std::shared_ptr<const void> charge;
};
PictureBody takePictureBody(QNetworkReply *reply);

// Writes a decoded picture: re-encoded in the format its suffix names when Qt
// can write that format; else, when it was decoded at its own size, the bytes
// as they came (an animated GIF keeps its frames), and when it was scaled, as
// PNG (readers decide by content). Writes through a temporary file, so a
// reader never sees half a picture. False for a refused picture or when
// nothing could be written.
bool savePicture(const DecodedPicture &picture, const QByteArray &body, const QString &file);

// Writes a head photo as a `side` × `side` square: the picture fitted inside
// it with its aspect kept and centred, the bands transparent (white where the
// format the suffix names keeps no transparency). A picture already that
// square is written as savePicture writes it.
bool saveHeadPhoto(const DecodedPicture &picture, const QByteArray &body, int side, const QString &file);

// The picture fitted inside a `side` × `side` square as saveHeadPhoto makes
// it, on `background`.
QImage squareHeadPhoto(const QImage &picture, int side, const QColor &background);

// Writes `picture` as `file` in `format` (quality as QImage::save's), mode
// 0600 through lv::SaveFile; false when anything fails, leaving no file.
bool saveImageFile(const QImage &picture, const QString &file, const char *format, int quality = -1);

} // namespace kw
