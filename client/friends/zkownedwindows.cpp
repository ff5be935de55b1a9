#include "zkownedwindows.h"

#include "zkfindfriendwidget.h"
#include "zkfriendsframe.h"
#include "zkhotkeys.h"
#include "zkownstrip.h"
#include "zksettingframe.h"
#include "zkxmppthread.h"

ZKOwnedWindows::ZKOwnedWindows(zkFriendsFrame *frame, const ZKOwnStrip *strip)
    : QObject(frame)
    , m_frame(frame)
    , m_strip(strip)
{
}

ZKOwnedWindows::~ZKOwnedWindows()
{
    delete m_findFriend.data();
    delete m_settings;
}

ZKSettingFrame *ZKOwnedWindows::settings()
{
    if (m_settings || m_gone)
        return m_settings;
    // Top-level of its own; closing it only hides it until the friends
    // window goes.
    m_settings = new ZKSettingFrame(nullptr);
    connect(m_frame, &zkFriendsFrame::closed, m_settings, &QWidget::close);
    // A saved own card shows in the nick, mood and photo at once.
    connect(m_settings, &ZKSettingFrame::signalCardChanged, m_frame, &zkFriendsFrame::updateCard);
    m_frame->hotKeys()->handTo(m_settings);
    if (!m_frame->token().isEmpty())
        m_settings->setPhotoAndToken(m_strip->photoPath(), m_frame->token());
    return m_settings;
}

zkFindFriendWidget *ZKOwnedWindows::findFriend()
{
    m_findFriendMade = true;
    // The find-friend window deletes itself when closed: the button makes a
    // new one.
    if (!m_findFriend && !m_gone) {
        m_findFriend = new zkFindFriendWidget(nullptr);
        connect(m_frame, &zkFriendsFrame::closed, m_findFriend.data(), &QWidget::close);
        connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalUsernameByNick, m_findFriend.data(),
                &zkFindFriendWidget::slotFindUsername, Qt::UniqueConnection);
    }
    return m_findFriend.data();
}

zkFindFriendWidget *ZKOwnedWindows::firstFindFriend()
{
    if (!m_findFriendMade)
        findFriend();
    return m_findFriend.data();
}

void ZKOwnedWindows::closeAll()
{
    m_gone = true;
    delete m_findFriend.data();
    delete m_settings;
    m_settings = nullptr;
}
