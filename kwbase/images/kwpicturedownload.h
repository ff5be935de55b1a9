#pragma once

#include <QByteArray>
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
// Pictures come from addresses that peers choose: a body larger than this is
// cut off while it arrives, so none can fill memory or the disk.
constexpr qint64 MaxPictureDownloadBytes = 8 * 1024 * 1024;

// Tests shorten the time-out; 0 or less restores PictureTransferTimeoutMs.
void setPictureTimeoutForTesting(int ms);
int pictureTransferTimeout();

// Only http and https pictures are fetched.
bool isWebAddress(const QUrl &url);

// A plain GET for `url` with the time-out and without following redirects.
QNetworkRequest pictureRequest(const QUrl &url);

// A manager for picture downloads, a child of `owner`. A manager serves its
// requests on a thread of its own, which must stop before Qt's network
// statics go at the program's end, or a connection it starts then crashes;
// windows are not deleted at quit, so every picture manager still alive is
// deleted when the application object goes. Owners keep it in a QPointer.
QNetworkAccessManager *newPictureManager(QObject *owner);

// Starts the GET of pictureRequest on `manager`, aborted once its body passes
// MaxPictureDownloadBytes (declared or arrived) or it runs longer than the
// time-out in all; an aborted reply finishes with an error.
QNetworkReply *getPicture(QNetworkAccessManager *manager, const QUrl &url);

// The body of a finished reply; empty when the reply failed or did not answer
// 2xx. Decode it with kw::decodePictureSoon (kwpicturereader.h).
QByteArray pictureBody(QNetworkReply *reply);

// Writes a decoded picture: re-encoded in the format its suffix names when Qt
// can write that format; else, when it was decoded at its own size, the bytes
// as they came (an animated GIF keeps its frames), and when it was scaled, as
// PNG (readers decide by content). Writes through a temporary file, so a
// reader never sees half a picture. False for a refused picture or when
// nothing could be written.
bool savePicture(const DecodedPicture &picture, const QByteArray &body, const QString &file);

// Writes `picture` as `file` in `format` (quality as QImage::save's), mode
// 0600 through lv::SaveFile; false when anything fails, leaving no file.
bool saveImageFile(const QImage &picture, const QString &file, const char *format, int quality = -1);

} // namespace kw
