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
    , m_manager(kw::newPictureManager(this))
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &ZKHpManager::replyFinished);
}

void ZKHpManager::startDownload(QStringList addresses)
{
    for (const QString &address : addresses) {
        const QUrl url(address);
        if (!kw::isWebAddress(url) || m_inFlight.contains(address) || !m_manager)
            continue;
        m_inFlight.insert(address);
        QNetworkReply *reply = kw::getPicture(m_manager, url);
        reply->setProperty(AddressProperty, address);
    }
}

void ZKHpManager::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString address = reply->property(AddressProperty).toString();
    const QByteArray body = kw::pictureBody(reply);
    // Kept at the size the windows show it, so that no window decodes more
    // than that again; a large picture is decoded off the GUI thread.
    const int side = kw::headPhotoSide(address);
    kw::decodePictureSoon(body, QSize(side, side), kw::PictureFit::Fill, this,
                          [this, address, body](const kw::DecodedPicture &picture) {
                              m_inFlight.remove(address);
                              // A failed download or a body that is no picture (or
                              // one over budget) stays in the store's list, so that
                              // the next round tries again.
                              if (!picture.ok()) {
                                  if (!body.isEmpty())
                                      qWarning("Head photo %s refused: %s", qPrintable(address),
                                               qPrintable(kw::pictureRefusalText(picture.refusal)));
                                  return;
                              }
                              if (!kw::savePicture(picture, body, kw::localHeadPhotoFile(address)))
                                  return;
                              // The friend store keeps the list of photos still to fetch.
                              zkFriendsDatas::datasInstance()->removeLoadedImgfile(address);
                              emit updateImg(address);
                          });
}
