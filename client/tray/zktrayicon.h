#pragma once

#include <functional>
#include <string>

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include "unreadstore.h"
#include "zkmessage.h"

class QTimer;
class ZKMsgboxWidget;
class zkFriendsFrame;

// The client's notification-area icon: shows the presence, blinks while
// unread items wait, keeps them for its message box, opens the newest on a
// double click and completes the local side of answered friend requests.
// Without a tray host (offscreen, some desktops) the same logic runs; the
// icon's position is then unknown, so the message box never opens by hover
// and a double click (or the hot key) is the way to the messages.
class ZKTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    static constexpr int BlinkInterval = 300;
    static constexpr int CursorPollInterval = 300;
    // The blink counter starts over past this value.
    static constexpr int BlinkCountLimit = 10000;

    explicit ZKTrayIcon(QObject *parent = nullptr);
    ~ZKTrayIcon() override;

    void init();
    void setFriendsFrame(zkFriendsFrame *frame);
    void markRead(std::string key);
    void updateIcon();

    UnreadStore &unreadStore() { return m_unread; }
    ZKMsgboxWidget *msgbox() const { return m_msgbox; }
    QString status() const { return m_status; }
    QIcon blinkIcon() const { return m_icon; }
    // Resource path of the picture the icon shows now ("" for the empty phase).
    QString shownPicture() const { return m_shownPicture; }
    bool isBlinking() const;
    int blinkCount() const { return m_blinkCount; }
    void setBlinkCountForTesting(int count) { m_blinkCount = count; }

    // The icon's screen rectangle; empty where no tray host tells it.
    QRect iconRect() const;
    // Tests stand in for the tray host and the pointer.
    void setIconRectForTesting(QRect rect);
    void setCursorSourceForTesting(std::function<QPoint()> source);

public slots:
    void slotRecMessage(ZKMessage msg);
    void slotTimeout();
    void slotActivateReason(QSystemTrayIcon::ActivationReason reason);
    void trayiconDoubleClicked();
    void setStatus(QString status);
    void slotCursorPosTimeout();

private:
    void showPicture(const QString &path);
    static QIcon pictureIcon(const QString &path);
    void showSenderPicture(const ZKMessage &msg);
    QString defaultToolTip() const;

    UnreadStore m_unread;
    QTimer *m_blinkTimer = nullptr;
    int m_blinkCount = 0;
    QPointer<zkFriendsFrame> m_friendsFrame;
    QString m_status;
    QIcon m_icon;
    QString m_iconPath;
    QString m_shownPicture;
    QTimer *m_cursorTimer = nullptr;
    ZKMsgboxWidget *m_msgbox = nullptr;
    bool m_hasTestRect = false;
    QRect m_testRect;
    std::function<QPoint()> m_cursorSource;
};
