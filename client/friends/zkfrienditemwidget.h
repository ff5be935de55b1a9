#pragma once

#include <string>

#include <QString>

#include "kwwidget.h"
#include "userdata.h"
#include "zkmessage.h"

class QContextMenuEvent;
class QEvent;
class QMouseEvent;
class QTimer;
class zkHeadItem;

namespace Ui {
class zkFriendItemWidget;
}

// One contact in a list: head photo, name and mood, the contact's presence,
// a blink while the contact has unread messages, a double click that opens
// the chat, and in the friend tree a menu to move the friend into or out of
// the blacklist or to delete it.
class zkFriendItemWidget : public KWWidget
{
    Q_OBJECT

public:
    static constexpr int BlinkIntervalMs = 300;
    // Characters of the signature shown beside the name.
    static constexpr int MoodLength = 27;

    // mode -1: friend-tree entry (service accounts too); 1: search entry;
    // 2: recent-contacts entry. Friend-tree entries are told of presence and
    // unread messages by the tree, which finds them through its row index;
    // the others listen for themselves.
    explicit zkFriendItemWidget(int mode, QWidget *parent = nullptr);
    ~zkFriendItemWidget() override;

    void setUserData(UserData user);
    UserData userData() const { return m_user; }
    int mode() const { return m_mode; }
    void setOffline();
    void startBlink();

    zkHeadItem *headItem() const;
    QString nameText() const;
    QString moodText() const;
    bool isBlinking() const;
    void setBlinkIntervalForTesting(int ms);

signals:
    void signalDeleteSelf(UserData data);
    void signalGroupChanged(UserData data, int type);
    void signalSwitchToFriendsFrame();

public slots:
    void slotUserStatus(std::string user, std::string status);
    void slotRecMessage(ZKMessage msg);
    void slotTimer();
    void slotDeleteFriend();
    void slotMoveToBlack();
    void slotMoveOutBlack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void moveTo(const QString &group, int type);

    Ui::zkFriendItemWidget *ui;
    UserData m_user;
    QTimer *m_timer = nullptr;
    int m_blinkCount = 0;
    int m_mode;
};
