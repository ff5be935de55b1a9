#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QNetworkReply;

// Downloads users' head photos into the head-photo folder and announces each
// one, so that lists and windows can switch from the default picture.
class ZKHpManager : public QObject
{
    Q_OBJECT

public:
    static ZKHpManager *headPhotoInstance();

    // One GET per address, in list order; addresses other than http(s) are
    // skipped, and so is one whose download is still under way.
    void startDownload(QStringList addresses);

signals:
    // The head photo of `url` is now the file kw::localHeadPhotoFile(url).
    void updateImg(QString url);

public slots:
    void replyFinished(QNetworkReply *reply);

private:
    explicit ZKHpManager(QObject *parent = nullptr);

    // Addresses asked for and not finished: the friends window asks again for
    // every photo still missing whenever a card or a token comes.
    QSet<QString> m_inFlight;
};
