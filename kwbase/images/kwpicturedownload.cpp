#include "kwpicturedownload.h"

#include <atomic>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "lvatomicfile.h"
#include "lvweb.h"

namespace kw {

namespace {
std::atomic<int> g_testTimeout{0};
}

void setPictureTimeoutForTesting(int ms)
{
    g_testTimeout = ms;
}

int pictureTransferTimeout()
{
    const int t = g_testTimeout;
    return t > 0 ? t : PictureTransferTimeoutMs;
}

bool isWebAddress(const QUrl &url)
{
    return lv::isWebAddress(url);
}

QNetworkRequest pictureRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(pictureTransferTimeout());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QNetworkReply *getPicture(QNetworkAccessManager *manager, const QUrl &url)
{
    QNetworkReply *reply = manager->get(pictureRequest(url));
    // The request's own time-out counts only silence; this one counts the whole.
    QTimer::singleShot(pictureTransferTimeout(), reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if ((received > MaxPictureDownloadBytes || total > MaxPictureDownloadBytes) && reply->isRunning())
            reply->abort();
    });
    return reply;
}

QImage pictureFromReply(QNetworkReply *reply, QByteArray *body)
{
    if (reply->error() != QNetworkReply::NoError || reply->bytesAvailable() > MaxPictureDownloadBytes)
        return QImage();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        return QImage();
    const QByteArray bytes = reply->readAll();
    if (body)
        *body = bytes;
    return QImage::fromData(bytes);
}

bool savePicture(const QImage &picture, const QByteArray &body, const QString &file)
{
    if (picture.isNull() || file.isEmpty())
        return false;
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    lv::SaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix)) {
        if (!picture.save(&out, suffix.constData()))
            return false;
    } else if (out.write(body) != body.size()) {
        return false;
    }
    return out.commit();
}

} // namespace kw
