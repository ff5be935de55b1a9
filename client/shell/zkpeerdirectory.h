#pragma once

#include <list>
#include <string>

#include <QString>

#include "userdata.h"
#include "zkvcard.h"

// What the shell (UI manager, tray icon, message box) asks of the friend store
// and of the XMPP connection. The program uses the real ones; tests put a
// recording directory in its place, so that the shell's decisions can be seen
// without a server.
class ZKPeerDirectory
{
public:
    virtual ~ZKPeerDirectory();

    // Friend store.
    virtual UserData getUserData(const QString &name) = 0;
    virtual UserData getStrangerUserData(const QString &name) = 0;
    virtual void insertOneUser(const UserData &user) = 0;
    virtual zkVCard getSelfCard() = 0;
    virtual QString getToken() = 0;
    virtual void localHpPath(const QString &avatar, QString &small, QString &large) = 0;

    // XMPP connection.
    virtual void fetchCard(const std::string &user) = 0;
    virtual void addGroups(const std::string &user, const std::list<std::string> &groups) = 0;
    virtual void subscribeAck(const std::string &user, bool accept) = 0;
    // True while the account has asked, itself, to see `user`'s presence (its
    // own friend request is pending or was granted): only then may an answer
    // from `user` put them into the roster.
    virtual bool hasOwnRequestTo(const std::string &user) = 0;

    // The directory in use; the real one unless a test set another.
    static ZKPeerDirectory *instance();
    // Null restores the real one. Not owned.
    static void setInstanceForTesting(ZKPeerDirectory *directory);
};
