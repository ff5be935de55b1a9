#include "kwpicturedownload.h"

#include <atomic>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkReply>
#include <QSaveFile>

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
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkRequest pictureRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(pictureTransferTimeout());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QImage pictureFromReply(QNetworkReply *reply, QByteArray *body)
{
    if (reply->error() != QNetworkReply::NoError)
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
    QSaveFile out(file);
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
