/*
 * Fetches a list of pictures, keeps each in a local file and signals the results. setImgList
 * starts one request per distinct address; a finished reply goes through replyFinished, which
 * hands its bytes to the decoder, and the decoded picture is saved before its file name is
 * signalled. In list mode the outcomes pass through answer, which gathers them until the whole
 * batch is accounted for, while icon mode signals each outcome as it comes. A batch number travels
 * with each request, so that list mode can tell late results from current ones.
 */
#include "zkloadimgfromurl.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "kwpicturedownload.h"
#include "kwpicturefiles.h"
#include "kwpicturereader.h"

namespace {
const char *const AddressProperty = "kwAddress";
const char *const BatchProperty = "kwBatch";
}

ZKLoadImgFromUrl::ZKLoadImgFromUrl(QObject *parent, bool iconMode)
    : QObject(parent)
    , m_iconMode(iconMode)
{
}

// Downloads still running are cut, which gives back what they held; nothing
// is reported for them.
ZKLoadImgFromUrl::~ZKLoadImgFromUrl()
{
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_replies)) {
        if (!reply)
            continue;
        // abort makes a running reply emit finished, so the connection is cut first; otherwise
        // replyFinished would run on an object that is being destroyed.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ZKLoadImgFromUrl::setImgList(QStringList addresses)
{
    ++m_batch;
    m_addresses = addresses;
    m_answered = 0;
    m_files.clear();
    QStringList distinct;
    for (const QString &address : addresses) {
        if (!distinct.contains(address))
            distinct.append(address);
    }
    // The number of answers to wait for, repeats counted once: A, A, B gives 2. For an empty list
    // it is 0 and no answer follows, so nothing is signalled.
    m_expected = distinct.size();

    for (const QString &address : distinct) {
        const QUrl url(address);
        QNetworkReply *reply = kw::isWebAddress(url) ? kw::getPicture(url) : nullptr;
        if (!reply) {
            // Refused without a request; answered from the event loop like a
            // failed download, so that callers always hear after setImgList returns.
            const int batch = m_batch;
            QPointer<ZKLoadImgFromUrl> self(this);
            QTimer::singleShot(0, this, [self, batch, address] {
                if (self)
                    self->answer(batch, address, QString());
            });
            continue;
        }
        // The reply carries its own address and batch, because m_batch may have moved on by the
        // time it finishes.
        reply->setProperty(AddressProperty, address);
        reply->setProperty(BatchProperty, m_batch);
        m_replies.removeAll(nullptr);
        m_replies.append(reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
    }
}

void ZKLoadImgFromUrl::replyFinished(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const QString address = reply->property(AddressProperty).toString();
    const int batch = reply->property(BatchProperty).toInt();

    m_replies.removeAll(reply);
    const kw::PictureBody body = kw::takePictureBody(reply);
    // Kept no larger than any window shows it; a large picture is decoded
    // off the GUI thread.
    kw::decodePictureSoon(body.bytes, QSize(kw::MaxKeptPictureSide, kw::MaxKeptPictureSide), kw::PictureFit::KeepAspect,
                          this, [this, address, batch, body](const kw::DecodedPicture &picture) {
                              // Stays empty when the picture is refused or cannot be saved; both
                              // count as a failure.
                              QString file;
                              if (picture.ok()) {
                                  const QString target = kw::localPictureFile(address);
                                  if (kw::savePicture(picture, body.bytes, target))
                                      file = target;
                              } else if (!body.bytes.isEmpty()) {
                                  qWarning("Picture %s refused: %s", qPrintable(address),
                                           qPrintable(kw::pictureRefusalText(picture.refusal)));
                              }
                              if (m_iconMode) {
                                  if (!file.isEmpty())
                                      emit signalIconPath(address, file);
                                  emit signalIconAnswered(address, file);
                                  return;
                              }
                              answer(batch, address, file);
                          });
}

void ZKLoadImgFromUrl::answer(int batch, const QString &address, const QString &file)
{
    if (m_iconMode) {
        emit signalIconAnswered(address, file);
        return;
    }
    // A reply of an earlier batch says nothing about the current one.
    if (batch != m_batch || m_iconMode)
        return;
    // Failures share one empty key, so the size of the map cannot tell when the batch is done:
    // with A saved and B and C failed it holds 2 entries, while m_answered has reached 3.
    if (file.isEmpty())
        m_files.insert(QString(), QString());
    else
        m_files.insert(address, file);
    ++m_answered;
    if (m_answered == m_expected)
        emit signalFinished(m_files);
}
