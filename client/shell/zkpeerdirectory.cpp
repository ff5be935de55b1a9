#include "zkpeerdirectory.h"

#include <QStringLiteral>

#if __has_include("zkfriendsdatas.h")
#include "zkfriendsdatas.h"
#define LORVANET_HAS_FRIEND_STORE 1
#endif
#if __has_include("zkxmppthread.h")
#include "zkxmppthread.h"
#define LORVANET_HAS_XMPP 1
#endif

ZKPeerDirectory::~ZKPeerDirectory() = default;

namespace {

// The connection answers from its roster when it offers the question;
// otherwise no answer is taken as one to our own request.
template <typename Connection>
auto askOwnRequest(Connection *c, const std::string &user, int) -> decltype(bool(c->hasOwnRequestTo(user)))
{
    return c->hasOwnRequestTo(user);
}

template <typename Connection>
bool askOwnRequest(Connection *, const std::string &, long)
{
    return false;
}

// Forwards to the process-wide friend store and XMPP connection.
class RealDirectory : public ZKPeerDirectory
{
public:
    UserData getUserData(const QString &name) override
    {
#ifdef LORVANET_HAS_FRIEND_STORE
        return zkFriendsDatas::datasInstance()->getUserData(name);
#else
        Q_UNUSED(name);
        UserData none;
        none.status = "Unavailable";
        return none;
#endif
    }

    UserData getStrangerUserData(const QString &name) override
    {
#ifdef LORVANET_HAS_FRIEND_STORE
        return zkFriendsDatas::datasInstance()->getStrangerUserData(name);
#else
        Q_UNUSED(name);
        return UserData();
#endif
    }

    void insertOneUser(const UserData &user) override
    {
#ifdef LORVANET_HAS_FRIEND_STORE
        zkFriendsDatas::datasInstance()->insertOneUser(user);
#else
        Q_UNUSED(user);
#endif
    }

    zkVCard getSelfCard() override
    {
#ifdef LORVANET_HAS_FRIEND_STORE
        return zkFriendsDatas::datasInstance()->getSelfCard();
#else
        return zkVCard();
#endif
    }

    QString getToken() override
    {
#ifdef LORVANET_HAS_FRIEND_STORE
        return zkFriendsDatas::datasInstance()->getToken();
#else
        return QString();
#endif
    }

    void localHpPath(const QString &avatar, QString &small, QString &large) override
    {
#ifdef LORVANET_HAS_FRIEND_STORE
        zkFriendsDatas::datasInstance()->localHpPath(avatar, small, large);
#else
        Q_UNUSED(avatar);
        small = QStringLiteral(":/img/headphoto/1_22.png");
        large = QStringLiteral(":/img/headphoto/1_60.png");
#endif
    }

    void fetchCard(const std::string &user) override
    {
#ifdef LORVANET_HAS_XMPP
        ZKXmppThread::xmppInstance()->fetchCard(user);
#else
        Q_UNUSED(user);
#endif
    }

    void addGroups(const std::string &user, const std::list<std::string> &groups) override
    {
#ifdef LORVANET_HAS_XMPP
        ZKXmppThread::xmppInstance()->addGroups(user, groups);
#else
        Q_UNUSED(user);
        Q_UNUSED(groups);
#endif
    }

    void subscribeAck(const std::string &user, bool accept) override
    {
#ifdef LORVANET_HAS_XMPP
        ZKXmppThread::xmppInstance()->subscribeAck(user, accept);
#else
        Q_UNUSED(user);
        Q_UNUSED(accept);
#endif
    }

    bool hasOwnRequestTo(const std::string &user) override
    {
#ifdef LORVANET_HAS_XMPP
        return askOwnRequest(ZKXmppThread::xmppInstance(), user, 0);
#else
        Q_UNUSED(user);
        return false;
#endif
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
