#pragma once

#include <QObject>
#include <QPointer>

class ZKOwnStrip;
class ZKSettingFrame;
class zkFindFriendWidget;
class zkFriendsFrame;

// The settings window and the find-friend window: the friends window's own
// from the start, top-levels built when first asked for (most logins never
// open them), closed with it and deleted when it goes.
class ZKOwnedWindows : public QObject
{
    Q_OBJECT

public:
    // The settings window shows the own photo `strip` shows.
    ZKOwnedWindows(zkFriendsFrame *frame, const ZKOwnStrip *strip);
    ~ZKOwnedWindows() override;

    // Built when first asked for; null once the friends window closed.
    ZKSettingFrame *settings();
    // The settings window when it was built, else null.
    ZKSettingFrame *settingsIfMade() const { return m_settings; }
    // A find-friend window, a new one after the last closed; null once the
    // friends window closed.
    zkFindFriendWidget *findFriend();
    // The first find-friend window made when first asked for; once closed,
    // there is none until findFriend makes another.
    zkFindFriendWidget *firstFindFriend();
    // The open find-friend window, or null.
    zkFindFriendWidget *findFriendIfOpen() const { return m_findFriend.data(); }
    // The friends window closes: both go, and none is made after.
    void closeAll();

private:
    zkFriendsFrame *m_frame;
    const ZKOwnStrip *m_strip;
    ZKSettingFrame *m_settings = nullptr;
    // Deletes itself when closed: guarded so it is never freed twice.
    QPointer<zkFindFriendWidget> m_findFriend;
    bool m_findFriendMade = false;
    bool m_gone = false;
};
