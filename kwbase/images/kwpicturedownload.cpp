#include "kwpicturedownload.h"

#include <atomic>

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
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

namespace {

// Every picture manager made, for the application object's last moments.
// Made in the GUI thread and deleted there: no lock.
QList<QPointer<QNetworkAccessManager>> *g_pictureManagers = nullptr;

void deletePictureManagers()
{
    if (!g_pictureManagers)
        return;
    const QList<QPointer<QNetworkAccessManager>> managers = std::move(*g_pictureManagers);
    g_pictureManagers->clear();
    // Each takes its replies along and waits for its thread to end.
    for (const QPointer<QNetworkAccessManager> &manager : managers)
        delete manager.data();
}

} // namespace

QNetworkAccessManager *newPictureManager(QObject *owner)
{
    auto *manager = new QNetworkAccessManager(owner);
    if (!g_pictureManagers) {
        g_pictureManagers = new QList<QPointer<QNetworkAccessManager>>;
        qAddPostRoutine(deletePictureManagers);
    }
    g_pictureManagers->removeAll(nullptr);
    g_pictureManagers->append(manager);
    return manager;
}

namespace {

// The body of a picture download as it arrives, kept beside its reply.
class PictureBody : public QObject
{
public:
    explicit PictureBody(QObject *reply) : QObject(reply) {}
    QByteArray bytes;
};

PictureBody *bodyOf(QNetworkReply *reply)
{
    for (QObject *child : reply->children()) {
        if (auto *body = dynamic_cast<PictureBody *>(child))
            return body;
    }
    return nullptr;
}

// How far the network thread may read ahead of us.
constexpr qint64 PictureReadStepBytes = 256 * 1024;

} // namespace

QNetworkReply *getPicture(QNetworkAccessManager *manager, const QUrl &url)
{
    QNetworkReply *reply = manager->get(pictureRequest(url));
    // Read as it comes, in bounded steps. Unbounded, the network thread reads
    // an endless body as fast as it streams in and gets to the abort only much
    // later, while every other download of the same manager waits.
    reply->setReadBufferSize(PictureReadStepBytes);
    auto *body = new PictureBody(reply);
    QObject::connect(reply, &QNetworkReply::readyRead, body, [reply, body] {
        body->bytes += reply->readAll();
        if (body->bytes.size() > MaxPictureDownloadBytes && reply->isRunning())
            reply->abort();
    });
    // The request's own time-out counts only silence; this one counts the whole.
    QTimer::singleShot(pictureTransferTimeout(), reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64, qint64 total) {
        if (total > MaxPictureDownloadBytes && reply->isRunning())
            reply->abort();
    });
    return reply;
}

QByteArray pictureBody(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        return QByteArray();
    QByteArray bytes;
    if (PictureBody *kept = bodyOf(reply))
        bytes = std::move(kept->bytes);
    if (reply->bytesAvailable() > MaxPictureDownloadBytes - bytes.size())
        return QByteArray();
    bytes += reply->readAll();
    return bytes;
}

bool savePicture(const DecodedPicture &picture, const QByteArray &body, const QString &file)
{
    if (!picture.ok() || picture.image.isNull() || file.isEmpty())
        return false;
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    lv::SaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix)) {
        if (!picture.image.save(&out, suffix.constData()))
            return false;
    } else if (picture.image.size() == picture.declared) {
        if (out.write(body) != body.size())
            return false;
    } else if (!picture.image.save(&out, "png")) {
        return false;
    }
    return out.commit();
}

bool saveImageFile(const QImage &picture, const QString &file, const char *format, int quality)
{
    if (picture.isNull() || file.isEmpty())
        return false;
    lv::SaveFile out(file);
    return out.open(QIODevice::WriteOnly) && picture.save(&out, format, quality) && out.commit();
}

} // namespace kw
