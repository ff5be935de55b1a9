#include "zkpeerdirectory.h"

#include "zkfriendsdatas.h"
#include "zkxmppthread.h"

ZKPeerDirectory::~ZKPeerDirectory() = default;

namespace {

// Forwards to the process-wide friend store and XMPP connection.
class RealDirectory : public ZKPeerDirectory
{
public:
    UserData getUserData(const QString &name) override
    {
        return zkFriendsDatas::datasInstance()->getUserData(name);
    }

    UserData getStrangerUserData(const QString &name) override
    {
        return zkFriendsDatas::datasInstance()->getStrangerUserData(name);
    }

    void insertOneUser(const UserData &user) override
    {
        zkFriendsDatas::datasInstance()->insertOneUser(user);
    }

    zkVCard getSelfCard() override
    {
        return zkFriendsDatas::datasInstance()->getSelfCard();
    }

    QString getToken() override
    {
        return zkFriendsDatas::datasInstance()->getToken();
    }

    void localHpPath(const QString &avatar, QString &small, QString &large) override
    {
        zkFriendsDatas::datasInstance()->localHpPath(avatar, small, large);
    }

    void fetchCard(const std::string &user) override
    {
        ZKXmppThread::xmppInstance()->fetchCard(user);
    }

    void addGroups(const std::string &user, const std::list<std::string> &groups) override
    {
        ZKXmppThread::xmppInstance()->addGroups(user, groups);
    }

    void subscribeAck(const std::string &user, bool accept) override
    {
        ZKXmppThread::xmppInstance()->subscribeAck(user, accept);
    }

    bool hasOwnRequestTo(const std::string &user) override
    {
        return ZKXmppThread::xmppInstance()->hasOwnRequestTo(user);
    }
};

ZKPeerDirectory *g_testing = nullptr;

} // namespace

ZKPeerDirectory *ZKPeerDirectory::instance()
{
    static RealDirectory real;
    return g_testing ? g_testing : &real;
}

void ZKPeerDirectory::setInstanceForTesting(ZKPeerDirectory *directory)
{
    g_testing = directory;
}
