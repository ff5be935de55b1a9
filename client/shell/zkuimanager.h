#pragma once

#include <functional>
#include <string>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "zkmessage.h"

class QProcess;
class QWidget;
class ZKChatFrame;
class ZKPushMsgWidget;
class ZKTrayIcon;
class zkFriendsFrame;

// Coordinator of the client shell: owns the tray icon, knows the friends
// window, keeps the keys with unread items, routes every released chat
// message, friend request and add-friend answer, and keeps the game-window
// processes. One per process, on the GUI thread, never freed.
class ZKUIManager : public QObject
{
    Q_OBJECT

public:
    static ZKUIManager *instance();

    ZKTrayIcon *trayIcon();
    // Also ends the unread list: the icon goes with the friends window, and
    // the next account must not blink for this one's senders.
    void removeTrayIcon();

    void setFriendsFrame(zkFriendsFrame *frame);
    zkFriendsFrame *friendsFrame();

    void addProcess(QProcess *process);
    QList<QProcess *> processes();
    void killAll();
    void sendToken();
    // Writes `message` to the local server of every game window.
    void sendToGameWindows(const QByteArray &message);

    // mode -1: the caller has already taken the key's messages out of the
    // tray's store; any other mode lets the tray icon mark them read.
    void removeUnread(QString key, int mode);
    QStringList unreadList();

    void downloadHeadPhotos();
    void updateHeadImg(std::string user);
    void setScreenshotShortcutEnabled(bool on);
    // The global screenshot key's state as last set (off while a capture runs).
    bool screenshotShortcutEnabled() const { return m_screenshotShortcutEnabled; }
    ZKPushMsgWidget *pushMsgWidget();

    // The chat window registered for `user`; when there is none, a hidden one
    // is created and registered under `user`, so every path that opens a
    // sender finds a window.
    ZKChatFrame *chatFrame(const QString &user);

    // Tests watch the taskbar alert instead of the window system.
    static void setAlertForTesting(std::function<void(QWidget *)> alert);

signals:
    void signalRecMessage(ZKMessage msg);

public slots:
    void slotRemoveProcess();
    void slotForwardMessage(ZKMessage msg);

private:
    ZKUIManager();
    ~ZKUIManager() override;

    void alert(QWidget *window);

    ZKTrayIcon *m_trayIcon = nullptr;
    QPointer<zkFriendsFrame> m_friendsFrame;
    QStringList m_unreadList;
    QList<QProcess *> m_processList;
    bool m_screenshotShortcutEnabled = true;

    static ZKUIManager *m_instance;
};
