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

    // The key under which the roster keeps a user: the name escaped for a JID
    // ("@" as "kwzaldia") in lower case, as the server reports it. Every
    // spelling of one account (letter case, "@" or escaped) gives one key.
    static QString rosterKey(const QString &user);

    // How a card that arrived was filed.
    enum CardFiling { FiledAsFriend, FiledAsStranger };

    zkFriendsDatas(const zkFriendsDatas &other);
    zkFriendsDatas &operator=(const zkFriendsDatas &other);

    // Roster and strangers.
    void insertOneUser(UserData user);
    void insertStrangerUser(UserData user);
    void insertStrangerUser(zkVCard card);
    UserData getStrangerUserData(QString name);
    // The record a user outside the roster is shown with: `stored` (the
    // stranger record kept under `name`, empty when there is none) or else a
    // new one named `name`, whose card's user name is the name with the
    // at-sign escape undone; with no presence, in the pseudo group "stranger".
    static UserData strangerRecord(const std::string &name, UserData stored);
    // The record of `user`, who just became a friend: `roster` (the roster's
    // record, empty when there is none); else `stranger` (the stranger
    // record kept for the user) or a new one named `user`, with no presence.
    // In "我的好友" when it names no group. `store` tells whether it must be
    // stored in the roster.
    static UserData newFriendRecord(const QString &user, UserData roster, UserData stranger, bool *store);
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

    // Files a card by the account that answered with it (`sender`, a user
    // name in any spelling), never by the `username` the card claims: the
    // roster member of that key gets the card, anyone else becomes a stranger
    // of that key. An empty `username` is filled from the sender. Emits
    // signalUpdateCard with the key either way.
    CardFiling fileCard(const QString &sender, zkVCard card);
    // The own account's card (`self`: the account's user name): it becomes
    // the own card, now known, and the card of the account's own roster
    // entry, when the roster lists the account; never a stranger. Emits
    // signalUpdateCard.
    void fileOwnCard(const QString &self, zkVCard card);

    // Online and total members of a group counted in place (no records are
    // copied), leaving out the roster key `exceptKey` (the own account). A
    // member listing the group twice counts twice, as in getUsersOfGroup.
    void countGroup(const QString &group, const QString &exceptKey, int &online, int &total);
    // True when one of the roster users named in `users` is in the group.
    bool groupHasAnyOf(const QString &group, const QStringList &users);

    // Own card, staff, token.
    // Every field is kept as given, the `token` included: a card stored
    // from it carries what the server holds there.
    void setSelfcard(zkVCard card);
    zkVCard getSelfCard();
    // Whether the own card is what the server holds (an account without a
    // card has an empty one): false until it came, and while the server
    // failed to give it. A card built on an unknown one must not be stored,
    // or the server's fields would be lost.
    bool selfCardKnown();
    void setSelfCardKnown(bool known);
    bool isCustomerLogined();
    void saveToken(QString token);
    QString getToken();

    // Head photos.
    QStringList defaultAvatarList();
    // An avatar address as the server keeps it: relative to the static-file
    // server (every occurrence of its base address removed). Cards sent to
    // the server carry this form; the own card in memory keeps the full one.
    static QString serverAvatar(const QString &avatar);
    // The small picture beside an avatar address: its file name cut at the
    // last "_", then "_22." and the avatar's extension. Both are downloaded.
    static QString smallAvatar(const QString &avatar);
    // True when `url` is the head photo `avatar` names or its small form:
    // the lists show the small one, the chat window the large one.
    static bool isPhotoOf(const std::string &avatar, const QString &url);
    void localHpPath(QString avatar, QString &small, QString &large);
    void setImgFile(QString address);
    QStringList remoteHps();
    void removeLoadedImgfile(QString address);

signals:
    // A card was filed (fileCard, insertStrangerUser) under the key `user`.
    void signalUpdateCard(std::string user);

private:
    zkFriendsDatas();

    zkVCard m_selfCard;
    bool m_selfCardKnown = false;
    QMap<QString, UserData> m_roster;
    QMap<QString, UserData> m_strangers;
    QString m_token;
    QStringList m_remoteHps;
    mutable QRecursiveMutex m_lock;
};
