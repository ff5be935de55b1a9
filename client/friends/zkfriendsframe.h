#pragma once

#include <string>

#include <QPointer>
#include <QString>

#include "kwwidget.h"
#include "zkmessage.h"

class QCloseEvent;
class QMenu;
class ZKPushMsgWidget;
class ZKSettingFrame;
class ZKTitleFilter;
class zkFindFriendWidget;

// The main window after login: a frameless tool window without taskbar
// button (the tray icon is the user's handle on it), deleted when closed.
class zkFriendsFrame : public KWWidget
{
    Q_OBJECT

public:
    explicit zkFriendsFrame(QWidget *parent = nullptr);
    ~zkFriendsFrame() override;

    // statusIcon: a presence picture name such as "status_online.png".
    void setSelfStatus(QString statusIcon);
    void initAfterLogin(QString user, QString password);

    ZKPushMsgWidget *pushMsgWidget();
    // The settings window, created with this window and deleted with it.
    ZKSettingFrame *settingFrame() const { return m_settingFrame; }
    // The find-friend window, created with this window; null once closed.
    zkFindFriendWidget *findFriendWidget() const;
    // Refills the settings window from the stored state and shows it; the
    // menu entries then pick their page.
    void openSettingFrame();
    void downloadHeadPhotos();
    void updateHeadImg(std::string user);
    void setScreenshotShortcutEnabled(bool on);
    void moveExpandOrCollapse();

    QString selfStatus() const { return m_selfStatus; }
    bool screenshotShortcutEnabled() const { return m_screenshotShortcutEnabled; }

signals:
    void closed();

public slots:
    void on_pbMsgs_clicked();
    void slotAddFriendItem(QString user);
    void slotRecMessage(ZKMessage msg);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_user;
    QString m_password;
    QString m_selfStatus;
    bool m_screenshotShortcutEnabled = true;
    ZKTitleFilter *m_titleFilter = nullptr;
    QMenu *m_trayMenu = nullptr;
    ZKPushMsgWidget *m_pushMsgWidget = nullptr;
    ZKSettingFrame *m_settingFrame = nullptr;
    // Deletes itself when closed: guarded so this window never frees it twice.
    QPointer<zkFindFriendWidget> m_findFriendWidget;
};
