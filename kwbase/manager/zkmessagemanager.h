#pragma once

#include <QObject>
#include <QString>

namespace kw {
// The local file of a picture downloaded from `address`, in the temporary folder.
QString getNameByUrl(QString address);
}

// Process-wide message manager: per-user folders, the last-login record and,
// with its store, the routing of every chat message.
class ZKMessageManager : public QObject
{
    Q_OBJECT

public:
    static ZKMessageManager *mmInstance();

    QString customHeadDir();
    QString updateDir();
    QString tempDir();
    QString loginInfoDir();
    QString settingsDir(QString user);
    QString msgInfoDir(QString user);

    void setOpenNearGame(QString user, bool on);
    bool isOpenNearGame(QString user);

    void saveLoginInfo(QString user, QString password, int remember, int autoLogin);
    bool loadLoginInfo(QString &user, QString &password, int &remember, int &autoLogin);

private:
    explicit ZKMessageManager(QObject *parent = nullptr);
    ~ZKMessageManager() override;

    QString folder(const QString &relative);

    QString m_workDir;
};
