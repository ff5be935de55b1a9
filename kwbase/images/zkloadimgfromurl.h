#pragma once

#include <QObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "kwmetatypes.h"

class QNetworkReply;

// Downloads a list of pictures into the temporary folder (kw::localPictureFile)
// and reports them one by one (icon mode) or all together (list mode).
class ZKLoadImgFromUrl : public QObject
{
    Q_OBJECT

public:
    ZKLoadImgFromUrl(QObject *parent, bool iconMode);
    ~ZKLoadImgFromUrl() override;

    // Starts a new batch: one GET per distinct address, in list order. Replies
    // still due from an earlier batch are dropped; an empty list sends nothing
    // and reports nothing.
    void setImgList(QStringList addresses);

signals:
    // Icon mode: the picture of `src` was saved as `dest`.
    void signalIconPath(QString src, QString dest);
    // Icon mode: `src` was answered, with `dest` empty when no picture came
    // (so that a caller can count what is still under way).
    void signalIconAnswered(QString src, QString dest);
    // List mode: every address of the batch was answered; address -> file for
    // each picture saved. Failed addresses have no entry (the map may hold an
    // empty key with an empty value for them).
    void signalFinished(MapStrToStr files);

public slots:
    void replyFinished(QNetworkReply *reply);

private:
    void answer(int batch, const QString &address, const QString &file);

    QStringList m_addresses;
    QList<QPointer<QNetworkReply>> m_replies; // still running
    bool m_iconMode;
    int m_answered = 0;
    MapStrToStr m_files;
    int m_batch = 0;
    int m_expected = 0;
};
