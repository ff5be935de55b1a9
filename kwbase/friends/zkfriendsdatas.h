#pragma once

#include <string>

#include <QList>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>

#include "kwmetatypes.h"
#include "userdata.h"
#include "zkvcard.h"

// Everything the client knows about people: the roster, strangers whose cards
// were fetched, the own card, the session's web token and the head photos
// still to download. Written from the XMPP thread and read from the windows,
// so every operation takes the lock and hands out copies.
class zkFriendsDatas : public QObject
{
    Q_OBJECT

public:
    static zkFriendsDatas *datasInstance();

    zkFriendsDatas(const zkFriendsDatas &other);
    zkFriendsDatas &operator=(const zkFriendsDatas &other);

    // Roster and strangers.
    void insertOneUser(UserData user);
    void insertStrangerUser(UserData user);
    void insertStrangerUser(zkVCard card);
    UserData getStrangerUserData(QString name);
    UserData updateUsercard(zkVCard card);
    bool updateUserDataStatus(std::string name, std::string status);
    std::string getUserStatus(std::string name);
    UserData getUserData(QString name);
    QStringList getGroupOfOneUser(QString name);
    QList<UserData> getUsersOfGroup(QString group);
    QStringList getGroups();
    QStringList allUsers();
    void removeUser(QString name);
    void changeGroup(QString newGroup, QString oldGroup, UserData &user);
    void clear();

    // Own card, staff, token.
    void setSelfcard(zkVCard card);
    zkVCard getSelfCard();
    bool isCustomerLogined();
    void saveToken(QString token);
    QString getToken();

    // Head photos.
    QStringList defaultAvatarList();
    void localHpPath(QString avatar, QString &small, QString &large);
    void setImgFile(QString address);
    QStringList remoteHps();
    void removeLoadedImgfile(QString address);

signals:
    void signalUpdateCard(std::string user);

private:
    zkFriendsDatas();

    zkVCard m_selfCard;
    QMap<QString, UserData> m_roster;
    QMap<QString, UserData> m_strangers;
    QString m_token;
    QStringList m_remoteHps;
    mutable QRecursiveMutex m_lock;
};
