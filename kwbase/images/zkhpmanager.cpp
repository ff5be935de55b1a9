#include "zkhpmanager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "kwpicturedownload.h"
#include "kwpicturefiles.h"
#include "kwpicturereader.h"
#include "zkfriendsdatas.h"

namespace {
// The address as it was asked for, kept on the reply: the reply's own URL may
// come back normalised.
const char *const AddressProperty = "kwAddress";
}

ZKHpManager *ZKHpManager::headPhotoInstance()
{
    static ZKHpManager *instance = new ZKHpManager(nullptr);
    return instance;
}

ZKHpManager::ZKHpManager(QObject *parent)
    : QObject(parent)
{
}

void ZKHpManager::startDownload(QStringList addresses)
{
    for (const QString &address : addresses) {
        const QUrl url(address);
        if (!kw::isWebAddress(url) || m_inFlight.contains(address))
            continue;
        QNetworkReply *reply = kw::getPicture(url);
        if (!reply)
            continue;
        m_inFlight.insert(address);
        reply->setProperty(AddressProperty, address);
        connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
    }
}

void ZKHpManager::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString address = reply->property(AddressProperty).toString();
    const kw::PictureBody body = kw::takePictureBody(reply);
    // Decoded to fit the size the windows show it, so that no window decodes
    // more than that again; a large picture is decoded off the GUI thread.
    const int side = kw::headPhotoSide(address);
    kw::decodePictureSoon(body.bytes, QSize(side, side), kw::PictureFit::KeepAspect, this,
                          [this, address, body, side](const kw::DecodedPicture &picture) {
                              m_inFlight.remove(address);
                              // A failed download or a body that is no picture (or
                              // one over budget) stays in the store's list, so that
                              // the next round tries again.
                              if (!picture.ok()) {
                                  if (!body.bytes.isEmpty())
                                      qWarning("Head photo %s refused: %s", qPrintable(address),
                                               qPrintable(kw::pictureRefusalText(picture.refusal)));
                                  return;
                              }
                              const QString file = kw::localHeadPhotoFile(address);
                              if (!kw::saveHeadPhoto(picture, body.bytes, side, file))
                                  return;
                              // The friend store keeps the list of photos still to fetch.
                              zkFriendsDatas::datasInstance()->removeLoadedImgfile(address);
                              emit updateImg(address);
                          });
}
